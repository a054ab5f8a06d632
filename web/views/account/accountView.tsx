// The account view: sign-in, registration, forgotten and reset password, the e-mail links, and the
// signed-in cards (account and sync, storage, password, data deletion).
import { Field } from "../../public/ui/field";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { RefreshCw } from "lucide-react";
import { getAuthToken } from "../../data/server/apiClient";
import {
  getCurrentUser,
  postForgotPassword,
  postLogin,
  postRegister,
  postResendVerification,
  postResetPassword,
  postVerifyEmail,
  type UserAccount,
} from "../../data/server/apiEndpoints";
import { signOutFailedMessage } from "../../data/server/accountFlows";
import { readAccountLink, stripAuthParams } from "../../data/server/accountLinks";
import type { StorageKind } from "../../data/store/libraryRepository";
import type { SkippedChanges } from "../../data/server/syncController";
import { AccountSecurityCard, DataPrivacyCard, Messages, SkippedChangesNote, StorageCard, useCardAction } from "./accountViewCards";
import { minimumPasswordLength, passwordMismatchMessage } from "./changePasswordDialog";
import { PageHeader } from "../../public/ui/pageHeader";

export type AccountFormMode = "login" | "register" | "forgot" | "reset";

export interface AccountViewProps {
  account?: UserAccount;
  initialMode: "login" | "register";
  storageKind?: StorageKind;
  syncing: boolean;
  lastSync?: string;
  syncError?: string;
  /** Pulled changes the last sync run could not store. */
  syncSkipped?: SkippedChanges;
  onAccountChange(account: UserAccount | undefined): void;
  onSync(): Promise<void>;
  onLogout(): Promise<unknown>;
  onDeleteCloudData(): Promise<void>;
  onDeleteAccount(password: string): Promise<void>;
}

export interface AccountFields {
  email: string;
  password: string;
  confirmPassword: string;
  displayName: string;
}

const emailPattern = /^[^\s@]+@[^\s@]+$/;

/** Whether every field the mode shows is filled in (the form does not submit otherwise). */
export function accountFormComplete(mode: AccountFormMode, fields: AccountFields): boolean {
  if (mode === "register" && fields.displayName === "") return false;
  if (mode !== "reset" && !emailPattern.test(fields.email)) return false;
  if (mode === "forgot") return true;
  if (fields.password.length < (mode === "login" ? 1 : minimumPasswordLength)) return false;
  return mode === "login" || fields.confirmPassword.length >= minimumPasswordLength;
}

const submitLabels: Record<AccountFormMode, string> = {
  login: "Sign in",
  register: "Create account",
  forgot: "Send reset link",
  reset: "Change password",
};

function formatSyncTime(time: string): string {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? time : date.toLocaleString();
}

export function AccountView(props: AccountViewProps) {
  const { account, onAccountChange } = props;
  const [link] = useState(() => readAccountLink());
  const [mode, setMode] = useState<AccountFormMode>(link?.kind === "reset" ? "reset" : props.initialMode);
  const [resetToken, setResetToken] = useState<string | undefined>(link?.kind === "reset" ? link.token : undefined);
  const [fields, setFields] = useState<AccountFields>({ email: "", password: "", confirmPassword: "", displayName: "" });
  const { busy, error, setError, run } = useCardAction();
  const [success, setSuccess] = useState("");

  const setField = (name: keyof AccountFields) => (value: string) => setFields((current) => ({ ...current, [name]: value }));

  const switchMode = (next: AccountFormMode) => {
    setMode(next);
    setError("");
    setSuccess("");
    setFields((current) => ({ ...current, password: "", confirmPassword: "" }));
  };

  /** Busy with both messages cleared while the action runs; its failure shows with the fallback. */
  const act = (fallback: string, action: () => Promise<void>) => {
    setSuccess("");
    return run(fallback, action);
  };

  // A verification link is tried once per showing of the view; it stays in the address when it fails.
  const verificationStarted = useRef(false);
  useEffect(() => {
    if (link?.kind !== "verify" || verificationStarted.current) return;
    verificationStarted.current = true;
    void act("Could not verify this email address.", async () => {
      await postVerifyEmail(link.token);
      setSuccess("Email verified. Cloud synchronization is now enabled for this account.");
      if (getAuthToken()) {
        const user = await getCurrentUser();
        if (user) onAccountChange(user);
      }
      stripAuthParams();
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per showing
  }, []);

  const submitters: Record<AccountFormMode, () => Promise<void>> = {
    register: async () => {
      if (fields.password !== fields.confirmPassword) throw new Error(passwordMismatchMessage);
      const answer = await postRegister(fields.email, fields.password, fields.confirmPassword, fields.displayName);
      onAccountChange(answer.user);
      setSuccess(
        answer.emailVerificationSent === true
          ? "Account created. Check your email for the verification link before using cloud sync."
          : "Account created, but the verification email could not be sent. Check the server email configuration, then resend the verification message.",
      );
    },
    login: async () => {
      const answer = await postLogin(fields.email, fields.password);
      onAccountChange(answer.user);
    },
    forgot: async () => {
      const answer = await postForgotPassword(fields.email);
      setSuccess(typeof answer.message === "string" ? answer.message : "");
    },
    reset: async () => {
      if (!resetToken) throw new Error("The password reset link is missing its token.");
      if (fields.password !== fields.confirmPassword) throw new Error(passwordMismatchMessage);
      await postResetPassword(resetToken, fields.password, fields.confirmPassword);
      onAccountChange(undefined);
      setSuccess("Password changed. All existing Leafmark sessions were signed out; sign in with your new password.");
      setResetToken(undefined);
      stripAuthParams();
      setMode("login");
      setFields((current) => ({ ...current, password: "", confirmPassword: "" }));
    },
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy || !accountFormComplete(mode, fields)) return;
    void act("Account request failed.", submitters[mode]);
  };

  const resend = () =>
    void act("Could not send a verification email.", async () => {
      const answer = await postResendVerification();
      setSuccess(
        answer.alreadyVerified === true
          ? "This email address is already verified."
          : answer.throttled === true
            ? "A verification email was sent recently. Check your inbox and spam folder."
            : "Verification email sent.",
      );
    });

  // The success message stays: only the error is cleared by signing out.
  const signOut = () => run(signOutFailedMessage, props.onLogout);

  const signedIn = account !== undefined && mode !== "reset";

  return (
    <section className="view account-view" data-view="account-view">
      <PageHeader eyebrow="Cloud library" title="Account" text="Keep your library synchronized, manage account security, and stay in control of your data." />
      {signedIn ? (
        <div className="account-grid">
          <section className="panel account-card">
            <div className="account-card-head">
              <div>
                <h2>{account.displayName}</h2>
                <p>{account.email}</p>
                <small>
                  {!account.emailVerified
                    ? "Verify this email address before cloud synchronization can begin."
                    : props.lastSync
                      ? `Last synchronized ${formatSyncTime(props.lastSync)}`
                      : "Cloud sync is ready on this device."}
                </small>
              </div>
              <span className={`status-pill ${account.emailVerified ? "good" : "warning"}`}>{account.emailVerified ? "Verified" : "Verify email"}</span>
            </div>
            {!account.emailVerified && (
              <p className="note warning">
                Verification is required before cloud sync begins.{" "}
                <button type="button" className="text-button" disabled={busy} onClick={resend}>
                  Resend
                </button>
              </p>
            )}
            {props.syncError && (
              <p className="inline-error" role="alert">
                {props.syncError}
              </p>
            )}
            {props.syncSkipped && <SkippedChangesNote skipped={props.syncSkipped} />}
            <Messages error={error} success={success} />
            <div className="account-card-actions">
              <button
                type="button"
                className="primary-button"
                disabled={props.syncing || !account.emailVerified}
                onClick={() => void props.onSync().catch(() => undefined)}
              >
                <RefreshCw size={16} aria-hidden="true" className={props.syncing ? "spin" : undefined} />
                {props.syncing ? "Syncing…" : "Sync now"}
              </button>
              <button type="button" className="secondary-button" disabled={busy || props.syncing} onClick={() => void signOut()}>
                Sign out
              </button>
            </div>
          </section>
          <StorageCard storageKind={props.storageKind} account={account} />
          <AccountSecurityCard />
          <DataPrivacyCard storageKind={props.storageKind} onDeleteCloudData={props.onDeleteCloudData} onDeleteAccount={props.onDeleteAccount} />
        </div>
      ) : (
        <div className="account-grid">
          <section className="panel auth-card">
            <div className="tabs" role="tablist">
              <button
                type="button"
                role="tab"
                aria-selected={mode === "login"}
                className={mode === "login" ? "active" : undefined}
                onClick={() => switchMode("login")}
              >
                Sign in
              </button>
              <button
                type="button"
                role="tab"
                aria-selected={mode === "register"}
                className={mode === "register" ? "active" : undefined}
                onClick={() => switchMode("register")}
              >
                Create account
              </button>
              {mode === "reset" && (
                <button type="button" role="tab" aria-selected className="active">
                  Reset password
                </button>
              )}
            </div>
            <form onSubmit={submit}>
              {mode === "forgot" && <p>Enter your account email and Leafmark will send a one-hour password reset link if the account exists.</p>}
              {mode === "register" && (
                <Field label="Display name">
                  {(id) => (
                    <input
                      id={id}
                      required
                      autoComplete="nickname"
                      value={fields.displayName}
                      onChange={(event) => setField("displayName")(event.target.value)}
                    />
                  )}
                </Field>
              )}
              {mode !== "reset" && (
                <Field label="Email">
                  {(id) => (
                    <input
                      id={id}
                      type="email"
                      required
                      autoComplete="email"
                      value={fields.email}
                      onChange={(event) => setField("email")(event.target.value)}
                    />
                  )}
                </Field>
              )}
              {mode !== "forgot" && (
                <Field label="Password" hint={mode === "login" ? undefined : "At least 10 characters."}>
                  {(id) => (
                    <input
                      id={id}
                      type="password"
                      required
                      minLength={mode === "login" ? 1 : minimumPasswordLength}
                      autoComplete={mode === "login" ? "current-password" : "new-password"}
                      value={fields.password}
                      onChange={(event) => setField("password")(event.target.value)}
                    />
                  )}
                </Field>
              )}
              {(mode === "register" || mode === "reset") && (
                <Field label="Confirm password">
                  {(id) => (
                    <input
                      id={id}
                      type="password"
                      required
                      minLength={minimumPasswordLength}
                      autoComplete="new-password"
                      value={fields.confirmPassword}
                      onChange={(event) => setField("confirmPassword")(event.target.value)}
                    />
                  )}
                </Field>
              )}
              {mode === "login" && (
                <button type="button" className="text-button" onClick={() => switchMode("forgot")}>
                  Forgot password?
                </button>
              )}
              <Messages error={error} success={success} />
              <button type="submit" className="primary-button" disabled={busy}>
                {busy ? "Working…" : submitLabels[mode]}
              </button>
              {mode === "forgot" && (
                <button type="button" className="text-button" onClick={() => switchMode("login")}>
                  Back to sign in
                </button>
              )}
            </form>
          </section>
          <StorageCard storageKind={props.storageKind} />
        </div>
      )}
    </section>
  );
}
