// @vitest-environment jsdom
// The library page while the whole library is read: its first page is painted, never searched,
// counted or acted on, and a failed read shows its failure instead.
import { afterEach, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { LibraryPage, type LibraryPageProps } from "./libraryPage";
import { useLibraryViewState } from "./libraryViewState";
import { makeBook } from "../../test/fixtures";

afterEach(cleanup);

const firstPage = [makeBook({ id: "a", title: "Dune" }), makeBook({ id: "b", title: "Emma" })];

function OpeningLibrary({ loadFailure }: { loadFailure?: unknown }) {
  const view = useLibraryViewState();
  const handlers = Object.fromEntries(
    ["onScan", "onAddBook", "onOpenBook", "onEditBook", "onDeleteBook", "onOpenAdvancedFilter", "onOpenShelfManager", "onOpenBulkEdit", "onPickRandom"].map(
      (name) => [name, vi.fn()],
    ),
  ) as unknown as Pick<
    LibraryPageProps,
    "onScan" | "onAddBook" | "onOpenBook" | "onEditBook" | "onDeleteBook" | "onOpenAdvancedFilter" | "onOpenShelfManager" | "onOpenBulkEdit" | "onPickRandom"
  >;
  const shown = loadFailure === undefined ? firstPage : [];
  return <LibraryPage view={view} books={[]} filtered={shown} shelves={[]} namesByBook={new Map()} loading loadFailure={loadFailure} {...handlers} />;
}

const cards = () => document.querySelectorAll(".book-card").length;

test("the first page is painted, but a search of it waits for the whole library and no control acts on it", () => {
  render(<OpeningLibrary />);
  expect(screen.getByText("Opening your library…")).toBeTruthy();
  expect(cards()).toBe(2);
  for (const name of ["Select", "Pick a book", "Add book", "Scan ISBN", "Advanced filters", "Manage shelves"]) {
    expect(screen.getByRole("button", { name: new RegExp(`^${name}$`) })).toHaveProperty("disabled", true);
  }
  fireEvent.change(screen.getByPlaceholderText(/^Search title/), { target: { value: "Dune" } });
  expect(cards()).toBe(0);
  expect(screen.queryByText("No books match")).toBeNull();
  fireEvent.change(screen.getByPlaceholderText(/^Search title/), { target: { value: "" } });
  expect(cards()).toBe(2);
});

test("a failed read says why, under the loading line, with no book and no empty-library offer", () => {
  render(<OpeningLibrary loadFailure={new Error("disk I/O error")} />);
  expect(screen.getByRole("alert").textContent).toBe("disk I/O error");
  expect(screen.getByText("Opening your library…")).toBeTruthy();
  expect(cards()).toBe(0);
  expect(screen.queryByText("Your library is empty")).toBeNull();
});
