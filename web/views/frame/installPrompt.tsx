// The suggestion, on phones and tablets, to add Leafmark to the home screen: iPhone steps, or the
// browser's own install prompt on Android when the browser offers one.
import { useEffect, useRef, useState } from "react";
import { Ellipsis, Share, SquarePlus, X } from "lucide-react";
import type { UserAccount } from "../../data/server/apiEndpoints";
import type { StorageKind } from "../../data/store/libraryRepository";
import { isStandalone } from "../../public/setupShell";
import { deviceKind, installPromptDelayMs, installPromptDismissedRecently, rememberInstallPromptDismissed } from "../../public/installPromptRules";
import { Dialog } from "../../public/ui/dialog";

/** The browser's deferred install prompt (Chromium's "beforeinstallprompt" event). */
export interface BeforeInstallPromptEvent extends Event {
  prompt(): Promise<void>;
  readonly userChoice: Promise<{ outcome: "accepted" | "dismissed"; platform?: string }>;
}

export interface InstallPromptProps {
  account?: UserAccount | null;
  storageKind?: StorageKind;
}

function IosSteps({ account, storageKind }: InstallPromptProps) {
  return (
    <>
      <div className="install-steps" role="group" aria-label="iPhone installation steps">
        <span className="install-step">
          <Ellipsis aria-hidden="true" /> More
        </span>
        <span className="arrow" aria-hidden="true">
          →
        </span>
        <span className="install-step">
          <Share aria-hidden="true" /> Share
        </span>
        <span className="arrow" aria-hidden="true">
          →
        </span>
        <span className="install-step">
          <SquarePlus aria-hidden="true" /> Add to Home Screen
        </span>
      </div>
      <p className="install-hint">
        Leave <strong>Open as Web App</strong> enabled, then tap <strong>Add</strong>.
      </p>
      {account ? (
        <p className="install-warning">
          After installation, sign in to Leafmark in the new Home Screen app so your synchronized library can be restored there.
        </p>
      ) : (
        storageKind === "indexeddb" && (
          <p className="install-warning">
            <strong>Local-only library:</strong> iPhone keeps the Home Screen app's local storage separate from the browser you installed it from. Export or
            back up your library before installing, then import it into the Home Screen app, or create an account and sync first.
          </p>
        )
      )}
    </>
  );
}

function BrowserMenuNote() {
  return (
    <div className="install-hint">
      <p>
        <strong>Use your browser menu.</strong>
      </p>
      <small>
        Choose <em>Install app</em> or <em>Add to Home screen</em>. Chrome may show its native install prompt automatically.
      </small>
    </div>
  );
}

export function InstallPrompt({ account, storageKind }: InstallPromptProps) {
  // Both are decided once, when the root mounts the suggestion.
  const [device] = useState(() => deviceKind());
  const [silent] = useState(() => isStandalone() || device === "other" || installPromptDismissedRecently());
  const [open, setOpen] = useState(false);
  const [installEvent, setInstallEvent] = useState<BeforeInstallPromptEvent>();
  // Once the reader has dismissed it, a later browser event is still held but does not reopen it.
  const dismissed = useRef(false);

  useEffect(() => {
    if (silent) return;
    const reveal = () => {
      if (!dismissed.current) setOpen(true);
    };
    const timer = window.setTimeout(reveal, installPromptDelayMs);
    const holdInstallEvent = (event: Event) => {
      event.preventDefault();
      setInstallEvent(event as BeforeInstallPromptEvent);
      reveal();
    };
    const installed = () => {
      rememberInstallPromptDismissed();
      dismissed.current = true;
      setOpen(false);
    };
    window.addEventListener("beforeinstallprompt", holdInstallEvent);
    window.addEventListener("appinstalled", installed);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener("beforeinstallprompt", holdInstallEvent);
      window.removeEventListener("appinstalled", installed);
    };
  }, [silent]);

  if (!open) return null;

  const dismiss = () => {
    rememberInstallPromptDismissed();
    dismissed.current = true;
    setOpen(false);
  };

  const install = async () => {
    if (!installEvent) return;
    try {
      await installEvent.prompt();
      const choice = await installEvent.userChoice;
      if (choice.outcome === "accepted") dismiss();
    } catch (error) {
      console.warn("Leafmark install prompt failed", error);
    } finally {
      // A browser prompt can be shown only once.
      setInstallEvent(undefined);
    }
  };

  return (
    <Dialog className="modal install-app-modal" backdropClassName="install-app-backdrop" labelledBy="install-app-heading" onDismiss={dismiss}>
      <button type="button" className="icon-button modal-close" aria-label="Dismiss install suggestion" onClick={dismiss}>
        <X size={18} aria-hidden="true" />
      </button>
      <img className="install-app-icon" src="/icons/icon-192.png" alt="" />
      <p className="eyebrow">Leafmark on your phone</p>
      <h2 id="install-app-heading">Add Leafmark to your Home Screen</h2>
      <p>Open Leafmark in its own app window with more screen space and quicker access from your Home Screen.</p>
      {device === "ios" ? <IosSteps account={account} storageKind={storageKind} /> : !installEvent && <BrowserMenuNote />}
      <div className="install-actions">
        {device === "android" && installEvent && (
          <button type="button" className="primary-button" onClick={() => void install()}>
            Install Leafmark
          </button>
        )}
        <button type="button" className="text-button" onClick={dismiss}>
          Maybe later
        </button>
      </div>
    </Dialog>
  );
}
