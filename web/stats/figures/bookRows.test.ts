import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { expect, test, vi } from "vitest";
import type { Book, ReadingSession, Shelf } from "../../data/records/records";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import { shelfMatcher } from "../../data/shelves/shelfRules";
import { goalsWithProgress } from "../goals/goals";
import { statisticsFigures } from "../view/statisticsViewData";
import {
  addedYearField,
  authorField,
  BookRows,
  coauthorCountField,
  completionsField,
  eventCountField,
  firstCoauthorField,
  firstEventField,
  flagsField,
  formatField,
  genreField,
  readingsField,
  seriesField,
  statusField,
} from "./bookRows";
import { listReadingEvents } from "./readingEvents";
import { changedLibrary, generatedLibrary, generatedShelves, generator, renamedShelves } from "../../test/randomLibrary";

const session = (id: string, startedAt?: string, finishedAt?: string): ReadingSession => ({
  id,
  ...(startedAt ? { startedAt } : {}),
  ...(finishedAt ? { finishedAt } : {}),
  createdAt: "",
  updatedAt: "",
});

/** Books of every kind the rows hold: sessions open and finished, completion dates only, co-authors, shelves. */
function books(count: number, from = 0): Book[] {
  return Array.from({ length: count }, (_, n) => {
    const i = n + from;
    return makeBook({
      id: `b${i}`,
      title: `Title ${i % 7}`,
      author: ["Ann Lee", " Bo Chen ", "ann lee", ""][i % 4],
      additionalAuthors: i % 5 === 0 ? ["Eve Gray", "Ann Lee"] : [],
      status: ["read", "currently_reading", "want_to_read"][i % 3],
      readingSessions: i % 3 === 1 ? [session(`o${i}`, `2024-0${(i % 9) + 1}-01`)] : i % 6 === 0 ? [session(`s${i}`, "2023-05-01", "2023-05-09")] : undefined,
      readDates: i % 6 === 3 ? [`202${i % 4}-02-0${(i % 8) + 1}`] : [],
      pages: (i * 37) % 800,
      rating: i % 4 === 0 ? undefined : (i % 10) / 2,
      genre: ["Fantasy", " Mystery", ""][i % 3],
      series: i % 4 === 1 ? `Saga ${i % 3}` : undefined,
      owned: i % 2 === 0,
      shelfIds: i % 3 === 0 ? ["m"] : [],
      dateAdded: `20${10 + (i % 12)}-03-04T00:00:00.000Z`,
    });
  });
}

const shelves = [
  makeShelf({ id: "m", name: "Manual" }),
  makeShelf({
    id: "f",
    name: "Fantasy",
    kind: "smart",
    match: "all",
    ruleGroups: [{ id: "g", match: "all", rules: [{ id: "r", field: "genre", operator: "equals", value: "fantasy" }] }],
  }),
];
const goals = [makeGoal({ metric: "new_authors", startDate: "2023-01-01" }), makeGoal({ id: "g2", metric: "pages" })];

/** Everything the statistics view works out for a list, read as plain data. */
function everything(list: readonly Book[]) {
  return { ...statisticsFigures(list, shelves, 2024), goals: goalsWithProgress(goals, list, "2024-06-01"), events: listReadingEvents(list) };
}

const changed = (book: Book, fields: Partial<Book>): Book => ({ ...book, ...fields });

test("each list counts its books as they are now, whatever lists came before it", () => {
  const library = books(40);
  const large = books(1200, 100);
  const edits: [string, readonly Book[]][] = [
    ["the library", library],
    ["the same books in a new list", library.slice()],
    [
      "one book changed in place",
      library.map((book, i) =>
        i === 7 ? changed(book, { author: "Zed Moss", rating: 1, status: "read", readDates: ["2024-04-04"], genre: "Fantasy", shelfIds: ["m"] }) : book,
      ),
    ],
    ["a book added at the end", [...library, books(1, 500)[0]]],
    ["a book added at the front", [books(1, 501)[0], ...library]],
    ["one book deleted", library.filter((_, i) => i !== 3)],
    ["several books deleted together", library.filter((_, i) => i < 10 || i > 14)],
    ["a long run deleted", library.filter((_, i) => i < 2 || i > 30)],
    ["the books in reverse", library.slice().reverse()],
    ["one book twice", [library[1], ...library]],
    ["a session finished", library.map((book, i) => (i === 4 ? changed(book, { readingSessions: [session("o4", "2024-05-01", "2024-05-20")] }) : book))],
    ["a large library", large],
    // Far fewer books than the rows kept: a new slab is begun and the rows still needed move over.
    ["part of it, one changed", large.slice(0, 30).map((book, i) => (i === 2 ? changed(book, { author: "New Hand", pages: 123 }) : book))],
    ["the same part again", large.slice(0, 30)],
    ["the library once more", library],
  ];
  // Worked out first on copies, each after an empty list, so that every row is read from its book.
  const expected = edits.map(([, list]) => {
    everything([]);
    return everything(structuredClone(list));
  });
  edits.forEach(([name, list], i) => expect([name, everything(list)]).toEqual([name, expected[i]]));
});

test("books read after the shelves were asked about are counted by the shelves' own rules", () => {
  const library = books(60);
  const onShelves = (list: readonly Book[]) =>
    Object.fromEntries(statisticsFigures(list, shelves, 2024).shelfMembership.map(({ name, value }) => [name, value]));
  const byRules = (list: readonly Book[]) =>
    Object.fromEntries(shelves.map((shelf) => [shelf.name, list.filter(shelfMatcher(shelf)).length]).filter(([, count]) => count !== 0));
  onShelves(library);
  const lists = [
    structuredClone(library),
    library.map((book, i) => (i % 4 === 0 ? changed(book, { genre: i % 8 === 0 ? "Fantasy" : "History", shelfIds: i % 8 === 0 ? [] : ["m"] }) : book)),
    books(3000, 5000),
    library,
  ];
  for (const list of lists) expect(onShelves(list)).toEqual(byRules(list));
});

/** Everything the rows hold for a slot, texts and dates as the texts themselves. */
function rowAt(rows: BookRows, slot: number) {
  const { wholes, fractions, events, coauthors, openSessions } = rows.slab;
  const whole = (field: number) => wholes[field][slot];
  const firstEvent = whole(firstEventField);
  const firstCoauthor = whole(firstCoauthorField);
  return {
    texts: [
      rows.statuses.texts[whole(statusField)],
      rows.authors.texts[whole(authorField)],
      rows.formats.texts[whole(formatField)],
      rows.genres.texts[whole(genreField)],
      rows.seriesNames.texts[whole(seriesField)],
    ],
    numbers: [addedYearField, completionsField, readingsField, flagsField].map(whole),
    fractions: fractions.map((column) => column[slot]),
    events: Array.from(events.subarray(firstEvent, firstEvent + 2 * whole(eventCountField)), (value, at) => (at % 2 === 0 ? rows.dates.texts[value] : value)),
    coauthors: Array.from(coauthors.subarray(firstCoauthor, firstCoauthor + whole(coauthorCountField)), (name) => rows.names.texts[name]),
    openSession: openSessions.get(slot),
  };
}

test("rows moved to a new slab, when the old one fills up, are the rows the books read as", () => {
  const rows = new BookRows();
  const library = books(50);
  rows.slotsOf(library);
  const generation = rows.generation;
  const grown = [...library.slice(0, 20), ...library.slice(23), ...books(rows.slab.capacity, 1000)];
  const slots = rows.slotsOf(grown);
  expect(rows.generation).toBe(generation + 1);
  const fresh = new BookRows();
  const freshSlots = fresh.slotsOf(grown);
  expect(grown.map((_, i) => rowAt(rows, slots[i]))).toEqual(grown.map((_, i) => rowAt(fresh, freshSlots[i])));
});

test("the books of a list nothing holds any more are let go", async () => {
  setFlagsFromString("--expose-gc");
  const collectGarbage = runInNewContext("gc") as () => void;
  const rows = new BookRows();
  let list: Book[] | undefined = books(20);
  const book = new WeakRef(list[0]);
  rows.slotsOf(list);
  list = undefined;
  const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
  // The list goes at one collection, its books (then no longer held by the rows) at a later one. Each
  // collection runs in a task of its own: a task that asks the weak reference keeps its book alive.
  let gone = false;
  for (let round = 0; round < 20 && !gone; round += 1) {
    await nextTask();
    collectGarbage();
    await nextTask();
    gone = book.deref() === undefined;
  }
  expect(gone).toBe(true);
});

/** `everything`, worked out by a fresh copy of every statistics module: nothing kept from earlier lists. */
async function coldEverything(list: readonly Book[], shelfList: readonly Shelf[]) {
  vi.resetModules();
  const [view, goalsModule, events] = await Promise.all([import("../view/statisticsViewData"), import("../goals/goals"), import("./readingEvents")]);
  return {
    ...view.statisticsFigures(list, shelfList, 2024),
    goals: goalsModule.goalsWithProgress(goals, list, "2024-06-01"),
    events: events.listReadingEvents(list),
  };
}

test.each([11, 12])("a library changed at random gives, after every change, the figures of a cold computation (seed %i)", async (seed) => {
  const g = generator(seed);
  let list = generatedLibrary(g, 150);
  const shelfLists = [generatedShelves(g)];
  let shelfList = shelfLists[0];
  for (let step = 0; step < 25; step += 1) {
    const roll = g.random();
    // Shelves renamed, or an earlier shelf list shown again, whose answers were kept for older rows.
    if (roll < 0.15) shelfLists.push((shelfList = renamedShelves(g, shelfList)));
    else if (roll < 0.25) shelfList = g.pick(shelfLists);
    else list = changedLibrary(g, list);
    const warm = { ...statisticsFigures(list, shelfList, 2024), goals: goalsWithProgress(goals, list, "2024-06-01"), events: listReadingEvents(list) };
    expect([step, warm]).toEqual([step, await coldEverything(list, shelfList)]);
  }
});
