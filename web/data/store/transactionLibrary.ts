// The library as one browser-store transaction sees it: read once when the transaction begins, then
// changed by each of the transaction's own writes as the store changes, so that the transaction's
// reads and, once it has committed, the page's state need not read the store again. It lives only as
// long as its transaction, within which no other tab can write.
import { cmp } from "dexie";
import { normalizeGoal, normalizeOwnedBook, sortShelves, type Book, type Goal, type Shelf } from "../records/records";
import { sortGoals, withoutShelves } from "./libraryRepository";
import { sharedCollator } from "../records/textKeys";
import type { LibraryLists } from "../records/libraryLists";

/** The store's own order of keys. */
const byKey = <T extends { id: string }>(a: T, b: T) => cmp(a.id, b.id);

export class TransactionLibrary {
  private readonly books: Map<string, Book>;
  private readonly shelves: Map<string, Shelf>;
  private readonly goals: Map<string, Goal>;

  /** From the stores' records in key order, as the transaction read them (its own copies). */
  constructor(books: Book[], shelves: Shelf[], goals: Goal[]) {
    this.books = new Map(books.map((book) => [book.id, normalizeOwnedBook(book)]));
    this.shelves = new Map(shelves.map((shelf) => [shelf.id, shelf]));
    this.goals = new Map(goals.map((goal) => [goal.id, goal]));
  }

  /** The books in key order, normalised as a read normalises them. */
  listBooks(): Book[] {
    return [...this.books.values()].sort(byKey);
  }

  /** The shelves in key order, as stored. */
  shelvesAsStored(): Shelf[] {
    return [...this.shelves.values()].sort(byKey);
  }

  listGoals(): Goal[] {
    return sortGoals([...this.goals.values()].sort(byKey).map(normalizeGoal), sharedCollator());
  }

  /** The lists as a whole read right after the transaction gives them (the shelves' stored order already made whole). */
  lists(): LibraryLists {
    return { books: this.listBooks(), shelves: sortShelves(this.shelvesAsStored()), goals: this.listGoals() };
  }

  /** Books in the form the store just put them. */
  putBooks(stored: readonly Book[]): void {
    // The store's copy is its own: the one read back is taken apart from the caller's object.
    for (const book of stored) this.books.set(book.id, normalizeOwnedBook({ ...book }));
  }

  deleteBooks(ids: readonly string[]): void {
    for (const id of ids) this.books.delete(id);
  }

  putShelves(stored: readonly Shelf[]): void {
    for (const shelf of stored) this.shelves.set(shelf.id, { ...shelf });
  }

  /** The reader's own deletion (`now` its stamp) takes the ids out of the books; one from elsewhere removes only the shelves. */
  deleteShelves(ids: readonly string[], ownDeletion: boolean, now: string): void {
    const gone = new Set(ids);
    for (const id of ids) this.shelves.delete(id);
    if (!ownDeletion) return;
    for (const book of this.books.values()) {
      const changed = withoutShelves(book, gone, now);
      if (changed) this.books.set(book.id, changed);
    }
  }

  putGoals(stored: readonly Goal[]): void {
    for (const goal of stored) this.goals.set(goal.id, { ...goal });
  }

  deleteGoals(ids: readonly string[]): void {
    for (const id of ids) this.goals.delete(id);
  }

  clear(): void {
    this.books.clear();
    this.shelves.clear();
    this.goals.clear();
  }
}
