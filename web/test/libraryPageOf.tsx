// The library page with its own view state over a list in memory, its handlers doing nothing: the page's
// paging, selection and drawing without the root view and a store.
import type { Book, Shelf } from "../data/records/records";
import { LibraryPage } from "../views/library/libraryPage";
import { libraryPageSize, useLibraryViewState, type LibraryViewState } from "../views/library/libraryViewState";
import { useFilteredLibrary } from "../views/library/filteredLibrary";

const ignored = () => undefined;

export interface LibraryPageOfProps {
  books: Book[];
  shelves?: Shelf[];
  pageSize?: number;
  /** Shows `books` as the first page of a library still being read. */
  loading?: boolean;
  /** Told the view state and the filtered list at every render. */
  onRender?(view: LibraryViewState, filtered: readonly Book[]): void;
}

const noShelves: Shelf[] = [];

export function LibraryPageOf({ books, shelves = noShelves, pageSize = libraryPageSize, loading = false, onRender }: LibraryPageOfProps) {
  const view = useLibraryViewState(pageSize);
  const { filtered, membership } = useFilteredLibrary(books, shelves, view);
  onRender?.(view, filtered);
  return (
    <LibraryPage
      view={view}
      books={books}
      filtered={filtered}
      shelves={shelves}
      namesByBook={membership.shelfNames}
      loading={loading}
      onScan={ignored}
      onAddBook={ignored}
      onOpenBook={ignored}
      onEditBook={ignored}
      onDeleteBook={ignored}
      onOpenAdvancedFilter={ignored}
      onOpenShelfManager={ignored}
      onOpenBulkEdit={ignored}
      onPickRandom={ignored}
    />
  );
}
