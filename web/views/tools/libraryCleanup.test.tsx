// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { useState } from "react";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { LibraryCleanup, type LibraryCleanupProps } from "./libraryCleanup";
import { markDuplicatesSeparate, mergeDuplicateBooks } from "../../transfer/cleanup/mergeDuplicates";
import type { Book } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";

const NOW = "2025-06-01T10:00:00.000Z";
const complete: Partial<Book> = { coverUrl: "https://covers.example/c.jpg", description: "A story.", pages: 300, publicationYear: 1990 };

const library: Book[] = [
  makeBook({ id: "e1", title: "Emma", author: "Jane Austen", ...complete, isbn: "9780141439587", format: "Paperback", tags: ["classic"] }),
  makeBook({ id: "e2", title: "Emma", author: "Jane Austen", ...complete, isbn: "9780199535521", rating: 4.5 }),
  makeBook({ id: "d1", title: "Dune", author: "Frank Herbert", ...complete, isbn: "0441013597", description: "" }),
  makeBook({ id: "d2", title: "Dune (Ace)", author: "F. Herbert", ...complete, isbn: "9780441013593", pages: 0 }),
  makeBook({ id: "s", title: "Solaris", author: "Stanisław Lem", ...complete, isbn: "9780156027601", series: "Lem" }),
];

/** The dialog over a library held in state, with the real merge and separate rules. */
function Harness(props: Partial<LibraryCleanupProps> & { initial?: Book[] }) {
  const [books, setBooks] = useState(props.initial ?? library);
  const onMarkSeparate = async (group: Book[]) =>
    markDuplicatesSeparate(group, {
      clock: () => new Date(NOW),
      bulkPutBooks: async (updated) => setBooks((list) => list.map((book) => updated.find((u) => u.id === book.id) ?? book)),
    });
  const onMerge = async (keeper: Book, others: Book[]) => {
    const merged = mergeDuplicateBooks(keeper, others, NOW);
    setBooks((list) => list.filter((book) => !others.some((other) => other.id === book.id)).map((book) => (book.id === merged.id ? merged : book)));
  };
  return <LibraryCleanup books={books} onMerge={onMerge} onMarkSeparate={onMarkSeparate} onOpen={vi.fn()} onEdit={vi.fn()} onClose={vi.fn()} {...props} />;
}

const tab = (name: RegExp) => fireEvent.click(screen.getByRole("tab", { name }));
const groupCards = () => Array.from(document.querySelectorAll(".duplicate-group"));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("library cleanup dialog", () => {
  test("the health tab shows the score, heading, figures and issue bars; an issue bar opens the metadata tab filtered", () => {
    render(<Harness />);
    expect(screen.getByRole("tab", { name: "Library health 88%" }).className).toBe("active");
    expect(screen.getByRole("tab", { name: "Metadata 3" })).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Duplicates 2" })).toBeTruthy();
    expect((document.querySelector(".health-ring") as HTMLElement).style.getPropertyValue("--health")).toBe(`${88 * 3.6}deg`);
    expect(screen.getByRole("heading", { name: "Your library is in good shape" })).toBeTruthy();
    expect(Array.from(document.querySelectorAll(".health-figures > div")).map((figure) => figure.textContent)).toEqual([
      "Incomplete books3",
      "Possible duplicate groups2",
      "Checks passed23of 26",
    ]);
    expect(Array.from(document.querySelectorAll(".issue-bar")).map((bar) => bar.textContent)).toEqual([
      "Description1 book20% missing",
      "Pages1 book20% missing",
      "Series position1 book20% missing",
    ]);

    fireEvent.click(screen.getByRole("button", { name: /^Pages/ }));
    expect(screen.getByRole("tab", { name: /^Metadata/ }).getAttribute("aria-selected")).toBe("true");
    expect((screen.getByLabelText("Missing field") as HTMLSelectElement).value).toBe("Pages");
    expect(Array.from(document.querySelectorAll(".cleanup-row strong")).map((title) => title.textContent)).toEqual(["Dune (Ace)"]);
  });

  test("repair next opens the editor on the first book of the filtered list, else the first incomplete book", () => {
    const onEdit = vi.fn();
    render(<Harness onEdit={onEdit} />);
    fireEvent.click(screen.getByRole("button", { name: "Repair next book" }));
    expect(onEdit).toHaveBeenLastCalledWith(expect.objectContaining({ id: "d1" }));
    tab(/^Metadata/);
    fireEvent.change(screen.getByPlaceholderText("Search books or missing fields…"), { target: { value: "  SERIES position " } });
    fireEvent.click(screen.getByRole("button", { name: "Repair next" }));
    expect(onEdit).toHaveBeenLastCalledWith(expect.objectContaining({ id: "s" }));
    fireEvent.change(screen.getByPlaceholderText("Search books or missing fields…"), { target: { value: "nothing like this" } });
    expect(screen.getByText("No matching cleanup items")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Repair next" })).toHaveProperty("disabled", true);
    tab(/^Library health/);
    fireEvent.click(screen.getByRole("button", { name: "Repair next book" }));
    expect(onEdit).toHaveBeenLastCalledWith(expect.objectContaining({ id: "d1" }));
  });

  test("the metadata list pages by 100 and a new search starts again at 100", () => {
    const many = Array.from({ length: 150 }, (_, i) => makeBook({ id: `b${i}`, title: `Book ${String(i).padStart(3, "0")}`, author: `Writer ${i}` }));
    render(<Harness initial={many} />);
    tab(/^Metadata/);
    const rows = () => document.querySelectorAll(".cleanup-row").length;
    expect(rows()).toBe(100);
    expect(screen.getByText("Showing 100 of 150 cleanup items")).toBeTruthy();
    // Text queries: role queries are slow over a hundred rows of buttons.
    fireEvent.click(screen.getByText("Show 100 more"));
    expect(rows()).toBe(150);
    expect(screen.queryByText("Show 100 more")).toBeNull();
    fireEvent.change(screen.getByPlaceholderText("Search books or missing fields…"), { target: { value: "book" } });
    expect(rows()).toBe(100);
    const first = document.querySelector(".cleanup-row") as HTMLElement;
    expect(Array.from(first.querySelectorAll(".issue-chip")).map((chip) => chip.textContent)).toEqual([
      "Cover",
      "Description",
      "ISBN",
      "Pages",
      "Publication year",
    ]);
    expect(within(first).getByText("No edition details")).toBeTruthy();
  });

  test("duplicate cards: confidence, reason, edition note; merging asks first and marks the keeper while it runs", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValue(true);
    let finish!: () => void;
    const onMerge = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<Harness onMerge={onMerge} />);
    tab(/^Duplicates/);
    const [high, medium] = groupCards();
    expect(high.className).toBe("duplicate-group duplicate-high");
    expect(within(high as HTMLElement).getByText("high confidence").tagName).toBe("EM");
    expect(high.textContent).toContain("2 possible copies high confidence");
    expect(high.textContent).toContain("Matched by same ISBN edition");
    expect(medium.className).toBe("duplicate-group duplicate-medium");
    expect(medium.textContent).toContain("Different ISBNs detected — these may be separate editions that should stay separate.");

    const buttons = within(high as HTMLElement).getAllByRole("button", { name: /merge/i });
    expect(buttons.map((button) => button.textContent)).toEqual(["Merge into best record", "Keep this & merge"]);
    fireEvent.click(buttons[1]);
    expect(confirm).toHaveBeenLastCalledWith(
      "Merge “Dune” into “Dune (Ace)”? Reading sessions, shelves, tags and source IDs will be combined. The other record will be deleted.",
    );
    expect(onMerge).not.toHaveBeenCalled();

    fireEvent.click(buttons[0]);
    expect(onMerge).toHaveBeenCalledWith(expect.objectContaining({ id: "d1" }), [expect.objectContaining({ id: "d2" })]);
    expect(buttons[0].textContent).toBe("Merging…");
    expect(buttons[0]).toHaveProperty("disabled", true);
    finish();
    await waitFor(() => expect(buttons[0].textContent).toBe("Merge into best record"));
  });

  test("the comparison marks differing rows, merges into the chosen keeper and closes", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    render(<Harness />);
    tab(/^Duplicates/);
    fireEvent.click(within(groupCards()[1] as HTMLElement).getByRole("button", { name: "Compare / reconcile" }));
    const dialog = screen.getByRole("dialog", { name: "Compare records" });
    expect(within(dialog).getByRole("heading", { name: "Possible separate editions" }).closest(".note")?.className).toBe("note edition-warning");
    const rows = Array.from(dialog.querySelectorAll("tbody tr")).map((row) => [row.className, row.textContent]);
    expect(rows).toEqual([
      ["differs", "ISBN97801414395879780199535521"],
      ["", "Publication19901990"],
      ["", "Publisher——"],
      ["differs", "FormatPaperback—"],
      ["", "Pages300300"],
      ["", "Series——"],
      ["", "Condition——"],
      ["differs", "Rating—4.5 ★"],
      ["", "Readings00"],
      ["differs", "Tagsclassic—"],
    ]);
    const radios = within(dialog).getAllByRole("radio", { name: "Keep this" }) as HTMLInputElement[];
    expect(radios.map((radio) => radio.checked)).toEqual([true, false]);
    fireEvent.click(radios[1]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Merge into selected record" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Compare records" })).toBeNull());
    expect(screen.getByRole("tab", { name: "Duplicates 1" })).toBeTruthy();
  });

  test("keeping records separate closes the comparison and the group does not come back", async () => {
    render(<Harness />);
    tab(/^Duplicates/);
    fireEvent.click(within(groupCards()[1] as HTMLElement).getByRole("button", { name: "Compare / reconcile" }));
    fireEvent.click(screen.getByRole("button", { name: "Keep as separate editions/copies" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Compare records" })).toBeNull());
    expect(groupCards()).toHaveLength(1);
    expect(screen.getByRole("tab", { name: "Duplicates 1" })).toBeTruthy();
  });

  test("declining closes the comparison without merging; a failed merge keeps it open and says why", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValue(true);
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    const onMerge = vi.fn(async () => {
      throw new Error("Disk full");
    });
    render(<Harness onMerge={onMerge} />);
    tab(/^Duplicates/);
    const compare = () => fireEvent.click(within(groupCards()[0] as HTMLElement).getByRole("button", { name: "Compare / reconcile" }));
    compare();
    fireEvent.click(screen.getByRole("button", { name: "Merge into selected record" }));
    expect(confirm).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Compare records" })).toBeNull());
    expect(onMerge).not.toHaveBeenCalled();

    compare();
    fireEvent.click(screen.getByRole("button", { name: "Merge into selected record" }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith("Disk full"));
    expect(screen.getByRole("dialog", { name: "Compare records" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Merge into selected record" })).toHaveProperty("disabled", false);
  });

  test("empty states, and the backdrop and Close button close the dialog", () => {
    const onClose = vi.fn();
    render(<Harness initial={[makeBook({ id: "x", ...complete, isbn: "9780306406157" })]} onClose={onClose} />);
    expect(screen.getByText("Nothing missing")).toBeTruthy();
    tab(/^Metadata/);
    expect(screen.getByText("Metadata looks complete")).toBeTruthy();
    tab(/^Duplicates/);
    expect(screen.getByText("No unresolved duplicate candidates")).toBeTruthy();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector(".modal-backdrop") as Element);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
