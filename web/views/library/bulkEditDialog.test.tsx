// @vitest-environment jsdom
import { afterEach, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { BulkEditDialog, type BulkEditDialogProps } from "./bulkEditDialog";
import { makeBook, makeShelf } from "../../test/fixtures";
import { useSyncExternalStore } from "react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { LibraryStore } from "../../data/store/libraryState";
import type { Book } from "../../data/records/records";
import { handleBulkDelete } from "./bulkEditFlows";
import { failingOnSecondDelete } from "../../test/failingStore";

afterEach(cleanup);

const NOW = "2025-03-04T05:06:07.890Z";
const clock = () => new Date(NOW);
const books = [makeBook({ id: "a", tags: ["Fantasy"], shelfIds: ["s1"] }), makeBook({ id: "b" })];
const shelves = [makeShelf({ id: "s2", name: "Zebra" }), makeShelf({ id: "smart", name: "Auto", kind: "smart" }), makeShelf({ id: "s1", name: "Attic" })];

function open(props: Partial<BulkEditDialogProps> = {}) {
  const handlers = {
    onApply: vi.fn<BulkEditDialogProps["onApply"]>().mockResolvedValue(undefined),
    onDelete: vi.fn<BulkEditDialogProps["onDelete"]>().mockResolvedValue(undefined),
    onExport: vi.fn(),
    onClose: vi.fn(),
    confirm: vi.fn(() => true),
  };
  render(<BulkEditDialog books={books} shelves={shelves} clock={clock} {...handlers} {...props} />);
  return handlers;
}

const field = (label: string) => screen.getByLabelText(new RegExp(`^${label}`)) as HTMLSelectElement | HTMLInputElement;
const button = (text: string) => screen.getByText(text).closest("button")!;

test("applies the default status change to every selected book, stamped once, and closes", async () => {
  const { onApply, onClose } = open();
  expect(screen.getByText("Library maintenance")).toBeTruthy();
  expect(screen.getByRole("heading").textContent).toBe("Bulk edit 2 books");
  expect(field("Action").value).toBe("status");
  expect(field("New status").value).toBe("want_to_read");
  fireEvent.click(button("Apply to selected"));
  await waitFor(() => expect(onClose).toHaveBeenCalled());
  expect(onApply).toHaveBeenCalledWith(books.map((book) => ({ ...book, status: "want_to_read", updatedAt: NOW })));
});

test("the shelf choice lists regular shelves in shelf order and must be made before applying", async () => {
  const { onApply } = open();
  fireEvent.change(field("Action"), { target: { value: "add_shelf" } });
  const shelf = field("Shelf") as HTMLSelectElement;
  expect([...shelf.options].map((option) => option.text)).toEqual(["Choose a regular shelf…", "Attic", "Zebra"]);
  expect(screen.getByText("Smart shelves are rule-based and cannot be assigned manually.")).toBeTruthy();
  expect(button("Apply to selected").disabled).toBe(true);
  fireEvent.change(shelf, { target: { value: "s2" } });
  fireEvent.click(button("Apply to selected"));
  await waitFor(() => expect(onApply).toHaveBeenCalled());
  expect(onApply.mock.calls[0][0].map((book) => book.shelfIds)).toEqual([["s1", "s2"], ["s2"]]);
});

test("values survive switching actions, and an empty tags field writes the books back unchanged", async () => {
  const { onApply, onClose } = open();
  fireEvent.change(field("Action"), { target: { value: "add_tags" } });
  expect(field("Tags").getAttribute("placeholder")).toBe("science fiction, favorite");
  expect(screen.getByText("Separate multiple tags with commas.")).toBeTruthy();
  fireEvent.change(field("Tags"), { target: { value: "fantasy, new" } });
  fireEvent.change(field("Action"), { target: { value: "condition" } });
  expect(field("Condition").value).toBe("Good");
  fireEvent.change(field("Action"), { target: { value: "remove_tags" } });
  expect(field("Tags").value).toBe("fantasy, new");
  fireEvent.change(field("Tags"), { target: { value: " , " } });
  fireEvent.click(button("Apply to selected"));
  await waitFor(() => expect(onClose).toHaveBeenCalled());
  expect(onApply.mock.calls[0][0]).toEqual(books);
});

test("while an apply is awaited every bulk button is disabled; a failure keeps the dialog open with its message", async () => {
  let fail!: (error: Error) => void;
  const { onClose } = open({ onApply: vi.fn(() => new Promise<void>((_resolve, reject) => (fail = reject))) });
  fireEvent.click(button("Apply to selected"));
  expect(button("Working…").disabled).toBe(true);
  expect(button("Export selected").disabled).toBe(true);
  expect(button("Delete selected").disabled).toBe(true);
  fail(new Error("Disk full"));
  await screen.findByText("Disk full");
  expect(button("Apply to selected").disabled).toBe(false);
  expect(onClose).not.toHaveBeenCalled();
});

test("Delete selected asks first; declined nothing happens, confirmed it deletes the selection and closes", async () => {
  const confirm = vi.fn().mockReturnValueOnce(false).mockReturnValueOnce(true);
  const { onDelete, onClose } = open({ confirm });
  fireEvent.click(button("Delete selected"));
  expect(confirm).toHaveBeenCalledWith("Delete 2 selected books? This can be recovered from a recent safety backup if necessary.");
  expect(onDelete).not.toHaveBeenCalled();
  fireEvent.click(button("Delete selected"));
  await waitFor(() => expect(onClose).toHaveBeenCalled());
  expect(onDelete).toHaveBeenCalledWith(books);
});

test("Export selected hands over the selection and leaves the dialog open", () => {
  const { onExport, onClose } = open();
  fireEvent.click(button("Export selected"));
  expect(onExport).toHaveBeenCalledWith(books);
  expect(onClose).not.toHaveBeenCalled();
  expect(screen.getByText("Only the fields you choose here are changed. Ratings, reviews, reading history and other metadata stay untouched.")).toBeTruthy();
});

test("one book reads singular; a press on the backdrop closes the dialog, one inside it does not", () => {
  const onClose = vi.fn();
  render(<BulkEditDialog books={[books[0]]} shelves={shelves} onApply={vi.fn()} onDelete={vi.fn()} onExport={vi.fn()} onClose={onClose} />);
  expect(screen.getByRole("heading").textContent).toBe("Bulk edit 1 book");
  fireEvent.mouseDown(screen.getByRole("dialog"));
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.mouseDown(screen.getByRole("dialog").parentElement!);
  expect(onClose).toHaveBeenCalledTimes(1);
});

test("a delete failing part-way shows its failure in the dialog, which then lists the books the store still holds", async () => {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  const stored = [makeBook({ id: "a" }), makeBook({ id: "b" }), makeBook({ id: "c" })];
  await repository.bulkPutBooks(stored);
  const store = new LibraryStore(async () => repository);
  await store.refresh();
  const flaky = failingOnSecondDelete(repository);
  const onClose = vi.fn();
  function SelectedBooks() {
    const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
    const selected = snapshot.books.filter((book) => stored.some((chosen) => chosen.id === book.id));
    const remove = (chosen: Book[]) =>
      handleBulkDelete(chosen, { repository: flaky, takeSafetyBackup: async () => undefined, refresh: () => store.refresh(), endSelection: () => undefined });
    return (
      <BulkEditDialog
        books={selected}
        shelves={[]}
        onApply={async () => undefined}
        onDelete={remove}
        onExport={() => undefined}
        onClose={onClose}
        confirm={() => true}
      />
    );
  }
  render(<SelectedBooks />);
  fireEvent.click(button("Delete selected"));
  await screen.findByText("The store went away.");
  expect(screen.getByRole("heading", { name: "Bulk edit 2 books" })).toBeTruthy();
  expect(onClose).not.toHaveBeenCalled();
});
