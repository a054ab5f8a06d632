// Works out the library page's shelf membership and what its opening sort needs while the store is
// still reading the whole library: each page of books is tested against the shelves and its texts
// collated as it arrives, in the wait for the next page, so the first drawing of the whole library
// finds its membership made and only the cheap part of the sort left.
import type { Book, Shelf } from "../../data/records/records";
import type { WholeReadFollower } from "../../data/store/libraryState";
import { shelfMatcher, type ShelfMembership } from "../../data/shelves/shelfRules";
import { keepShelfMembership } from "./shelfMembershipAfterEdit";
import { prepareOrder } from "./libraryOrder";
import { openingSort } from "./firstLibraryPage";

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
  found: WeakMap<Book, number[]>,
): ShelfMembership {
  const counts = new Array<number>(shelves.length).fill(0);
  const shelfNames = new Map<string, string[]>();
  // Indexed loops: this runs once per read, before the web view has optimised it, where iterators cost most.
  for (let b = 0; b < books.length; b += 1) {
    const book = books[b];
    const on = found.get(book) ?? shelvesOf(book, tests);
    const names: string[] = [];
    for (let i = 0; i < on.length; i += 1) {
      counts[on[i]] += 1;
      names.push(shelves[on[i]].name);
    }
    shelfNames.set(book.id, names);
  }
  const bookCounts = new Map<string, number>();
  shelves.forEach((shelf, s) => bookCounts.set(shelf.id, counts[s]));
  return { shelfNames, bookCounts };
}

type KeepMembership = (books: readonly Book[], shelves: readonly Shelf[], tests: ((book: Book) => boolean)[], membership: ShelfMembership) => void;

/**
 * A follower for the page's whole reads; a read that starts again drops what the one before took in.
 * `keep` receives the membership of each whole read (the library page's cache of it by default).
 */
export function libraryReadFollower(keep: KeepMembership = keepShelfMembership): WholeReadFollower {
  let shelves: readonly Shelf[] | undefined;
  let tests: ((book: Book) => boolean)[] = [];
  let untested: (readonly Book[])[] = [];
  let found = new WeakMap<Book, number[]>();
  const test = (books: readonly Book[]) => {
    for (const book of books) found.set(book, shelvesOf(book, tests));
  };
  return {
    start() {
      shelves = undefined;
      tests = [];
      untested = [];
      found = new WeakMap();
    },
    shelves(list) {
      shelves = list;
      tests = list.map(shelfMatcher);
      for (const page of untested) test(page);
      untested = [];
    },
    page(books) {
      prepareOrder(books, openingSort.key);
      if (shelves) test(books);
      else untested.push(books);
    },
    end(library) {
      // Only the shelves this read tested against make a membership of these lists.
      if (library.shelves !== shelves) return;
      keep(library.books, library.shelves, tests, membershipOf(library.books, library.shelves, tests, found));
    },
  };
}
