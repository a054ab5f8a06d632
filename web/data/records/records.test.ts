import { describe, expect, test } from "vitest";
import {
  completionDates,
  isLoanOverdue,
  isSmartShelf,
  loansOf,
  normalizeBook,
  normalizeGoal,
  normalizeOwnedBook,
  openLoan,
  inReadingOrder,
  openSession,
  ratingLabel,
  readingSessionsOf,
  sortShelves,
  type Loan,
  type ReadingSession,
} from "./records";
import { normalizeIsbn, toIsbn13 } from "./isbn";
import { deepFreeze } from "../../test/deepFreeze";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import { generatedBook, generator } from "../../test/randomLibrary";

const loan = (fields: Partial<Loan>): Loan => ({
  id: "l",
  borrower: "Ann",
  loanedAt: "2024-01-01",
  createdAt: "2024-01-01T00:00:00.000Z",
  updatedAt: "2024-01-01T00:00:00.000Z",
  ...fields,
});

describe("reading sessions", () => {
  test("legacy completion dates become numbered sessions at noon UTC", () => {
    const book = deepFreeze(makeBook({ readingSessions: [], readDates: ["2023-05-02", "2021-03-04"], dateRead: "2021-03-04" }));
    expect(readingSessionsOf(book)).toEqual([
      { id: "legacy-0-2021-03-04", finishedAt: "2021-03-04", createdAt: "2021-03-04T12:00:00.000Z", updatedAt: "2021-03-04T12:00:00.000Z" },
      { id: "legacy-1-2023-05-02", finishedAt: "2023-05-02", createdAt: "2023-05-02T12:00:00.000Z", updatedAt: "2023-05-02T12:00:00.000Z" },
    ]);
  });

  test("stored sessions sort by finish, else start, undated last, stable; they never fall back to readDates", () => {
    const s = (id: string, startedAt?: string, finishedAt?: string) => ({ id, startedAt, finishedAt, createdAt: "", updatedAt: "" });
    const book = deepFreeze(
      makeBook({
        readDates: ["2000-01-01"],
        readingSessions: [s("undated-a"), s("b", undefined, "2022-02-01"), s("open", "2022-01-15"), s("undated-b"), s("a", "2021-01-01", "2021-02-01")],
      }),
    );
    expect(readingSessionsOf(book).map((x) => x.id)).toEqual(["a", "open", "b", "undated-a", "undated-b"]);
    expect(completionDates(book)).toEqual(["2000-01-01", "2021-02-01", "2022-02-01"]);
  });

  test.each([2, 16, 17, 60])("%i sessions go in reading order, equal keys in their list order", (count) => {
    const keys = ["2022-02-01", "2021-02-01", "", "2022-02-01", "2023-01-01"];
    const sessions = Array.from({ length: count }, (_, i): ReadingSession => {
      const key = keys[(i * 7) % keys.length];
      return { id: `s${i}`, ...(key && i % 2 === 0 ? { finishedAt: key } : key ? { startedAt: key } : {}), createdAt: "", updatedAt: "" };
    });
    const keyOf = (session: ReadingSession) => session.finishedAt ?? session.startedAt ?? "9999";
    const expected = sessions
      .map((session, place) => ({ session, place }))
      .sort((a, b) => (keyOf(a.session) < keyOf(b.session) ? -1 : keyOf(a.session) > keyOf(b.session) ? 1 : a.place - b.place));
    expect(inReadingOrder(sessions).map((session) => session.id)).toEqual(expected.map(({ session }) => session.id));
  });

  test("a record normalised in place is the stored form normalizeBook makes of it, key for key and in the same key order", () => {
    const odd = [undefined, null, "x", 3, [], ["a", "", "b", "a"], { kept: true }];
    for (let seed = 1; seed <= 200; seed += 1) {
      const g = generator(seed);
      const book: Record<string, unknown> = { ...generatedBook(g, `b${seed}`) };
      for (const key of ["loans", "duplicateIgnoreIds", "metadataManualFields", "dateRead", "readDates", "tags", "seriesCompletionOverride"]) {
        if (g.random() < 0.3) book[key] = g.pick(odd);
      }
      if (g.random() < 0.2) book.loans = [{ id: "l1", borrower: "Ann", lentAt: "2024-01-01" }];
      const text = JSON.stringify(book);
      const expected = normalizeBook(JSON.parse(text));
      const owned = normalizeOwnedBook(JSON.parse(text));
      expect(owned, `seed ${seed}`).toStrictEqual(expected);
      expect(JSON.stringify(owned), `seed ${seed}`).toBe(JSON.stringify(expected));
    }
  });

  test.each([
    [["2021-05-05", "2020-01-01", "2021-05-05"], [], undefined, ["2020-01-01", "2021-05-05"]],
    [["2020-01-01", "2021-05-05"], ["2021-05-05", "2020-01-01"], "2020-01-01", ["2020-01-01", "2021-05-05"]],
    [["b", "a", "a", "c", "b"], ["c"], "a", ["a", "b", "c"]],
    [["2020-01-01"], ["2020-01-01"], "2020-01-01", ["2020-01-01"]],
    [[], [], "2019-09-09", ["2019-09-09"]],
    [["9", "3", "7", "1"], ["8", "2", "6", "4", "3", "0"], "5", ["0", "1", "2", "3", "4", "5", "6", "7", "8", "9"]],
  ])("completion dates of %j, sessions %j and %j are each date once, in order", (readDates, finished, dateRead, expected) => {
    // Frozen, so sorting the stored list in place would throw.
    const book = deepFreeze(
      makeBook({
        readDates,
        readingSessions: finished.map((finishedAt, i) => ({ id: `s${i}`, finishedAt, createdAt: "", updatedAt: "" })),
        ...(dateRead ? { dateRead } : {}),
      }),
    );
    expect(completionDates(book)).toEqual(expected);
  });

  test("openSession is the last unfinished session in reading order", () => {
    const s = (id: string, startedAt: string, finishedAt?: string) => ({ id, startedAt, finishedAt, createdAt: "", updatedAt: "" });
    const book = makeBook({ readingSessions: [s("later", "2024-03-01"), s("done", "2024-01-01", "2024-01-20"), s("earlier", "2024-02-01")] });
    expect(openSession(book)?.id).toBe("later");
    expect(openSession(makeBook({ readDates: ["2024-01-01"] }))).toBeUndefined();
  });

  test("returned copies do not share the stored session objects", () => {
    const book = makeBook({ readingSessions: [{ id: "x", createdAt: "", updatedAt: "" }] });
    const [copy] = readingSessionsOf(book);
    expect(copy).not.toBe(book.readingSessions![0]);
  });
});

describe("loans", () => {
  test("invalid loans are invisible but stay stored; borrowers are trimmed; order by loanedAt", () => {
    const book = deepFreeze(
      makeBook({
        loans: [
          loan({ id: "late", borrower: " Bo ", loanedAt: "2024-05-01" }),
          loan({ id: "blank", borrower: "  " }),
          loan({ id: "nodate", loanedAt: "" }),
          loan({ id: "early", loanedAt: "2024-02-01", returnedAt: "2024-03-01" }),
        ],
      }),
    );
    expect(loansOf(book).map((l) => [l.id, l.borrower])).toEqual([
      ["early", "Ann"],
      ["late", "Bo"],
    ]);
    expect(openLoan(book)?.id).toBe("late");
    expect(book.loans).toHaveLength(4);
  });

  test.each([
    ["due today is not overdue", { dueAt: "2024-06-10" }, false],
    ["due yesterday is overdue", { dueAt: "2024-06-09" }, true],
    ["returned is never overdue", { dueAt: "2024-06-09", returnedAt: "2024-06-10" }, false],
    ["no due day is never overdue", {}, false],
  ])("%s", (_name, fields, expected) => {
    expect(isLoanOverdue(loan(fields), "2024-06-10")).toBe(expected);
  });
});

describe("ISBNs", () => {
  test.each([
    ["0-306-40615-2", "9780306406157"],
    ["0306406152", "9780306406157"],
    ["0306406159", "9780306406157"],
    ["978-0-306-40615-7", "9780306406157"],
    ["9780306406158", "9780306406158"],
    ["123456789X", "9781234567897"],
    ["978030640615X", undefined],
    ["03064061521", undefined],
    ["030640615211", undefined],
    ["", undefined],
    [undefined, undefined],
  ])("toIsbn13(%s) is %s", (input, expected) => {
    expect(toIsbn13(input)).toBe(expected);
  });

  test("normalizeIsbn keeps digits and an upper-case X", () => {
    expect(normalizeIsbn(" isbn 0-8044-2957-x ")).toBe("080442957X");
  });
});

describe("normalizeBook", () => {
  test("fills lists, cleans ignore ids, keeps unknown keys and drops manual-field markers", () => {
    const input = deepFreeze(
      makeBook({
        additionalAuthors: undefined as unknown as string[],
        tags: null as unknown as string[],
        duplicateIgnoreIds: ["a", "", "b", "a"],
        readDates: undefined as unknown as string[],
        dateRead: "2020-01-02",
        metadataManualFields: ["title"],
        futureField: { kept: true },
      }),
    );
    const out = normalizeBook(input);
    expect(out).toMatchObject({
      additionalAuthors: [],
      tags: [],
      duplicateIgnoreIds: ["a", "b"],
      readDates: ["2020-01-02"],
      dateRead: "2020-01-02",
      futureField: { kept: true },
    });
    expect("metadataManualFields" in out).toBe(false);
  });

  test("non-list loans, sessions and ignore ids and a non-object override vanish", () => {
    const out = normalizeBook(
      makeBook({ loans: "x" as never, readingSessions: null as never, duplicateIgnoreIds: 3 as never, seriesCompletionOverride: null as never }),
    );
    for (const key of ["loans", "readingSessions", "duplicateIgnoreIds", "seriesCompletionOverride"]) {
      expect(key in out).toBe(false);
    }
    expect(JSON.parse(JSON.stringify(out))).not.toHaveProperty("loans");
  });

  test("an override gets copied id lists and manual books", () => {
    const override = { updatedAt: "t", manualBooks: [{ providerId: "manual:1", title: "X", position: "1" }] } as never;
    const input = deepFreeze(makeBook({ seriesCompletionOverride: override }));
    const out = normalizeBook(input).seriesCompletionOverride!;
    expect(out).toEqual({
      updatedAt: "t",
      includedProviderIds: [],
      excludedProviderIds: [],
      manualBooks: [{ providerId: "manual:1", title: "X", position: "1" }],
    });
    expect(out.manualBooks![0]).not.toBe(input.seriesCompletionOverride!.manualBooks![0]);
  });

  test("an own __proto__ key stays data", () => {
    const input = JSON.parse('{"id":"x","title":"t","author":"a","__proto__":{"polluted":true}}');
    const out = normalizeBook(input);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(out.shelfIds).toEqual([]);
  });
});

test.each([
  [0, 1],
  ["", 1],
  ["abc", 1],
  [-4, 1],
  [null, 1],
  [2.5, 2.5],
  ["7", 7],
  [{ toString: "12" }, 1],
  [Infinity, 1],
  [[5], 1],
])("normalizeGoal target %j becomes %j", (target, expected) => {
  expect(normalizeGoal(deepFreeze(makeGoal({ target: target as number }))).target).toBe(expected);
});

describe("shelves", () => {
  test("numbered shelves first, unnumbered by name numbered after the largest, same objects kept", () => {
    const five = makeShelf({ id: "five", name: "Zed", order: 5 });
    const shelves = deepFreeze([
      makeShelf({ id: "b", name: "beta" }),
      five,
      makeShelf({ id: "B", name: "Alpha" }),
      makeShelf({ id: "two", name: "Two", order: 2 }),
    ]);
    const sorted = sortShelves(shelves);
    expect(sorted.map((s) => [s.id, s.order])).toEqual([
      ["two", 2],
      ["five", 5],
      ["B", 6],
      ["b", 7],
    ]);
    expect(sorted[1]).toBe(five);
    expect(sorted[2].updatedAt).toBe(shelves[2].updatedAt);
  });

  test("names that differ only in case keep their input order (stable), numbering from 0 when none has an order", () => {
    const sorted = sortShelves([
      makeShelf({ id: "1", name: "fiction" }),
      makeShelf({ id: "2", name: "Fiction" }),
      makeShelf({ id: "3", name: "NaN", order: Number.NaN }),
    ]);
    expect(sorted.map((s) => [s.id, s.order])).toEqual([
      ["1", 0],
      ["2", 1],
      ["3", 2],
    ]);
  });

  test("isSmartShelf is true for kind smart only", () => {
    expect([isSmartShelf(makeShelf({ kind: "smart" })), isSmartShelf(makeShelf({ kind: "manual" })), isSmartShelf(makeShelf({ kind: "Smart" }))]).toEqual([
      true,
      false,
      false,
    ]);
  });
});

test.each([
  [5, "5 ★"],
  [4.5, "4½ ★"],
  [0.5, "0½ ★"],
])("ratingLabel(%s) is %s", (rating, label) => {
  expect(ratingLabel(rating)).toBe(label);
});
