// Shelf membership after a change of a few books: a save replaces one book in place and an add puts a
// book at the end, so the membership of the list before it is kept and only the changed books are tested
// against the shelves again, instead of every book against every shelf. Anything else is worked out afresh.
import type { Book, Shelf } from "../../data/records/records";
import { shelfMatcher, shelfMembership, type ShelfMembership } from "../../data/shelves/shelfRules";

/** Above this many changed books a fresh pass is as cheap. */
const mostChangedBooks = 64;

interface Kept {
  books: readonly Book[];
  shelves: readonly Shelf[];
  tests: ((book: Book) => boolean)[];
  membership: ShelfMembership;
}

let last: Kept | undefined;

/** Positions that differ between the lists, where the longer one only adds books at the end; nothing when more do. */
function changedPositions(before: readonly Book[], after: readonly Book[]): number[] | undefined {
  if (after.length < before.length || after.length - before.length > mostChangedBooks) return undefined;
  const changed: number[] = [];
  for (let i = 0; i < before.length; i += 1) {
    if (before[i] === after[i]) continue;
    if (before[i].id !== after[i].id || changed.length === mostChangedBooks) return undefined;
    changed.push(i);
  }
  for (let i = before.length; i < after.length; i += 1) changed.push(i);
  return changed.length > mostChangedBooks ? undefined : changed;
}

function placedAgain(kept: Kept, books: readonly Book[], changed: number[]): ShelfMembership {
  const shelfNames = new Map(kept.membership.shelfNames);
  const counts = kept.shelves.map((shelf) => kept.membership.bookCounts.get(shelf.id) ?? 0);
  for (const position of changed) {
    const book = books[position];
    const before = kept.books[position];
    const names: string[] = [];
    kept.tests.forEach((test, s) => {
      if (before && test(before)) counts[s] -= 1;
      if (!test(book)) return;
      counts[s] += 1;
      names.push(kept.shelves[s].name);
    });
    shelfNames.set(book.id, names);
  }
  return { shelfNames, bookCounts: new Map(kept.shelves.map((shelf, s) => [shelf.id, counts[s]])) };
}

/** The same as `shelfMembership`; after an edit or an add of a few books to the list seen last, at the cost of those books. */
export function shelfMembershipAfterEdit(books: readonly Book[], shelves: readonly Shelf[]): ShelfMembership {
  const kept = last?.shelves === shelves ? last : undefined;
  if (kept?.books === books) return kept.membership;
  // With an id listed twice the plain pass keeps the later book's entry, which a change in place cannot tell.
  if (kept && kept.membership.shelfNames.size === kept.books.length) {
    const changed = changedPositions(kept.books, books);
    if (changed) {
      const membership = placedAgain(kept, books, changed);
      last = { ...kept, books, membership };
      return membership;
    }
  }
  const membership = shelfMembership(books, shelves);
  last = { books, shelves, tests: shelves.map(shelfMatcher), membership };
  return membership;
}

/**
 * Takes a membership worked out ahead for this list and these shelves (the whole read's, built page by
 * page as the library arrived) as the one seen last, so the next call for them finds it.
 */
export function keepShelfMembership(books: readonly Book[], shelves: readonly Shelf[], tests: ((book: Book) => boolean)[], membership: ShelfMembership): void {
  last = { books, shelves, tests, membership };
}
