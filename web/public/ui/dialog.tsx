// The shell every modal dialog of the page is drawn in: the dimmed backdrop, the dialog role and its
// name, the header with its "Close" button, closing by Escape and by a press on the backdrop, and keeping
// the keyboard focus inside.
import { X } from "lucide-react";
import { useLatest } from "./hooks";
import { useEffect, useLayoutEffect, useRef, useState, type ComponentPropsWithoutRef, type KeyboardEvent, type ReactNode } from "react";

export interface DialogProps extends Omit<ComponentPropsWithoutRef<"form">, "role" | "className" | "children" | "title"> {
  /** Classes of the dialog surface, as the stylesheet names them ("modal bulk-edit-modal"). */
  className: string;
  /** Classes the backdrop carries besides "modal-backdrop". */
  backdropClassName?: string;
  /** Id of the heading that names the dialog. */
  labelledBy: string;
  /** The line above the title in the header. */
  eyebrow?: ReactNode;
  /** The header's heading, given the id `labelledBy`; without it the dialog draws its own heading and no header. */
  title?: ReactNode;
  /** What Escape and a press that starts on the backdrop do; without it only the dialog's own controls close it. */
  onDismiss?: () => void;
  /** What the header's "Close" button does, when it differs from `onDismiss`. */
  onClose?: () => void;
  /** While writes are under way, Escape, the backdrop and the "Close" button do nothing. */
  busy?: boolean;
  /** The surface element: a form for the dialogs that submit. */
  as?: "div" | "form";
  children: ReactNode;
}

interface OpenDialog {
  surface: HTMLElement;
  /** Where the focus goes back to when the dialog closes. */
  returnFocus: HTMLElement | null;
}

// Open dialogs in the order they opened; the last one is on top and alone answers Escape.
const openDialogs: OpenDialog[] = [];

const tabbableSelector = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "summary",
  "[contenteditable]:not([contenteditable='false'])",
  "[tabindex]",
].join(",");

/** The elements of the dialog that Tab reaches, in document order. */
function tabbableIn(surface: HTMLElement): HTMLElement[] {
  return [...surface.querySelectorAll<HTMLElement>(tabbableSelector)].filter((element) => element.tabIndex >= 0 && !element.closest("[inert], [hidden]"));
}

function focusedElement(): HTMLElement | null {
  return document.activeElement instanceof HTMLElement ? document.activeElement : null;
}

export function Dialog({
  className,
  backdropClassName,
  labelledBy,
  eyebrow,
  title,
  onDismiss,
  onClose = onDismiss,
  busy = false,
  as = "div",
  children,
  onKeyDown,
  ...surfaceProps
}: DialogProps) {
  const surfaceRef = useRef<HTMLFormElement>(null);
  // Read while the opening control still holds the focus, before anything inside takes it.
  const [opener] = useState(focusedElement);
  const [entry] = useState<{ current?: OpenDialog }>(() => ({}));
  const dismiss = useLatest(busy ? undefined : onDismiss);

  // Registered at commit, so a dialog that replaces another is known when the other one closes.
  useLayoutEffect(() => {
    const surface = surfaceRef.current;
    if (!surface) return;
    const opened: OpenDialog = { surface, returnFocus: opener };
    entry.current = opened;
    openDialogs.push(opened);
    return () => {
      openDialogs.splice(openDialogs.indexOf(opened), 1);
    };
  }, [entry, opener]);

  useEffect(() => {
    const surface = surfaceRef.current;
    if (surface && !surface.contains(document.activeElement)) (tabbableIn(surface)[0] ?? surface).focus();
    const closeOnEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape" || openDialogs.at(-1)?.surface !== surface || !dismiss.current) return;
      event.preventDefault();
      dismiss.current();
    };
    window.addEventListener("keydown", closeOnEscape);
    return () => {
      window.removeEventListener("keydown", closeOnEscape);
      const returnFocus = entry.current?.returnFocus ?? null;
      // A dialog opened from inside this one goes back where this one would have.
      for (const other of openDialogs) if (other.returnFocus && !other.returnFocus.isConnected) other.returnFocus = returnFocus;
      const focused = document.activeElement;
      if ((!focused || focused === document.body) && returnFocus?.isConnected) returnFocus.focus();
    };
  }, [entry, dismiss]);

  const keepFocusInside = (event: KeyboardEvent<HTMLFormElement>) => {
    onKeyDown?.(event);
    const surface = surfaceRef.current;
    if (event.defaultPrevented || event.key !== "Tab" || !surface) return;
    const reachable = tabbableIn(surface);
    const first = reachable[0];
    const last = reachable.at(-1);
    const focused = document.activeElement;
    if (!first || !last) {
      event.preventDefault();
      return;
    }
    if (event.shiftKey && (focused === first || focused === surface)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && focused === last) {
      event.preventDefault();
      first.focus();
    }
  };

  // A div takes the same attributes as a form, so both are typed as the form.
  const Surface = as as "form";
  return (
    <div
      className={backdropClassName ? `modal-backdrop ${backdropClassName}` : "modal-backdrop"}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) dismiss.current?.();
      }}
    >
      <Surface
        {...surfaceProps}
        ref={surfaceRef}
        className={className}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        tabIndex={-1}
        onKeyDown={keepFocusInside}
      >
        {title !== undefined && (
          <div className="modal-header">
            <div>
              <p className="eyebrow">{eyebrow}</p>
              <h2 id={labelledBy}>{title}</h2>
            </div>
            <button type="button" className="icon-button modal-close" aria-label="Close" disabled={busy} onClick={onClose}>
              <X size={18} aria-hidden="true" />
            </button>
          </div>
        )}
        {children}
      </Surface>
    </div>
  );
}
