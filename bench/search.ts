// One search keystroke over 50,000 generated books sorted by author (the filtered, sorted list the
// library view draws from, without drawing) against one plain pass that lower-cases and tests the
// searched fields, measured in the same run; also the plain path (filter, then sort every time).
import type { Book } from "../web/data/records/records";
import { shelfMembership } from "../web/data/shelves/shelfRules";
import { bookSearchText, filterLibrary } from "../web/views/library/libraryFilter";
import { compareBooksForSort, type NamesByBook } from "../web/views/library/librarySort";
import { sortedLibrary } from "../web/views/library/libraryOrder";
import { generatedBooks, generatedShelves } from "../web/bench/generatedLibrary";
import { figures, timeRuns } from "./timing";

const size = 50_000;
const books = generatedBooks(size);
const shelves = generatedShelves();
const { shelfNames } = shelfMembership(books, shelves);

/** The floor: one pass that builds each book's searched text and tests the query. */
function plainPass(query: string): number {
  let hits = 0;
  for (const book of books) {
    const text = [
      book.title,
      book.author,
      book.isbn,
      book.series,
      book.seriesVolume,
      book.publisher,
      book.genre,
      book.condition,
      ...book.tags,
      ...(shelfNames.get(book.id) ?? []),
    ]
      .map((value) => value ?? "")
      .join(" ")
      .toLowerCase();
    if (text.includes(query)) hits += 1;
  }
  return hits;
}

/** The plain path: filter with a fresh search text per book, then sort with the comparison. */
function plainFilterAndSort(list: readonly Book[], query: string, names: NamesByBook): Book[] {
  return list.filter((book) => !query || bookSearchText(book, names).includes(query)).sort((a, b) => compareBooksForSort(a, b, "author", "asc", names));
}

const keystroke = (list: readonly Book[], query: string) =>
  filterLibrary({
    books: list,
    shelves,
    statusFilter: "all",
    shelfFilter: "all",
    searchText: query,
    namesByBook: shelfNames,
    sortKey: "author",
    sortDirection: "asc",
    matchesAdvancedFilter: () => true,
  });

const runs = Number(process.env.BENCH_RUNS ?? 15);
console.log(`search over ${size.toLocaleString("en-US")} books sorted by author, ${runs} runs each: median [min–max]`);

const sortOnce = timeRuns(Math.max(3, Math.floor(runs / 3)), () => sortedLibrary(books.slice(), "author", "asc", shelfNames));
const plainSort = timeRuns(3, () => [...books].sort((a, b) => compareBooksForSort(a, b, "author", "asc", shelfNames)));
console.log(`  sorting a new list once: ${figures(sortOnce)} (plain comparison sort ${figures(plainSort)})`);
let edits = 0;
const afterEdit = timeRuns(Math.max(3, Math.floor(runs / 3)), () => {
  edits += 1;
  const edited = books.map((book, i) => (i === edits ? { ...book, title: `Edited title ${edits}`, author: `Edited Author ${edits}` } : book));
  return sortedLibrary(edited, "author", "asc", shelfNames);
});
console.log(`  sorting again after one book changed: ${figures(afterEdit)}`);

keystroke(books, "warm");
for (const [label, query] of [
  ["one letter", "e"],
  ["rare", "9780000049999"],
  ["empty", ""],
] as const) {
  const floor = timeRuns(runs, () => plainPass(query));
  const now = timeRuns(runs, () => keystroke(books, query));
  const plain = timeRuns(3, () => plainFilterAndSort(books, query, shelfNames));
  const hits = keystroke(books, query).length;
  console.log(
    `  ${`${label} (${JSON.stringify(query)}, ${hits.toLocaleString("en-US")} ${hits === 1 ? "hit" : "hits"})`.padEnd(34)} floor ${figures(floor)}  keystroke ${figures(now)} = ${(now.median / floor.median).toFixed(2)}× the floor (goal ≤ 2×); plain filter and sort ${figures(plain)} = ${(plain.median / floor.median).toFixed(1)}×`,
  );
}
