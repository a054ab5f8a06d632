// The book editor dialog: a working copy of one book, saved whole.
import { useState, type FormEvent } from "react";
import type { Book } from "../data/records";
import { randomId } from "../data/clock";

export interface BookEditorProps {
  book?: Book;
  initialIsbn?: string;
  onSave(book: Book): Promise<void>;
  onClose(): void;
}

export function BookEditor({ book, initialIsbn, onSave, onClose }: BookEditorProps) {
  const [title, setTitle] = useState(book?.title ?? "");
  const [author, setAuthor] = useState(book?.author ?? "");
  const [error, setError] = useState<string | undefined>();
  const [saving, setSaving] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!title.trim() || !author.trim()) {
      setError("Title and author are required.");
      return;
    }
    const now = new Date().toISOString();
    setSaving(true);
    try {
      await onSave({
        additionalAuthors: [],
        tags: [],
        shelfIds: [],
        readDates: [],
        status: "not_started",
        owned: true,
        dateAdded: now,
        createdAt: now,
        ...book,
        ...(initialIsbn && !book ? { isbn: initialIsbn } : {}),
        id: book?.id ?? randomId(),
        title: title.trim(),
        author: author.trim(),
        updatedAt: now,
      });
      onClose();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure) || "Could not save the book.");
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <form className="modal book-editor" role="dialog" aria-label={book ? "Edit book" : "Add book"} onSubmit={submit}>
        <h2>{book ? "Edit book" : "Add book"}</h2>
        <label>
          Title
          <input value={title} onChange={(event) => setTitle(event.target.value)} />
        </label>
        <label>
          Author
          <input value={author} onChange={(event) => setAuthor(event.target.value)} />
        </label>
        {error && <p className="form-error">{error}</p>}
        <div className="modal-actions">
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary-button" disabled={saving}>
            {saving ? "Saving…" : "Save book"}
          </button>
        </div>
      </form>
    </div>
  );
}
