// One book in the cover grid.
import type { Book } from "../data/records";

export interface BookCardProps {
  book: Book;
  shelfNames: readonly string[];
  selectable: boolean;
  selected: boolean;
  onOpen(book: Book): void;
  onEdit(book: Book): void;
  onDelete(book: Book): void;
  onSelect(bookId: string, selected: boolean): void;
}

export function BookCard({ book, selectable, selected, onOpen, onSelect }: BookCardProps) {
  return (
    <article className={selected ? "book-card selected" : "book-card"}>
      {selectable && <input type="checkbox" aria-label={`Select ${book.title}`} checked={selected} onChange={(event) => onSelect(book.id, event.target.checked)} />}
      <button type="button" className="book-title-button" onClick={() => onOpen(book)}>
        {book.title}
      </button>
      <span className="book-author">{book.author}</span>
    </article>
  );
}
