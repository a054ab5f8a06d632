import { describe, expect, test } from "vitest";
import { makeBook, makeGoal } from "../../test/fixtures";
import type { Book } from "../../data/records/records";
import { buildGoalProgress, formatGoalValue, goalPhase } from "./goals";
import { handleDeleteGoal, handleSaveGoal } from "./goalsFlows";

const readOn = (id: string, dates: string[], fields: Partial<Book> = {}) =>
  makeBook({ id, readingSessions: dates.map((finishedAt, i) => ({ id: `${id}-${i}`, finishedAt, createdAt: "", updatedAt: "" })), ...fields });

const thirteen = Array.from({ length: 13 }, (_, i) => readOn(`b${i}`, [`2024-0${(i % 6) + 1}-15`]));
const eleven = thirteen.slice(0, 11);
const yearGoal = makeGoal({ target: 24, startDate: "2024-01-01", endDate: "2024-12-31" });

describe("buildGoalProgress", () => {
  test.each([
    { name: "mid-year ahead", books: thirteen, today: "2024-07-01", percent: (13 / 24) * 100, elapsed: 50, remaining: 184, onPace: true, projected: 26 },
    { name: "mid-year behind", books: eleven, today: "2024-07-01", percent: (11 / 24) * 100, elapsed: 50, remaining: 184, onPace: false, projected: 22 },
    { name: "before the start", books: thirteen, today: "2023-12-31", percent: (13 / 24) * 100, elapsed: 0, remaining: 366, onPace: true, projected: null },
    { name: "first day", books: [], today: "2024-01-01", percent: 0, elapsed: (1 / 366) * 100, remaining: 366, onPace: false, projected: 0 },
    { name: "last day", books: eleven, today: "2024-12-31", percent: (11 / 24) * 100, elapsed: 100, remaining: 1, onPace: false, projected: 11 },
    { name: "after the end", books: eleven, today: "2025-01-01", percent: (11 / 24) * 100, elapsed: 100, remaining: 0, onPace: false, projected: null },
  ])("$name", ({ books, today, percent, elapsed, remaining, onPace, projected }) => {
    const progress = buildGoalProgress(yearGoal, books, today);
    expect(progress.percent).toBeCloseTo(percent, 6);
    expect(progress.elapsedPercent).toBeCloseTo(elapsed, 6);
    expect(progress.daysRemaining).toBe(remaining);
    expect(progress.onPace).toBe(onPace);
    if (projected === null) expect(progress.projected).toBeNull();
    else expect(progress.projected).toBeCloseTo(projected, 6);
  });

  const library = [
    readOn("twice", ["2024-02-01", "2024-03-01"], { pages: 300, owned: true, author: "Ann Lee" }),
    readOn("old-author", ["2023-05-01", "2024-04-01"], { pages: 100, author: "Bo Park" }),
    readOn("new-author-case", ["2024-06-01"], { pages: 50, author: " ann lee " }),
    readOn("first-in-2024", ["2024-09-09"], { pages: 10, author: "Cy Dunn", owned: true }),
    makeBook({ id: "no-date", status: "read", pages: 999, author: "Dee Fox" }),
  ];
  test.each([
    ["books", 5],
    ["pages", 300 + 300 + 100 + 50 + 10],
    ["rereads", 2],
    ["new_authors", 2],
    ["owned_books", 3],
    ["unknown_metric", 0],
  ])("a 2024 %s goal counts %d", (metric, current) => {
    const goal = makeGoal({ metric, target: 1000, startDate: "2024-01-01", endDate: "2024-12-31" });
    expect(buildGoalProgress(goal, library, "2024-12-31").current).toBe(current);
  });

  test("owning a book no longer takes its readings out at once", () => {
    const goal = makeGoal({ metric: "owned_books", target: 5, startDate: "2024-01-01", endDate: "2024-12-31" });
    const unowned = library.map((book) => (book.id === "twice" ? { ...book, owned: false } : book));
    expect(buildGoalProgress(goal, unowned, "2024-12-31").current).toBe(1);
  });

  test.each([0, -3, Number.NaN])("a stored target of %d counts as 1", (target) => {
    const progress = buildGoalProgress(makeGoal({ target }), [readOn("a", ["2024-05-05"])], "2024-06-01");
    expect(progress).toMatchObject({ target: 1, complete: true, percent: 100, onPace: true });
  });

  test.each([
    ["unreadable dates", "soon", "later"],
    ["end before start", "2024-12-31", "2024-01-01"],
  ])("%s give no day figures and count as on pace", (_name, startDate, endDate) => {
    const progress = buildGoalProgress(makeGoal({ startDate, endDate, target: 50 }), [], "2024-06-01");
    expect(progress).toMatchObject({ elapsedPercent: 0, daysRemaining: 0, projected: null, onPace: true });
  });
});

test.each([
  ["2024-06-01", "2024-12-31", "2024-03-01", "upcoming"],
  ["2024-01-01", "2024-12-31", "2024-01-01", "running"],
  ["2024-01-01", "2024-12-31", "2024-12-31", "running"],
  ["2024-01-01", "2024-12-31", "2025-01-01", "ended"],
])("a goal of %s to %s is on %s %s", (startDate, endDate, today, phase) => {
  expect(goalPhase(makeGoal({ startDate, endDate }), today)).toBe(phase);
});

test("goal values are rounded whole numbers", () => {
  expect(formatGoalValue("pages", 25.6)).toBe("26");
});

test("saving and deleting write through the library state, then start the sync trigger", async () => {
  const calls: string[] = [];
  const writer = {
    putGoal: async (goal: { id: string }) => void calls.push(`put ${goal.id}`),
    deleteGoal: async (id: string) => void calls.push(`delete ${id}`),
  };
  const startSync = () => void calls.push("sync");
  await handleSaveGoal(makeGoal({ id: "g" }), { writer, startSync });
  await handleDeleteGoal(makeGoal({ id: "g" }), { writer, startSync });
  expect(calls).toEqual(["put g", "sync", "delete g", "sync"]);
  const failing = { ...writer, putGoal: () => Promise.reject(new Error("disk full")) };
  await expect(handleSaveGoal(makeGoal(), { writer: failing, startSync })).rejects.toThrow("disk full");
  expect(calls).toHaveLength(4);
});
