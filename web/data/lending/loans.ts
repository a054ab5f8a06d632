// Lending a book, editing a loan, marking it returned, and the lists of the lending page, all as pure
// functions over books given now, today and an id source.
import { addDays } from "../records/calendarDates";
import type { IdSource } from "../records/clock";
import { isLoanOverdue, loansOf, openLoan, type Book, type Loan } from "../records/records";
import { sharedCollator } from "../records/textKeys";

/** What the loan editor holds: texts as typed, dates as the date fields give them ("" when empty). */
export interface LoanForm {
  borrower: string;
  loanedAt: string;
  dueAt: string;
  notes: string;
}

export interface LoanEntry {
  book: Book;
  loan: Loan;
}

export interface LendingLists {
  active: LoanEntry[];
  overdue: LoanEntry[];
  dueSoon: LoanEntry[];
  /** The latest returns, at most `recentReturnsShown`. */
  recentlyReturned: LoanEntry[];
  /** All returned valid loans of all books. */
  returnedCount: number;
  lendable: Book[];
}

export const recentReturnsShown = 30;
export const dueSoonDays = 7;
/** A loan without a due date sorts after every dated one. */
const noDueDateKey = "9999";

export function emptyLoanForm(today: string): LoanForm {
  return { borrower: "", loanedAt: today, dueAt: "", notes: "" };
}

export function loanFormOf(loan: Loan): LoanForm {
  return { borrower: loan.borrower, loanedAt: loan.loanedAt, dueAt: loan.dueAt ?? "", notes: loan.notes ?? "" };
}

/** A loan may be written only with a borrower that is not blank and a loaned date. */
export function loanFormComplete(form: LoanForm): boolean {
  return form.borrower.trim() !== "" && form.loanedAt !== "";
}

/**
 * The book with the form saved as the loan `loanId` (a new loan when absent): its valid loans without
 * that id, then the saved loan. An edited loan keeps its id, `createdAt`, `returnedAt` and unknown keys,
 * read from the book as it is now.
 */
export function withLoanSaved(book: Book, form: LoanForm, loanId: string | undefined, now: Date, newId: IdSource): Book {
  const stamp = now.toISOString();
  const loans = loansOf(book);
  const existing = loanId === undefined ? undefined : loans.find((loan) => loan.id === loanId);
  const loan: Loan = {
    ...existing,
    id: existing?.id ?? loanId ?? newId(),
    borrower: form.borrower.trim(),
    loanedAt: form.loanedAt,
    createdAt: existing?.createdAt ?? stamp,
    updatedAt: stamp,
  };
  if (form.dueAt) loan.dueAt = form.dueAt;
  else delete loan.dueAt;
  const notes = form.notes.trim();
  if (notes) loan.notes = notes;
  else delete loan.notes;
  return { ...book, loans: [...loans.filter((entry) => entry.id !== loan.id), loan], updatedAt: stamp };
}

/** The book with the loan `loanId` returned today (the UTC date of now); invalid loans are dropped. */
export function withLoanReturned(book: Book, loanId: string, now: Date): Book {
  const stamp = now.toISOString();
  const today = stamp.slice(0, 10);
  const loans = loansOf(book).map((loan) => (loan.id === loanId ? { ...loan, returnedAt: today, updatedAt: stamp } : loan));
  return { ...book, loans, updatedAt: stamp };
}

export function isLoanDueSoon(loan: Loan, today: string): boolean {
  if (loan.returnedAt || !loan.dueAt || isLoanOverdue(loan, today)) return false;
  return loan.dueAt >= today && loan.dueAt <= (addDays(today, dueSoonDays) ?? today);
}

const titleOrder = (a: Book, b: Book) => sharedCollator().compare(a.title ?? "", b.title ?? "");

/** Everything the lending page shows, recomputed from the loaded books. */
export function lendingLists(books: readonly Book[], today: string): LendingLists {
  const active: LoanEntry[] = [];
  const returned: LoanEntry[] = [];
  const lendable: Book[] = [];
  for (const book of books) {
    const open = openLoan(book);
    if (open) active.push({ book, loan: open });
    else if (book.owned === true) lendable.push(book);
    for (const loan of loansOf(book)) if (loan.returnedAt) returned.push({ book, loan });
  }
  active.sort((a, b) => {
    const dueA = a.loan.dueAt || noDueDateKey;
    const dueB = b.loan.dueAt || noDueDateKey;
    return dueA < dueB ? -1 : dueA > dueB ? 1 : titleOrder(a.book, b.book);
  });
  // Array sort is stable, so equal return dates keep the order of the books and their loans.
  returned.sort((a, b) => (a.loan.returnedAt! < b.loan.returnedAt! ? 1 : a.loan.returnedAt! > b.loan.returnedAt! ? -1 : 0));
  lendable.sort(titleOrder);
  return {
    active,
    overdue: active.filter((entry) => isLoanOverdue(entry.loan, today)),
    dueSoon: active.filter((entry) => isLoanDueSoon(entry.loan, today)),
    recentlyReturned: returned.slice(0, recentReturnsShown),
    returnedCount: returned.length,
    lendable,
  };
}

/** The lendable books matching the picker's search over title, author and ISBN, at most `limit`. */
export function pickerMatches(books: readonly Book[], search: string, limit = 80): Book[] {
  const wanted = search.trim().toLowerCase();
  const matches = wanted ? books.filter((book) => [book.title, book.author, book.isbn].join(" ").toLowerCase().includes(wanted)) : books;
  return matches.slice(0, limit);
}
