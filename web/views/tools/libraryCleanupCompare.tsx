// The duplicate comparison dialog: the records of one group side by side, the keeper chosen, then
// merged into it or declared separate.
import { useId, useState } from "react";
import type { Book } from "../../data/records/records";
import { isMissing } from "../../data/records/records";
import { useDestructiveFlowRunning } from "../../data/store/destructiveFlow";
import type { DuplicateGroup } from "../../transfer/cleanup/duplicateGroups";
import { Dialog } from "../../public/ui/dialog";

/** How a merge asked from the cleanup dialog ended. */
export type MergeOutcome = "merged" | "declined" | "failed";

export interface CompareRow {
  label: string;
  values: string[];
  differs: boolean;
}

const shown = (value: unknown) => (isMissing(value) ? "—" : String(value));

const rowValues: [string, (book: Book) => string][] = [
  ["ISBN", (book) => shown(book.isbn)],
  ["Publication", (book) => shown(book.publicationYear)],
  ["Publisher", (book) => shown(book.publisher)],
  ["Format", (book) => shown(book.format)],
  ["Pages", (book) => (typeof book.pages === "number" && Number.isFinite(book.pages) ? book.pages.toLocaleString() : shown(book.pages))],
  ["Series", (book) => (isMissing(book.series) ? "—" : isMissing(book.seriesVolume) ? String(book.series) : `${book.series} #${book.seriesVolume}`)],
  ["Condition", (book) => shown(book.condition)],
  ["Rating", (book) => (typeof book.rating === "number" && Number.isFinite(book.rating) ? `${book.rating} ★` : "—")],
  ["Readings", (book) => String(Array.isArray(book.readDates) ? book.readDates.length : 0)],
  ["Tags", (book) => (Array.isArray(book.tags) && book.tags.length > 0 ? book.tags.join(", ") : "—")],
];

/** The comparison rows of the books, each marked when its shown values are not all equal. */
export function compareRows(books: readonly Book[]): CompareRow[] {
  return rowValues.map(([label, value]) => {
    const values = books.map(value);
    return { label, values, differs: values.some((entry) => entry !== values[0]) };
  });
}

export interface DuplicateCompareProps {
  group: DuplicateGroup;
  onClose(): void;
  onOpen(book: Book): void;
  /** Asks the merge confirmation and merges. */
  onMerge(keeper: Book, others: Book[]): Promise<MergeOutcome>;
  /** Declares the books separate; a rejection keeps the dialog open. */
  onMarkSeparate(books: Book[]): Promise<boolean>;
}

/** The comparison dialog (`duplicateCompare`). */
export function DuplicateCompare({ group, onClose, onOpen, onMerge, onMarkSeparate }: DuplicateCompareProps) {
  const [keeperId, setKeeperId] = useState<string | undefined>(group.books[0]?.id);
  const [busy, setBusy] = useState<"merge" | "separate" | undefined>();
  const flowRunning = useDestructiveFlowRunning();
  const radioName = useId();
  const titleId = useId();
  const keeper = group.books.find((book) => book.id === keeperId);
  const rows = compareRows(group.books);
  const strength = group.confidence === "high" ? "Strong" : "Possible";
  const close = () => {
    if (!busy) onClose();
  };

  const merge = async () => {
    if (!keeper) return;
    setBusy("merge");
    const outcome = await onMerge(
      keeper,
      group.books.filter((book) => book.id !== keeper.id),
    );
    setBusy(undefined);
    if (outcome !== "failed") onClose();
  };

  const markSeparate = async () => {
    setBusy("separate");
    const done = await onMarkSeparate(group.books);
    setBusy(undefined);
    if (done) onClose();
  };

  return (
    <Dialog
      className="modal duplicate-compare-modal"
      backdropClassName="duplicate-compare-backdrop"
      labelledBy={titleId}
      eyebrow="Duplicate reconciliation"
      title="Compare records"
      onDismiss={close}
      busy={busy !== undefined}
    >
      <div className={group.editionConflict ? "note edition-warning" : "note"}>
        <h3>{group.editionConflict ? "Possible separate editions" : `${strength} duplicate match`}</h3>
        <p>{group.reason}. Choose the record to keep if these are truly duplicates, or mark the whole group as separate so Leafmark stops asking.</p>
      </div>
      <div className="compare-frame">
        <table className="compare-table">
          <thead>
            <tr>
              <th scope="col">
                <span className="visually-hidden">Field</span>
              </th>
              {group.books.map((book) => (
                <th key={book.id} scope="col" className={book.id === keeperId ? "keeper" : undefined}>
                  <label className="check-row">
                    <input type="radio" name={radioName} checked={book.id === keeperId} onChange={() => setKeeperId(book.id)} />
                    Keep this
                  </label>
                  <button type="button" className="text-button title-link" onClick={() => onOpen(book)}>
                    {book.title}
                  </button>
                  <span>{book.author}</span>
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.label} className={row.differs ? "differs" : undefined}>
                <th scope="row">{row.label}</th>
                {row.values.map((value, index) => (
                  <td key={group.books[index].id} className={group.books[index].id === keeperId ? "keeper" : undefined}>
                    {value}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <p className="modal-intro">
        Merging preserves reading sessions, shelves, tags, source IDs, lending history and the strongest available catalog fields. A safety backup is created
        before the merge.
      </p>
      <div className="modal-actions">
        <button type="button" className="secondary-button" disabled={busy !== undefined || flowRunning} onClick={markSeparate}>
          Keep as separate editions/copies
        </button>
        <button type="button" className="secondary-button ghost" disabled={busy !== undefined} onClick={close}>
          Cancel
        </button>
        <button type="button" className="primary-button" disabled={!keeper || busy !== undefined || flowRunning} onClick={merge}>
          {busy === "merge" ? "Merging…" : "Merge into selected record"}
        </button>
      </div>
    </Dialog>
  );
}
