// Works out the library page's shelf membership while the store is still reading the whole library:
// each page of books is tested against the shelves as it arrives, in the wait for the next page, so the
// first drawing of the whole library finds its membership made.
import type { Book, Shelf } from "../../data/records/records";
import type { WholeReadFollower } from "../../data/store/libraryState";
import { shelfMatcher, type ShelfMembership } from "../../data/shelves/shelfRules";
import { keepShelfMembership } from "./shelfMembershipAfterEdit";

/** The shelves (by position) a book is on. */
function shelvesOf(book: Book, tests: readonly ((book: Book) => boolean)[]): number[] {
  const found: number[] = [];
  for (let s = 0; s < tests.length; s += 1) if (tests[s](book)) found.push(s);
  return found;
}

/** `shelfMembership` of the whole list, from the shelves each book was found on as it arrived. */
function membershipOf(
  books: readonly Book[],
  shelves: readonly Shelf[],
  tests: readonly ((book: Book) => boolean)[],
  found: ReadonlyMap<string, Found>,
): ShelfMembership {
  const counts = new Array<number>(shelves.length).fill(0);
  const shelfNames = new Map<string, string[]>();
  // Indexed loops: this runs once per read, before the web view has optimised it, where iterators cost most.
  for (let b = 0; b < books.length; b += 1) {
    const book = books[b];
    const known = found.get(book.id);
    const on = known?.book === book ? known.on : shelvesOf(book, tests);
    for (let i = 0; i < on.length; i += 1) counts[on[i]] += 1;
    shelfNames.set(book.id, namesOf(on, shelves));
  }
  return { shelfNames, bookCounts: countsById(shelves, counts) };
}

/** A book as it arrived, with the shelves (by position) it was found on. */
interface Found {
  book: Book;
  on: number[];
}

const namesOf = (on: readonly number[], shelves: readonly Shelf[]) => {
  const names: string[] = [];
  for (let i = 0; i < on.length; i += 1) names.push(shelves[on[i]].name);
  return names;
};

const countsById = (shelves: readonly Shelf[], counts: readonly number[]) => {
  const bookCounts = new Map<string, number>();
  shelves.forEach((shelf, s) => bookCounts.set(shelf.id, counts[s]));
  return bookCounts;
};

/** Whether the books found are exactly the list's, each the very copy listed. */
function foundAreListed(books: readonly Book[], found: ReadonlyMap<string, Found>): boolean {
  if (found.size !== books.length) return false;
  for (let b = 0; b < books.length; b += 1) if (found.get(books[b].id)?.book !== books[b]) return false;
  return true;
}

type KeepMembership = (books: readonly Book[], shelves: readonly Shelf[], tests: ((book: Book) => boolean)[], membership: ShelfMembership) => void;

/**
 * A follower for the page's whole reads; a read that starts again drops what the one before took in.
 * `keep` receives the membership of each whole read (the library page's cache of it by default). The
 * names and counts are kept up as the books arrive, a book that comes again taking its earlier copy's
 * place; the read's lists are then only checked to be the books found, or worked out from them when not.
 */
export function libraryReadFollower(keep: KeepMembership = keepShelfMembership): WholeReadFollower {
  let shelves: readonly Shelf[] | undefined;
  let tests: ((book: Book) => boolean)[] = [];
  let untested: (readonly Book[])[] = [];
  let found = new Map<string, Found>();
  let shelfNames = new Map<string, string[]>();
  let counts: number[] = [];
  const test = (books: readonly Book[], onShelves: readonly Shelf[]) => {
    for (const book of books) {
      const on = shelvesOf(book, tests);
      const before = found.get(book.id);
      if (before) for (const s of before.on) counts[s] -= 1;
      for (const s of on) counts[s] += 1;
      found.set(book.id, { book, on });
      shelfNames.set(book.id, namesOf(on, onShelves));
    }
  };
  return {
    start() {
      shelves = undefined;
      tests = [];
      untested = [];
      found = new Map();
      shelfNames = new Map();
      counts = [];
    },
    shelves(list) {
      shelves = list;
      tests = list.map(shelfMatcher);
      counts = new Array<number>(list.length).fill(0);
      for (const page of untested) test(page, list);
      untested = [];
    },
    page(books) {
      if (shelves) test(books, shelves);
      else untested.push(books);
    },
    end(library) {
      // Only the shelves this read tested against make a membership of these lists.
      if (library.shelves !== shelves) return;
      const membership = foundAreListed(library.books, found)
        ? { shelfNames, bookCounts: countsById(library.shelves, counts) }
        : membershipOf(library.books, library.shelves, tests, found);
      keep(library.books, library.shelves, tests, membership);
      // The next read builds its own; nothing of this one is held meanwhile.
      found = new Map();
      shelfNames = new Map();
    },
  };
}
