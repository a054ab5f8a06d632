// The dialog that changes the signed-in account's password; this device's token stays in use.
import { useState, type FormEvent } from "react";
import { postChangePassword } from "../../data/server/apiEndpoints";
import { failureText } from "../../data/records/failureText";
import { Dialog } from "../../public/ui/dialog";
import { Field } from "../../public/ui/field";
import { BusyLabel } from "../../public/ui/busyLabel";

export const passwordMismatchMessage = "Passwords do not match.";
export const minimumPasswordLength = 10;

export interface ChangePasswordDialogProps {
  /** Each save clears the card's earlier success message. */
  onSaveStart(): void;
  /** Called after the server changed the password; the dialog is then closed by its owner. */
  onChanged(): void;
  onClose(): void;
}

export function ChangePasswordDialog({ onSaveStart, onChanged, onClose }: ChangePasswordDialogProps) {
  const [currentPassword, setCurrentPassword] = useState("");
  const [password, setPassword] = useState("");
  const [confirmPassword, setConfirmPassword] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");

  const close = () => {
    if (!saving) onClose();
  };

  const complete = currentPassword !== "" && password.length >= minimumPasswordLength && confirmPassword.length >= minimumPasswordLength;

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (saving || !complete) return;
    setError("");
    onSaveStart();
    if (password !== confirmPassword) {
      setError(passwordMismatchMessage);
      return;
    }
    setSaving(true);
    try {
      await postChangePassword(currentPassword, password, confirmPassword);
      setSaving(false);
      onChanged();
    } catch (failure) {
      setError(failureText(failure, "Could not change the password."));
      setSaving(false);
    }
  };

  return (
    <Dialog
      className="modal account-password-modal"
      labelledBy="change-password-heading"
      eyebrow="Account security"
      title="Change password"
      onClose={close}
      busy={saving}
    >
      <form onSubmit={save}>
        <p className="modal-intro">Enter your current password, then choose a new password with at least 10 characters.</p>
        <Field label="Current password">
          {(id) => (
            <input
              id={id}
              type="password"
              autoComplete="current-password"
              required
              value={currentPassword}
              onChange={(event) => setCurrentPassword(event.target.value)}
            />
          )}
        </Field>
        <Field label="New password">
          {(id) => (
            <input
              id={id}
              type="password"
              autoComplete="new-password"
              required
              minLength={minimumPasswordLength}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          )}
        </Field>
        <Field label="Confirm new password">
          {(id) => (
            <input
              id={id}
              type="password"
              autoComplete="new-password"
              required
              minLength={minimumPasswordLength}
              value={confirmPassword}
              onChange={(event) => setConfirmPassword(event.target.value)}
            />
          )}
        </Field>
        {error && (
          <p className="inline-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button type="button" className="secondary-button" disabled={saving} onClick={close}>
            Cancel
          </button>
          <button type="submit" className="primary-button" disabled={saving}>
            <BusyLabel busy={saving} idle="Save password" working="Saving…" />
          </button>
        </div>
      </form>
    </Dialog>
  );
}
