// The account view's cards beside the account itself: where the library is stored, the password,
// and deleting the cloud copy or the account.
import { useState } from "react";
import { Database } from "lucide-react";
import type { UserAccount } from "../../data/server/apiEndpoints";
import type { StorageKind } from "../../data/store/libraryRepository";
import { failureText } from "../../data/records/failureText";
import { deleteAccountQuestion, deleteCloudDataQuestion, deleteAccountFailedMessage, deleteCloudFailedMessage } from "../../data/server/accountFlows";
import { useDestructiveFlowRunning } from "../../data/store/destructiveFlow";
import type { SkippedChanges } from "../../data/server/syncController";
import { ChangePasswordDialog } from "./changePasswordDialog";

/** A card's busy flag and error line: an action runs busy, and its failure shows with its fallback. */
export function useCardAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const run = async (fallback: string, action: () => Promise<unknown>) => {
    setBusy(true);
    setError("");
    try {
      await action();
    } catch (failure) {
      setError(failureText(failure, fallback));
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, setError, run };
}

export function Messages({ error, success }: { error?: string; success?: string }) {
  return (
    <>
      {success && (
        <p className="inline-success" role="status">
          {success}
        </p>
      )}
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
    </>
  );
}

/** The account card's note on pulled changes the last sync could not store, until a sync skips none. */
export function SkippedChangesNote({ skipped }: { skipped: SkippedChanges }) {
  const more = skipped.count - skipped.reasons.length;
  return (
    <div className="note warning sync-skipped" role="status">
      <p>
        {skipped.count === 1
          ? "1 change from the cloud could not be stored on this device:"
          : `${skipped.count} changes from the cloud could not be stored on this device:`}
      </p>
      <ul>
        {skipped.reasons.map((reason, index) => (
          <li key={index}>{reason}</li>
        ))}
      </ul>
      {more > 0 && <p>{more === 1 ? "and 1 more." : `and ${more} more.`}</p>}
    </div>
  );
}

interface StorageTexts {
  title: string;
  text: string;
  pill: string;
  good: boolean;
}

function storageTexts(storageKind: StorageKind | undefined, account: UserAccount | undefined): StorageTexts {
  const sqlite = storageKind === "sqlite";
  const store = sqlite ? "Desktop SQLite" : "Browser IndexedDB";
  const place = sqlite ? "on this computer" : "in this browser on this device";
  if (account?.emailVerified) {
    return {
      title: `${store} + account sync`,
      text: `Your library is stored ${place} and synchronized with your Leafmark account for use across devices. Exported Leafmark backups are still recommended as an independent recovery copy.`,
      pill: "Cloud sync",
      good: true,
    };
  }
  if (account) {
    return {
      title: `${store} — local until verification`,
      text: `Your library is currently stored ${place}. Verify your email to enable cloud synchronization across devices.`,
      pill: "Verify to sync",
      good: false,
    };
  }
  return {
    title: `${store} — local only`,
    text: sqlite
      ? "Your library persists on this computer without an account. Create an account to synchronize a cloud copy across devices; exported Leafmark backups provide an additional recovery copy."
      : "Your library persists in this browser on this device. Clearing site data, using private browsing, or switching browsers or devices can make it unavailable. Create an account to synchronize a cloud copy across devices.",
    pill: "Local only",
    good: false,
  };
}

export function StorageCard({ storageKind, account }: { storageKind?: StorageKind; account?: UserAccount }) {
  const texts = storageTexts(storageKind, account);
  return (
    <section className="panel account-card">
      <div className="account-card-head">
        <h2>Storage</h2>
        <Database size={20} aria-hidden="true" />
      </div>
      <strong>{texts.title}</strong>
      <p>{texts.text}</p>
      <span className={`status-pill ${texts.good ? "good" : "warning"}`}>{texts.pill}</span>
    </section>
  );
}

export function AccountSecurityCard() {
  const [dialogOpen, setDialogOpen] = useState(false);
  const [success, setSuccess] = useState("");
  return (
    <section className="panel account-card">
      <h2>Account security</h2>
      <p>Update the password used to sign in to Leafmark.</p>
      <Messages success={success} />
      <div className="account-card-actions">
        <button type="button" className="secondary-button" onClick={() => setDialogOpen(true)}>
          Change password
        </button>
      </div>
      {dialogOpen && (
        <ChangePasswordDialog
          onSaveStart={() => setSuccess("")}
          onChanged={() => {
            setSuccess("Password changed. Other signed-in devices were disconnected.");
            setDialogOpen(false);
          }}
          onClose={() => setDialogOpen(false)}
        />
      )}
    </section>
  );
}

export interface DataPrivacyCardProps {
  storageKind?: StorageKind;
  onDeleteCloudData(): Promise<void>;
  onDeleteAccount(password: string): Promise<void>;
}

export function DataPrivacyCard({ storageKind, onDeleteCloudData, onDeleteAccount }: DataPrivacyCardProps) {
  const { busy, error, run } = useCardAction();
  const [dangerOpen, setDangerOpen] = useState(false);
  const [password, setPassword] = useState("");
  const destructiveFlowRunning = useDestructiveFlowRunning();
  const blocked = busy || destructiveFlowRunning;

  const deleteCloudCopy = () => {
    if (!window.confirm(deleteCloudDataQuestion(storageKind))) return;
    void run(deleteCloudFailedMessage, onDeleteCloudData);
  };

  const deleteAccount = () => {
    if (password === "" || !window.confirm(deleteAccountQuestion)) return;
    void run(deleteAccountFailedMessage, () => onDeleteAccount(password));
  };

  return (
    <section className="panel account-card">
      <h2>Data &amp; privacy</h2>
      <p>Disconnect this device from the cloud or permanently delete the account.</p>
      <div className="account-card-actions">
        <button type="button" className="secondary-button" disabled={blocked} onClick={deleteCloudCopy}>
          Delete cloud copy &amp; disconnect
        </button>
        <button type="button" className="text-button danger" aria-expanded={dangerOpen} onClick={() => setDangerOpen((open) => !open)}>
          Delete account
        </button>
      </div>
      {dangerOpen && (
        <div className="danger-zone">
          <strong>Permanently delete account</strong>
          <p>This removes the account and cloud library. Enter your password to confirm.</p>
          <input
            type="password"
            autoComplete="current-password"
            placeholder="Current password"
            aria-label="Current password"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
          <button type="button" className="button danger" disabled={blocked || password === ""} onClick={deleteAccount}>
            Delete permanently
          </button>
        </div>
      )}
      <Messages error={error} />
    </section>
  );
}
