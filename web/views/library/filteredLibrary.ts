// The library as the views see it: shelf membership, the filtered and sorted list, all books in the
// current sort order, the random pick and the selected books, recomputed only when their inputs change.
import { useCallback, useMemo } from "react";
import type { Book, Shelf } from "../../data/records/records";
import { advancedFilterMatcher } from "./advancedFilterRecord";
import { filterLibrary } from "./libraryFilter";
import { sortBooks } from "./libraryOrder";
import { shelfMembershipAfterEdit } from "./shelfMembershipAfterEdit";
import type { LibraryViewState } from "./libraryViewState";

export function useFilteredLibrary(books: Book[], shelves: Shelf[], view: LibraryViewState) {
  const { sort, deferredSearchText, statusFilter, shelfFilter, advancedFilter, randomPickId, selectedIds } = view;
  const membership = useMemo(() => shelfMembershipAfterEdit(books, shelves), [books, shelves]);
  const filtered = useMemo(
    () =>
      filterLibrary({
        books,
        shelves,
        statusFilter,
        shelfFilter,
        searchText: deferredSearchText,
        namesByBook: membership.shelfNames,
        sortKey: sort.key,
        sortDirection: sort.direction,
        matchesAdvancedFilter: advancedFilterMatcher(advancedFilter),
      }),
    [books, shelves, statusFilter, shelfFilter, deferredSearchText, membership, sort, advancedFilter],
  );
  const sortAllBooks = useCallback((list: readonly Book[]) => sortBooks(list, sort.key, sort.direction, membership.shelfNames), [sort, membership]);
  const selectedBooks = useMemo(() => books.filter((book) => selectedIds.has(book.id)), [books, selectedIds]);
  const randomPick = randomPickId ? books.find((book) => book.id === randomPickId) : undefined;
  return { membership, filtered, sortAllBooks, selectedBooks, randomPick };
}
