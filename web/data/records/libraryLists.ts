import type { Book, Goal, Shelf } from "./records";

/** The library's three lists as a whole read of the store gives them: what anything that writes, exports, merges, counts or plans reads. */
export interface LibraryLists {
  books: Book[];
  shelves: Shelf[];
  goals: Goal[];
}
