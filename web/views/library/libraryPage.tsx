// The library page: header, toolbar, banners, the grid or table of the filtered books and paging.
import { Barcode, Dices, LayoutGrid, Plus, Table2, X } from "lucide-react";
import { useMemo } from "react";
import { isSmartShelf, statusLabels, statusValues, type Book, type Shelf } from "../../data/records/records";
import type { NamesByBook } from "./librarySort";
import type { LibraryViewState } from "./libraryViewState";
import { BookGrid } from "./bookGrid";
import { ColumnPicker, LibraryTable } from "./libraryTable";
import { countOf } from "../../data/records/countText";
import { pagingFooterText } from "./pagingFooter";
import { failureText } from "../../data/records/failureText";
import { libraryOpeningText } from "../frame/libraryOpening";
import { PageHeader } from "../../public/ui/pageHeader";
import { drawnPerFrame, useDrawnLength } from "./drawnLength";

export interface LibraryPageProps {
  view: LibraryViewState;
  books: readonly Book[];
  filtered: readonly Book[];
  shelves: readonly Shelf[];
  namesByBook: NamesByBook;
  /** While loading, `filtered` holds the first page only, and `books` nothing. */
  loading: boolean;
  /** Why the library could not be read, when it could not. */
  loadFailure?: unknown;
  randomPick?: Book;
  onScan(): void;
  onAddBook(): void;
  onOpenBook(book: Book): void;
  onEditBook(book: Book): void;
  onDeleteBook(book: Book): void;
  onOpenAdvancedFilter(): void;
  onOpenShelfManager(): void;
  onOpenBulkEdit(): void;
  onPickRandom(): void;
}

/** A search or filter that narrows the whole library: the search the list was worked out for, not the one being typed. */
const narrowed = (view: LibraryViewState) => view.deferredSearchText.trim() !== "" || view.statusFilter !== "all" || view.advancedFilter !== undefined;

function headerLine(props: LibraryPageProps, shelf: Shelf | undefined): string {
  const { view } = props;
  const n = props.filtered.length;
  const books = countOf(n, "book", "books");
  if (props.loading) return libraryOpeningText;
  if (props.books.length === 0) return "Start building your library.";
  if (view.shelfFilter === "all") {
    // A narrowed list says so, instead of calling the matches the collection.
    return narrowed(view) ? `${n} of ${countOf(props.books.length, "book", "books")} in your collection.` : `${books} in your collection.`;
  }
  if (shelf && isSmartShelf(shelf)) return `${books} currently match this smart shelf.`;
  return `${books} on this shelf.`;
}

const noBooks: readonly Book[] = [];

export function LibraryPage(props: LibraryPageProps) {
  const { view } = props;
  // The first page is the opening order of the whole library: a search or filter of it would show
  // matches among a few books as if they were all, so those wait for the whole library.
  const filtered = props.loading && (narrowed(view) || view.shelfFilter !== "all") ? noBooks : props.filtered;
  // Controls that open or act on the whole library wait for it.
  const waiting = props.loading ? { disabled: true, title: libraryOpeningText } : {};
  const chosenShelf = view.shelfFilter === "all" ? undefined : props.shelves.find((shelf) => shelf.id === view.shelfFilter);
  const eyebrow = view.shelfFilter === "all" ? "Your collection" : chosenShelf && isSmartShelf(chosenShelf) ? "Smart shelf" : "Shelf";
  const heading = view.shelfFilter === "all" ? "Library" : (chosenShelf?.name ?? "Shelf");
  // Kept while the list and the limit are, so the grid sees the same list across renders of the page.
  const shown = useMemo(() => filtered.slice(0, view.pageLimit), [filtered, view.pageLimit]);
  const footer = pagingFooterText(shown.length, filtered.length, view.pageSize);
  // The whole library's arrival counts as another list: its page is drawn a window's worth first, like
  // any other, where the first page's few books drawn whole would have the whole page drawn in one frame.
  const drawnLength = useDrawnLength(
    shown.length,
    [props.loading, view.deferredSearchText, view.statusFilter, view.shelfFilter, view.advancedFilter, view.sort, view.layout],
    drawnPerFrame(view.layout, window.innerWidth, window.innerHeight),
  );
  const drawn = useMemo(() => (drawnLength < shown.length ? shown.slice(0, drawnLength) : shown), [shown, drawnLength]);
  const selectionHasBooks = view.selectedIds.size > 0 && props.books.some((book) => view.selectedIds.has(book.id));

  return (
    <section className="view library-page" data-view="library">
      <PageHeader
        eyebrow={eyebrow}
        title={heading}
        text={headerLine(props, chosenShelf)}
        actions={
          <>
            <button type="button" className="secondary-button" {...waiting} onClick={props.onScan}>
              <Barcode size={16} aria-hidden="true" /> Scan ISBN
            </button>
            <button type="button" className="primary-button" {...waiting} onClick={props.onAddBook}>
              <Plus size={16} aria-hidden="true" /> Add book
            </button>
          </>
        }
      />

      <div className="library-toolbar">
        <input
          type="search"
          className="search-input"
          placeholder="Search title, author, series, shelf, ISBN, publisher, genre, condition or tag…"
          value={view.searchText}
          onChange={(event) => view.setSearchText(event.target.value)}
        />
        <select aria-label="Status" value={view.statusFilter} onChange={(event) => view.setStatusFilter(event.target.value)}>
          <option value="all">All statuses</option>
          {statusValues.map((status) => (
            <option key={status} value={status}>
              {statusLabels[status]}
            </option>
          ))}
        </select>
        <select aria-label="Shelf" value={view.shelfFilter} onChange={(event) => view.setShelfFilter(event.target.value)}>
          <option value="all">All shelves</option>
          {props.shelves.map((shelf) => (
            <option key={shelf.id} value={shelf.id}>
              {isSmartShelf(shelf) ? `${shelf.name} (Smart)` : shelf.name}
            </option>
          ))}
        </select>
        <button
          type="button"
          className={view.advancedFilter ? "secondary-button active-filter" : "secondary-button"}
          {...waiting}
          onClick={props.onOpenAdvancedFilter}
        >
          {view.advancedFilter ? "Advanced filter active" : "Advanced filters"}
        </button>
        <button type="button" className="secondary-button mobile-shelf-button" {...waiting} onClick={props.onOpenShelfManager}>
          Manage shelves
        </button>
        {view.layout === "table" && <ColumnPicker visibleColumns={view.visibleColumns} onToggle={view.toggleColumn} onShowAll={view.showAllColumns} />}
        <div className="layout-switch" role="group" aria-label="Library layout">
          <button
            type="button"
            title="Cover grid"
            aria-label="Cover grid"
            className={view.layout === "grid" ? "active" : undefined}
            onClick={() => view.setLayout("grid")}
          >
            <LayoutGrid size={16} aria-hidden="true" />
          </button>
          <button
            type="button"
            title="Table"
            aria-label="Table"
            className={view.layout === "table" ? "active" : undefined}
            onClick={() => view.setLayout("table")}
          >
            <Table2 size={16} aria-hidden="true" />
          </button>
        </div>
        {view.selectionMode ? (
          <button type="button" className="secondary-button active-filter" onClick={view.endSelection}>
            Done selecting
          </button>
        ) : (
          <button type="button" className="secondary-button" {...waiting} onClick={() => view.setSelectionMode(true)}>
            Select
          </button>
        )}
        <button type="button" className="secondary-button" {...waiting} onClick={props.onPickRandom}>
          <Dices size={16} aria-hidden="true" /> Pick a book
        </button>
      </div>

      {view.advancedFilter && (
        <div className="advanced-filter-banner">
          <span>Advanced rules are filtering this view.</span>
          <button type="button" className="text-button" onClick={props.onOpenAdvancedFilter}>
            Edit
          </button>
          <button type="button" className="text-button" onClick={() => view.setAdvancedFilter(undefined)}>
            Clear
          </button>
        </div>
      )}

      {view.selectionMode && (
        <div className="selection-bar">
          <strong>{view.selectedIds.size.toLocaleString()} selected</strong>
          <span>of {filtered.length.toLocaleString()} visible</span>
          <button type="button" className="secondary-button" onClick={() => view.setSelectedIds(new Set(filtered.map((book) => book.id)))}>
            Select visible
          </button>
          <button type="button" className="secondary-button" disabled={view.selectedIds.size === 0} onClick={() => view.setSelectedIds(new Set())}>
            Clear
          </button>
          <button type="button" className="primary-button" disabled={!selectionHasBooks} onClick={props.onOpenBulkEdit}>
            Bulk edit
          </button>
        </div>
      )}

      {props.randomPick && (
        <div className="random-pick-panel">
          <div>
            <p className="eyebrow">From the current unread view</p>
            <strong>{props.randomPick.title}</strong>
            <span>{props.randomPick.author}</span>
          </div>
          <button type="button" className="secondary-button" onClick={() => props.onOpenBook(props.randomPick!)}>
            Open
          </button>
          <button type="button" className="icon-button" aria-label="Dismiss random book" onClick={() => view.setRandomPickId(undefined)}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}

      {/* While the library opens, its first books are shown as soon as they are read. */}
      {props.loadFailure !== undefined ? (
        <p className="inline-error" role="alert">
          {failureText(props.loadFailure, "Could not load the library.")}
        </p>
      ) : props.loading && filtered.length === 0 ? null : filtered.length === 0 ? (
        props.books.length === 0 ? (
          <div className="empty-state">
            <h2>Your library is empty</h2>
            <p>Add your first book manually or use the catalog lookup inside Add Book.</p>
            <div className="empty-actions">
              <button type="button" className="secondary-button" onClick={props.onScan}>
                Scan ISBN
              </button>
              <button type="button" className="primary-button" onClick={props.onAddBook}>
                Add your first book
              </button>
            </div>
          </div>
        ) : (
          <div className="empty-state">
            <h2>No books match</h2>
            <p>Try adjusting your search, shelf, status, or advanced filter rules.</p>
          </div>
        )
      ) : (
        <>
          {view.layout === "table" ? (
            <LibraryTable
              books={drawn}
              visibleColumns={view.visibleColumns}
              sort={view.sort}
              namesByBook={props.namesByBook}
              selectionMode={view.selectionMode}
              selectedIds={view.selectedIds}
              onSort={view.handleSort}
              onOpen={props.onOpenBook}
              onDelete={props.onDeleteBook}
              onSelect={view.setBookSelected}
            />
          ) : (
            <BookGrid
              books={drawn}
              listLength={shown.length}
              namesByBook={props.namesByBook}
              selectable={view.selectionMode}
              selectedIds={view.selectedIds}
              onOpen={props.onOpenBook}
              onEdit={props.onEditBook}
              onDelete={props.onDeleteBook}
              onSelect={view.setBookSelected}
            />
          )}
          {footer && (
            <div className="paging-footer">
              <span>{footer.showing}</span>
              <button type="button" className="secondary-button" onClick={() => view.showMore(filtered.length)}>
                {footer.showMore}
              </button>
            </div>
          )}
        </>
      )}
    </section>
  );
}
