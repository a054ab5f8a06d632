// The sort of a whole library after other lists were sorted, against a cold plain sort of the whole list:
// random libraries of every script with missing and non-text authors and titles, equal keys, slices of
// random sizes sorted before it (first-page sorts of a few books among them), books that come twice
// (a write during the read), and libraries changed in between. The kept texts and author keys carry
// over from one list and one library to the next, as they do in the page.
import { expect, test } from "vitest";
import type { Book } from "../../data/records/records";
import { compareBooksForSort, type NamesByBook, type SortDirection } from "./librarySort";
import { sortedLibrary } from "./libraryOrder";
import { changedLibrary, editedBook, generatedLibrary, generator, type Generator } from "../../test/randomLibrary";

const noNames: NamesByBook = new Map();
const oddValues: unknown[] = [42, 7, ["Le Guin", "Ursula"], { name: "Zola" }, true, "   ", "Tolkien, J. R. R.", "Ursula K. Le Guin", "ursula k. le guin"];

/** The library with some authors and titles that are not texts, or that the collator finds equal. */
const withOddValues = (g: Generator, books: readonly Book[]): Book[] =>
  books.map((book) => {
    const roll = g.random();
    if (roll < 0.1) return { ...book, author: g.pick(oddValues) as string };
    if (roll < 0.15) return { ...book, title: g.pick(oddValues) as string };
    return book;
  });

const plainOrder = (books: readonly Book[], direction: SortDirection) =>
  books
    .map((_, i) => i)
    .sort((a, b) => compareBooksForSort(books[a], books[b], "author", direction, noNames) || a - b)
    .map((i) => books[i].id);

/** Lists sorted before the whole one: the library in random slices, some books coming again as another copy. */
function sortSlices(g: Generator, books: readonly Book[]): void {
  for (let from = 0; from < books.length; ) {
    const size = 1 + Math.floor(g.random() * 40);
    const page = books.slice(from, from + size);
    if (g.random() < 0.2 && books.length > 0) page.push(editedBook(g, g.pick(books)));
    if (g.random() < 0.3) sortedLibrary(page, "author", g.random() < 0.5 ? "asc" : "desc", noNames);
    if (g.random() < 0.15) sortedLibrary(page.slice(0, 1 + Math.floor(g.random() * 8)), "author", "asc", noNames);
    from += size;
  }
}

test("a library sorted after other lists were sorted is in the plain order", () => {
  for (let seed = 1; seed <= 40; seed += 1) {
    const g = generator(900 + seed);
    let books = withOddValues(g, generatedLibrary(g, 20 + Math.floor(g.random() * 300)));
    // Between the lists the library changes, as writes change it.
    for (let rounds = 1 + Math.floor(g.random() * 3); rounds > 0; rounds -= 1) {
      sortSlices(g, g.random() < 0.5 ? books.slice(0, Math.floor(books.length * g.random())) : books);
      if (rounds > 1) books = withOddValues(g, changedLibrary(g, books));
    }
    // The whole list comes in newest first, not in the order of the slices.
    const whole = [...books].sort(() => g.random() - 0.5);
    for (const direction of ["asc", "desc"] as const) {
      const sorted = sortedLibrary(whole, "author", direction, noNames);
      expect(
        sorted.books.map((book) => book.id),
        `seed ${seed} ${direction}`,
      ).toEqual(plainOrder(whole, direction));
      expect(sorted.books.length).toBe(whole.length);
    }
  }
});
