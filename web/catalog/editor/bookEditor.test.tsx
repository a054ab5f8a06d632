// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { BookEditor, type BookEditorProps } from "./bookEditor";
import { enterSubmitsForm } from "./bookEditorKeys";
import type { Book, Shelf } from "../../data/records/records";
import { makeBook, makeShelf } from "../../test/fixtures";

afterEach(cleanup);

const clock = () => new Date("2025-06-01T10:00:00.000Z");

function renderEditor(props: Partial<BookEditorProps> = {}) {
  let next = 0;
  const onSave = vi.fn<(book: Book) => Promise<void>>(async () => undefined);
  const onClose = vi.fn();
  const view = render(<BookEditor onSave={onSave} onClose={onClose} clock={clock} newId={() => `id-${++next}`} {...props} />);
  return { onSave: (props.onSave as typeof onSave) ?? onSave, onClose: (props.onClose as typeof onClose) ?? onClose, ...view };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const saveButton = () => screen.getByRole("button", { name: "Save book" }) as HTMLButtonElement;

function fillRequired() {
  type("Title", "Dune");
  type("Primary author", "Frank Herbert");
}

describe("opening", () => {
  test("a new book: caption, heading, focus on Title, the scanned ISBN, and defaults", () => {
    renderEditor({ initialIsbn: "9780441013593" });
    expect(screen.getByText("Add to library")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "New book" })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText("Title"));
    expect((screen.getByLabelText("ISBN") as HTMLInputElement).value).toBe("9780441013593");
    expect((screen.getByLabelText("I own this edition") as HTMLInputElement).checked).toBe(true);
    expect(screen.getByText("No reading sessions recorded yet.")).toBeTruthy();
  });

  test("a stored book shows its values, and a rating the choices do not list stays chosen", () => {
    renderEditor({ book: makeBook({ title: "Emma", rating: 3.7, tags: ["a", "b"] }) });
    expect(screen.getByText("Edit library item")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Emma" })).toBeTruthy();
    expect((screen.getByLabelText("Rating") as HTMLSelectElement).value).toBe("3.7");
    expect((screen.getByLabelText("Tags") as HTMLInputElement).value).toBe("a, b");
  });
});

describe("required fields", () => {
  test.each([
    ["", "Frank Herbert"],
    ["Dune", "  "],
  ])("title %j and author %j keep Save book disabled and a submit does nothing", (title, author) => {
    const { onSave } = renderEditor();
    type("Title", title);
    type("Primary author", author);
    expect(saveButton().disabled).toBe(true);
    fireEvent.keyDown(screen.getByLabelText("Title"), { key: "Enter" });
    fireEvent.submit(saveButton().form!);
    expect(onSave).not.toHaveBeenCalled();
  });

  test("a saved new book carries the fixed id and one timestamp, then the dialog closes", async () => {
    const { onSave, onClose } = renderEditor();
    fillRequired();
    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalledOnce());
    expect(onSave.mock.calls[0][0]).toMatchObject({
      id: "id-1",
      title: "Dune",
      author: "Frank Herbert",
      createdAt: "2025-06-01T10:00:00.000Z",
      updatedAt: "2025-06-01T10:00:00.000Z",
    });
  });
});

describe("keyboard and backdrop", () => {
  test("Escape while typing closes without saving", () => {
    const { onSave, onClose } = renderEditor();
    fillRequired();
    fireEvent.keyDown(screen.getByLabelText("Title"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledOnce();
    expect(onSave).not.toHaveBeenCalled();
  });

  test("Enter in Title saves the book", async () => {
    const { onSave } = renderEditor();
    fillRequired();
    fireEvent.keyDown(screen.getByLabelText("Title"), { key: "Enter" });
    await waitFor(() => expect(onSave).toHaveBeenCalledOnce());
  });

  test("a press on the backdrop closes, a press inside the dialog does not", () => {
    const { onClose, container } = renderEditor();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(container.querySelector(".modal-backdrop")!);
    expect(onClose).toHaveBeenCalledOnce();
  });

  test("every button except Save book is a plain button", () => {
    renderEditor({ book: makeBook({ additionalAuthors: ["X"], readDates: ["2020-01-01"] }), onCreateShelf: vi.fn() });
    const submitting = [...document.querySelectorAll("button")].filter((button) => button.type !== "button");
    expect(submitting).toEqual([screen.getByRole("button", { name: "Save book" })]);
  });

  test.each(["Add author", "Start reading", "Add past read"])("%s does not submit", (name) => {
    const { onSave } = renderEditor();
    fillRequired();
    fireEvent.click(screen.getByRole("button", { name }));
    expect(onSave).not.toHaveBeenCalled();
  });

  test("Remove buttons do not submit", () => {
    const { onSave } = renderEditor({ book: makeBook({ additionalAuthors: ["X"], readDates: ["2020-01-01"] }) });
    fireEvent.click(screen.getByRole("button", { name: "Remove additional author 1" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove first read" }));
    expect(screen.queryByLabelText("Additional author 1")).toBeNull();
    expect(screen.getByText("No reading sessions recorded yet.")).toBeTruthy();
    expect(onSave).not.toHaveBeenCalled();
  });

  const input = (type: string) => Object.assign(document.createElement("input"), { type });
  test.each([
    ["a text field", true, () => input("text"), false],
    ["a number field", true, () => input("number"), false],
    ["a box that ran its own Enter action", false, () => input("text"), true],
    ["a text area", false, () => document.createElement("textarea"), false],
    ["a tick box", false, () => input("checkbox"), false],
    ["a button", false, () => document.createElement("button"), false],
  ])("Enter in %s submits: %s", (_name, submits, target, defaultPrevented) => {
    expect(enterSubmitsForm({ key: "Enter", target: target(), defaultPrevented })).toBe(submits);
  });
});

describe("saving", () => {
  test("a rejected save keeps the dialog and its fields, shows the failure, and a retry keeps the id", async () => {
    const onSave = vi.fn<(book: Book) => Promise<void>>().mockRejectedValueOnce(new Error("Disk full")).mockResolvedValueOnce(undefined);
    const { onClose } = renderEditor({ onSave });
    fillRequired();
    fireEvent.click(saveButton());
    expect(await screen.findByText("Disk full")).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("Dune");
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalledOnce());
    expect(onSave.mock.calls.map(([book]) => book.id)).toEqual(["id-1", "id-1"]);
  });

  test("while saving, Escape, Cancel and a second save are ignored, and Save book reads Saving…", async () => {
    let finish!: () => void;
    const onSave = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { onClose } = renderEditor({ onSave });
    fillRequired();
    fireEvent.click(saveButton());
    await screen.findByRole("button", { name: "Saving…" });
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.keyDown(screen.getByLabelText("Title"), { key: "Enter" });
    expect(onClose).not.toHaveBeenCalled();
    expect(onSave).toHaveBeenCalledOnce();
    await act(async () => finish());
    expect(onClose).toHaveBeenCalledOnce();
  });

  test("a save completing after its dialog is gone closes nothing", async () => {
    let finish!: () => void;
    const onSave = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { onClose, unmount } = renderEditor({ onSave });
    fillRequired();
    fireEvent.click(saveButton());
    await screen.findByRole("button", { name: "Saving…" });
    unmount();
    await act(async () => finish());
    expect(onClose).not.toHaveBeenCalled();
  });

  test("the cover steps run before the record is handed over", async () => {
    const prepareCover = vi.fn(async () => ({ coverUrl: "https://c/x.jpg", coverAssetId: "a", coverAssetToken: "t" }));
    const { onSave } = renderEditor({ prepareCover });
    fillRequired();
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSave).toHaveBeenCalledOnce());
    expect(onSave.mock.calls[0][0]).toMatchObject({ coverUrl: "https://c/x.jpg", coverAssetId: "a", coverAssetToken: "t" });
  });

  test("loans come from the record current at save, not the one the dialog opened with", async () => {
    const opened = makeBook({ id: "b1" });
    const { onSave, rerender } = renderEditor({ book: opened });
    const loans = [{ id: "l", borrower: "Kim", loanedAt: "2025-01-01", createdAt: "x", updatedAt: "x" }];
    rerender(<BookEditor book={{ ...opened, loans }} onSave={onSave} onClose={() => undefined} clock={clock} newId={() => "n"} />);
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSave).toHaveBeenCalledOnce());
    expect(onSave.mock.calls[0][0].loans).toEqual(loans);
  });
});

describe("reading history", () => {
  test("Start reading opens a session today and sets the status; a finish date fills the pages and marks it read", async () => {
    const { onSave } = renderEditor();
    fillRequired();
    type("Pages", "320");
    fireEvent.click(screen.getByRole("button", { name: "Start reading" }));
    expect((screen.getByLabelText("Status") as HTMLSelectElement).value).toBe("currently_reading");
    const row = screen.getByRole("group", { name: "Currently reading" });
    expect((within(row).getByLabelText("Started") as HTMLInputElement).value).toBe("2025-06-01");
    fireEvent.change(within(row).getByLabelText("Current page"), { target: { value: "80" } });
    expect(within(row).getByText("25%")).toBeTruthy();
    expect(within(row).getByText("80 of 320 pages")).toBeTruthy();
    fireEvent.change(within(row).getByLabelText("Finished"), { target: { value: "2025-06-10" } });
    expect((screen.getByLabelText("Status") as HTMLSelectElement).value).toBe("read");
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSave).toHaveBeenCalledOnce());
    expect(onSave.mock.calls[0][0]).toMatchObject({
      status: "read",
      readDates: ["2025-06-10"],
      readingSessions: [{ id: "id-2", startedAt: "2025-06-01", finishedAt: "2025-06-10", progressPages: 320 }],
    });
  });

  test("pages below a session's current page block saving until corrected", async () => {
    const book = makeBook({
      pages: 300,
      readingSessions: [{ id: "s", finishedAt: "2024-01-01", progressPages: 300, createdAt: "x", updatedAt: "x" }],
    });
    const { onSave } = renderEditor({ book });
    type("Pages", "250");
    fireEvent.click(saveButton());
    expect(screen.getByRole("alert").textContent).toContain("beyond the book's 250 pages");
    const page = within(screen.getByRole("group", { name: "First read" })).getByLabelText("Current page");
    expect(document.activeElement).toBe(page);
    expect(onSave).not.toHaveBeenCalled();
    type("Pages", "300");
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSave).toHaveBeenCalledOnce());
  });
  // A number input hands over nothing for text it cannot read, which saved the session without its page.
  test.each(["2e", "80 pages", "-"])("a current page of %j is refused beside its box and kept as typed", async (text) => {
    const book = makeBook({
      pages: 320,
      readingSessions: [{ id: "s", startedAt: "2024-01-01", progressPages: 40, createdAt: "x", updatedAt: "x" }],
    });
    const { onSave, onClose } = renderEditor({ book });
    const page = () => within(screen.getByRole("group", { name: "Currently reading" })).getByLabelText("Current page") as HTMLInputElement;
    fireEvent.change(page(), { target: { value: text } });
    fireEvent.click(saveButton());
    expect(onSave).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(page().value).toBe(text);
    expect(page().getAttribute("aria-invalid")).toBe("true");
    const error = document.getElementById(page().getAttribute("aria-describedby") ?? "");
    expect(error?.textContent).toContain("The current page must be a whole number");
    expect(document.activeElement).toBe(page());
    fireEvent.change(page(), { target: { value: " 80 " } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSave).toHaveBeenCalledOnce());
    expect(onSave.mock.calls[0][0].readingSessions).toMatchObject([{ id: "s", progressPages: 80 }]);
  });
});

describe("shelves", () => {
  const shelves: Shelf[] = [makeShelf({ id: "fav", name: "Favourites", order: 0 }), makeShelf({ id: "smart", name: "Long reads", order: 1, kind: "smart" })];

  test("lists manual shelves only; typing an existing shelf's name in another case ticks it and creates none", () => {
    const onCreateShelf = vi.fn();
    renderEditor({ shelves, onCreateShelf });
    expect(screen.queryByLabelText("Long reads")).toBeNull();
    fireEvent.change(screen.getByLabelText("New regular shelf"), { target: { value: " favourites " } });
    fireEvent.click(screen.getByRole("button", { name: "Add shelf" }));
    expect((screen.getByLabelText("Favourites") as HTMLInputElement).checked).toBe(true);
    expect(onCreateShelf).not.toHaveBeenCalled();
  });

  test("Enter in the new-shelf box creates and ticks the shelf without submitting", async () => {
    const created = makeShelf({ id: "new", name: "Signed", order: 2 });
    const onCreateShelf = vi.fn(async () => created);
    const { onSave, rerender } = renderEditor({ shelves, onCreateShelf });
    fillRequired();
    const box = screen.getByLabelText("New regular shelf") as HTMLInputElement;
    fireEvent.change(box, { target: { value: "Signed" } });
    fireEvent.keyDown(box, { key: "Enter" });
    await waitFor(() => expect(box.value).toBe(""));
    expect(onCreateShelf).toHaveBeenCalledWith("Signed");
    expect(onSave).not.toHaveBeenCalled();
    rerender(<BookEditor shelves={[...shelves, created]} onCreateShelf={onCreateShelf} onSave={onSave} onClose={vi.fn()} />);
    expect((screen.getByLabelText("Signed") as HTMLInputElement).checked).toBe(true);
  });

  test("a failed creation ticks nothing, keeps the typed name and shows why", async () => {
    const onCreateShelf = vi.fn(async () => {
      throw new Error("A shelf named “Long reads” already exists.");
    });
    renderEditor({ shelves, onCreateShelf });
    const box = screen.getByLabelText("New regular shelf") as HTMLInputElement;
    fireEvent.change(box, { target: { value: "long reads" } });
    fireEvent.click(screen.getByRole("button", { name: "Add shelf" }));
    expect(await screen.findByText("A shelf named “Long reads” already exists.")).toBeTruthy();
    expect(box.value).toBe("long reads");
    expect((screen.getByLabelText("Favourites") as HTMLInputElement).checked).toBe(false);
  });

  test("ids of shelves the list does not show stay on the book", async () => {
    const { onSave } = renderEditor({ book: makeBook({ shelfIds: ["gone", "fav"] }), shelves });
    fireEvent.click(screen.getByLabelText("Favourites"));
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSave).toHaveBeenCalledOnce());
    expect(onSave.mock.calls[0][0].shelfIds).toEqual(["gone"]);
  });
});
