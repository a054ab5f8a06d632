// The first page of the library as it opens (every book, by author): read before the whole library,
// it is the page the whole library shows once it has arrived, so nothing moves under the reader.
import type { Book } from "../../data/records/records";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { authorSortKey, compareSortValues, type ColumnKey, type NamesByBook, type SortDirection } from "./librarySort";
import { sortBooks } from "./libraryOrder";

/** The order the library opens in. */
export const openingSort: { readonly key: ColumnKey; readonly direction: SortDirection } = { key: "author", direction: "asc" };

const noShelfNames: NamesByBook = new Map();
/** An author with the key its books sort by, worked out once rather than at every comparison. */
type KeyedAuthor = { author: string; key: [string, string] };
const byAuthor = (a: KeyedAuthor, b: KeyedAuthor) => compareSortValues(a.key, b.key);
const inOpeningOrder = (books: readonly Book[]) => sortBooks(books, openingSort.key, openingSort.direction, noShelfNames);

/**
 * The first `limit` books of the opening order: the books of the fewest first authors that have
 * `limit` books between them (with every author that sorts equal to the last of them) hold them, and
 * the page's own sort orders them. A library with fewer books that have an author is read whole.
 */
export async function readFirstLibraryPage(
  repository: Pick<LibraryRepository, "countBooksByAuthor" | "listBooksByAuthors" | "listBooks">,
  limit: number,
): Promise<Book[]> {
  const count = Math.max(0, Math.floor(limit));
  if (count === 0) return [];
  const counts = await repository.countBooksByAuthor();
  // A blank author sorts last with the books that have none, so only the others can lead.
  const authors: KeyedAuthor[] = [];
  for (const author of counts.keys()) {
    const key = authorSortKey(author);
    if (key !== undefined) authors.push({ author, key });
  }
  authors.sort(byAuthor);
  let end = 0;
  for (let books = 0; end < authors.length && books < count; end += 1) books += counts.get(authors[end].author) ?? 0;
  while (end > 0 && end < authors.length && byAuthor(authors[end], authors[end - 1]) === 0) end += 1;
  const books = await repository.listBooksByAuthors(authors.slice(0, end).map(({ author }) => author));
  const candidates = books.length >= count ? books : await repository.listBooks();
  return inOpeningOrder(candidates).slice(0, count);
}
