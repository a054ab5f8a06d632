// @vitest-environment jsdom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import type { Book } from "../../data/records/records";
import { changedLibrary, generatedLibrary, generator } from "../../test/randomLibrary";
import { LibraryPageOf } from "../../test/libraryPageOf";
import { makeBook } from "../../test/fixtures";
import type { LibraryViewState } from "./libraryViewState";

// A window and a grid laid out by a small stand-in for the browser: columns and row gap as the stylesheet
// would give them, a card as high as its title says, a row as high as its highest card, spaces as high as
// their style, the page scrolled by the window.
const geometry = { scrollY: 0, innerHeight: 600, columns: 3, gap: 20, gridTop: 250 };
const naturalHeight = (title: string) => 180 + ([...title].reduce((sum, char) => sum + (char.codePointAt(0) ?? 0), 0) % 7) * 23;
const titleOf = (card: Element) => card.querySelector(".book-title-button")?.textContent ?? "";
const isCard = (element: Element) => element.classList.contains("book-card");

function laidOut(grid: Element): Map<Element, { top: number; height: number }> {
  const boxes = new Map<Element, { top: number; height: number }>();
  const children = [...grid.children];
  let top = 0;
  for (let i = 0; i < children.length; ) {
    if (i > 0) top += geometry.gap;
    if (!isCard(children[i])) {
      const height = Number.parseFloat((children[i] as HTMLElement).style.height) || 0;
      boxes.set(children[i], { top, height });
      top += height;
      i += 1;
      continue;
    }
    const row: Element[] = [];
    while (i < children.length && row.length < geometry.columns && isCard(children[i])) row.push(children[i++]);
    const height = Math.max(...row.map((card) => naturalHeight(titleOf(card))));
    for (const card of row) boxes.set(card, { top, height });
    top += height;
  }
  boxes.set(grid, { top: 0, height: top });
  return boxes;
}

function gridHeight() {
  const grid = document.querySelector(".book-grid");
  return grid ? laidOut(grid).get(grid)!.height : 0;
}
const maxScroll = () => Math.max(0, geometry.gridTop + gridHeight() + 100 - geometry.innerHeight);

function scrollTo(y: number) {
  geometry.scrollY = Math.min(maxScroll(), Math.max(0, y));
  window.dispatchEvent(new Event("scroll"));
}

let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  Object.assign(geometry, { scrollY: 0, innerHeight: 600, columns: 3, gap: 20 });
  frames = [];
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
  Object.defineProperty(window, "scrollY", { configurable: true, get: () => geometry.scrollY });
  Object.defineProperty(window, "innerHeight", { configurable: true, get: () => geometry.innerHeight });
  window.scrollBy = ((_: number, y: number) => scrollTo(geometry.scrollY + y)) as typeof window.scrollBy;
  const computed = window.getComputedStyle.bind(window);
  vi.spyOn(window, "getComputedStyle").mockImplementation((element, pseudo) =>
    element.classList.contains("book-grid")
      ? ({ gridTemplateColumns: Array(geometry.columns).fill("200px").join(" "), rowGap: `${geometry.gap}px` } as CSSStyleDeclaration)
      : computed(element, pseudo),
  );
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const grid = this.closest(".book-grid");
    const box = grid && laidOut(grid).get(this);
    const top = box ? geometry.gridTop - geometry.scrollY + box.top : 0;
    const width = this === grid ? geometry.columns * 220 : box ? 200 : 0;
    return { top, bottom: top + (box?.height ?? 0), height: box?.height ?? 0, left: 0, right: width, width, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** Frames and renders until the page is still: the grid follows the window and measures what it drew. */
async function settle(eachFrame?: () => void) {
  for (let round = 0; round < 30; round += 1) {
    eachFrame?.();
    const due = frames;
    frames = [];
    await act(async () => due.forEach((callback) => callback(performance.now())));
    if (frames.length === 0) await act(async () => {});
    if (frames.length === 0) return;
  }
}

let view: LibraryViewState;
let shown: readonly Book[] = [];
let filteredLength = 0;
function Page({ books, pageSize = 12 }: { books: Book[]; pageSize?: number }) {
  return (
    <LibraryPageOf
      books={books}
      pageSize={pageSize}
      onRender={(state, filtered) => {
        view = state;
        shown = filtered.slice(0, state.pageLimit);
        filteredLength = filtered.length;
      }}
    />
  );
}

const cardsInPage = () => [...document.querySelectorAll(".book-card")];
const positionOf = (card: Element) => Number(card.getAttribute("aria-posinset")) - 1;

/** The plain grid: every shown card laid out, as a page holding them all lays them out. */
function plainRows() {
  const rows: { top: number; height: number }[] = [];
  let top = 0;
  for (let first = 0; first < shown.length; first += geometry.columns) {
    const height = Math.max(...shown.slice(first, first + geometry.columns).map((book) => naturalHeight(book.title)));
    rows.push({ top, height });
    top += height + geometry.gap;
  }
  return rows;
}

function checkWindow() {
  const grid = document.querySelector(".book-grid");
  if (!grid) return expect(shown).toEqual([]);
  const cards = cardsInPage();
  const positions = cards.map(positionOf);
  // The cards in the page are shown cards, in the list's order, in whole rows.
  expect(cards.map(titleOf)).toEqual(positions.map((position) => shown[position].title));
  expect(cards.every((card) => card.getAttribute("aria-setsize") === String(shown.length))).toBe(true);
  positions.forEach((position, i) => {
    if (i === 0 || !isCard(cards[i].previousElementSibling!)) expect(position % geometry.columns).toBe(0);
    else expect(position).toBe(positions[i - 1] + 1);
    if (i === positions.length - 1 || !isCard(cards[i].nextElementSibling!))
      expect(position % geometry.columns === geometry.columns - 1 || position === shown.length - 1).toBe(true);
  });
  // Exactly the rows meeting the window and its margin are in the page, with the focused card's row.
  const boxes = laidOut(grid);
  const margin = geometry.innerHeight / 2;
  const top = geometry.scrollY - geometry.gridTop - margin;
  const bottom = geometry.scrollY - geometry.gridTop + geometry.innerHeight + margin;
  const focused = document.activeElement?.closest(".book-card");
  for (const child of grid.children) {
    const box = boxes.get(child)!;
    const meets = box.top < bottom && box.top + box.height > top;
    if (isCard(child))
      expect(
        meets || (focused?.parentElement === grid && boxes.get(focused)!.top === box.top),
        `${titleOf(child)} at ${box.top}, window ${top}–${bottom}`,
      ).toBe(true);
    else expect(meets).toBe(false);
  }
  // Counts and paging read the whole list.
  const footer = document.querySelector(".paging-footer span")?.textContent;
  if (filteredLength > shown.length) expect(footer).toBe(`Showing ${shown.length} of ${filteredLength} books`);
  else expect(footer).toBeUndefined();
}

test.each([1, 2, 3, 4])(
  "the grid holds the shown cards of the rows in the window, in order, through searches, edits, Show more, scrolls and resizes (seed %i)",
  async (seed) => {
    const g = generator(seed);
    let books = generatedLibrary(g, 160);
    const { rerender } = render(<Page books={books} />);
    await settle();
    for (let step = 0; step < 40; step += 1) {
      const roll = g.random();
      const focusedBefore = document.activeElement?.closest(".book-card") ? document.activeElement : undefined;
      const listBefore = shown;
      act(() => {
        if (roll < 0.12) view.setSearchText(g.pick(["", "e", "a", "dune", "зz", "本"]));
        else if (roll < 0.2) view.setStatusFilter(g.pick(["all", "read", "want_to_read"]));
        else if (roll < 0.35) view.showMore(books.length);
        else if (roll < 0.45) {
          books = changedLibrary(g, books);
          rerender(<Page books={books} />);
        } else if (roll < 0.55) {
          geometry.columns = 1 + Math.floor(g.random() * 5);
          geometry.innerHeight = 300 + Math.floor(g.random() * 700);
          window.dispatchEvent(new Event("resize"));
        } else if (roll < 0.65) {
          const titles = document.querySelectorAll<HTMLElement>(".book-card .book-title-button");
          titles[Math.floor(g.random() * titles.length)]?.focus();
        } else scrollTo(g.random() * maxScroll());
      });
      await settle();
      checkWindow();
      // A card holding the focus keeps it while the window moves away from it.
      const moved = (roll >= 0.45 && roll < 0.55) || roll >= 0.65;
      if (focusedBefore && shown === listBefore && moved) expect(document.activeElement).toBe(focusedBefore);
    }
    // Once every row has been drawn, the grid is as high as the plain one and each card where it puts it.
    (document.activeElement as HTMLElement | null)?.blur();
    for (let y = 0; y <= maxScroll(); y += geometry.innerHeight / 2) {
      act(() => scrollTo(y));
      await settle();
    }
    const rows = plainRows();
    const plainHeight = rows.length === 0 ? 0 : rows[rows.length - 1].top + rows[rows.length - 1].height;
    if (document.querySelector(".book-grid")) expect(gridHeight()).toBeCloseTo(plainHeight, 6);
    const boxes = laidOut(document.querySelector(".book-grid") ?? document.body);
    for (const card of cardsInPage()) expect(boxes.get(card)!.top).toBeCloseTo(rows[Math.floor(positionOf(card) / geometry.columns)].top, 6);
  },
);

test.each([1, 2, 3, 4, 5, 6])(
  "a page opened again draws its first books as they came, each card told its place in the whole shown list in every frame (seed %i)",
  async (seed) => {
    const g = generator(seed);
    const books = generatedLibrary(g, Math.floor(g.random() * 300));
    for (let opening = 0; opening < 3; opening += 1) {
      geometry.columns = 1 + Math.floor(g.random() * 6);
      geometry.innerHeight = 300 + Math.floor(g.random() * 700);
      geometry.scrollY = 0;
      const { unmount } = render(<Page books={books} pageSize={120} />);
      // A reader scrolls or asks for more while the page is still being drawn, or waits.
      const actAt = Math.floor(g.random() * 8);
      const action = g.pick(["scroll", "more", "none"]);
      let frame = 0;
      await settle(() => {
        const cards = cardsInPage();
        const positions = cards.map(positionOf);
        expect(cards.map(titleOf)).toEqual(positions.map((position) => shown[position].title));
        expect(new Set(cards.map((card) => card.getAttribute("aria-setsize")))).toEqual(new Set(cards.length > 0 ? [String(shown.length)] : []));
        // The first frame holds the page's first books as they came.
        if (frame === 0) expect(positions).toEqual(positions.map((_, i) => i));
        if (frame === actAt && action === "scroll") act(() => scrollTo(g.random() * maxScroll()));
        if (frame === actAt && action === "more") act(() => view.showMore(books.length));
        frame += 1;
      });
      checkWindow();
      unmount();
    }
  },
);

const numbered = (count: number) => Array.from({ length: count }, (_, i) => makeBook({ id: `b${i}`, title: `Book ${String(i).padStart(3, "0")}` }));
const focusedCard = () => positionOf(document.activeElement!.closest(".book-card")!);
const tabbable = (position: number) => [...document.querySelector(`.book-card[aria-posinset="${position + 1}"]`)!.querySelectorAll<HTMLElement>("button")];

test.each([
  { what: "Tab from the last card in the page", scroll: 0, from: "last card", shift: false, keyUp: false, to: "next card, first control" },
  { what: "Shift+Tab from the first card in the page", scroll: 2000, from: "first card", shift: true, keyUp: false, to: "previous card, last control" },
  { what: "Tab into the grid from the search, scrolled down", scroll: 2000, from: "search", shift: false, keyUp: false, to: "card 1" },
  { what: "Shift+Tab into the grid from Show more, scrolled up", scroll: 0, from: "show more", shift: true, keyUp: false, to: "last card" },
  { what: "A focus given to a card after the Tab key is up", scroll: 2000, from: "search", shift: false, keyUp: true, to: "the card given it" },
])("$what: the focus goes where a page holding every card puts it", async ({ scroll, from, shift, keyUp, to }) => {
  render(<LibraryPageOf books={numbered(90)} pageSize={60} />);
  await settle();
  act(() => scrollTo(scroll));
  await settle();
  const positions = cardsInPage().map(positionOf);
  const first = positions[0];
  const last = positions[positions.length - 1];
  expect(first > 0 || last < 59).toBe(true);
  const start =
    from === "last card"
      ? tabbable(last).at(-1)!
      : from === "first card"
        ? tabbable(first)[0]
        : from === "search"
          ? document.querySelector<HTMLElement>(".search-input")!
          : document.querySelector<HTMLElement>(".paging-footer button")!;
  act(() => start.focus());
  const moved = fireEvent.keyDown(start, { key: "Tab", shiftKey: shift });
  if (keyUp) fireEvent.keyUp(start, { key: "Tab" });
  if (from === "search" || from === "show more") {
    // The browser moves the focus to the nearest card in the page; the grid takes it on from there.
    const landing = from === "search" ? tabbable(first)[0] : tabbable(last).at(-1)!;
    act(() => landing.focus());
  } else expect(moved).toBe(false);
  await settle();
  const expected = {
    "next card, first control": [last + 1, 0],
    "previous card, last control": [first - 1, -1],
    "card 1": [0, 0],
    "last card": [59, -1],
    "the card given it": [first, 0],
  }[to]!;
  expect(focusedCard()).toBe(expected[0]);
  expect(document.activeElement).toBe(tabbable(expected[0]).at(expected[1]));
});

test("scrolling up into rows never drawn moves what is on screen by the scroll alone, whatever their real height", async () => {
  const g = generator(7);
  render(<LibraryPageOf books={generatedLibrary(g, 150)} pageSize={150} />);
  await settle();
  act(() => scrollTo(maxScroll()));
  await settle();
  for (let step = 0; step < 40 && geometry.scrollY > 0; step += 1) {
    const card = cardsInPage().find((element) => element.getBoundingClientRect().top >= 0)!;
    const before = card.getBoundingClientRect().top;
    const distance = Math.min(120, geometry.scrollY);
    act(() => scrollTo(geometry.scrollY - distance));
    await settle();
    expect(card.isConnected).toBe(true);
    expect(card.getBoundingClientRect().top).toBeCloseTo(before + distance, 6);
  }
});
