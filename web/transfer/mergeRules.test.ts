// One table of cases for the merge primitives both book merges share.
import { expect, test } from "vitest";
import type { Loan, ReadingSession } from "../data/records/records";
import { makeBook } from "../test/fixtures";
import { mergeImportedBook } from "./import/importMerge";
import { mergeDuplicateBooks } from "./cleanup/mergeDuplicates";
import { combinedMaps, earliestText, mergeLoanLists, mergeSessionLists, newestPerKey, unitedSourceRefs, unitedTexts } from "./mergeRules";

const at = (day: number) => `2024-01-0${day}T00:00:00.000Z`;
const loan = (id: string | undefined, updatedAt: string, loanedAt = "2024-01-01", borrower = "Sam") =>
  ({ id, borrower, loanedAt, createdAt: updatedAt, updatedAt }) as Loan;
const session = (fields: Partial<ReadingSession>) => ({ createdAt: at(1), updatedAt: at(1), ...fields }) as ReadingSession;

test.each<[string, () => unknown, unknown]>([
  [
    "texts: first-seen order, exact",
    () =>
      unitedTexts([
        ["b", " a"],
        ["a", "b", 3, "c"],
      ]),
    ["b", " a", "a", "c"],
  ],
  ["texts: trimmed, empty ones dropped", () => unitedTexts([[" a ", ""], "not a list", ["a", "  "]], { trimmed: true }), ["a"]],
  [
    "per key: a tie keeps the first unless ties replace, unkeyed entries all stay",
    () => [
      newestPerKey(
        [
          { k: "x", updatedAt: at(1), n: 1 },
          { k: "x", updatedAt: at(1), n: 2 },
          { updatedAt: at(1), n: 3 },
        ],
        (e) => e.k,
        "when-newer",
      ).map((e) => e.n),
      newestPerKey(
        [
          { k: "x", updatedAt: at(1), n: 1 },
          { k: "x", updatedAt: at(1), n: 2 },
        ],
        (e) => e.k,
        "when-newer-or-same",
      ).map((e) => e.n),
    ],
    [[1, 3], [2]],
  ],
  [
    "loans: one per id, the newer version, in lending order, missing dates last",
    () =>
      mergeLoanLists(
        [
          [loan("a", at(1), "2024-03-01"), loan("b", at(1), "")],
          [loan("a", at(2), "2024-03-01"), null, loan("c", at(1), "2024-02-01")],
        ],
        "when-newer",
      )?.map((l) => [l.id, l.updatedAt]),
    [
      ["c", at(1)],
      ["a", at(2)],
      ["b", at(1)],
    ],
  ],
  ["loans: none gives nothing", () => mergeLoanLists([undefined, []], "when-newer"), undefined],
  [
    "sessions: one per id, made-up sessions by their dates, those without an id all kept, in reading order",
    () =>
      mergeSessionLists([
        [
          session({ id: "s1", finishedAt: "2024-02-01", notes: "old" }),
          session({ id: "legacy-0-2021-03-07", finishedAt: "2021-03-07" }),
          session({ notes: "no id" }),
        ],
        [
          session({ id: "s1", finishedAt: "2024-02-01", notes: "new", updatedAt: at(2) }),
          session({ id: "legacy-4-2021-03-07", finishedAt: "2021-03-07" }),
          session({ notes: "no id" }),
        ],
      ]).map((s) => s.notes ?? s.id),
    ["legacy-0-2021-03-07", "new", "no id", "no id"],
  ],
  [
    "source references: provider, work and edition compared part by part, never through a joined text",
    () =>
      unitedSourceRefs([
        [
          { provider: "a:b", workId: "c" },
          { provider: "a", workId: "b:c" },
        ],
        [{ provider: "a", workId: "b", editionId: "c" }],
      ]).length,
    3,
  ],
  [
    "source references: first place, last version",
    () =>
      unitedSourceRefs([
        [
          { provider: "p", workId: "w", v: 1 },
          { provider: "q", workId: "w" },
        ],
        [{ provider: "p", workId: "w", v: 2 }],
      ]),
    [
      { provider: "p", workId: "w", v: 2 },
      { provider: "q", workId: "w" },
    ],
  ],
  ["maps: the first map wins", () => combinedMaps([{ a: "1" }, { a: "2", b: "3" }], "first"), { a: "1", b: "3" }],
  [
    "maps: the last map wins, missing and nested values skipped",
    () =>
      combinedMaps(
        [
          { a: "1", c: "4" },
          { a: "2", b: null, c: { x: 1 } },
        ],
        "last",
      ),
    { a: "2", c: "4" },
  ],
  ["maps: nothing left gives nothing", () => combinedMaps([{ a: "" }, "x"], "first"), undefined],
  ["earliest text, empty ones passed over", () => earliestText(["", "2024-02-01", undefined, "2023-05-01"]), "2023-05-01"],
])("%s", (_case, run, expected) => {
  expect(run()).toEqual(expected);
});

test("neither merge folds two different source references whose joined texts are equal", () => {
  const library = makeBook({ id: "a", metadataSourceRefs: [{ provider: "a:b", workId: "c" }] });
  const other = makeBook({ id: "b", metadataSourceRefs: [{ provider: "a", workId: "b:c" }] });
  expect(mergeImportedBook(library, other).metadataSourceRefs).toHaveLength(2);
  expect(mergeDuplicateBooks(library, [other], at(3)).metadataSourceRefs).toHaveLength(2);
});
