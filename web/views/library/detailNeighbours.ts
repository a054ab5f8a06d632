// Previous and next for the book detail: the library's current list when the book is in it,
// otherwise every loaded book in the current sort order.
import type { Book } from "../../data/records/records";

export function detailNeighbours(
  bookId: string,
  visibleBooks: readonly Book[],
  allBooks: readonly Book[],
  sortAll: (books: readonly Book[]) => Book[],
): { previous?: Book; next?: Book } {
  let list: readonly Book[] = visibleBooks;
  let index = list.findIndex((book) => book.id === bookId);
  if (index < 0) {
    list = sortAll(allBooks);
    index = list.findIndex((book) => book.id === bookId);
  }
  if (index < 0) return {};
  return { previous: index > 0 ? list[index - 1] : undefined, next: index < list.length - 1 ? list[index + 1] : undefined };
}
