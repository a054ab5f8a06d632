// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { AppRoot } from "../frame/appRoot";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { makeBook } from "../../test/fixtures";
import type { Book } from "../../data/records/records";
import { LibraryPageOf } from "../../test/libraryPageOf";

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  window.localStorage.setItem("leafmark.accountWelcomeDismissed.v1", "1");
});

const numberedBooks = (count: number): Book[] =>
  Array.from({ length: count }, (_, i) => makeBook({ id: `b${i}`, title: `Book ${String(i).padStart(3, "0")}`, status: i % 2 ? "read" : "want_to_read" }));

async function renderWithBooks(count: number) {
  window.localStorage.setItem("leafmark.accountWelcomeDismissed.v1", "1");
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await repository.bulkPutBooks(numberedBooks(count));
  render(<AppRoot openRepository={async () => repository} />);
  await screen.findByText(`${count} books in your collection.`);
  return repository;
}

const smallPage = 12;

function renderPageWithBooks(count: number) {
  // It pages by `smallPage`, so a few dozen cards show what the 120-book page does; the footer's figures
  // for the real page are in pagingFooter.test.ts.
  render(<LibraryPageOf books={numberedBooks(count)} pageSize={smallPage} />);
  expect(header().getByText(`${count} books in your collection.`)).toBeTruthy();
}

const cards = () => document.querySelectorAll(".book-card").length;
// Queries look in the part of the page that holds the text: a walk over every card costs time.
const part = (selector: string) => within(document.querySelector<HTMLElement>(selector)!);
const header = () => part(".page-header");
const toolbar = () => part(".library-toolbar");
const footer = () => part(".paging-footer");
const selectionBar = () => part(".selection-bar");

test("25 books page 12 at a time; a filter change resets paging", async () => {
  renderPageWithBooks(25);
  expect(cards()).toBe(12);
  expect(footer().getByText("Showing 12 of 25 books")).toBeTruthy();
  fireEvent.click(footer().getByText("Show 12 more"));
  expect(cards()).toBe(24);
  fireEvent.click(footer().getByText("Show 1 more"));
  expect(cards()).toBe(25);
  expect(document.querySelector(".paging-footer")).toBeNull();

  fireEvent.change(toolbar().getByLabelText("Status"), { target: { value: "want_to_read" } });
  await act(async () => {});
  expect(header().getByText("13 of 25 books in your collection.")).toBeTruthy();
  expect(cards()).toBe(12);
});

test("a search that narrows the whole library says how many of its books match", async () => {
  renderPageWithBooks(3);
  fireEvent.change(screen.getByPlaceholderText(/^Search title/), { target: { value: "Book 001" } });
  expect(await screen.findByText("1 of 3 books in your collection.")).toBeTruthy();
  fireEvent.change(screen.getByPlaceholderText(/^Search title/), { target: { value: "" } });
  expect(await screen.findByText("3 books in your collection.")).toBeTruthy();
});

test("while a search is being worked out, the header never counts the list it has not searched yet", async () => {
  renderPageWithBooks(3);
  const line = document.querySelector(".page-subtitle")!;
  // Every text the line holds on the way, the ones replaced before the observer runs included.
  const seen: string[] = [];
  const replaced = (records: MutationRecord[]) =>
    records.flatMap((record) => (record.type === "characterData" ? [record.oldValue ?? ""] : [...record.removedNodes].map((node) => node.textContent ?? "")));
  const observer = new MutationObserver((records) => seen.push(...replaced(records)));
  observer.observe(line, { subtree: true, childList: true, characterData: true, characterDataOldValue: true });
  fireEvent.change(screen.getByPlaceholderText(/^Search title/), { target: { value: "Book 001" } });
  expect(await screen.findByText("1 of 3 books in your collection.")).toBeTruthy();
  seen.push(...replaced(observer.takeRecords()), line.textContent ?? "");
  observer.disconnect();
  expect(seen.filter((text) => text !== "")).toEqual(["3 books in your collection.", "1 of 3 books in your collection."]);
});

test("Select visible selects the whole filtered list, not only the shown page", () => {
  renderPageWithBooks(25);
  expect(cards()).toBe(smallPage);
  fireEvent.click(toolbar().getByText("Select"));
  expect(selectionBar().getByText("Bulk edit").closest("button")!.disabled).toBe(true);
  fireEvent.click(selectionBar().getByText("Select visible"));
  expect(selectionBar().getByText("25 selected")).toBeTruthy();
  expect(selectionBar().getByText("Bulk edit").closest("button")!.disabled).toBe(false);
  fireEvent.click(toolbar().getByText("Done selecting"));
  expect(screen.queryByText("25 selected")).toBeNull();
});

test("the layout and columns are written to local storage, and the table sorts from its headers", async () => {
  await renderWithBooks(3);
  expect(window.localStorage.getItem("leafmark.libraryLayout")).toBe("grid");
  fireEvent.click(screen.getByTitle("Table"));
  expect(window.localStorage.getItem("leafmark.libraryLayout")).toBe("table");
  expect(JSON.parse(window.localStorage.getItem("leafmark.visibleTableColumns")!)).toEqual([
    "title",
    "author",
    "series",
    "status",
    "rating",
    "pages",
    "lastRead",
  ]);
  const titles = () => [...document.querySelectorAll(".table-title-link")].map((cell) => cell.textContent);
  fireEvent.click(screen.getByRole("button", { name: /^Title/ }));
  expect(titles()).toEqual(["Book 000", "Book 001", "Book 002"]);
  fireEvent.click(screen.getByRole("button", { name: /^Title/ }));
  expect(titles()).toEqual(["Book 002", "Book 001", "Book 000"]);
});

test("Pick a book offers an unread book and can be dismissed", async () => {
  await renderWithBooks(4);
  fireEvent.click(screen.getByText("Pick a book"));
  expect(screen.getByText("From the current unread view")).toBeTruthy();
  fireEvent.click(screen.getByLabelText("Dismiss random book"));
  expect(screen.queryByText("From the current unread view")).toBeNull();
});

test("a card's icons are drawn by the stylesheet, with no SVG elements to take out of the page by the thousand", () => {
  render(<LibraryPageOf books={[makeBook({ id: "r", title: "Rated", rating: 4 })]} />);
  const card = document.querySelector(".book-card")!;
  expect(card.querySelector("svg")).toBeNull();
  const icons = [...card.querySelectorAll(".drawn-icon")].map((icon) => [icon.className, icon.getAttribute("aria-hidden")]);
  expect(icons).toEqual([
    ["drawn-icon drawn-icon-book", "true"],
    ["drawn-icon drawn-icon-more", "true"],
    ["drawn-icon drawn-icon-star", "true"],
  ]);
});
