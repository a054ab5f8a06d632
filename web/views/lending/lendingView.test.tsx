// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { formatShortDate, LendingView } from "./lendingView";
import type { Book, Loan } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";

afterEach(cleanup);

const clock = () => new Date("2024-06-10T23:30:00.000Z");
const stamp = clock().toISOString();

function loan(fields: Partial<Loan> = {}): Loan {
  return { id: "loan-1", borrower: "Ada", loanedAt: "2024-06-01", createdAt: "2024-06-01T10:00:00.000Z", updatedAt: "2024-06-01T10:00:00.000Z", ...fields };
}

/** The root's part: the loaded list, replaced by each saved book. */
function renderLending(initial: Book[], save: (book: Book) => Promise<void> = async () => {}) {
  const saved: Book[] = [];
  let setBooks: (change: (books: Book[]) => Book[]) => void = () => {};
  function Root() {
    const [books, set] = useState(initial);
    setBooks = set;
    const onSaveBook = async (book: Book) => {
      await save(book);
      saved.push(book);
      set((last) => last.map((entry) => (entry.id === book.id ? book : entry)));
    };
    return <LendingView books={books} onSaveBook={onSaveBook} onOpenBook={() => {}} clock={clock} newId={() => "new-loan"} />;
  }
  render(<Root />);
  return { saved, replaceBooks: (change: (books: Book[]) => Book[]) => act(() => setBooks(change)) };
}

const metric = (label: string) => screen.getByText(label).closest<HTMLElement>(".metric")!;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

function deferred() {
  let settle: { resolve(): void; reject(error: Error): void } = { resolve() {}, reject() {} };
  const promise = new Promise<void>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

describe("lending view", () => {
  test("with no owned book at home, lending is disabled and the empty state shows", () => {
    renderLending([makeBook({ id: "wish", owned: false }), makeBook({ id: "out", owned: true, loans: [loan()] })]);
    expect(button("Loan a book").disabled).toBe(true);
    expect(within(metric("On loan")).getByText("book currently lent out")).toBeTruthy();
  });

  test("lend a chosen book, then mark it returned", async () => {
    const { saved } = renderLending([
      makeBook({ id: "dune", title: "Dune", author: "Frank Herbert", owned: true }),
      makeBook({ id: "emma", title: "Emma", owned: true }),
    ]);
    expect(screen.getByText("Nothing is currently on loan")).toBeTruthy();

    fireEvent.click(button("Loan a book"));
    fireEvent.change(screen.getByPlaceholderText("Search your owned books…"), { target: { value: "herbert" } });
    expect(screen.queryByRole("button", { name: /Emma/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Dune/ }));
    expect(button("Save loan").disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Borrower"), { target: { value: "  Grace " } });
    expect((screen.getByLabelText("Loaned") as HTMLInputElement).value).toBe("2024-06-10");
    fireEvent.change(screen.getByLabelText("Due date"), { target: { value: "2024-06-14" } });
    await act(async () => fireEvent.click(button("Save loan")));

    expect(screen.queryByRole("dialog")).toBeNull();
    expect(saved[0].loans).toEqual([{ id: "new-loan", borrower: "Grace", loanedAt: "2024-06-10", dueAt: "2024-06-14", createdAt: stamp, updatedAt: stamp }]);
    const card = screen.getByRole("article");
    expect(within(card).getByText(`Due ${formatShortDate("2024-06-14")}`)).toBeTruthy();
    expect(within(metric("Due soon")).getByText("1")).toBeTruthy();

    await act(async () => fireEvent.click(within(card).getByRole("button", { name: "Mark returned" })));
    expect(saved[1].loans?.[0]).toMatchObject({ id: "new-loan", returnedAt: "2024-06-10", updatedAt: stamp });
    expect(screen.queryByRole("article")).toBeNull();
    expect(screen.getByText("Recently returned")).toBeTruthy();
    expect(within(metric("Returned")).getByText("1")).toBeTruthy();
    expect(button("Loan a book").disabled).toBe(false);
  });

  test("an overdue loan is marked on its card and counted with the warning tone", () => {
    renderLending([makeBook({ owned: true, loans: [loan({ dueAt: "2024-06-09", notes: "Ring twice" })] })]);
    const card = screen.getByRole("article");
    expect(card.className).toBe("loan-card overdue");
    expect(within(card).getByText(`Overdue since ${formatShortDate("2024-06-09")}`).className).toBe("overdue-text");
    expect(within(card).getByText("Ring twice")).toBeTruthy();
    expect(metric("Overdue").className).toBe("metric metric-warning");
    expect(within(metric("Overdue")).getByText("past their due date")).toBeTruthy();
  });

  test("a return shows its working state, and a failed one leaves the loan active with the error", async () => {
    const pending = deferred();
    renderLending([makeBook({ owned: true, loans: [loan()] })], () => pending.promise);
    fireEvent.click(button("Mark returned"));
    expect(button("Returning…").disabled).toBe(true);
    await act(async () => pending.reject(new Error("Disk full.")));
    expect(screen.getByRole("alert").textContent).toBe("Disk full.");
    expect(button("Mark returned").disabled).toBe(false);
  });

  test("editing merges the form into the book as it is at save, and a failed save keeps the dialog and its fields", async () => {
    const failOnce = vi.fn<(book: Book) => Promise<void>>().mockRejectedValueOnce(new Error("")).mockResolvedValue();
    const { saved, replaceBooks } = renderLending([makeBook({ id: "dune", title: "Dune", owned: true, loans: [loan({ dueAt: "2024-06-20" })] })], failOnce);
    fireEvent.click(button("Edit"));
    expect(screen.getByRole("heading", { name: "Edit loan" })).toBeTruthy();
    expect(screen.queryByPlaceholderText("Search your owned books…")).toBeNull();
    expect(document.activeElement).toBe(screen.getByLabelText("Borrower"));
    fireEvent.change(screen.getByLabelText("Borrower"), { target: { value: "Ada Lovelace" } });
    fireEvent.change(screen.getByLabelText("Due date"), { target: { value: "" } });
    replaceBooks((books) => books.map((book) => ({ ...book, title: "Dune (synced)" })));

    await act(async () => fireEvent.click(button("Save loan")));
    expect(screen.getByRole("alert").textContent).toBe("Could not save the loan.");
    expect((screen.getByLabelText("Borrower") as HTMLInputElement).value).toBe("Ada Lovelace");

    await act(async () => fireEvent.click(button("Save loan")));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(saved[0].title).toBe("Dune (synced)");
    expect(saved[0].loans).toEqual([{ ...loan(), borrower: "Ada Lovelace", updatedAt: stamp }]);
  });

  test.each([
    ["2024-06-10", false],
    ["10 June", true],
  ])("formatShortDate(%s) leaves the text unchanged: %s", (text, unchanged) => {
    expect(formatShortDate(text) === text).toBe(unchanged);
  });
});
