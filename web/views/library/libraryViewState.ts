// The library view's state, held by the root view: filters, search, layout and columns (read from
// local storage; the root's start-up effects write them back), sort, selection, the random pick and
// the page limit.
import { useCallback, useDeferredValue, useMemo, useState } from "react";
import type { ColumnKey, SortDirection } from "./librarySort";
import { allColumnKeys, loadLibraryLayout, loadVisibleColumns, type LibraryLayout } from "../../data/store/viewPreferences";
import { nextSort, toggleColumn as toggledColumns } from "./libraryPreferences";
import type { AdvancedFilter } from "./advancedFilterRecord";
import { openingSort } from "./firstLibraryPage";

export const libraryPageSize = 120;

type PagingInputs = readonly unknown[];

/** The limit raised for these inputs, or the first page when any of them has changed since. */
function limitFor(paging: { limit: number; pagedFor: PagingInputs }, pagedFor: PagingInputs, pageSize: number): number {
  return paging.pagedFor.every((input, index) => Object.is(input, pagedFor[index])) ? paging.limit : pageSize;
}

/** `pageSize` is the library's page; a test of the page's wiring may page a short list in smaller steps. */
export function useLibraryViewState(pageSize = libraryPageSize) {
  const [searchText, setSearchText] = useState("");
  const deferredSearchText = useDeferredValue(searchText);
  const [statusFilter, setStatusFilter] = useState("all");
  const [shelfFilter, setShelfFilter] = useState("all");
  const [advancedFilter, setAdvancedFilter] = useState<AdvancedFilter | undefined>();
  const [layout, setLayout] = useState<LibraryLayout>(() => loadLibraryLayout());
  const [visibleColumns, setVisibleColumns] = useState<ColumnKey[]>(() => loadVisibleColumns());
  const [sort, setSort] = useState<{ key: ColumnKey; direction: SortDirection }>(openingSort);
  const [selectionMode, setSelectionMode] = useState(false);
  const [selectedIds, setSelectedIds] = useState<ReadonlySet<string>>(() => new Set());
  const [randomPickId, setRandomPickId] = useState<string | undefined>();
  // The page limit is kept with the inputs it was raised for, so the render that first shows a new search,
  // filter, sort or layout already draws only the first page, not the old page's worth of books.
  const pagedFor = useMemo(
    () => [deferredSearchText, statusFilter, shelfFilter, advancedFilter, sort, layout] as const,
    [deferredSearchText, statusFilter, shelfFilter, advancedFilter, sort, layout],
  );
  const [paging, setPaging] = useState({ limit: pageSize, pagedFor });
  const pageLimit = limitFor(paging, pagedFor, pageSize);

  const handleSort = useCallback((key: ColumnKey) => setSort((current) => nextSort(current, key)), []);
  const toggleColumn = useCallback((key: ColumnKey) => setVisibleColumns((current) => toggledColumns(current, key)), []);
  const showAllColumns = useCallback(() => setVisibleColumns([...allColumnKeys]), []);
  const setBookSelected = useCallback((bookId: string, selected: boolean) => {
    setSelectedIds((current) => {
      if (current.has(bookId) === selected) return current;
      const next = new Set(current);
      if (selected) next.add(bookId);
      else next.delete(bookId);
      return next;
    });
  }, []);
  const endSelection = useCallback(() => {
    setSelectionMode(false);
    setSelectedIds(new Set());
  }, []);
  const showMore = useCallback(
    (total: number) => setPaging((current) => ({ limit: Math.min(total, limitFor(current, pagedFor, pageSize) + pageSize), pagedFor })),
    [pagedFor, pageSize],
  );
  const resetPageLimit = useCallback(() => setPaging((current) => (current.limit === pageSize ? current : { ...current, limit: pageSize })), [pageSize]);

  return {
    searchText,
    setSearchText,
    deferredSearchText,
    statusFilter,
    setStatusFilter,
    shelfFilter,
    setShelfFilter,
    advancedFilter,
    setAdvancedFilter,
    layout,
    setLayout,
    visibleColumns,
    setVisibleColumns,
    sort,
    handleSort,
    toggleColumn,
    showAllColumns,
    selectionMode,
    setSelectionMode,
    selectedIds,
    setSelectedIds,
    setBookSelected,
    endSelection,
    randomPickId,
    setRandomPickId,
    pageSize,
    pageLimit,
    showMore,
    resetPageLimit,
  };
}

export type LibraryViewState = ReturnType<typeof useLibraryViewState>;
