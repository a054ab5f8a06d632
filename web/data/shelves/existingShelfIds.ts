// Which of a book's shelf ids name a shelf that exists: a shelf deleted on another device leaves its
// id on books here, and every reader of `shelfIds` treats such an id as absent.
import type { Book, Shelf } from "../records/records";

/** The book with only the shelf ids of `shelves`; the same object when nothing is dropped. */
export function withExistingShelves<T extends Pick<Book, "shelfIds">>(book: T, shelves: readonly Pick<Shelf, "id">[] | ReadonlySet<string>): T {
  if (!Array.isArray(book.shelfIds)) return book;
  const known = shelves instanceof Set ? shelves : new Set((shelves as readonly Pick<Shelf, "id">[]).map((shelf) => shelf.id));
  const kept = book.shelfIds.filter((id) => known.has(id));
  return kept.length === book.shelfIds.length ? book : { ...book, shelfIds: kept };
}
