// Run under several time zones by the test script (UTC, New York, Auckland).
import { describe, expect, test } from "vitest";
import { parseCalendarDate, daySpan } from "../../data/records/calendarDates";
import { openSession, readingSessionsOf, type Book, type ReadingSession } from "../../data/records/records";
import { makeBook, makeShelf } from "../../test/fixtures";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import * as breakdowns from "../figures/breakdowns";
import * as readingBreakdowns from "../figures/readingBreakdowns";
import { buildLibrarySummary, completedExtremes } from "../figures/librarySummary";
import { buildReadingPace } from "../figures/readingPace";
import { libraryFlow } from "../figures/addedAgainstRead";
import { listReadingEvents, type ReadingEvent } from "../figures/readingEvents";
import { firstInOrder, plainTextOrder, yearOf } from "../figures/statHelpers";
import { buildSeriesProgress } from "../series/series";
import { statisticsFigures } from "./statisticsViewData";

/** A small deterministic source, so every run checks the same library. */
function randomSource(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** Books with sessions in and out of order, open sessions, unreadable dates and completion dates only. */
function generatedLibrary(count: number): Book[] {
  const random = randomSource(count);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const date = () => pick(["2021-03-04", "2021-03-05", "2022-12-31", "2023-02-29", "2024-02-29", "2024-07-01", "soon", "2020-01-01T08:00:00.000Z"]);
  return Array.from({ length: count }, (_, i) => {
    const sessions: ReadingSession[] = Array.from({ length: Math.floor(random() * random() * 4) }, (_, s) => ({
      id: `s${i}-${s}`,
      ...(random() < 0.7 ? { startedAt: date() } : {}),
      ...(random() < 0.8 ? { finishedAt: date() } : {}),
      createdAt: "",
      updatedAt: "",
    }));
    return makeBook({
      id: `b${i}`,
      title: `Title ${i % 40}`,
      author: pick(["Ann Lee", "ann lee", " Bo Chen ", "Cy Dunn", "Dee Fox", ""]),
      additionalAuthors: random() < 0.2 ? [pick(["Ann Lee", "Eve Gray"])] : [],
      status: pick(["read", "read", "want_to_read", "currently_reading"]),
      readDates: random() < 0.5 ? [date(), date()].filter((d) => d !== "soon") : [],
      ...(sessions.length > 0 || random() < 0.1 ? { readingSessions: sessions } : {}),
      pages: pick([undefined, 0, 150, 320, 800]),
      rating: pick([undefined, 0, 2.5, 4.5, 5]),
      owned: random() < 0.5,
      genre: pick(["Fantasy", " Fantasy ", "", undefined]),
      series: pick(["Saga", undefined]),
    });
  });
}

/** Sessions in reading order, read plainly: stored ones sorted by finish, else start, else last. */
function plainSessions(book: Book): readonly ReadingSession[] {
  const stored = Array.isArray(book.readingSessions) ? book.readingSessions.filter((session) => session !== null && typeof session === "object") : [];
  if (stored.length === 0) return readingSessionsOf(book);
  const keyOf = (session: ReadingSession) => session.finishedAt || session.startedAt || "9999";
  const collator = new Intl.Collator();
  return [...stored].sort((a, b) => collator.compare(keyOf(a), keyOf(b)));
}

/** Reading events exactly as the rules read: from each book's sessions, numbered, then stably by date. */
function plainReadingEvents(books: readonly Book[]): ReadingEvent[] {
  const events: ReadingEvent[] = [];
  for (const book of books) {
    const pages = Number(book.pages);
    plainSessions(book)
      .filter((session) => session.finishedAt)
      .forEach((session, index) => {
        const date = session.finishedAt as string;
        const local = parseCalendarDate(date);
        const event: ReadingEvent = {
          bookId: book.id,
          author: book.author,
          date,
          month: local ? local.getMonth() + 1 : 0,
          pages: Number.isFinite(pages) ? pages : 0,
          isReread: index > 0,
        };
        const year = yearOf(date) ?? local?.getFullYear();
        if (year !== undefined) event.year = year;
        const days = session.startedAt ? daySpan(session.startedAt, date) : undefined;
        if (days !== undefined) event.durationDays = days;
        events.push(event);
      });
  }
  return events.sort((a, b) => plainTextOrder(a.date, b.date));
}

const libraries: [string, readonly Book[]][] = [
  ["the fixture library", fixtureLibrary],
  ["a generated library", generatedLibrary(400)],
];

describe.each(libraries)("%s", (_, books) => {
  test("reading events equal the plain reading of every session", () => {
    expect(listReadingEvents(books)).toEqual(plainReadingEvents(books));
  });

  test("every figure the view shows equals its builder's full result, the author rankings cut to 15", () => {
    const shelves = [
      makeShelf({
        id: "s",
        name: "Saga shelf",
        kind: "smart",
        match: "all",
        ruleGroups: [{ id: "g", match: "all", rules: [{ id: "r", field: "series", operator: "equals", value: "saga" }] }],
      }),
    ];
    const figures = statisticsFigures(books, shelves, 2024);
    const rated = books.filter((book) => Number.isFinite(Number(book.rating)) && book.rating !== undefined);
    expect({ ...figures }).toEqual({
      summary: buildLibrarySummary(books),
      pace: buildReadingPace(books),
      extremes: completedExtremes(books),
      statusBreakdown: breakdowns.statusBreakdown(books),
      ratingDistribution: breakdowns.ratingDistribution(books),
      formatBreakdown: breakdowns.formatBreakdown(books),
      genreBreakdown: breakdowns.genreBreakdown(books),
      seriesBreakdown: breakdowns.seriesBreakdown(books),
      contributorCounts: breakdowns.contributorCounts(books).slice(0, 15),
      mostReadAuthors: breakdowns.mostReadAuthors(books).slice(0, 15),
      readsByYear: readingBreakdowns.readsByYear(books),
      pagesByYear: readingBreakdowns.pagesByYear(books),
      booksAddedByYear: breakdowns.booksAddedByYear(books),
      publicationDecades: breakdowns.publicationDecades(books),
      bookLengthBins: breakdowns.bookLengthBins(books),
      averageRatingByAuthor: breakdowns.averageRatingByAuthor(books).slice(0, 15),
      readsByMonth: readingBreakdowns.readsByMonth(books),
      newAuthorsByYear: readingBreakdowns.newAuthorsByYear(books),
      averageRatingByYear: readingBreakdowns.averageRatingByYear(books),
      formatsRead: readingBreakdowns.formatsRead(books),
      genresRead: readingBreakdowns.genresRead(books),
      ownershipOfReads: readingBreakdowns.ownershipOfReads(books),
      libraryFlow: libraryFlow(books),
      series: buildSeriesProgress(books),
      ratedBooks: rated.length,
      highlyRated: rated.filter((book) => Number(book.rating) >= 4.5).length,
      reviewedBooks: books.filter((book) => typeof book.review === "string" && book.review.trim() !== "").length,
      currentlyReading: books.flatMap((book) => {
        const session = openSession(book);
        return session ? [{ book, session }] : [];
      }),
      year: 2024,
      readsThisYear: readingBreakdowns.readsByYear(books).find((datum) => datum.name === "2024")?.value ?? 0,
      pagesThisYear: readingBreakdowns.pagesByYear(books).find((datum) => datum.name === "2024")?.value ?? 0,
      months: readingBreakdowns.monthByMonth(books, 2024),
      shelfMembership: books.some((book) => book.series?.trim().toLowerCase() === "saga")
        ? [{ name: "Saga shelf", value: books.filter((book) => book.series?.trim().toLowerCase() === "saga").length }]
        : [],
    });
  });
});

test("the view works out only the figures a tab reads, once per book list", () => {
  const books = [makeBook({ id: "a", author: "Ann", status: "read" })];
  const first = statisticsFigures(books, [], 2024);
  expect(first.mostReadAuthors).toBe(first.mostReadAuthors);
  expect(statisticsFigures(books, [], 2024).mostReadAuthors).toBe(first.mostReadAuthors);
  expect(statisticsFigures([...books], [], 2024).mostReadAuthors).not.toBe(first.mostReadAuthors);
});

test.each([0, 1, 3, 15, 200])("the first %i in order equal the start of a stable sort of all", (limit) => {
  const random = randomSource(limit + 7);
  const items = Array.from({ length: 120 }, (_, i) => ({ id: i, value: Math.floor(random() * 6), name: ["b", "A", "a", "c", "á"][i % 5] }));
  const collator = new Intl.Collator();
  const compare = (a: (typeof items)[number], b: (typeof items)[number]) => b.value - a.value || collator.compare(a.name, b.name);
  expect(firstInOrder(items, compare, limit)).toEqual([...items].sort(compare).slice(0, limit));
});
