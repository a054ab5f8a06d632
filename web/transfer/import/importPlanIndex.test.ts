// The plan indexes the library once, by the keys its items look up; over generated libraries and
// batches, and over libraries that change from one plan to the next, it must equal a plan that walks
// every book (and every book planned before) for each item.
import { expect, test } from "vitest";
import { makeBook, makeShelf } from "../../test/fixtures";
import { seeded } from "../../test/seeded";
import type { Book, Shelf } from "../../data/records/records";
import type { ImportBatch } from "./importBatch";
import { buildImportPlan, resolveImportShelves, buildShelfNameIndex, sourceNameOf } from "./importPlan";
import { identityKeys, type IdentityIndex } from "./identityKeys";
import { findImportMatches } from "./importMatch";
import { mergeImportedBook } from "./importMerge";
import type { ImportPlan, RecordChange } from "./importHistory";

const planTime = "2026-05-02T08:00:00.000Z";
const sources = () => {
  let next = 0;
  return { clock: () => new Date(planTime), newId: () => `new-${(next += 1)}` };
};

/** The plain plan: for each item, every book known so far is walked for the keys it carries. */
function walkingPlan(batch: ImportBatch, library: readonly Book[], shelves: readonly Shelf[]): ImportPlan {
  const { clock, newId } = sources();
  const shelfIndex = buildShelfNameIndex(shelves);
  const known: { id: string; keys: string[] }[] = library.map((book) => ({ id: book.id, keys: identityKeys(book) }));
  const books = new Map(library.map((book) => [book.id, book]));
  const changes = new Map<string, RecordChange<Book>>();
  const createdShelves: Shelf[] = [];
  const plan = { created: 0, updated: 0, ambiguous: 0, preview: [] as ImportPlan["preview"] };
  for (const item of batch.items) {
    const shelfIds = resolveImportShelves(item, shelfIndex, createdShelves, planTime, newId);
    const candidate: Book = { ...item.book, shelfIds, updatedAt: planTime };
    const walked: IdentityIndex = new Map();
    for (const key of identityKeys(candidate)) {
      const ids = new Set(known.filter((entry) => entry.keys.includes(key)).map((entry) => entry.id));
      if (ids.size > 0) walked.set(key, ids);
    }
    const matches = findImportMatches(candidate, walked, batch.source);
    const target = matches.size === 1 ? books.get([...matches][0]) : undefined;
    if (matches.size > 1) plan.ambiguous += 1;
    let result = candidate;
    if (target) {
      result = mergeImportedBook(target, candidate, clock);
      const earlier = changes.get(target.id);
      if (earlier) earlier.after = result;
      else {
        changes.set(target.id, { id: target.id, before: target, after: result });
        plan.updated += 1;
      }
      plan.preview.push({ title: candidate.title, author: candidate.author, action: "update", matchedTitle: target.title });
    } else {
      changes.set(result.id, { id: result.id, after: result });
      plan.created += 1;
      plan.preview.push({ title: candidate.title, author: candidate.author, action: matches.size > 1 ? "ambiguous-new" : "new" });
    }
    books.set(result.id, result);
    known.push({ id: result.id, keys: identityKeys(result) });
  }
  return {
    source: batch.source,
    sourceName: sourceNameOf(batch.source),
    total: batch.items.length,
    createdBooks: plan.created,
    updatedBooks: plan.updated,
    ambiguousBooks: plan.ambiguous,
    createdShelves: createdShelves.length,
    warnings: [...batch.warnings],
    bookChanges: [...changes.values()],
    shelfChanges: createdShelves.map((shelf) => ({ id: shelf.id, after: shelf })),
    goalChanges: [],
    preview: plan.preview,
  };
}

// Small pools, so keys meet often: every script, case, spacing and punctuation variants (at the end
// too), texts without letters,
// ISBNs shared by two books, numbers given as text, missing values.
const missing = undefined as unknown as string;
const titles = [
  "Mort",
  "MORT",
  "mort ",
  "Война и мир",
  "ノルウェイの森",
  "Η Οδύσσεια",
  "أولاد حارتنا",
  "Café",
  "CAFÉ",
  "Cafe",
  "?!",
  "",
  missing,
  "1984",
  "  The   Hobbit ",
  "the hobbit",
  "Mort!",
  "mort\u00a0",
  "Cafe\u0301",
  "Moro",
];
const authors = ["Terry Pratchett", "terry  pratchett", "Лев Толстой", "村上春樹", "Όμηρος", "نجيب محفوظ", "Zoë", "Zoe", "", missing, "—", "George Orwell"];
const isbns = [undefined, "", "9780552131063", "978-0-552-13106-3", "0552131067", "0-552-13106-7", "1111111111", "X", 9780451524935 as unknown as string];
// Two source ids whose keys are one text ("source:a:b:c") count as one key.
const sourceIdPools = [
  undefined,
  {},
  { goodreads: "1" },
  { goodreads: "2" },
  { goodreads: "" },
  { goodreads: " 1 " },
  { librarything: "7" },
  { goodreads: 3 as unknown as string },
  { goodreads: "2", librarything: "7" },
  { "a:b": "c" },
  { a: "b:c" },
  // An inherited member is no source id of the book.
  Object.create({ goodreads: "1" }) as Record<string, string>,
];
const shelfNames = ["Fiction", "fiction", "Favourites", "Favourites (Imported)", "to-read", " "];

/**
 * A book from the pools; with a `spread`, titles and ISBNs written as text get one of that many
 * suffixes, so a key is shared by few items and often looked up for the last time by the next one.
 */
function generatedBook(random: ReturnType<typeof seeded>, id: string, spread = 0): Book {
  const widened = (text: string | undefined) => (spread > 0 && typeof text === "string" ? `${text}${random.below(spread)}` : text);
  return makeBook({
    id,
    title: widened(random.pick(titles)),
    author: random.pick(authors),
    isbn: widened(random.pick(isbns)),
    sourceIds: random.pick(sourceIdPools),
    rating: random.chance(0.5) ? random.below(6) : undefined,
    tags: random.chance(0.3) ? ["owned"] : [],
    updatedAt: "2025-01-01T00:00:00.000Z",
  });
}

function generatedBatch(random: ReturnType<typeof seeded>, spread: number, prefix: string): ImportBatch {
  return {
    source: random.chance(0.25) ? "librarything" : "goodreads",
    warnings: random.chance(0.2) ? ["a note"] : [],
    items: Array.from({ length: random.below(40) }, (_, i) => ({
      book: generatedBook(random, `${prefix}-${i}`, spread),
      shelfNames: Array.from({ length: random.below(3) }, () => random.pick(shelfNames) ?? ""),
    })),
  };
}

/** The library after the plan is written and the reader has edited, added and deleted a few books. */
function changedLibrary(random: ReturnType<typeof seeded>, library: readonly Book[], plan: ImportPlan, spread: number, step: number): Book[] {
  const byId = new Map(library.map((book) => [book.id, book]));
  for (const change of plan.bookChanges) byId.set(change.id, change.after);
  const books = [...byId.values()].filter(() => !random.chance(0.05));
  return books.map((book, i) => {
    if (!random.chance(0.15)) return book;
    const other = generatedBook(random, book.id, spread);
    const edited = random.pick(["title", "author", "isbn", "sourceIds"] as const) ?? "title";
    return { ...book, [edited]: other[edited], updatedAt: `2025-02-0${1 + (i % 9)}T00:00:00.000Z`, tags: [`step-${step}`] };
  });
}

const shelves = [makeShelf({ id: "fiction", name: "Fiction", kind: "manual" }), makeShelf({ id: "fav", name: "Favourites", kind: "smart", ruleGroups: [] })];

/** The same plan to the member and the order: every record, field and list as the plain plan has it. */
function expectSamePlan(fast: ImportPlan, plain: ImportPlan) {
  expect(fast).toStrictEqual(plain);
  expect(JSON.stringify(fast)).toBe(JSON.stringify(plain));
}

test.each(Array.from({ length: 80 }, (_, seed) => seed + 1))("the indexed plan equals the walking plan (seed %i)", (seed) => {
  const random = seeded(seed);
  const spread = random.chance(0.5) ? 1 + random.below(4) : 0;
  // Now and then two library records share an id; the later one is the book a match names.
  let library = Array.from({ length: random.below(60) }, (_, i) => generatedBook(random, `lib-${random.chance(0.25) ? random.below(i + 1) : i}`, spread));
  // Plans one after another, each against the library as the earlier ones and the reader left it.
  for (let step = 0; step < 3; step += 1) {
    const batch = generatedBatch(random, spread, `item-${step}`);
    const plan = buildImportPlan(batch, library, shelves, sources());
    expectSamePlan(plan, walkingPlan(batch, library, shelves));
    library = changedLibrary(random, library, plan, spread, step);
  }
});
