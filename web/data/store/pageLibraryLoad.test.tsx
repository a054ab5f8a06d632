// @vitest-environment jsdom
import { expect, test, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "./indexedDbRepository";
import type { LibraryRepository } from "./libraryRepository";
import { makeBook } from "../../test/fixtures";

const opened = vi.hoisted(() => ({ count: 0, repository: undefined as LibraryRepository | undefined }));
vi.mock("./storeChoice", () => ({
  getLibraryRepository: async () => {
    opened.count += 1;
    return opened.repository!;
  },
  getLibraryStoreToRead: async () => opened.repository!,
}));
const { startPageLibraryLoad, useLibrary } = await import("./libraryState");

function Titles() {
  const library = useLibrary();
  return <p>{library.loading ? "loading" : library.books.map((book) => book.title).join(", ")}</p>;
}

test("the page's library, started before the first render, is the one the root shows, read once", async () => {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await repository.putBook(makeBook({ id: "a", title: "Dune" }));
  const listBooks = vi.spyOn(repository, "listBooksInPages");
  opened.repository = repository;

  startPageLibraryLoad();
  expect(opened.count).toBe(1);
  const { unmount } = render(<Titles />);
  await screen.findByText("Dune");
  unmount();
  render(<Titles />);
  await screen.findByText("Dune");
  expect(opened.count).toBe(1);
  expect(listBooks).toHaveBeenCalledTimes(1);
});
