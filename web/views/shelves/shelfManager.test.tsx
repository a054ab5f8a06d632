// @vitest-environment jsdom
import { describe, expect, test, vi } from "vitest";
import { useMemo, useState } from "react";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { ShelfManager, type ShelfManagerProps } from "./shelfManager";
import { shelfHandlers } from "../../data/shelves/shelfRulesActions";
import { sortShelves, type Book, type Shelf } from "../../data/records/records";
import { makeBook, makeShelf } from "../../test/fixtures";

const NOW = "2025-06-01T10:00:00.000Z";
const clock = () => new Date(NOW);
const counter = () => {
  let n = 0;
  return () => `id-${++n}`;
};

const books: Book[] = [
  makeBook({ id: "b1", title: "Dune", status: "read", pages: 412, shelfIds: ["fantasy"] }),
  makeBook({ id: "b2", title: "Emma", status: "want_to_read", pages: 300, shelfIds: ["fantasy"] }),
  makeBook({ id: "b3", title: "Ulysses", status: "read", owned: true }),
];
const fantasy = makeShelf({ id: "fantasy", name: "Fantasy", kind: "manual", order: 0 });
const legacy = makeShelf({
  id: "legacy",
  name: "Owned or long",
  kind: "smart",
  order: 1,
  match: "any",
  rules: [
    { id: "r1", field: "owned", operator: "is_true", value: "" },
    { id: "r2", field: "pages", operator: "gte", value: "900" },
  ],
});

function renderManager(props: Partial<ShelfManagerProps> = {}) {
  const handlers = {
    onCreate: vi.fn(async () => fantasy),
    onUpdate: vi.fn(async () => undefined),
    onReorder: vi.fn(async () => undefined),
    onDelete: vi.fn(async () => undefined),
    onClose: vi.fn(),
  };
  const all = { books, shelves: [fantasy, legacy], clock, newId: counter(), ...handlers, ...props };
  const view = render(<ShelfManager {...all} />);
  return { ...handlers, ...props, view, rerender: (next: Partial<ShelfManagerProps>) => view.rerender(<ShelfManager {...all} {...next} />) };
}

const typeName = (text: string) => fireEvent.change(screen.getByPlaceholderText(/shelf name/i), { target: { value: text } });

describe("shelf manager", () => {
  test("lists shelves in order with their counts and kinds; the name field has focus", () => {
    renderManager();
    const items = screen.getAllByRole("listitem");
    expect(items.map((item) => item.textContent)).toEqual(["Fantasy2 books · regular shelf", "Owned or long1 book · smart shelf"]);
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Shelf name"));
    expect(screen.getByRole("button", { name: "Move Fantasy up" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Move Owned or long down" })).toHaveProperty("disabled", true);
  });

  test("with no shelves it says so", () => {
    renderManager({ shelves: [] });
    expect(screen.getByText("You haven't created any shelves yet.")).toBeTruthy();
  });

  test("Enter creates a regular shelf with the trimmed name and clears the form", async () => {
    const { onCreate } = renderManager();
    typeName("  Loved  ");
    fireEvent.keyDown(screen.getByPlaceholderText("Shelf name"), { key: "Enter" });
    await waitFor(() => expect(onCreate).toHaveBeenCalledWith("Loved", { kind: "manual" }));
    await waitFor(() => expect((screen.getByPlaceholderText("Shelf name") as HTMLInputElement).value).toBe(""));
  });

  test("a smart shelf shows the rule editor with a live count and is created from its groups", async () => {
    const { onCreate } = renderManager();
    fireEvent.click(screen.getByRole("button", { name: /Smart shelf/ }));
    typeName("Finished");
    expect(screen.getByText("Currently matches 2 books")).toBeTruthy();

    fireEvent.change(screen.getByRole("combobox", { name: "Value" }), { target: { value: "want_to_read" } });
    expect(screen.getByText("Currently matches 1 book")).toBeTruthy();

    fireEvent.keyDown(screen.getByPlaceholderText("Smart shelf name"), { key: "Enter" });
    expect(onCreate).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Add shelf" }));
    await waitFor(() =>
      expect(onCreate).toHaveBeenCalledWith("Finished", {
        kind: "smart",
        match: "any",
        ruleGroups: [{ id: "id-1", match: "all", rules: [{ id: "id-2", field: "status", operator: "equals", value: "want_to_read" }] }],
      }),
    );
    await waitFor(() => expect(screen.queryByText(/Currently matches/)).toBeNull());
  });

  test("incomplete rules disable saving, say so and count nothing", () => {
    renderManager();
    fireEvent.click(screen.getByRole("button", { name: /Smart shelf/ }));
    typeName("Titles");
    fireEvent.change(screen.getByRole("combobox", { name: "Field" }), { target: { value: "title" } });
    expect(screen.getByText("Complete each rule before applying this filter.")).toBeTruthy();
    expect(screen.getByText("Currently matches 0 books")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Add shelf" })).toHaveProperty("disabled", true);
  });

  test("editing a legacy shelf shows one group of its rules with a live count and saves it grouped", async () => {
    const { onUpdate } = renderManager();
    fireEvent.click(screen.getByRole("button", { name: "Edit Owned or long" }));
    expect((screen.getByPlaceholderText("Smart shelf name") as HTMLInputElement).value).toBe("Owned or long");
    expect(screen.getByRole("button", { name: /Regular shelf/ })).toHaveProperty("disabled", true);
    expect(screen.getByText("Currently matches 1 book")).toBeTruthy();

    fireEvent.change(screen.getByRole("spinbutton", { name: "Value" }), { target: { value: "100" } });
    expect(screen.getByText("Currently matches 3 books")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Save shelf" }));
    await waitFor(() => expect(onUpdate).toHaveBeenCalledTimes(1));
    const { rules: _gone, ...rest } = legacy;
    expect(onUpdate).toHaveBeenCalledWith({
      ...rest,
      match: "any",
      updatedAt: NOW,
      ruleGroups: [{ id: expect.any(String), match: "any", rules: [legacy.rules![0], { ...legacy.rules![1], value: "100" }] }],
    });
    await waitFor(() => expect(screen.getByRole("button", { name: "Add shelf" })).toBeTruthy());
  });

  test("edit, move, then save keeps the move: the save starts from the current record", async () => {
    const { onReorder, onUpdate, rerender } = renderManager();
    fireEvent.click(screen.getByRole("button", { name: "Edit Fantasy" }));
    typeName("Fantasy & SF");
    fireEvent.click(screen.getByRole("button", { name: "Move Owned or long up" }));
    await waitFor(() => expect(onReorder).toHaveBeenCalledWith([legacy, fantasy]));
    const moved = [
      { ...legacy, order: 0, updatedAt: "2025-05-01T00:00:00.000Z" },
      { ...fantasy, order: 1, updatedAt: "2025-05-01T00:00:00.000Z" },
    ];
    rerender({ shelves: moved });
    fireEvent.click(screen.getByRole("button", { name: "Save shelf" }));
    await waitFor(() => expect(onUpdate).toHaveBeenCalledWith({ ...fantasy, name: "Fantasy & SF", order: 1, updatedAt: NOW }));
  });

  test("a shelf deleted while it is being edited clears the form", () => {
    const { rerender } = renderManager();
    fireEvent.click(screen.getByRole("button", { name: "Edit Owned or long" }));
    expect(screen.getByRole("button", { name: "Save shelf" })).toBeTruthy();
    rerender({ shelves: [fantasy] });
    expect(screen.getByRole("button", { name: "Add shelf" })).toBeTruthy();
    expect((screen.getByPlaceholderText("Shelf name") as HTMLInputElement).value).toBe("");
  });

  test.each<[string, unknown, string]>([
    ["its own message", new Error("A shelf named “Fantasy” already exists."), "A shelf named “Fantasy” already exists."],
    ["the fallback", new Error(), "Could not save this shelf."],
  ])("a failed save keeps the dialog and the form open and shows %s", async (_name, failure, shown) => {
    const { onClose } = renderManager({ onCreate: vi.fn(async () => Promise.reject(failure)) });
    typeName("fantasy");
    fireEvent.click(screen.getByRole("button", { name: "Add shelf" }));
    expect((await screen.findByRole("alert")).textContent).toBe(shown);
    expect((screen.getByPlaceholderText("Shelf name") as HTMLInputElement).value).toBe("fantasy");
    expect(onClose).not.toHaveBeenCalled();
  });

  test("a failed move shows its fallback and frees the arrows again", async () => {
    renderManager({ onReorder: vi.fn(async () => Promise.reject(new Error(""))) });
    fireEvent.click(screen.getByRole("button", { name: "Move Fantasy down" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Could not reorder shelves.");
    expect(screen.getByRole("button", { name: "Move Fantasy down" })).toHaveProperty("disabled", false);
  });

  test("a press on the backdrop closes it, a press inside does not", () => {
    const { onClose } = renderManager();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement as HTMLElement);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

/** The dialog wired to the real shelf operations over an in-memory shelf list, as the root view wires it. */
function LibraryWithManager({ initial, confirm }: { initial: Shelf[]; confirm: (question: string) => boolean }) {
  const [shelves, setShelves] = useState(() => sortShelves(initial));
  const handlers = useMemo(() => {
    let current = shelves;
    const write = (next: Shelf[]) => {
      current = sortShelves(next);
      setShelves(current);
    };
    return shelfHandlers({
      writer: {
        putShelf: async (shelf) => write([...current.filter((s) => s.id !== shelf.id), shelf]),
        bulkPutShelves: async (list) => write([...current.filter((s) => !list.some((l) => l.id === s.id)), ...list]),
        deleteShelf: async (id) => write(current.filter((s) => s.id !== id)),
      },
      shelves: () => current,
      books: () => books,
      confirm,
      clock,
      newId: counter(),
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the handlers read the list through `current`, so they are built once
  }, []);
  return (
    <ShelfManager
      books={books}
      shelves={shelves}
      onCreate={handlers.handleCreateShelf}
      onUpdate={handlers.handleUpdateShelf}
      onReorder={handlers.handleReorderShelves}
      onDelete={handlers.handleDeleteShelf}
      onClose={() => undefined}
      clock={clock}
      newId={counter()}
    />
  );
}

describe("shelf manager with the library's shelf operations", () => {
  const entries = () => screen.queryAllByRole("listitem").map((item) => within(item).getByText(/./, { selector: "strong" }).textContent);

  test.each<[string, Shelf[], string]>([
    ["a smart shelf", [legacy], "Delete the “Owned or long” smart shelf? Its rules will be removed; no books will be changed."],
    ["a regular shelf with two books", [fantasy], "Delete the “Fantasy” shelf? It will be removed from 2 books. The books themselves will not be deleted."],
    ["an empty regular shelf", [makeShelf({ id: "e", name: "Empty" })], "Delete the “Empty” shelf? The books themselves will not be deleted."],
  ])("deleting %s asks its question and removes it once confirmed", async (_name, shelves, question) => {
    const confirm = vi.fn(() => true);
    render(<LibraryWithManager initial={shelves} confirm={confirm} />);
    fireEvent.click(screen.getByRole("button", { name: `Delete ${shelves[0].name}` }));
    expect(confirm).toHaveBeenCalledWith(question);
    await screen.findByText("You haven't created any shelves yet.");
  });

  test("a regular shelf named like an existing one is reused; a smart one is refused with the stored name", async () => {
    render(<LibraryWithManager initial={[fantasy]} confirm={() => true} />);
    typeName("FANTÁSY");
    fireEvent.click(screen.getByRole("button", { name: "Add shelf" }));
    await waitFor(() => expect((screen.getByPlaceholderText("Shelf name") as HTMLInputElement).value).toBe(""));
    expect(entries()).toEqual(["Fantasy"]);

    fireEvent.click(screen.getByRole("button", { name: /Smart shelf/ }));
    typeName("fantasy");
    fireEvent.click(screen.getByRole("button", { name: "Add shelf" }));
    expect((await screen.findByRole("alert")).textContent).toBe("A shelf named “Fantasy” already exists.");
    expect(entries()).toEqual(["Fantasy"]);
  });

  test("moving renumbers every shelf from 0", async () => {
    render(<LibraryWithManager initial={[fantasy, legacy, makeShelf({ id: "x", name: "Extra", order: 9 })]} confirm={() => true} />);
    fireEvent.click(screen.getByRole("button", { name: "Move Extra up" }));
    await waitFor(() => expect(entries()).toEqual(["Fantasy", "Extra", "Owned or long"]));
  });
});
