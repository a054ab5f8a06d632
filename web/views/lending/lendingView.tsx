// The Lending page: the figures, the books out on loan with their cards, the recent returns, and the
// editor that lends a book or edits a loan.
import { useState } from "react";
import { BookOpen, Check, Handshake, Plus, TriangleAlert } from "lucide-react";
import { CoverImage } from "../../catalog/covers/coverImage";
import { parseCalendarDate, todayUtc } from "../../data/records/calendarDates";
import { randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";
import { lendingLists, withLoanReturned, withLoanSaved, type LoanForm } from "../../data/lending/loans";
import { isLoanOverdue, loansOf, type Book, type Loan } from "../../data/records/records";
import { LoanEditor } from "./lendingEditor";
import { PageHeader } from "../../public/ui/pageHeader";

export const missingBookMessage = "This book is no longer in your library.";
export const loanReturnFallback = "Could not mark the loan returned.";

/** A calendar date in the reader's locale with short month name ("Jun 10, 2024"); anything else as written. */
export function formatShortDate(text: string): string {
  const date = /^\d{4}-\d{2}-\d{2}$/.test(text) ? parseCalendarDate(text) : undefined;
  return date ? date.toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" }) : text;
}

export interface LendingMetricCardProps {
  label: string;
  value: number;
  note: string;
  tone?: "warning";
}

export function LendingMetricCard({ label, value, note, tone }: LendingMetricCardProps) {
  return (
    <div className={tone ? `metric metric-${tone}` : "metric"}>
      <span className="metric-label">{label}</span>
      <strong className="metric-value">{value.toLocaleString()}</strong>
      <small className="metric-note">{note}</small>
    </div>
  );
}

export interface LoanCardProps {
  book: Book;
  loan: Loan;
  today: string;
  working: boolean;
  onOpen(book: Book): void;
  onEdit(): void;
  onReturn(): void;
}

export function LoanCard({ book, loan, today, working, onOpen, onEdit, onReturn }: LoanCardProps) {
  const overdue = isLoanOverdue(loan, today);
  return (
    <article className={overdue ? "loan-card overdue" : "loan-card"}>
      <button type="button" className="loan-book" onClick={() => onOpen(book)}>
        <CoverImage book={book} alt="" fallback={<BookOpen aria-hidden="true" />} />
        <div>
          <strong>{book.title}</strong>
          <small>{book.author}</small>
        </div>
      </button>
      <dl>
        <dt>Borrower</dt>
        <dd>{loan.borrower}</dd>
      </dl>
      <div className="loan-dates">
        <span>Loaned {formatShortDate(loan.loanedAt)}</span>
        {loan.dueAt &&
          (overdue ? (
            <span className="overdue-text">
              <TriangleAlert aria-hidden="true" />
              Overdue since {formatShortDate(loan.dueAt)}
            </span>
          ) : (
            <span>Due {formatShortDate(loan.dueAt)}</span>
          ))}
      </div>
      {loan.notes && <p className="loan-notes">{loan.notes}</p>}
      <div className="loan-card-actions">
        <button type="button" className="secondary-button compact" onClick={onEdit}>
          Edit
        </button>
        <button type="button" className="primary-button compact" disabled={working} onClick={onReturn}>
          {working ? "Returning…" : "Mark returned"}
        </button>
      </div>
    </article>
  );
}

export interface LendingViewProps {
  books: readonly Book[];
  /** The root's `handleSaveBook`. */
  onSaveBook(book: Book): Promise<void> | void;
  /** Opens the book detail of this book. */
  onOpenBook(book: Book): void;
  clock?: Clock;
  newId?: IdSource;
}

/** The open editor names its book and loan by id, so a save merges into the book as it is then. */
type EditorTarget = { bookId?: string; loanId?: string };

export function LendingView({ books, onSaveBook, onOpenBook, clock = systemClock, newId = randomId }: LendingViewProps) {
  const [editor, setEditor] = useState<EditorTarget>();
  const [returningId, setReturningId] = useState<string>();
  const [returnError, setReturnError] = useState<string>();
  const today = todayUtc(clock);
  const lists = lendingLists(books, today);
  const currentBook = (bookId: string | undefined) => books.find((book) => book.id === bookId);

  const saveLoan = async (bookId: string, form: LoanForm) => {
    const book = currentBook(bookId);
    if (!book) throw new Error(missingBookMessage);
    await onSaveBook(withLoanSaved(book, form, editor?.loanId, clock(), newId));
    setEditor(undefined);
  };

  const returnLoan = async (bookId: string, loanId: string) => {
    setReturningId(loanId);
    setReturnError(undefined);
    try {
      const book = currentBook(bookId);
      if (!book) throw new Error(missingBookMessage);
      await onSaveBook(withLoanReturned(book, loanId, clock()));
    } catch (failure) {
      setReturnError(failure instanceof Error && failure.message ? failure.message : loanReturnFallback);
    } finally {
      setReturningId(undefined);
    }
  };

  const editorBook = currentBook(editor?.bookId);
  const editorLoan = editorBook && editor?.loanId ? loansOf(editorBook).find((loan) => loan.id === editor.loanId) : undefined;
  const overdueCount = lists.overdue.length;

  return (
    <section className="view lending-view" data-view="lending">
      <PageHeader
        eyebrow="Collection"
        title="Lending"
        text="Keep track of books that have left your shelves and who has them."
        actions={
          <>
            <button type="button" className="primary-button" disabled={lists.lendable.length === 0} onClick={() => setEditor({})}>
              <Plus size={16} aria-hidden="true" /> Loan a book
            </button>
          </>
        }
      />

      <div className="metric-grid four">
        <LendingMetricCard
          label="On loan"
          value={lists.active.length}
          note={lists.active.length === 1 ? "book currently lent out" : "books currently lent out"}
        />
        <LendingMetricCard
          label="Overdue"
          value={overdueCount}
          note={overdueCount > 0 ? "past their due date" : "nothing overdue"}
          tone={overdueCount > 0 ? "warning" : undefined}
        />
        <LendingMetricCard label="Due soon" value={lists.dueSoon.length} note="within the next 7 days" />
        <LendingMetricCard label="Returned" value={lists.returnedCount} note="loans in your history" />
      </div>

      <section className="section">
        <div className="section-heading">
          <div>
            <p className="eyebrow">Active</p>
            <h2>Books away from home</h2>
          </div>
        </div>
        {returnError && (
          <p className="inline-error" role="alert">
            {returnError}
          </p>
        )}
        {lists.active.length === 0 ? (
          <div className="empty-state">
            <Handshake aria-hidden="true" />
            <h3>Nothing is currently on loan</h3>
            <p>When you lend a book, Leafmark will keep the borrower, dates and optional notes with that copy.</p>
          </div>
        ) : (
          <div className="loan-grid">
            {lists.active.map(({ book, loan }) => (
              <LoanCard
                key={`${book.id}/${loan.id}`}
                book={book}
                loan={loan}
                today={today}
                working={returningId === loan.id}
                onOpen={onOpenBook}
                onEdit={() => setEditor({ bookId: book.id, loanId: loan.id })}
                onReturn={() => void returnLoan(book.id, loan.id)}
              />
            ))}
          </div>
        )}
      </section>

      {lists.recentlyReturned.length > 0 && (
        <section className="section">
          <div className="section-heading">
            <div>
              <p className="eyebrow">History</p>
              <h2>Recently returned</h2>
            </div>
          </div>
          <ul className="returned-list">
            {lists.recentlyReturned.map(({ book, loan }) => (
              <li key={`${book.id}/${loan.id}`}>
                <button type="button" onClick={() => onOpenBook(book)}>
                  <Check aria-hidden="true" />
                  <strong>{book.title}</strong>
                  <span>{loan.borrower}</span>
                  <time dateTime={loan.returnedAt}>{formatShortDate(loan.returnedAt!)}</time>
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}

      {editor && (editor.bookId === undefined || editorBook) && (
        <LoanEditor lendableBooks={lists.lendable} book={editorBook} loan={editorLoan} today={today} onClose={() => setEditor(undefined)} onSave={saveLoan} />
      )}
    </section>
  );
}
