// Times every statistics builder, the one shared pass over books and events, and everything the
// statistics view computes (all tabs, and each tab as it is first opened), over generated libraries
// of 10,000 and 50,000 books against one plain pass over the same books that reads the same fields,
// and prints the ratios. The view is also timed on books made afresh before each run (copies with
// new texts), against the plain pass on such copies: nothing kept per book or per string can help.
import type { Book, ReadingSession } from "../web/data/records/records";
import * as breakdowns from "../web/stats/figures/breakdowns";
import { buildLibrarySummary, completedExtremes } from "../web/stats/figures/librarySummary";
import { libraryFlow } from "../web/stats/figures/addedAgainstRead";
import * as readingBreakdowns from "../web/stats/figures/readingBreakdowns";
import { libraryColumns } from "../web/stats/figures/libraryColumns";
import { listReadingEvents } from "../web/stats/figures/readingEvents";
import { buildReadingPace } from "../web/stats/figures/readingPace";
import { statisticsFigures, type StatisticsFigures } from "../web/stats/view/statisticsViewData";
import { goalsWithProgress } from "../web/stats/goals/goals";
import type { Goal, Shelf } from "../web/data/records/records";
import { collectGarbage, figures, timeRuns, type Timing } from "./timing";

/** A small deterministic generator, so every run measures the same library. */
function randomSource(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const pad = (n: number) => String(n).padStart(2, "0");

function generateLibrary(count: number): Book[] {
  const random = randomSource(count);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const date = (fromYear: number) => `${fromYear + Math.floor(random() * 10)}-${pad(1 + Math.floor(random() * 12))}-${pad(1 + Math.floor(random() * 28))}`;
  const formats = ["Hardcover", "Paperback", "eBook", "Audiobook", undefined];
  const genres = ["Fantasy", "Mystery", "History", "Poetry", "Science", "", undefined];
  const statuses = ["read", "read", "read", "want_to_read", "currently_reading", "not_started", "on_hold"];
  const books: Book[] = [];
  for (let i = 0; i < count; i += 1) {
    const status = pick(statuses);
    const sessions: ReadingSession[] = [];
    let readDates: string[] = [];
    if (status === "read" && random() < 0.7) {
      const readings = 1 + Math.floor(random() * random() * 3);
      for (let r = 0; r < readings; r += 1) {
        const finishedAt = date(2015);
        const startedAt = random() < 0.7 ? `${finishedAt.slice(0, 8)}01` : undefined;
        sessions.push({ id: `s${i}-${r}`, startedAt, finishedAt, createdAt: "", updatedAt: "" });
      }
      readDates = sessions.map((s) => s.finishedAt as string).sort();
    } else if (status === "read" && random() < 0.6) {
      readDates = [date(2005)];
    }
    if (status === "currently_reading") sessions.push({ id: `s${i}-open`, startedAt: date(2024), createdAt: "", updatedAt: "" });
    books.push({
      id: `book-${i}`,
      title: `Title ${i}`,
      author: `Author ${Math.floor(random() * (count / 5))}`,
      additionalAuthors: random() < 0.1 ? [`Author ${Math.floor(random() * (count / 5))}`] : [],
      status,
      shelfIds: [],
      tags: [],
      readDates,
      ...(sessions.length > 0 ? { readingSessions: sessions } : {}),
      ...(random() < 0.9 ? { pages: 50 + Math.floor(random() * 900) } : {}),
      ...(random() < 0.6 ? { rating: (1 + Math.floor(random() * 10)) / 2 } : {}),
      ...(random() < 0.8 ? { publicationYear: 1900 + Math.floor(random() * 125) } : {}),
      format: pick(formats),
      genre: pick(genres),
      series: random() < 0.3 ? `Series ${Math.floor(random() * (count / 20))}` : undefined,
      owned: random() < 0.6,
      dateAdded: `${date(2016)}T10:00:00.000Z`,
      createdAt: "2024-01-01T00:00:00.000Z",
      updatedAt: "2024-01-01T00:00:00.000Z",
    });
  }
  return books;
}

/**
 * One pass that reads every field the figures read, each once, doing no more than adding them up:
 * the fields of the book facts, the events' book id, every additional author, the review, the legacy
 * finish date, the series snapshot and override, and each session's dates.
 */
function plainPass(books: readonly Book[]): number {
  let sink = 0;
  for (const book of books) {
    sink += book.id.length + book.status.length + book.author.length + book.title.length + (book.owned ? 1 : 0);
    sink += (book.pages ?? 0) + (book.rating ?? 0) + (book.publicationYear ?? 0);
    sink += (book.genre?.length ?? 0) + (book.series?.length ?? 0) + (book.format?.length ?? 0);
    sink += (book.dateAdded?.length ?? 0) + (book.review?.length ?? 0) + (book.dateRead?.length ?? 0);
    sink += (book.seriesMetadata ? 1 : 0) + (book.seriesCompletionOverride ? 1 : 0);
    for (const name of book.additionalAuthors) sink += name.length;
    for (const date of book.readDates) sink += date.length;
    for (const session of book.readingSessions ?? []) {
      sink += (session.startedAt?.length ?? 0) + (session.finishedAt?.length ?? 0);
    }
  }
  return sink;
}

const builders: [string, (books: readonly Book[]) => unknown][] = [
  ["listReadingEvents", listReadingEvents],
  ["buildLibrarySummary", buildLibrarySummary],
  ...(Object.entries(breakdowns).filter(([name]) => !name.endsWith("Label")) as [string, (books: readonly Book[]) => unknown][]),
  ...(Object.entries(readingBreakdowns).filter(([name]) => name !== "monthByMonth") as [string, (books: readonly Book[]) => unknown][]),
  ["monthByMonth", (books) => readingBreakdowns.monthByMonth(books, 2024)],
  ["completedExtremes", completedExtremes],
  ["buildReadingPace", buildReadingPace],
  ["libraryFlow", libraryFlow],
];

/**
 * The list each timed run is given: the same list again; a new list holding the same books, as the
 * view gets after every change; or a new list of books made afresh (texts included), so that nothing
 * a run could keep per book or per text is there. Made outside the timed part.
 */
type ListKind = "same" | "new" | "cold";

const listOf = (books: readonly Book[], kind: ListKind): readonly Book[] =>
  kind === "same" ? books : kind === "new" ? books.slice() : structuredClone(books as Book[]);

/** Several timed runs, each on its own list of the given kind, in milliseconds. */
function timeOn(books: readonly Book[], kind: ListKind, run: (books: readonly Book[]) => unknown, repeats: number): Timing {
  const times: number[] = [];
  for (let i = 0; i < repeats; i += 1) {
    const list = listOf(books, kind);
    collectGarbage();
    const start = performance.now();
    run(list);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(repeats / 2)], min: times[0], max: times[repeats - 1] };
}

const median = (books: readonly Book[], run: (books: readonly Book[]) => unknown, repeats: number, kind: ListKind = "new") =>
  timeOn(books, kind, run, repeats).median;

const runAll = (books: readonly Book[]) => builders.forEach(([, build]) => build(books));

const shelves: Shelf[] = [
  {
    id: "s1",
    name: "Fantasy shelf",
    kind: "smart",
    match: "all",
    ruleGroups: [{ id: "g", match: "all", rules: [{ id: "r", field: "genre", operator: "equals", value: "Fantasy" }] }],
    createdAt: "",
    updatedAt: "",
  },
  {
    id: "s2",
    name: "Owned",
    kind: "smart",
    match: "all",
    ruleGroups: [{ id: "g", match: "all", rules: [{ id: "r", field: "owned", operator: "is_true", value: "" }] }],
    createdAt: "",
    updatedAt: "",
  },
];
const goals: Goal[] = [
  { id: "g1", name: "Books", metric: "books", target: 50, startDate: "2024-01-01", endDate: "2024-12-31", createdAt: "", updatedAt: "" },
  { id: "g2", name: "Authors", metric: "authors", target: 20, startDate: "2023-01-01", endDate: "2023-12-31", createdAt: "", updatedAt: "" },
] as Goal[];

/** The figures each tab reads when it is drawn (the goal list is worked out by the view for every tab). */
const tabFields: Record<string, (keyof StatisticsFigures)[]> = {
  overview: ["summary", "statusBreakdown", "readsByYear", "libraryFlow", "mostReadAuthors", "pagesThisYear", "ratedBooks"],
  goals: [],
  reading: [
    "summary",
    "pace",
    "extremes",
    "year",
    "months",
    "readsByYear",
    "pagesByYear",
    "readsByMonth",
    "genresRead",
    "formatsRead",
    "ownershipOfReads",
    "libraryFlow",
    "readsThisYear",
    "pagesThisYear",
    "currentlyReading",
  ],
  authors: ["summary", "mostReadAuthors", "contributorCounts", "averageRatingByAuthor", "newAuthorsByYear"],
  library: ["summary", "genreBreakdown", "seriesBreakdown", "shelfMembership", "formatBreakdown", "booksAddedByYear", "publicationDecades", "bookLengthBins"],
  series: ["series"],
  ratings: ["summary", "ratingDistribution", "averageRatingByYear", "averageRatingByAuthor", "genreBreakdown", "ratedBooks", "highlyRated", "reviewedBooks"],
};

/** What the view computes for one tab on a list it has not seen: the goal list and the tab's figures. */
function viewTab(books: readonly Book[], fields: readonly (keyof StatisticsFigures)[]): number {
  const shown = statisticsFigures(books, shelves, 2024);
  let sink = goalsWithProgress(goals, books, "2024-06-01").length;
  for (const field of fields) sink += shown[field] === undefined ? 0 : 1;
  return sink;
}

const everyField = [...new Set(Object.values(tabFields).flat())];

const ratio = (timing: Timing, floor: Timing) => `${figures(timing)} = ${(timing.median / floor.median).toFixed(1)}× the plain pass`;

const mebibytes = (bytes: number) => `${(bytes / 2 ** 20).toFixed(1)} MiB`;

/** What the view keeps once it has shown a library it had not seen: its rows, the list's columns and figures. */
function memoryKept(books: readonly Book[]): string {
  const list = books.slice();
  collectGarbage();
  const before = process.memoryUsage();
  viewTab(list, everyField);
  collectGarbage();
  const after = process.memoryUsage();
  return `heap ${mebibytes(after.heapUsed - before.heapUsed)}, typed arrays ${mebibytes(after.arrayBuffers - before.arrayBuffers)} (${list.length.toLocaleString("en-US")} books)`;
}

for (const size of [10_000, 50_000]) {
  const books = generateLibrary(size);
  const kept = memoryKept(books);
  for (let i = 0; i < 3; i += 1) runAll(books.slice());
  const baseline = timeRuns(21, () => plainPass(books));
  const coldBaseline = timeOn(books, "cold", plainPass, 9);
  const perBuilder = builders.map(([name, build]) => [name, median(books, build, 7), median(books, build, 7, "same")] as const);
  const total = median(books, runAll, 9);
  const columns = median(books, libraryColumns, 9);
  const warm = median(books, runAll, 9, "same");
  console.log(`\n${size.toLocaleString("en-US")} books: plain pass ${figures(baseline)}; on books made afresh ${figures(coldBaseline)}`);
  console.log(`  kept once the view has shown the library: ${kept}`);
  console.log("  each builder alone: on a new list, and again on a list already seen");
  for (const [name, fresh, seen] of perBuilder) {
    console.log(`    ${name.padEnd(22)} ${fresh.toFixed(2).padStart(8)} ms ${seen.toFixed(2).padStart(8)} ms`);
  }
  console.log(`  shared per list: book facts and events in one pass ${columns.toFixed(1)} ms = ${(columns / baseline.median).toFixed(1)}× the plain pass`);
  console.log(`  all builders again on a list already seen: ${warm.toFixed(1)} ms`);
  console.log(`  all ${builders.length} builders on one new list: ${total.toFixed(1)} ms = ${(total / baseline.median).toFixed(1)}× the plain pass`);
  const everything = timeOn(books, "new", (list) => viewTab(list, everyField), 9);
  console.log(`  the statistics view, every tab on one new list: ${ratio(everything, baseline)}`);
  const cold = timeOn(books, "cold", (list) => viewTab(list, everyField), 9);
  console.log(`  the same on books made afresh: ${figures(cold)} = ${(cold.median / coldBaseline.median).toFixed(1)}× the plain pass on them (goal ≤ 5×)`);
  for (const [tab, fields] of Object.entries(tabFields)) {
    const opened = timeOn(books, "new", (list) => viewTab(list, fields), 9);
    console.log(`    ${tab.padEnd(9)} tab first opened: ${ratio(opened, baseline)}`);
  }
}
