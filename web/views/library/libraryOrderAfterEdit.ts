// The library's sorted list after a change of a few books: a save replaces one book in place, so the
// order of the list before it is kept and only the changed books are placed again by binary search,
// instead of ranking and sorting the whole library. Anything else is sorted afresh by `sortedLibrary`.
import type { Book } from "../../data/records/records";
import { compareBooksForSort, type ColumnKey, type NamesByBook, type SortDirection } from "./librarySort";
import { sortedLibrary } from "./libraryOrder";

type Sorted = { indices: Int32Array; books: readonly Book[] };

/** Above this many changed books a fresh sort is as cheap. */
const mostChangedBooks = 32;

let last: { books: readonly Book[]; key: ColumnKey; direction: SortDirection; namesByBook: NamesByBook; sorted: Sorted } | undefined;

/** Positions of the books that differ between two lists of one length, or nothing when too many do. */
function changedPositions(before: readonly Book[], after: readonly Book[]): number[] | undefined {
  const changed: number[] = [];
  for (let i = 0; i < after.length; i += 1) {
    if (before[i] === after[i]) continue;
    if (before[i]?.id !== after[i].id || changed.length === mostChangedBooks) return undefined;
    changed.push(i);
  }
  return changed;
}

function placedAgain(
  books: readonly Book[],
  previous: Int32Array,
  changed: number[],
  key: ColumnKey,
  direction: SortDirection,
  namesByBook: NamesByBook,
): Sorted {
  // The sort is stable: books that compare equal keep their list order.
  const before = (a: number, b: number) => compareBooksForSort(books[a], books[b], key, direction, namesByBook) || a - b;
  const moved = new Set(changed);
  const order: number[] = [];
  for (const position of previous) if (!moved.has(position)) order.push(position);
  for (const position of changed) {
    let low = 0;
    let high = order.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (before(order[middle], position) < 0) low = middle + 1;
      else high = middle;
    }
    order.splice(low, 0, position);
  }
  const indices = Int32Array.from(order);
  return { indices, books: Array.from(indices, (index) => books[index]) };
}

/** The same as `sortedLibrary`; after an edit of a few books of the list sorted last, at the cost of those books. */
export function sortedLibraryAfterEdit(books: readonly Book[], key: ColumnKey, direction: SortDirection, namesByBook: NamesByBook): Sorted {
  const previous = last;
  let sorted: Sorted | undefined;
  if (
    previous &&
    previous.books.length === books.length &&
    previous.key === key &&
    previous.direction === direction &&
    // Shelf names are read by the shelves key only, and they change with the books.
    (key !== "shelves" || previous.namesByBook === namesByBook)
  ) {
    if (previous.books === books) return previous.sorted;
    const changed = changedPositions(previous.books, books);
    if (changed) sorted = placedAgain(books, previous.sorted.indices, changed, key, direction, namesByBook);
  }
  sorted ??= sortedLibrary(books, key, direction, namesByBook);
  last = { books, key, direction, namesByBook, sorted };
  return sorted;
}
