// The field rules walk a record's own keys: over random records from outside (every kind of value in
// every field, fields the table does not know, an own "__proto__", keys in any order) the result must
// be the plain rule's, which brings each field the table names to its kind in the table's order.
import { describe, expect, test } from "vitest";
import { bookFields } from "./bookFields";
import { outsideBookFields, statusOf, type RawRecord } from "./outsideRecords";
import { seeded } from "../../test/seeded";

const values: unknown[] = [
  undefined,
  null,
  "",
  "  ",
  "Dune",
  "Лев Толстой",
  "三体",
  "12",
  "true",
  "false",
  "read",
  "reading",
  0,
  4.5,
  -1,
  Number.NaN,
  Number.POSITIVE_INFINITY,
  true,
  false,
  [],
  ["a", 2, null, { x: 1 }],
  {},
  { goodreads: "12", librarything: 7, other: null },
  [{ id: "s1", updatedAt: "2024-01-02" }, { id: "s1", updatedAt: "2024-01-03" }, { startedAt: 5 }, "not an object"],
  [{ providerId: "p1", title: 3 }, { providerId: "p1" }, { title: "no id" }],
];

const knownKeys = Object.keys(bookFields);
const unknownKeys = ["__proto__", "constructor", "toString", "hasOwnProperty", "custom", "extra field"];

/** A book as a file or a pull brings it: random keys in random order, every one an own data member. */
function randomRaw(random: ReturnType<typeof seeded>): RawRecord {
  const entries: [string, unknown][] = [];
  const count = random.below(30);
  for (let i = 0; i < count; i += 1) {
    const key = random.chance(0.8) ? random.pick(knownKeys)! : random.pick(unknownKeys)!;
    entries.push([key, random.pick(values)]);
  }
  // JSON keeps a key named "__proto__" as data, and drops undefined as a file would.
  return JSON.parse(`{${entries.map(([key, value]) => `${JSON.stringify(key)}:${JSON.stringify(value) ?? "null"}`).join(",")}}`) as RawRecord;
}

/** The plain rule: a copy, then each field of the table in its order, brought to its kind or removed. */
function plainOutsideBookFields(raw: RawRecord): RawRecord {
  const book: RawRecord = { ...raw };
  for (const key of knownKeys) {
    if (!Object.hasOwn(book, key)) continue;
    // A field's kind depends on its value alone: the rule on a record of that one field gives it.
    const alone = outsideBookFields(JSON.parse(`{${JSON.stringify(key)}:${JSON.stringify(book[key])}}`) as RawRecord);
    if (Object.hasOwn(alone, key) && key !== "status") book[key] = alone[key];
    else if (key !== "status") delete book[key];
  }
  book.status = statusOf(raw.status);
  return book;
}

describe("records from outside", () => {
  test("the fields of random records are typed as the plain walk over the table types them, members in the same order", () => {
    for (const seed of [1, 2, 3, 4, 5]) {
      const random = seeded(seed);
      for (let i = 0; i < 300; i += 1) {
        const raw = randomRaw(random);
        const fast = outsideBookFields(raw);
        const plain = plainOutsideBookFields(raw);
        expect(Object.keys(fast), `seed ${seed}, record ${i}`).toEqual(Object.keys(plain));
        expect(fast, `seed ${seed}, record ${i}`).toEqual(plain);
      }
    }
  });
});
