// Keeps a view or dialog that throws while drawing from taking the whole page with it: the part shows
// the failure text and a way back to the library, the rest of the page stays usable.
import { Component, createContext, useId, type ContextType, type ReactNode } from "react";
import { Dialog } from "../../public/ui/dialog";
import { noteViewFailure } from "./viewFailures";
import { partLoadFailureText } from "./onDemand";

export const backToLibraryLabel = "Back to library";

/** How the frame goes back to the library: a failed view's way out. */
export const BackToLibrary = createContext<(() => void) | undefined>(undefined);

interface FailureBoundaryProps {
  children: ReactNode;
  /** Leaves the failed part; a view without one goes back to the library through the frame. */
  onBack?: () => void;
  /** The part is a dialog: the failure shows in a dialog of its own. */
  dialog?: boolean;
}

export class FailureBoundary extends Component<FailureBoundaryProps, { failed: boolean }> {
  static contextType = BackToLibrary;
  declare context: ContextType<typeof BackToLibrary>;
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    noteViewFailure(error);
  }

  private leave(): (() => void) | undefined {
    return this.props.dialog ? this.props.onBack : (this.props.onBack ?? this.context);
  }

  private readonly back = () => {
    this.setState({ failed: false });
    this.leave()?.();
  };

  render() {
    if (!this.state.failed) return this.props.children;
    const onBack = this.leave() ? this.back : undefined;
    return this.props.dialog ? <FailureDialog onBack={onBack} /> : <FailureNotice onBack={onBack} />;
  }
}

function FailureNotice({ onBack, id }: { onBack?: () => void; id?: string }) {
  return (
    <div className="part-failure" role="alert">
      <p id={id}>{partLoadFailureText}</p>
      {onBack && (
        <button type="button" className="secondary-button" onClick={onBack}>
          {backToLibraryLabel}
        </button>
      )}
    </div>
  );
}

function FailureDialog({ onBack }: { onBack?: () => void }) {
  const id = useId();
  return (
    <Dialog className="modal part-failure-modal" labelledBy={id} onDismiss={onBack}>
      <FailureNotice id={id} onBack={onBack} />
    </Dialog>
  );
}
