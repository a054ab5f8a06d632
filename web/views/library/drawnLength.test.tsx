// @vitest-environment jsdom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import type { Book, Shelf } from "../../data/records/records";
import { allColumnKeys } from "../../data/store/viewPreferences";
import { changedLibrary, generatedLibrary, generatedShelves, generator } from "../../test/randomLibrary";
import { LibraryPageOf } from "../../test/libraryPageOf";
import type { LibraryViewState } from "./libraryViewState";
import { drawnPerFrame } from "./drawnLength";

afterEach(cleanup);

let view: LibraryViewState;
let shownTitles: string[] = [];

// The plain rule: the page shows the filtered list up to the page limit.
function Page({ books, shelves, loading }: { books: Book[]; shelves: Shelf[]; loading?: boolean }) {
  return (
    <LibraryPageOf
      books={books}
      shelves={shelves}
      loading={loading}
      onRender={(state, filtered) => {
        view = state;
        shownTitles = filtered.slice(0, state.pageLimit).map((book) => book.title);
      }}
    />
  );
}

const listInputs = (state: LibraryViewState) => [state.deferredSearchText, state.statusFilter, state.shelfFilter, state.sort, state.layout];
const drawnTitles = () => [...document.querySelectorAll(".book-title-button, .table-title-link")].map((title) => title.textContent ?? "");
// Frames come when the test says, so a slow machine never lets one pass between a change and its check.
let frames = new Map<number, FrameRequestCallback>();
let frameIds = 0;
beforeEach(() => {
  frames = new Map();
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
    frameIds += 1;
    frames.set(frameIds, callback);
    return frameIds;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => void frames.delete(id));
});
afterEach(() => vi.restoreAllMocks());

function nextFrame() {
  const due = [...frames.values()];
  frames = new Map();
  act(() => due.forEach((callback) => callback(performance.now())));
}

test.each([1, 2, 3])("after every change the page draws a start of the shown list, and the whole of it a few frames later (seed %i)", async (seed) => {
  const g = generator(seed);
  let books = generatedLibrary(g, 400);
  const shelves = generatedShelves(g);
  const { rerender } = render(<Page books={books} shelves={shelves} />);
  for (let step = 0; step < 40; step += 1) {
    const roll = g.random();
    const listBefore = listInputs(view);
    const wholeBefore = drawnTitles().length === shownTitles.length;
    act(() => {
      if (roll < 0.2) view.setSearchText(g.pick(["", "e", "dune", "a", "зz"]));
      else if (roll < 0.35) view.setStatusFilter(g.pick(["all", "read", "want_to_read"]));
      else if (roll < 0.5) view.setShelfFilter(g.pick(["all", ...shelves.map((shelf) => shelf.id)]));
      else if (roll < 0.6) view.setLayout(view.layout === "grid" ? "table" : "grid");
      else if (roll < 0.7) view.handleSort(g.pick(allColumnKeys));
      else if (roll < 0.85) view.showMore(books.length);
      else {
        books = changedLibrary(g, books);
        rerender(<Page books={books} shelves={shelves} />);
      }
    });
    // The deferred search text arrives in a render of its own.
    await act(async () => {});
    const drawn = drawnTitles();
    expect(drawn).toEqual(shownTitles.slice(0, drawn.length));
    const otherList = listInputs(view).some((input, i) => !Object.is(input, listBefore[i]));
    if (otherList) expect(drawn.length).toBe(Math.min(shownTitles.length, drawnPerFrame(view.layout, window.innerWidth, window.innerHeight)));
    else if (wholeBefore) expect(drawn.length).toBe(shownTitles.length);
    for (let frame = 0; frame < 100 && drawnTitles().length < shownTitles.length; frame += 1) nextFrame();
    expect(drawnTitles()).toEqual(shownTitles);
  }
});

test.each([1, 2])("the whole library arriving after its first page is drawn a window's worth first, the rest in the frames after (seed %i)", (seed) => {
  const g = generator(seed);
  const books = generatedLibrary(g, 400);
  const shelves = generatedShelves(g);
  const perFrame = drawnPerFrame("grid", window.innerWidth, window.innerHeight);
  const { rerender } = render(<Page books={books.slice(0, 8)} shelves={shelves} loading />);
  expect(drawnTitles()).toEqual(shownTitles);
  rerender(<Page books={books} shelves={shelves} />);
  expect(shownTitles.length).toBeGreaterThan(perFrame);
  expect(drawnTitles()).toEqual(shownTitles.slice(0, perFrame));
  for (let frame = 0; frame < 100 && drawnTitles().length < shownTitles.length; frame += 1) nextFrame();
  expect(drawnTitles()).toEqual(shownTitles);
});
