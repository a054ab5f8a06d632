// The book editor dialog: adds a book or edits one through a working copy, and saves it as one whole record.
import { Field, fieldDescription } from "../../public/ui/field";
import { useLatest, useMountedRef } from "../../public/ui/hooks";
import { useId, useRef, useState, type FormEvent, type InputHTMLAttributes, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import { Plus, Trash2 } from "lucide-react";
import {
  bookConditions,
  bookFormats,
  isSmartShelf,
  ratingChoices,
  ratingLabel,
  statusLabelOf,
  statusValues,
  type Book,
  type ReadingSession,
  type Shelf,
} from "../../data/records/records";
import { nowIso, randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";
import { todayUtc } from "../../data/records/calendarDates";
import { baseCollator } from "../../data/records/textKeys";
import {
  addAuthorRow,
  addReadingSession,
  draftFromBook,
  draftPages,
  draftProblem,
  editField,
  editSession,
  initialLookupQuery,
  removeAuthorRow,
  removeReadingSession,
  sessionPageText,
  setAuthorRow,
  setOwned,
  tickShelf,
  toggleShelf,
  type BookDraft,
  type DraftChange,
  type DraftProblem,
  type DraftTextField,
  type EditorCoverState,
  type SessionField,
} from "./bookEditorDraft";
import { enterSubmitsForm } from "./bookEditorKeys";
import { coverFieldsOf, saveBookForm, type CoverRecordFields } from "./saveBookForm";
import { EditorCoverSlot } from "../covers/editorCoverSlot";
import { CatalogCoversActionSlot, CatalogLookupSlot, type CatalogTask } from "../lookup/catalogLookupSlot";
import { failureText } from "../../data/records/failureText";
import { Dialog } from "../../public/ui/dialog";
import { BusyLabel } from "../../public/ui/busyLabel";

/** The cover steps of a save (caching a web cover, archiving it when signed in), run on copies of the working values. */
export type PrepareCover = (cover: EditorCoverState, stored: Book | undefined) => Promise<CoverRecordFields>;

export interface BookEditorProps {
  /** The book to edit; none for a new book. */
  book?: Book;
  /** A scanned ISBN for a new book. */
  initialIsbn?: string;
  /** Let the lookup panel search the initial ISBN once by itself. */
  autoLookupIsbn?: boolean;
  /** Every shelf of the library, in shelf order. */
  shelves?: readonly Shelf[];
  /** Creates (or finds) a manual shelf by name; its result is ticked. */
  onCreateShelf?: (name: string) => Promise<Shelf>;
  onSave: (book: Book) => Promise<void>;
  onClose: () => void;
  prepareCover?: PrepareCover;
  clock?: Clock;
  newId?: IdSource;
}

const keepCover: PrepareCover = async (cover) => coverFieldsOf(cover);

/** The choice's options, with a stored value the list does not hold shown and kept as it is. */
function withStoredValue(values: readonly string[], current: string): string[] {
  return current === "" || values.includes(current) ? [...values] : [...values, current];
}

const sameLabel = (value: string): [string, string] => [value, value];
const ratingTexts = ratingChoices.map(String);
/** A stored rating the choices do not hold (3.7) shows as its number. */
const ratingOption = (rating: string): [string, string] => [rating, ratingTexts.includes(rating) ? ratingLabel(Number(rating)) : `${rating} ★`];

function sessionTitle(session: ReadingSession, index: number): string {
  if (!session.finishedAt) return "Currently reading";
  return index === 0 ? "First read" : `Reading ${index + 1}`;
}

function progressPercent(session: ReadingSession, pages: number | undefined): number | undefined {
  const page = session.progressPages;
  if (session.finishedAt || pages === undefined || pages <= 0 || !page) return undefined;
  return Math.min(100, Math.round((page / pages) * 100));
}

export function BookEditor({
  book,
  initialIsbn,
  autoLookupIsbn = false,
  shelves = [],
  onCreateShelf,
  onSave,
  onClose,
  prepareCover = keepCover,
  clock = systemClock,
  newId = randomId,
}: BookEditorProps) {
  const idPrefix = useId();
  const fieldId = (field: string) => `${idPrefix}-${field}`;
  const openedBook = useRef(book);
  const [draft, setDraft] = useState<BookDraft>(() => draftFromBook(book, { initialIsbn, newId }));
  const [lookupQuery] = useState(() => initialLookupQuery(book, initialIsbn));
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | undefined>();
  const [problem, setProblem] = useState<DraftProblem | undefined>();
  const [newShelfName, setNewShelfName] = useState("");
  const [creatingShelf, setCreatingShelf] = useState(false);
  const [shelfError, setShelfError] = useState<string | undefined>();
  const [catalogTask, setCatalogTask] = useState<CatalogTask | undefined>();

  const savingRef = useRef(false);
  const creatingShelfRef = useRef(false);
  const mounted = useMountedRef();
  const onCloseRef = useLatest(onClose);

  // The current stored record: loans and the other untouched values come from it at save.
  const stored = book ?? openedBook.current;
  const isNew = openedBook.current === undefined;
  const canSave = !saving && draft.title.trim() !== "" && draft.author.trim() !== "";
  const pages = draftPages(draft);
  const manualShelves = shelves.filter((shelf) => !isSmartShelf(shelf));

  const change = (update: DraftChange) => {
    setDraft(update);
    setProblem(undefined);
  };
  const edit = (field: DraftTextField) => (event: { target: { value: string } }) => {
    const value = event.target.value;
    change((current) => editField(current, field, value));
  };
  const editSessionField = (index: number, field: SessionField) => (event: { target: { value: string } }) => {
    const value = event.target.value;
    const now = nowIso(clock);
    change((current) => editSession(current, index, field, value, now));
  };

  const close = () => {
    if (!savingRef.current) onClose();
  };

  const save = async () => {
    if (savingRef.current || !canSave) return;
    const failing = draftProblem(draft);
    if (failing) {
      setProblem(failing);
      document.getElementById(fieldId(failing.field))?.focus();
      return;
    }
    savingRef.current = true;
    setSaving(true);
    setSaveError(undefined);
    const now = nowIso(clock);
    try {
      const cover = await prepareCover(draft, stored);
      await onSave(saveBookForm(draft, stored, now, cover));
      // The dialog closes only when this very dialog is still open, drawn at once with the saved book:
      // left to the next task, the book would be drawn in one frame and the closing in another.
      if (mounted.current) flushSync(() => onCloseRef.current());
    } catch (failure) {
      if (mounted.current) setSaveError(failureText(failure, "Could not save the book."));
    } finally {
      savingRef.current = false;
      if (mounted.current) setSaving(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save();
  };

  const submitOnEnter = (event: KeyboardEvent<HTMLFormElement>) => {
    const pressed = {
      key: event.key,
      target: event.target,
      defaultPrevented: event.isDefaultPrevented() || event.nativeEvent.defaultPrevented,
      isComposing: event.nativeEvent.isComposing,
    };
    if (!enterSubmitsForm(pressed)) return;
    event.preventDefault();
    void save();
  };

  const createShelf = async () => {
    const name = newShelfName.trim();
    if (!name || creatingShelfRef.current) return;
    setShelfError(undefined);
    const existing = manualShelves.find((shelf) => baseCollator().compare(String(shelf.name ?? "").trim(), name) === 0);
    if (existing) {
      setDraft((current) => tickShelf(current, existing.id));
      setNewShelfName("");
      return;
    }
    if (!onCreateShelf) return;
    creatingShelfRef.current = true;
    setCreatingShelf(true);
    try {
      const shelf = await onCreateShelf(name);
      if (mounted.current) {
        setDraft((current) => tickShelf(current, shelf.id));
        setNewShelfName("");
      }
    } catch (failure) {
      if (mounted.current) setShelfError(failureText(failure, "Could not create the shelf."));
    } finally {
      creatingShelfRef.current = false;
      if (mounted.current) setCreatingShelf(false);
    }
  };

  const addSession = (kind: "start" | "past") => {
    const stamp = { id: newId(), today: todayUtc(clock), now: nowIso(clock) };
    change((current) => addReadingSession(current, kind, stamp));
  };

  const invalid = (field: string) => (problem?.field === field ? true : undefined);
  const errorOf = (field: string) => (problem?.field === field ? problem.message : undefined);
  const described = (field: string, hint?: string) => fieldDescription(fieldId(field), { hint, error: errorOf(field) });

  const textInput = (field: DraftTextField, label: string, attributes: InputHTMLAttributes<HTMLInputElement> = {}, hint?: string) => (
    <Field id={fieldId(field)} label={label} hint={hint} error={errorOf(field)} wide={hint !== undefined}>
      <input
        id={fieldId(field)}
        type="text"
        {...attributes}
        value={draft[field]}
        aria-invalid={invalid(field)}
        aria-describedby={described(field, hint)}
        onChange={edit(field)}
      />
    </Field>
  );

  const sessionInput = (index: number, field: SessionField, label: string, attributes: InputHTMLAttributes<HTMLInputElement>, wide = false) => {
    const name = `session-${index}-${field}`;
    const id = fieldId(name);
    return (
      <Field id={id} label={label} error={errorOf(name)} wide={wide}>
        <input
          id={id}
          type="text"
          {...attributes}
          value={field === "progressPages" ? sessionPageText(draft, index) : (draft.readingSessions[index]?.[field] ?? "")}
          aria-invalid={invalid(name)}
          aria-describedby={described(name)}
          onChange={editSessionField(index, field)}
        />
      </Field>
    );
  };

  const textArea = (field: DraftTextField, label: string, rows: number, placeholder: string) => (
    <Field id={fieldId(field)} label={label} wide>
      <textarea id={fieldId(field)} rows={rows} placeholder={placeholder} value={draft[field]} onChange={edit(field)} />
    </Field>
  );

  const choice = (field: DraftTextField, label: string, options: [value: string, label: string][], hint?: string) => (
    <Field id={fieldId(field)} label={label} hint={hint}>
      <select id={fieldId(field)} value={draft[field]} aria-describedby={described(field, hint)} onChange={edit(field)}>
        {options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </Field>
  );

  const headingId = fieldId("heading");
  const catalogTools = { draft, onChange: change, catalogTask, onCatalogTaskChange: setCatalogTask };

  return (
    <Dialog
      as="form"
      className="book-editor-modal"
      labelledBy={headingId}
      eyebrow={isNew ? "Add to library" : "Edit library item"}
      title={isNew ? "New book" : (stored?.title ?? "")}
      onDismiss={close}
      busy={saving}
      noValidate
      onSubmit={submit}
      onKeyDown={submitOnEnter}
    >
      <CatalogLookupSlot {...catalogTools} initialQuery={lookupQuery} autoSearch={autoLookupIsbn} />

      <section className="editor-section">
        <div className="editor-section-header">
          <h3>Book details</h3>
        </div>
        <div className="form-grid">
          {textInput("title", "Title", { required: true, autoFocus: true })}
          {textInput("author", "Primary author", { required: true })}
          <div className="field wide">
            <span className="field-label">Additional authors</span>
            <small className="field-hint">Add co-authors, editors, or other credited authors one at a time.</small>
            <div className="author-rows">
              {draft.additionalAuthors.map((name, index) => (
                <div className="author-row" key={index}>
                  <input
                    type="text"
                    value={name}
                    placeholder={`Additional author ${index + 1}`}
                    aria-label={`Additional author ${index + 1}`}
                    onChange={(event) => {
                      const value = event.target.value;
                      change((current) => setAuthorRow(current, index, value));
                    }}
                  />
                  <button
                    type="button"
                    className="icon-button danger"
                    aria-label={`Remove additional author ${index + 1}`}
                    onClick={() => change((current) => removeAuthorRow(current, index))}
                  >
                    <Trash2 aria-hidden="true" />
                  </button>
                </div>
              ))}
            </div>
            <div className="inline-actions">
              <button type="button" className="button secondary compact" onClick={() => change(addAuthorRow)}>
                <Plus aria-hidden="true" />
                Add author
              </button>
            </div>
          </div>
          {textInput("series", "Series", { placeholder: "Series name" })}
          {textInput("seriesVolume", "Volume", { placeholder: "Book or volume number" })}
          {textInput("isbn", "ISBN")}
          {/* Text boxes, not number inputs: a number input hands over nothing for text it cannot read,
                so "320 pages" would be saved as no pages instead of being refused. */}
          {textInput("publicationYear", "Publication year", { inputMode: "numeric" })}
          {textInput("pages", "Pages", { inputMode: "numeric" })}
          {textInput("publisher", "Publisher")}
          {textInput("language", "Language", { placeholder: "eng" })}
          {choice("format", "Format", [["", "Not set"], ...withStoredValue(bookFormats, draft.format).map(sameLabel)])}
          {textInput("genre", "Genre", { placeholder: "Science Fiction" })}
          {textInput(
            "tags",
            "Tags",
            { placeholder: "signed, first edition, comfort read" },
            "Separate tags with commas. Shelves are managed separately below.",
          )}
          <div className="field wide">
            <EditorCoverSlot
              draft={draft}
              updatedAt={stored?.updatedAt}
              onChange={change}
              catalogCoversAction={<CatalogCoversActionSlot {...catalogTools} />}
            />
          </div>
          {textArea("description", "Book description", 5, "Publisher or catalog description…")}
        </div>
      </section>

      <section className="editor-section">
        <div className="editor-section-header">
          <h3>Your library &amp; reading</h3>
        </div>
        <div className="form-grid">
          {choice(
            "status",
            "Status",
            withStoredValue(statusValues, draft.status).map((status) => [status, statusLabelOf(status)]),
          )}
          {choice(
            "condition",
            "Condition",
            [["", "Not set"], ...withStoredValue(bookConditions, draft.condition).map(sameLabel)],
            "Your own assessment; catalog lookups never change it.",
          )}
          {choice("rating", "Rating", [["", "Unrated"], ...withStoredValue(ratingTexts, draft.rating).map(ratingOption)])}
          <div className="field">
            <label className="check-row">
              <input
                type="checkbox"
                checked={draft.owned}
                onChange={(event) => {
                  const owned = event.target.checked;
                  change((current) => setOwned(current, owned));
                }}
              />
              I own this edition
            </label>
          </div>

          <div className="field wide">
            <span className="field-label">Shelves</span>
            <small className="field-hint">A book can be on as many shelves as you like while keeping one main status.</small>
            {manualShelves.length === 0 ? (
              <p className="field-hint">No regular shelves yet. Smart shelves are filled automatically and do not need to be assigned here.</p>
            ) : (
              <div className="check-list">
                {manualShelves.map((shelf) => (
                  <label className="check-row" key={shelf.id}>
                    <input type="checkbox" checked={draft.shelfIds.includes(shelf.id)} onChange={() => change((current) => toggleShelf(current, shelf.id))} />
                    {shelf.name}
                  </label>
                ))}
              </div>
            )}
            {onCreateShelf && (
              <div className="new-shelf-row">
                <input
                  type="text"
                  placeholder="New regular shelf"
                  aria-label="New regular shelf"
                  value={newShelfName}
                  onChange={(event) => setNewShelfName(event.target.value)}
                  onKeyDown={(event) => {
                    if (event.key !== "Enter") return;
                    event.preventDefault();
                    void createShelf();
                  }}
                />
                <button
                  type="button"
                  className="button secondary compact"
                  disabled={creatingShelf || newShelfName.trim() === ""}
                  onClick={() => void createShelf()}
                >
                  <Plus aria-hidden="true" />
                  Add shelf
                </button>
              </div>
            )}
            {shelfError && (
              <p className="inline-error" role="alert">
                {shelfError}
              </p>
            )}
          </div>

          <div className="field wide">
            <div className="editor-section-header">
              <div>
                <span className="field-label">Reading history &amp; progress</span>
                <p>Track starts, finishes, rereads, and your current page.</p>
              </div>
              <div className="inline-actions">
                <button type="button" className="button secondary compact" onClick={() => addSession("start")}>
                  Start reading
                </button>
                <button type="button" className="button secondary compact" onClick={() => addSession("past")}>
                  Add past read
                </button>
              </div>
            </div>
            {draft.readingSessions.length === 0 ? (
              <p className="field-hint">No reading sessions recorded yet.</p>
            ) : (
              <div className="session-list">
                {draft.readingSessions.map((session, index) => {
                  const title = sessionTitle(session, index);
                  const percent = progressPercent(session, pages);
                  return (
                    <div
                      className={`session-row ${session.finishedAt ? "completed" : "active"}`}
                      key={`${session.id}-${index}`}
                      role="group"
                      aria-label={title}
                    >
                      <div className="session-row-header">
                        <div>
                          <strong>{title}</strong>
                          <small>{session.finishedAt ? "Completed reading session" : "Reading in progress"}</small>
                        </div>
                        <div className="inline-actions">
                          {percent !== undefined && <span className="chip">{percent}%</span>}
                          <button
                            type="button"
                            className="icon-button danger"
                            aria-label={`Remove ${title.toLowerCase()}`}
                            onClick={() => change((current) => removeReadingSession(current, index))}
                          >
                            <Trash2 aria-hidden="true" />
                          </button>
                        </div>
                      </div>
                      {percent !== undefined && (
                        <div className="session-progress">
                          <div className="progress">
                            <span className="progress-fill" style={{ width: `${percent}%` }} />
                          </div>
                          <small>
                            {(session.progressPages ?? 0).toLocaleString()} of {(pages ?? 0).toLocaleString()} pages
                          </small>
                        </div>
                      )}
                      <div className="session-fields">
                        {sessionInput(index, "startedAt", "Started", { type: "date" })}
                        {sessionInput(index, "finishedAt", "Finished", { type: "date" })}
                        {/* A text box like "Pages": a number input would hand over nothing for "80 pages". */}
                        {sessionInput(index, "progressPages", "Current page", {
                          inputMode: "numeric",
                          placeholder: pages !== undefined ? `of ${pages}` : "Page",
                        })}
                        {sessionInput(index, "notes", "Session note", { placeholder: "Optional note about this read" }, true)}
                      </div>
                    </div>
                  );
                })}
              </div>
            )}
          </div>

          {textArea("review", "Your review", 5, "Your thoughts on the book…")}
          {textArea("notes", "Private notes", 4, "Edition notes, reminders, quotes to revisit…")}
        </div>
      </section>

      {saveError && (
        <p className="form-error" role="alert">
          {saveError}
        </p>
      )}
      <div className="modal-footer">
        <button type="button" className="button secondary" onClick={close} disabled={saving}>
          Cancel
        </button>
        <button type="submit" className="button primary" disabled={!canSave}>
          <BusyLabel busy={saving} idle="Save book" working="Saving…" />
        </button>
      </div>
    </Dialog>
  );
}
