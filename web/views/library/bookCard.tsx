// One book in the cover grid: cover, title, author, series, actions, status, rating, shelves, tags.
import { memo, useId } from "react";
import { usePopupMenu } from "../../public/ui/popupMenu";
import { statusLabelOf, type Book } from "../../data/records/records";
import { CoverImage } from "../../catalog/covers/coverImage";

export interface BookCardProps {
  book: Book;
  shelfNames?: readonly string[];
  selectable?: boolean;
  selected?: boolean;
  /** Where the card stands in the whole list and the list's length, told to readers, as the grid holds only the cards near the window. */
  position?: number;
  setSize?: number;
  onOpen(book: Book): void;
  onEdit(book: Book): void;
  onDelete(book: Book): void;
  onSelect?(bookId: string, selected: boolean): void;
}

export function CoverPlaceholder({ title }: { title: string }) {
  return (
    <div className="cover placeholder">
      <i className="drawn-icon drawn-icon-book" aria-hidden="true" />
      <span>{Array.from(title ?? "")[0] ?? ""}</span>
    </div>
  );
}

export function StatusChip({ status }: { status: string }) {
  return <span className={`status status-${status}`}>{statusLabelOf(status)}</span>;
}

function BookActions({ book, onOpen, onEdit, onDelete }: Pick<BookCardProps, "book" | "onOpen" | "onEdit" | "onDelete">) {
  const menuId = useId();
  const { open, close, rootProps, triggerProps, panelProps } = usePopupMenu('[role="menuitem"]');
  // The focus goes back to the button first, so a dialog the action opens gives it back there when it closes.
  const act = (action: (book: Book) => void) => () => {
    close(true);
    action(book);
  };
  return (
    <div className="card-actions" {...rootProps}>
      <button type="button" className="icon-button" aria-label="Book actions" aria-haspopup="menu" aria-controls={open ? menuId : undefined} {...triggerProps}>
        <i className="drawn-icon drawn-icon-more" aria-hidden="true" />
      </button>
      {open && (
        <div className="card-menu" role="menu" id={menuId} aria-label="Book actions" {...panelProps}>
          <button type="button" role="menuitem" tabIndex={-1} onClick={act(onOpen)}>
            View details
          </button>
          <button type="button" role="menuitem" tabIndex={-1} onClick={act(onEdit)}>
            Edit
          </button>
          <button type="button" role="menuitem" tabIndex={-1} className="danger" onClick={act(onDelete)}>
            Delete
          </button>
        </div>
      )}
    </div>
  );
}

function BookCardContent({
  book,
  shelfNames = [],
  selectable = false,
  selected = false,
  position,
  setSize,
  onOpen,
  onEdit,
  onDelete,
  onSelect,
}: BookCardProps) {
  const seriesLine = book.series ? (book.seriesVolume ? `${book.series} · #${book.seriesVolume}` : book.series) : undefined;
  const tags = Array.isArray(book.tags) ? book.tags.slice(0, 3) : [];
  return (
    <article className={selected ? "book-card selected" : "book-card"} aria-posinset={position} aria-setsize={setSize}>
      {selectable && (
        <input type="checkbox" className="card-select" title="Select book" checked={selected} onChange={(event) => onSelect?.(book.id, event.target.checked)} />
      )}
      <button type="button" className="card-cover" aria-label={`Open ${book.title}`} onClick={() => onOpen(book)}>
        <CoverImage book={book} alt="" fallback={<CoverPlaceholder title={book.title} />} />
      </button>
      <div className="card-body">
        <div className="card-heading">
          <div>
            <button type="button" className="book-title-button" title={book.title} onClick={() => onOpen(book)}>
              {book.title}
            </button>
            <p className="book-author">{book.author}</p>
            {seriesLine && (
              <p className="series-line" title={seriesLine}>
                {seriesLine}
              </p>
            )}
          </div>
          <BookActions book={book} onOpen={onOpen} onEdit={onEdit} onDelete={onDelete} />
        </div>
        <div className="card-meta">
          <StatusChip status={book.status} />
          {typeof book.rating === "number" && Number.isFinite(book.rating) && (
            <span className="rating">
              <i className="drawn-icon drawn-icon-star" aria-hidden="true" /> {book.rating}
            </span>
          )}
        </div>
        {shelfNames.length > 0 && (
          <div className="chip-row">
            {shelfNames.slice(0, 2).map((name, index) => (
              // Names and tags may repeat, so the position keeps each key apart.
              <span key={`${index}:${name}`} className="chip">
                {name}
              </span>
            ))}
            {shelfNames.length > 2 && <span className="chip">+{shelfNames.length - 2}</span>}
          </div>
        )}
        {tags.length > 0 && (
          <div className="tag-row">
            {tags.map((tag, index) => (
              <span key={`${index}:${tag}`} className="tag">
                #{tag}
              </span>
            ))}
          </div>
        )}
      </div>
    </article>
  );
}

const sameNames = (a: readonly string[] = [], b: readonly string[] = []) => a === b || (a.length === b.length && a.every((name, i) => name === b[i]));

/**
 * A card draws again only when its book, its shelf names or its selection changed: a change of one book
 * or of the page's list leaves the other cards as they are. The shelf names are compared by content, as
 * every change of the books builds them anew.
 */
function sameCard(before: BookCardProps, after: BookCardProps): boolean {
  return (
    before.book === after.book &&
    sameNames(before.shelfNames, after.shelfNames) &&
    before.selectable === after.selectable &&
    before.selected === after.selected &&
    before.position === after.position &&
    before.setSize === after.setSize &&
    before.onOpen === after.onOpen &&
    before.onEdit === after.onEdit &&
    before.onDelete === after.onDelete &&
    before.onSelect === after.onSelect
  );
}

export const BookCard = memo(BookCardContent, sameCard);
