// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { AppRoot } from "./appRoot";
import { overlayAfterLibraryChange, type Overlay } from "./overlayState";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { syncLibrary } from "../../data/server/syncPass";
import { makeBook } from "../../test/fixtures";
import { signInVerified, useStandInServer } from "../../test/standInServer.vitest";

const context = useStandInServer();
afterEach(cleanup);

const loaded = (bookIds: string[], selectedIds: string[] = [], loading = false) => ({ loading, bookIds: new Set(bookIds), selectedIds: new Set(selectedIds) });

test.each<[string, Overlay, ReturnType<typeof loaded>, boolean]>([
  ["a detail whose book is gone closes", { kind: "detail", bookId: "a" }, loaded(["b"]), false],
  ["a detail whose book is loaded stays", { kind: "detail", bookId: "a" }, loaded(["a"]), true],
  ["an editor whose book is gone closes", { kind: "editBook", bookId: "a" }, loaded(["b"]), false],
  ["an editor of a new book stays", { kind: "newBook" }, loaded([]), true],
  ["bulk edit with none of its books left closes", { kind: "bulkEdit" }, loaded(["b"], ["a"]), false],
  ["bulk edit with one of its books left stays", { kind: "bulkEdit" }, loaded(["b"], ["a", "b"]), true],
  ["nothing closes while the library is still loading", { kind: "detail", bookId: "a" }, loaded([], [], true), true],
  ["a dialog without a book stays", { kind: "shelfManager" }, loaded([]), true],
])("%s", (_case, overlay, library, stays) => {
  expect(overlayAfterLibraryChange(overlay, library)).toBe(stays ? overlay : undefined);
});

async function pass(repository: LibraryRepository, accountId: string) {
  const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
  await syncLibrary(repository, { books, shelves, goals }, accountId);
}

test("bulk edit whose books a sync pass removed stays closed when another book is selected", async () => {
  await signInVerified(context.server);
  const accountId = context.server.store.accountByEmail("reader@example.test")!.id;
  const dune = makeBook({ id: "a", title: "Dune" });
  const emma = makeBook({ id: "b", title: "Emma" });
  // Another device knows Dune and deletes it.
  const otherDevice = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await otherDevice.putBook(dune);
  await pass(otherDevice, accountId);
  await otherDevice.deleteBook("a");
  await pass(otherDevice, accountId);

  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await repository.bulkPutBooks([dune, emma]);
  // The start-up pass is held at the server: other readers of the store (the daily backup) may list
  // the books before or after it.
  const startupPass = context.server.holdNext("/sync");
  render(<AppRoot openRepository={async () => repository} />);
  await screen.findByText("2 books in your collection.");
  await startupPass.arrived;

  fireEvent.click(screen.getByText("Select"));
  const card = (title: string) => screen.getByText(title).closest(".book-card") as HTMLElement;
  fireEvent.click(within(card("Dune")).getByTitle("Select book"));
  fireEvent.click(screen.getByText("Bulk edit"));
  expect(await screen.findByRole("dialog", { name: "Bulk edit 1 book" })).toBeTruthy();

  startupPass.release();
  await screen.findByText("1 book in your collection.");
  expect(screen.queryByRole("dialog")).toBeNull();

  const selectEmma = within(card("Emma")).getByTitle("Select book") as HTMLInputElement;
  fireEvent.click(selectEmma);
  expect(selectEmma.checked).toBe(true);
  expect(screen.queryByRole("dialog")).toBeNull();
});
