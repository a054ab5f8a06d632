import { describe, expect, test } from "vitest";
import { addDays } from "../records/calendarDates";
import { emptyLoanForm, isLoanDueSoon, lendingLists, loanFormComplete, pickerMatches, withLoanReturned, withLoanSaved, type LoanForm } from "./loans";
import type { Book, Loan } from "../records/records";
import { makeBook } from "../../test/fixtures";
import { deepFreeze } from "../../test/deepFreeze";

// Late in the UTC day, so the local date already differs east of Greenwich.
const now = new Date("2024-06-10T23:30:00.000Z");
const today = "2024-06-10";
const stamp = now.toISOString();
const ids =
  (...values: string[]) =>
  () =>
    values.shift() ?? "spare-id";

function loan(fields: Partial<Loan> = {}): Loan {
  return { id: "loan-1", borrower: "Ada", loanedAt: "2024-06-01", createdAt: "2024-06-01T10:00:00.000Z", updatedAt: "2024-06-01T10:00:00.000Z", ...fields };
}

const form = (fields: Partial<LoanForm> = {}): LoanForm => ({
  borrower: "  Grace  ",
  loanedAt: "2024-06-09",
  dueAt: "2024-06-20",
  notes: " call first ",
  ...fields,
});

describe("addDays", () => {
  test.each([
    ["2024-06-10", 7, "2024-06-17"],
    ["2024-02-25", 7, "2024-03-03"],
    ["2023-12-28", 7, "2024-01-04"],
    ["2024-03-01", -1, "2024-02-29"],
    ["not a date", 7, undefined],
  ])("%s plus %i days is %s", (date, count, expected) => {
    expect(addDays(date, count)).toBe(expected);
  });
});

describe("lending a book and editing a loan", () => {
  test("a new loan gets a new id, one now for both stamps, trimmed texts, and goes last", () => {
    const book = deepFreeze(makeBook({ loans: [loan({ returnedAt: "2024-06-05" })] }));
    const saved = withLoanSaved(book, form(), undefined, now, ids("new-loan"));
    expect(saved.updatedAt).toBe(stamp);
    expect(saved.loans?.map((entry) => entry.id)).toEqual(["loan-1", "new-loan"]);
    expect(saved.loans?.[1]).toEqual({
      id: "new-loan",
      borrower: "Grace",
      loanedAt: "2024-06-09",
      dueAt: "2024-06-20",
      notes: "call first",
      createdAt: stamp,
      updatedAt: stamp,
    });
  });

  test("editing keeps id, createdAt, returnedAt and unknown keys; empty due date and notes are removed", () => {
    const edited = loan({ dueAt: "2024-06-15", notes: "old", returnedAt: "2024-06-08", shelfMark: "B3" });
    const book = deepFreeze(makeBook({ loans: [edited] }));
    const saved = withLoanSaved(book, form({ dueAt: "", notes: "   " }), "loan-1", now, ids());
    expect(saved.loans).toEqual([
      {
        id: "loan-1",
        borrower: "Grace",
        loanedAt: "2024-06-09",
        returnedAt: "2024-06-08",
        shelfMark: "B3",
        createdAt: "2024-06-01T10:00:00.000Z",
        updatedAt: stamp,
      },
    ]);
  });

  test.each([
    ["saving", (book: Book) => withLoanSaved(book, form(), "loan-1", now, ids())],
    ["returning", (book: Book) => withLoanReturned(book, "loan-1", now)],
  ])("%s drops the book's invalid loans and trims borrowers", (_action, change) => {
    const broken = [{ borrower: "No id", loanedAt: "2024-01-01" }, loan({ id: "blank", borrower: "  " }), loan({ id: "undated", loanedAt: "" })];
    const book = makeBook({
      loans: [...(broken as Loan[]), loan(), loan({ id: "loan-0", borrower: " Bo ", loanedAt: "2024-05-01", returnedAt: "2024-05-20" })],
    });
    expect(change(book).loans?.map((entry) => [entry.id, entry.borrower])).toEqual([
      ["loan-0", "Bo"],
      ["loan-1", expect.any(String)],
    ]);
  });

  test("returning stamps today's UTC date on that loan only", () => {
    const book = deepFreeze(makeBook({ loans: [loan(), loan({ id: "loan-2", loanedAt: "2024-06-02" })] }));
    const returned = withLoanReturned(book, "loan-2", now);
    expect(returned.updatedAt).toBe(stamp);
    expect(returned.loans?.[0]).toEqual(loan());
    expect(returned.loans?.[1]).toMatchObject({ id: "loan-2", returnedAt: today, updatedAt: stamp });
  });

  test.each([
    [{ borrower: "Ada", loanedAt: today }, true],
    [{ borrower: "   ", loanedAt: today }, false],
    [{ borrower: "Ada", loanedAt: "" }, false],
  ])("the form %o can be saved: %s", (fields, complete) => {
    expect(loanFormComplete({ ...emptyLoanForm(today), ...fields })).toBe(complete);
  });
});

describe("the lending lists", () => {
  test.each([
    ["due today", today, false, true],
    ["due yesterday", "2024-06-09", true, false],
    ["due on the seventh day", "2024-06-17", false, true],
    ["due on the eighth day", "2024-06-18", false, false],
    ["without a due date", undefined, false, false],
  ])("a loan %s: overdue %s, due soon %s", (_case, dueAt, overdue, dueSoon) => {
    const lists = lendingLists([makeBook({ loans: [loan({ dueAt })] })], today);
    expect(lists.overdue.length > 0).toBe(overdue);
    expect(lists.dueSoon.length > 0).toBe(dueSoon);
    expect(isLoanDueSoon(loan({ dueAt }), today)).toBe(dueSoon);
  });

  test("active loans are ordered by due date, undated last, ties by title; a book shows only its later open loan", () => {
    const books = [
      makeBook({ id: "b-undated", title: "Aardvark", loans: [loan()] }),
      makeBook({ id: "b-zebra", title: "Zebra", loans: [loan({ dueAt: "2024-06-12" })] }),
      makeBook({ id: "b-moth", title: "Moth", loans: [loan({ dueAt: "2024-06-12" })] }),
      makeBook({
        id: "b-two",
        title: "Two open",
        loans: [loan({ id: "later", loanedAt: "2024-06-05", dueAt: "2024-06-11" }), loan({ id: "earlier", dueAt: "2024-06-01" })],
      }),
    ];
    const { active } = lendingLists(books, today);
    expect(active.map((entry) => `${entry.book.id}/${entry.loan.id}`)).toEqual(["b-two/later", "b-moth/loan-1", "b-zebra/loan-1", "b-undated/loan-1"]);

    const afterReturn = lendingLists([withLoanReturned(books[3], "later", now)], today);
    expect(afterReturn.active.map((entry) => entry.loan.id)).toEqual(["earlier"]);
  });

  test("returned loans: all are counted, the latest 30 listed newest first, equal dates in book order", () => {
    const returnedLoans = Array.from({ length: 31 }, (_, index) =>
      loan({ id: `r${index}`, loanedAt: "2024-01-01", returnedAt: `2024-03-${String(index).padStart(2, "0")}` }),
    );
    const books = [
      makeBook({ id: "many", loans: returnedLoans }),
      makeBook({ id: "tie-1", loans: [loan({ id: "t1", returnedAt: "2024-05-01" })] }),
      makeBook({ id: "tie-2", loans: [loan({ id: "t2", returnedAt: "2024-05-01" })] }),
    ];
    const lists = lendingLists(books, today);
    expect(lists.returnedCount).toBe(33);
    expect(lists.recentlyReturned).toHaveLength(30);
    expect(lists.recentlyReturned.slice(0, 4).map((entry) => entry.loan.id)).toEqual(["t1", "t2", "r30", "r29"]);
  });

  test("only owned books without an open loan can be lent, by title; a lent book that is no longer owned stays active", () => {
    const books = [
      makeBook({ id: "owned-b", title: "Beta", owned: true }),
      makeBook({ id: "owned-a", title: "alpha", owned: true, loans: [loan({ returnedAt: "2024-06-05" })] }),
      makeBook({ id: "owned-out", title: "Out", owned: true, loans: [loan()] }),
      makeBook({ id: "wishlist", title: "Wanted", owned: false }),
      makeBook({ id: "sold", title: "Sold", loans: [loan()] }),
    ];
    const lists = lendingLists(books, today);
    expect(lists.lendable.map((book) => book.id)).toEqual(["owned-a", "owned-b"]);
    expect(lists.active.map((entry) => entry.book.id).sort()).toEqual(["owned-out", "sold"]);
  });

  test("the picker searches title, author and ISBN, lower-cased, at most 80", () => {
    const books = [
      makeBook({ id: "a", title: "Dune", author: "Frank Herbert", isbn: "9780441013593" }),
      makeBook({ id: "b", title: "Emma", author: "Jane Austen" }),
      ...Array.from({ length: 90 }, (_, index) => makeBook({ id: `n${index}`, title: `Numbered ${index}` })),
    ];
    expect(pickerMatches(books, "  HERBERT ").map((book) => book.id)).toEqual(["a"]);
    expect(pickerMatches(books, "0441013").map((book) => book.id)).toEqual(["a"]);
    expect(pickerMatches(books, "dune frank").map((book) => book.id)).toEqual(["a"]);
    expect(pickerMatches(books, "")).toHaveLength(80);
  });
});
