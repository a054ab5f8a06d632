// @vitest-environment jsdom
// Seeded fuzzing of the doors for records from outside: generated books and goals, each field of the
// field tables given a value of its type or a hostile one (prototype names, objects with broken
// conversions, lists for texts, repeated ids), go through restore, the own-format file and a sync
// pull. Every door must hand back records of the declared types, and the page must draw them.
// FUZZ_RECORDS and FUZZ_SEED run it longer or elsewhere; CI runs the default short round.
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { goalMetricLabels, statusValues, type Book, type Goal } from "../../data/records/records";
import { bookFields, nestedFieldTables, type FieldKind } from "../../data/records/bookFields";
import { checkPulledBook, checkPulledGoal, readPulledChange } from "../../data/server/syncRecords";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { buildOwnFormatPlan } from "../../transfer/import/ownFormatImport";
import { restorableRecords } from "../../transfer/backup/recoveryBackup";
import { AppRoot } from "./appRoot";
import { statisticsTabs } from "../../stats/view/statisticsView";
import { viewFailureCount } from "./viewFailures";
import { seeded } from "../../test/seeded";

const recordCount = Number(process.env.FUZZ_RECORDS ?? 400);
const seed = Number(process.env.FUZZ_SEED ?? 20240501);

/** The seeded source with a pick that always finds one (every list here has entries). */
function randomSource(start: number) {
  const random = seeded(start);
  return { next: random.next, pick: <T,>(list: readonly T[]): T => random.pick(list) as T };
}

type Random = ReturnType<typeof randomSource>;
type Fields = Record<string, unknown>;

/** Sets a member as JSON would, so "__proto__" becomes an own key and never the prototype. */
function own(record: Fields, key: string, value: unknown): Fields {
  Object.defineProperty(record, key, { value, enumerable: true, writable: true, configurable: true });
  return record;
}

const prototypeNames = ["__proto__", "constructor", "toString", "valueOf", "hasOwnProperty"];
const dates = ["2023-12-31", "2024-01-01", "2024-02-29", "2024-06-15", ""];
const stamps = ["2024-01-01T00:00:00.000Z", "2024-03-01T00:00:00.000Z", "2024-03-01T00:00:00.000Z", "not a time"];

function hostileValue(random: Random, depth = 0): unknown {
  const choices: (() => unknown)[] = [
    () => random.pick(prototypeNames),
    () => ({ toString: 5 }),
    () => ({ valueOf: {}, toString: {} }),
    () => own({}, "__proto__", { polluted: true }),
    () => null,
    () => random.pick([0, -1, 1e308, 0.5, 12]),
    () => random.pick(["", "  ", "12", "1e400", "true", "Ἀριστοτέλης", "x".repeat(300)]),
    () => random.pick([true, false]),
    () => (depth < 2 ? Array.from({ length: Math.floor(random.next() * 3) }, () => hostileValue(random, depth + 1)) : []),
    () => (depth < 2 ? own({}, random.pick(prototypeNames), hostileValue(random, depth + 1)) : {}),
  ];
  return random.pick(choices)();
}

const nestedTables: Partial<Record<FieldKind, Readonly<Record<string, FieldKind>>>> = nestedFieldTables;

function nestedRecord(random: Random, fields: Readonly<Record<string, FieldKind>>, ids: readonly string[]): Fields {
  const record: Fields = {};
  for (const [key, kind] of Object.entries(fields)) {
    if (random.next() < 0.2) continue;
    own(record, key, kind === "id" || key === "providerId" ? random.pick([...ids, ...prototypeNames.slice(0, 1)]) : valueOfKind(random, kind));
  }
  return record;
}

/** A value of the kind, or now and then a hostile one. */
function valueOfKind(random: Random, kind: FieldKind): unknown {
  if (random.next() < 0.3) return hostileValue(random);
  const table = nestedTables[kind];
  const ids = ["a", "b", "c", " "];
  switch (kind) {
    case "id":
      return random.pick(ids);
    case "text":
      return random.pick([...dates, ...stamps, "Title", "Saga", "1", "2", ...prototypeNames]);
    case "status":
      return random.pick([...statusValues, ...prototypeNames]);
    case "number":
      return random.pick([1, 3, 200, 4.5, "7"]);
    case "boolean":
    case "onlyTrue":
      return random.pick([true, false, "true"]);
    case "textList":
    case "optionalTextList":
      return Array.from({ length: Math.floor(random.next() * 3) }, () => random.pick([...dates, "s1", "tag", 7]));
    case "textMap":
      return own({ goodreads: "12" }, random.pick(prototypeNames), random.pick(["x", 3]));
    case "deviceOnly":
      return "data:image/jpeg;base64,AA";
    case "seriesMetadata":
    case "seriesOverride":
      return nestedRecord(random, table!, ids);
    default:
      return Array.from({ length: Math.floor(random.next() * 4) }, () => nestedRecord(random, table!, ids));
  }
}

function generatedBook(random: Random, index: number): Fields {
  const book: Fields = {};
  for (const [field, { kind }] of Object.entries(bookFields)) {
    if (random.next() < 0.3) continue;
    own(book, field, valueOfKind(random, kind));
  }
  // Most records carry their identity and names, so the deeper fields are reached.
  if (random.next() < 0.9) own(book, "id", `b${index % Math.max(1, recordCount - 3)}`);
  if (random.next() < 0.9) own(book, "title", `Book ${index}`);
  if (random.next() < 0.9) own(book, "author", `Author ${index % 7}`);
  if (random.next() < 0.5) own(book, "series", "Saga");
  return book;
}

function generatedGoal(random: Random, index: number): Fields {
  return {
    id: `g${index}`,
    name: random.pick(["Read", ...prototypeNames]),
    metric: random.pick([...Object.keys(goalMetricLabels), ...prototypeNames]),
    target: valueOfKind(random, "number"),
    startDate: "2024-01-01",
    endDate: random.pick(["2024-12-31", "2024-02-01"]),
    createdAt: stamps[0],
    updatedAt: stamps[0],
  };
}

/** Whether a value read through a door has its declared kind. */
function hasKind(value: unknown, kind: FieldKind): boolean {
  const table = nestedTables[kind];
  switch (kind) {
    case "id":
      return typeof value === "string" && value.trim() !== "";
    case "text":
      return typeof value === "string";
    case "status":
      return (statusValues as readonly unknown[]).includes(value);
    case "number":
      return typeof value === "number" && Number.isFinite(value);
    case "boolean":
      return typeof value === "boolean";
    case "onlyTrue":
      return value === true;
    case "textList":
    case "optionalTextList":
      return Array.isArray(value) && value.every((entry) => typeof entry === "string");
    case "textMap":
      return isObject(value) && Object.values(value).every((entry) => typeof entry === "string");
    case "deviceOnly":
      return false;
    case "seriesMetadata":
    case "seriesOverride":
      return isObject(value) && typedAsTable(value, table!);
    default:
      return Array.isArray(value) && value.every((entry) => isObject(entry) && typedAsTable(entry, table!)) && uniqueIds(value, kind);
  }
}

const isObject = (value: unknown): value is Fields => value !== null && typeof value === "object" && !Array.isArray(value);

const typedAsTable = (record: Fields, fields: Readonly<Record<string, FieldKind>>) =>
  Object.entries(fields).every(([key, kind]) => !Object.hasOwn(record, key) || hasKind(record[key], kind));

function uniqueIds(list: Fields[], kind: FieldKind): boolean {
  const key = kind === "seriesBooks" ? "providerId" : kind === "sourceRefs" ? undefined : "id";
  if (!key) return true;
  const ids = list.map((entry) => entry[key]).filter((id) => id !== undefined);
  return new Set(ids).size === ids.length && (kind !== "seriesBooks" || ids.length === list.length);
}

function expectTyped(book: Book): void {
  for (const [field, { kind }] of Object.entries(bookFields)) {
    if (Object.hasOwn(book, field)) expect(hasKind(book[field], kind), `${field} of ${JSON.stringify(book)}`).toBe(true);
  }
}

type DoorOutput = { books: Book[]; goals: Goal[] };
const time = "2024-05-01T12:00:00.000Z";

const doors: [string, (books: Fields[], goals: Fields[]) => DoorOutput][] = [
  [
    "restore",
    (books, goals) => restorableRecords({ format: "leafmark-backup", backupVersion: 1, books: books as never[], shelves: [], goals: goals as never[] }, time),
  ],
  [
    "own-format import",
    (books, goals) => {
      let id = 0;
      const plan = buildOwnFormatPlan(
        { books, goals },
        { books: [], shelves: [], goals: [] },
        { clock: () => new Date(time), newId: () => `new-${(id += 1)}` },
      );
      return { books: plan.bookChanges.map((change) => change.after), goals: plan.goalChanges.map((change) => change.after) };
    },
  ],
  [
    "sync pull",
    (books, goals) => {
      const pulled = <T,>(
        entityType: "book" | "goal",
        records: Fields[],
        check: (change: NonNullable<ReturnType<typeof readPulledChange>>) => { record: T } | { warning: string },
      ) => {
        const kept = new Map<string, T>();
        for (const record of records) {
          const change = readPulledChange({ id: record.id, entityType, [entityType]: record });
          const checked = change && check(change);
          if (change && checked && "record" in checked) kept.set(change.id, checked.record);
        }
        return [...kept.values()];
      };
      return { books: pulled("book", books, checkPulledBook), goals: pulled("goal", goals, checkPulledGoal) };
    },
  ],
];

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe.each(doors)("fuzzed records through %s", (door, read) => {
  const random = randomSource(seed + door.length);
  const books = Array.from({ length: recordCount }, (_, index) => generatedBook(random, index));
  const goals = Array.from({ length: 12 }, (_, index) => generatedGoal(random, index));

  test(`${recordCount} books and their nested records come out typed, one record per id (seed ${seed})`, () => {
    const output = read(books, goals);
    expect(({} as Fields).polluted).toBeUndefined();
    for (const book of output.books) expectTyped(book);
    expect(new Set(output.books.map((book) => book.id)).size).toBe(output.books.length);
    for (const goal of output.goals) expect(Object.hasOwn(goalMetricLabels, goal.metric)).toBe(true);
  });

  test("the page draws a library of them in every view", async () => {
    const errors: string[] = [];
    vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => void errors.push(args.map(String).join(" ")));
    const output = read(books.slice(0, 40), goals);
    const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
    await repository.applyWrites([
      ...output.books.map((book) => ({ op: "putBook" as const, book })),
      ...output.goals.map((goal) => ({ op: "putGoal" as const, goal })),
    ]);
    const failures = viewFailureCount();
    render(<AppRoot openRepository={async () => repository} />);
    await waitFor(() => expect(screen.queryByText("Opening your library…")).toBeNull());
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Table" }));
    await act(async () => {});
    const nav = document.querySelector(".primary-nav") as HTMLElement;
    fireEvent.click(within(nav).getByText("Statistics"));
    const tabs = await screen.findByRole("tablist", { name: "Statistics categories" });
    for (const { label } of statisticsTabs) {
      fireEvent.click(within(tabs).getByText(label));
      await act(async () => {});
    }
    fireEvent.click(within(nav).getByText("Lending"));
    await act(async () => {});
    expect(document.querySelector(".part-failure")).toBeNull();
    expect(viewFailureCount()).toBe(failures);
    expect(errors.filter((text) => !text.includes("not wrapped in act"))).toEqual([]);
  });
});
