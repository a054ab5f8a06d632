import { expect, test } from "vitest";
import { compareBooksForSort, type ColumnKey, type NamesByBook, type SortDirection } from "./librarySort";
import { sortedLibraryAfterEdit } from "./libraryOrderAfterEdit";
import { allColumnKeys } from "../../data/store/viewPreferences";
import { makeBook } from "../../test/fixtures";
import type { Book } from "../../data/records/records";

function randomSource(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

// Every script, missing values, equal keys and numbers given as text.
const authors = [
  "Ursula K. Le Guin",
  "ursula k. le guin",
  "Ludwig van Beethoven",
  "Tolkien, J. R. R.",
  "Plato",
  "",
  "  ",
  "Émile Zola",
  "Лев Толстой",
  "村上 春樹",
  "نجيب محفوظ",
];
const titles = ["Dune", "dune", "Book 2", "Book 10", "Émile", "", "Ωmega", "Война и мир", "ノルウェイの森"];

function randomBook(random: () => number, id: string): Book {
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  return makeBook({
    id,
    title: pick(titles),
    author: pick(authors),
    series: pick([undefined, "", "Alpha", "alpha"]),
    seriesVolume: pick([undefined, "1", "10", "2"]),
    status: pick(["read", "want_to_read", "on_hold", ""]),
    rating: pick([undefined, 0, 2.5, 4, 4, Number.NaN, "3" as never]),
    format: pick([undefined, "", "Paperback", "paperback"]),
    pages: pick([undefined, 0, 120, 120, "300" as never]),
    readDates: random() < 0.4 ? ["2020-01-01", "2021-05-05"].slice(0, 1 + Math.floor(random() * 2)) : [],
    owned: pick([true, false, undefined]),
  });
}

/** The plain rule: a stable sort with the comparison. */
const plainOrder = (books: readonly Book[], key: ColumnKey, direction: SortDirection, namesByBook: NamesByBook) =>
  books
    .map((book, position) => ({ book, position }))
    .sort((a, b) => compareBooksForSort(a.book, b.book, key, direction, namesByBook) || a.position - b.position);

test.each([1, 2, 3, 4])("after every random edit the kept order equals a cold sort of the plain comparison (seed %i)", (seed) => {
  const random = randomSource(seed);
  let books = Array.from({ length: 150 }, (_, i) => randomBook(random, `b${i}`));
  const namesByBook: NamesByBook = new Map(books.map((book) => [book.id, random() < 0.3 ? ["Keep"] : []]));
  for (let step = 0; step < 120; step += 1) {
    const key = allColumnKeys[Math.floor(random() * allColumnKeys.length)];
    const direction: SortDirection = random() < 0.5 ? "asc" : "desc";
    // Most steps change a few books of the list sorted just before, with the same key and direction.
    for (let round = 0; round < 3; round += 1) {
      const next = books.slice();
      const edits = 1 + Math.floor(random() * (random() < 0.9 ? 3 : 40));
      for (let i = 0; i < edits; i += 1) {
        const position = Math.floor(random() * next.length);
        const fresh = randomBook(random, next[position].id);
        // Sometimes only one field changes, sometimes the book is the same object (nothing changed).
        next[position] = random() < 0.1 ? next[position] : random() < 0.5 ? { ...next[position], title: fresh.title } : fresh;
      }
      books = next;
      const sorted = sortedLibraryAfterEdit(books, key, direction, namesByBook);
      const plain = plainOrder(books, key, direction, namesByBook);
      expect([...sorted.indices]).toEqual(plain.map((entry) => entry.position));
      expect(sorted.books.map((book) => book.id)).toEqual(plain.map((entry) => entry.book.id));
    }
  }
});
