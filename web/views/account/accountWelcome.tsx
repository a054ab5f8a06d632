// The optional-account welcome offered once at start to a reader who is not signed in.
import { Check, Cloud, X } from "lucide-react";
import { Dialog } from "../../public/ui/dialog";

export const welcomeDismissedKey = "leafmark.accountWelcomeDismissed.v1";

const points: [string, string][] = [
  ["Sync across devices", "Keep edits, reading history, shelves, and covers available wherever you sign in."],
  ["Protect a browser library", "Your collection is not dependent on this one browser profile or device."],
  ["Still local-first", "You can continue using Leafmark offline and keep independent exports and backups."],
];

export interface AccountWelcomeProps {
  onDismiss(): void;
  onOpenAccountForm(mode: "login" | "register"): void;
}

export function AccountWelcome({ onDismiss, onOpenAccountForm }: AccountWelcomeProps) {
  return (
    <Dialog className="modal account-welcome-modal" backdropClassName="account-welcome-backdrop" labelledBy="account-welcome-heading" onDismiss={onDismiss}>
      <button type="button" className="icon-button modal-close" aria-label="Continue without an account" onClick={onDismiss}>
        <X size={18} aria-hidden="true" />
      </button>
      <Cloud size={28} aria-hidden="true" />
      <p className="eyebrow">Optional Leafmark account</p>
      <h2 id="account-welcome-heading">Keep your library with you</h2>
      <p>Leafmark works without an account. Creating one adds cloud synchronization while your library continues to live locally on this device.</p>
      <ul className="welcome-points">
        {points.map(([title, line]) => (
          <li key={title}>
            <Check size={16} aria-hidden="true" />
            <div>
              <strong>{title}</strong>
              <span>{line}</span>
            </div>
          </li>
        ))}
      </ul>
      <div className="modal-actions">
        <button type="button" className="primary-button" onClick={() => onOpenAccountForm("register")}>
          Create account
        </button>
        <button type="button" className="secondary-button" onClick={() => onOpenAccountForm("login")}>
          Sign in
        </button>
        <button type="button" className="text-button" onClick={onDismiss}>
          Continue without an account
        </button>
      </div>
    </Dialog>
  );
}
