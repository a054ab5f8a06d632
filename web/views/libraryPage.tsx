// The library page: header, toolbar and the list of books.
import type { Book } from "../data/records";

export interface LibraryPageProps {
  books: Book[];
  loading: boolean;
  visibleCount: number;
  onAddBook(): void;
  onOpenBook(id: string): void;
  onDeleteBook(book: Book): void;
}

export function LibraryPage({ books, loading, visibleCount, onAddBook, onOpenBook, onDeleteBook }: LibraryPageProps) {
  return (
    <section className="view library-page" data-view="library">
      <header className="view-header">
        <h1>Library</h1>
        <button type="button" className="primary-button" onClick={onAddBook}>
          Add book
        </button>
      </header>
      {loading ? null : books.length === 0 ? (
        <div className="empty-state">
          <button type="button" className="primary-button" onClick={onAddBook}>
            Add your first book
          </button>
        </div>
      ) : (
        <ul className="book-list">
          {books.slice(0, visibleCount).map((book) => (
            <li key={book.id}>
              <button type="button" className="book-title-button" onClick={() => onOpenBook(book.id)}>
                {book.title}
              </button>
              <span>{book.author}</span>
              <button type="button" onClick={() => onDeleteBook(book)}>
                Delete
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
