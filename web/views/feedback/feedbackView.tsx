// The Help / Feedback page: a bug report or feature suggestion sent to the account server's inbox, with
// the diagnostics it carries listed beside the form.
import { Fragment, useId, useState, type FormEvent } from "react";
import { Bug, Lightbulb, Send } from "lucide-react";
import { postFeedback, type FeedbackKind, type UserAccount } from "../../data/server/apiEndpoints";
import type { StorageKind } from "../../data/store/libraryRepository";
import { diagnosticsLabel, diagnosticsValueText, feedbackDiagnostics } from "./feedbackDiagnostics";
import { viewFailureCount } from "../frame/viewFailures";
import { Field } from "../../public/ui/field";
import { PageHeader } from "../../public/ui/pageHeader";

export const feedbackMessageLimit = 6000;
export const feedbackFallback = "Could not send feedback.";

const kindTexts: Record<FeedbackKind, { title: string; line: string; label: string; placeholder: string; sentName: string; send: string }> = {
  bug: {
    title: "Report a Bug",
    line: "Something isn't working correctly",
    label: "What happened?",
    placeholder: "Tell me what you were doing, what you expected to happen, and what happened instead…",
    sentName: "bug report",
    send: "Send bug report",
  },
  feature: {
    title: "Suggest a Feature",
    line: "An idea for Leafmark",
    label: "What would you like to see?",
    placeholder: "Describe the feature or improvement and how you'd use it…",
    sentName: "feature suggestion",
    send: "Send suggestion",
  },
};

export interface FeedbackViewProps {
  account?: UserAccount | null;
  storageKind?: StorageKind;
  bookCount: number;
  shelfCount: number;
  /** The platform line; by default the desktop host or "Web". */
  platform?: string;
}

export function FeedbackView({ account, storageKind, bookCount, shelfCount, platform }: FeedbackViewProps) {
  const [kind, setKind] = useState<FeedbackKind>("bug");
  const [message, setMessage] = useState("");
  const [contactEmail, setContactEmail] = useState(() => account?.email ?? "");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string>();
  const [sent, setSent] = useState(false);
  const contactId = useId();
  const diagnostics = feedbackDiagnostics({ account, storageKind, bookCount, shelfCount, viewFailures: viewFailureCount() }, platform);
  const texts = kindTexts[kind];

  const chooseKind = (chosen: FeedbackKind) => {
    setKind(chosen);
    setSent(false);
  };

  const send = async (event: FormEvent) => {
    event.preventDefault();
    const text = message.trim();
    if (!text || sending) return;
    setSending(true);
    setError(undefined);
    setSent(false);
    try {
      await postFeedback(kind, text.slice(0, feedbackMessageLimit), contactEmail.trim() || undefined, { ...diagnostics });
      setSent(true);
      setMessage("");
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : feedbackFallback);
    } finally {
      setSending(false);
    }
  };

  return (
    <section className="view feedback-view" data-view="feedback">
      <PageHeader
        eyebrow="Help &amp; feedback"
        title="Tell me what you think"
        text="Found something broken or have an idea that would make Leafmark better? Send it directly from the app."
      />

      <div className="feedback-grid">
        {/* The contact address is sent as typed, so the browser's e-mail check stays off. */}
        <form className="feedback-form" noValidate onSubmit={send}>
          <div className="choice-cards" role="group" aria-label="Feedback kind">
            {(["bug", "feature"] as const).map((choice) => {
              const Icon = choice === "bug" ? Bug : Lightbulb;
              return (
                <button
                  key={choice}
                  type="button"
                  className={kind === choice ? "choice-card active" : "choice-card"}
                  aria-pressed={kind === choice}
                  onClick={() => chooseKind(choice)}
                >
                  <Icon aria-hidden="true" />
                  <span>
                    <strong>{kindTexts[choice].title}</strong>
                    <small>{kindTexts[choice].line}</small>
                  </span>
                </button>
              );
            })}
          </div>

          <Field label={texts.label}>
            {(id) => (
              <textarea
                id={id}
                rows={10}
                maxLength={feedbackMessageLimit}
                placeholder={texts.placeholder}
                value={message}
                onChange={(event) => setMessage(event.target.value)}
              />
            )}
          </Field>
          <span className="char-counter">{`${message.length.toLocaleString()} / 6,000`}</span>

          <Field label="Contact email " id={contactId} hint="Optional. Include this if you'd like a reply.">
            <input id={contactId} type="email" placeholder="Optional" value={contactEmail} onChange={(event) => setContactEmail(event.target.value)} />
          </Field>

          {error && (
            <p className="inline-error" role="alert">
              {error}
            </p>
          )}
          {sent && (
            <p className="inline-success" role="status">
              {`Thanks — your ${texts.sentName} was sent.`}
            </p>
          )}

          <div className="form-actions">
            <button type="submit" className="primary-button" disabled={sending || message.trim() === ""}>
              <Send size={16} aria-hidden="true" /> {sending ? "Sending…" : texts.send}
            </button>
          </div>
        </form>

        <aside className="diagnostics-card">
          <h2>Included diagnostics</h2>
          <p>Only these non-sensitive details are attached automatically.</p>
          <dl className="diagnostics-list">
            {Object.entries(diagnostics).map(([key, value]) => (
              <Fragment key={key}>
                <dt>{diagnosticsLabel(key)}</dt>
                <dd>{diagnosticsValueText(value)}</dd>
              </Fragment>
            ))}
          </dl>
          <p>No book titles, reviews, notes, passwords, tokens, or library contents are included.</p>
        </aside>
      </div>
    </section>
  );
}
