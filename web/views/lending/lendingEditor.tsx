// The dialog that lends an owned book or edits a current loan: the book picker, the loan's fields and its save.
import { useState, type FormEvent } from "react";
import { emptyLoanForm, loanFormComplete, loanFormOf, pickerMatches, type LoanForm } from "../../data/lending/loans";
import type { Book, Loan } from "../../data/records/records";
import { Dialog } from "../../public/ui/dialog";
import { Field } from "../../public/ui/field";
import { BusyLabel } from "../../public/ui/busyLabel";

export const loanSaveFallback = "Could not save the loan.";

export interface LoanEditorProps {
  /** The books the picker offers when no book is given. */
  lendableBooks: readonly Book[];
  book?: Book;
  loan?: Loan;
  /** Today's UTC date, the loaned date of a new loan. */
  today: string;
  onClose(): void;
  /** Saves the form as a loan of the book with this id; the dialog closes through `onClose` after it. */
  onSave(bookId: string, form: LoanForm): Promise<void>;
}

export function LoanEditor({ lendableBooks, book, loan, today, onClose, onSave }: LoanEditorProps) {
  const [form, setForm] = useState<LoanForm>(() => (loan ? loanFormOf(loan) : emptyLoanForm(today)));
  const [search, setSearch] = useState("");
  const [pickedId, setPickedId] = useState<string>();
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string>();
  const chosen = book ?? lendableBooks.find((candidate) => candidate.id === pickedId);
  const canSave = !!chosen && loanFormComplete(form) && !saving;
  const edit = (field: keyof LoanForm) => (value: string) => setForm((last) => ({ ...last, [field]: value }));

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!chosen || !loanFormComplete(form) || saving) return;
    setSaving(true);
    setError(undefined);
    try {
      await onSave(chosen.id, form);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : loanSaveFallback);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog
      as="form"
      className="modal loan-editor-modal"
      labelledBy="loan-editor-title"
      eyebrow="Lending"
      title={loan ? "Edit loan" : "Loan a book"}
      onDismiss={onClose}
      onSubmit={save}
    >
      {!book && (
        <div className="book-picker">
          <input
            type="search"
            aria-label="Search your owned books"
            placeholder="Search your owned books…"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <div className="book-picker-list">
            {pickerMatches(lendableBooks, search).map((candidate) => (
              <button
                key={candidate.id}
                type="button"
                className={candidate.id === chosen?.id ? "selected" : undefined}
                aria-pressed={candidate.id === chosen?.id}
                onClick={() => setPickedId(candidate.id)}
              >
                <strong>{candidate.title}</strong>
                <small>{candidate.author}</small>
              </button>
            ))}
          </div>
        </div>
      )}

      {chosen && (
        <div className="chosen-book">
          <strong>{chosen.title}</strong>
          <span>{chosen.author}</span>
        </div>
      )}

      <div className="form-grid">
        <Field label="Borrower">
          {(id) => <input id={id} placeholder="Name" autoFocus={!!book} value={form.borrower} onChange={(event) => edit("borrower")(event.target.value)} />}
        </Field>
        <Field label="Loaned">{(id) => <input id={id} type="date" value={form.loanedAt} onChange={(event) => edit("loanedAt")(event.target.value)} />}</Field>
        <Field label="Due date">
          {(id) => <input id={id} type="date" min={form.loanedAt || undefined} value={form.dueAt} onChange={(event) => edit("dueAt")(event.target.value)} />}
        </Field>
        <Field label="Notes" wide>
          {(id) => (
            <textarea
              id={id}
              rows={3}
              placeholder="Optional reminder, contact info, etc."
              value={form.notes}
              onChange={(event) => edit("notes")(event.target.value)}
            />
          )}
        </Field>
      </div>

      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}

      <div className="modal-footer">
        <button type="button" className="secondary-button" onClick={onClose}>
          Cancel
        </button>
        <button type="submit" className="primary-button" disabled={!canSave}>
          <BusyLabel busy={saving} idle="Save loan" working="Saving…" />
        </button>
      </div>
    </Dialog>
  );
}
