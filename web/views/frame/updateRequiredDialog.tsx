// The blocking dialog shown when the account server requires a newer client: inside the desktop host it
// drives the signed update, in a browser it reloads the page past any cached copy.
import { RefreshCw } from "lucide-react";
import { useState } from "react";
import { isDesktopShell } from "../../data/desktop/desktopShell";
import { forceReload } from "./pageAddress";
import { idleUpdateProgress, startDesktopUpdate, updateStatusLine, type UpdateProgress } from "./updateFlow";
import { Dialog } from "../../public/ui/dialog";

export interface UpdateRequiredDialogProps {
  /** The server's required version, or "newer" when it named none. */
  requiredVersion: string;
  /** The root view's update state; the dialog keeps its own when these are not given. */
  progress?: UpdateProgress;
  updateError?: string | null;
  onUpdate?: () => void;
  /** Whether the desktop host is present; read from the window when not given. */
  desktop?: boolean;
}

const busyPhases = new Set(["checking", "downloading", "installing", "relaunching"]);

export function UpdateRequiredDialog(props: UpdateRequiredDialogProps) {
  const [ownProgress, setOwnProgress] = useState<UpdateProgress>(idleUpdateProgress);
  const [ownError, setOwnError] = useState<string | null>(null);
  const desktop = props.desktop ?? isDesktopShell();
  const progress = props.progress ?? ownProgress;
  const updateError = props.updateError !== undefined ? props.updateError : ownError;
  const onUpdate = props.onUpdate ?? (() => void startDesktopUpdate({ setProgress: setOwnProgress, setUpdateError: setOwnError }));
  const status = updateStatusLine(progress);
  const busy = busyPhases.has(progress.phase);
  const label = progress.phase === "idle" ? "Update Leafmark" : progress.phase === "error" ? "Retry update" : "Updating…";

  return (
    <Dialog className="modal update-required-modal" backdropClassName="update-required-backdrop" labelledBy="leafmark-update-title">
      <div className="update-required-icon">
        <RefreshCw size={28} />
      </div>
      <p className="eyebrow">Update available</p>
      <h2 id="leafmark-update-title">Leafmark has been updated</h2>
      {desktop ? (
        <>
          <p>A newer desktop version is required. Leafmark can download and install it for you.</p>
          {status && <p className="update-status">{status}</p>}
          {updateError && <p className="update-error">{updateError}</p>}
        </>
      ) : (
        <p>Refresh Leafmark to load the current version before continuing.</p>
      )}
      {props.requiredVersion !== "newer" && (
        <p>
          <small>Current server version: {props.requiredVersion}</small>
        </p>
      )}
      {desktop ? (
        <button type="button" className="button primary" disabled={busy} onClick={onUpdate}>
          {label}
        </button>
      ) : (
        <button type="button" className="button primary" onClick={() => forceReload()}>
          Refresh Leafmark
        </button>
      )}
    </Dialog>
  );
}
