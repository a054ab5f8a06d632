// The bulk edit dialog: one chosen change for every selected book, the export of the selection and
// its deletion.
import { useMemo, useState } from "react";
import { X } from "lucide-react";
import { bookConditions, isSmartShelf, sortShelves, statusLabels, statusValues, type Book, type Shelf } from "../data/records";
import { nowIso, systemClock, type Clock } from "../data/clock";
import { useDestructiveFlowRunning } from "../data/destructiveFlow";
import {
  applyBulkEdit,
  bookCountText,
  bulkActions,
  bulkDeleteQuestion,
  clearConditionValue,
  initialBulkEditChoice,
  type BulkAction,
  type BulkEditChoice,
} from "./bulkEdit";

export interface BulkEditDialogProps {
  /** The selected books that still exist, in the library's order. */
  books: readonly Book[];
  shelves: readonly Shelf[];
  onApply(books: Book[]): Promise<void>;
  onDelete(books: Book[]): Promise<void>;
  onExport(books: Book[]): unknown;
  onClose(): void;
  confirm?: (question: string) => boolean;
  clock?: Clock;
}

const failureText = (failure: unknown, fallback: string) => (failure instanceof Error && failure.message) || fallback;

export function BulkEditDialog({
  books,
  shelves,
  onApply,
  onDelete,
  onExport,
  onClose,
  confirm = (question) => window.confirm(question),
  clock = systemClock,
}: BulkEditDialogProps) {
  const [choice, setChoice] = useState<BulkEditChoice>(initialBulkEditChoice);
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const otherFlowRunning = useDestructiveFlowRunning();
  const regularShelves = useMemo(() => sortShelves(shelves).filter((shelf) => !isSmartShelf(shelf)), [shelves]);
  // A shelf deleted while the dialog is open no longer counts as chosen.
  const shelfId = regularShelves.some((shelf) => shelf.id === choice.shelfId) ? choice.shelfId : undefined;
  const needsShelf = choice.action === "add_shelf" || choice.action === "remove_shelf";
  const busy = working || otherFlowRunning;

  const set = <K extends keyof BulkEditChoice>(key: K, value: BulkEditChoice[K]) => setChoice((current) => ({ ...current, [key]: value }));
  const close = () => {
    if (!working) onClose();
  };

  const run = async (action: () => Promise<void>, fallback: string) => {
    setWorking(true);
    setError(undefined);
    try {
      await action();
      onClose();
    } catch (failure) {
      setError(failureText(failure, fallback));
    } finally {
      setWorking(false);
    }
  };

  const applyToSelected = () =>
    run(() => onApply(applyBulkEdit(books, { ...choice, shelfId }, nowIso(clock))), "Could not change the selected books.");

  const deleteSelected = () => {
    if (!confirm(bulkDeleteQuestion(books.length))) return;
    void run(() => onDelete([...books]), "Could not delete the selected books.");
  };

  const exportSelected = async () => {
    setError(undefined);
    try {
      await onExport([...books]);
    } catch (failure) {
      setError(failureText(failure, "Could not export the selected books."));
    }
  };

  return (
    <div className="modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && close()}>
      <div className="modal bulk-edit-modal" role="dialog" aria-modal="true" aria-labelledby="bulk-edit-title">
        <div className="modal-header">
          <div>
            <p className="eyebrow">Library maintenance</p>
            <h2 id="bulk-edit-title">Bulk edit {bookCountText(books.length)}</h2>
          </div>
          <button type="button" className="icon-button modal-close" aria-label="Close" disabled={working} onClick={close}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="form-grid">
          <label className="field">
            <span>Action</span>
            <select value={choice.action} onChange={(event) => set("action", event.target.value as BulkAction)}>
              {bulkActions.map(({ key, label }) => (
                <option key={key} value={key}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          {choice.action === "status" && (
            <label className="field">
              <span>New status</span>
              <select value={choice.status} onChange={(event) => set("status", event.target.value)}>
                {statusValues.map((status) => (
                  <option key={status} value={status}>
                    {statusLabels[status]}
                  </option>
                ))}
              </select>
            </label>
          )}
          {choice.action === "condition" && (
            <label className="field">
              <span>Condition</span>
              <select value={choice.condition} onChange={(event) => set("condition", event.target.value)}>
                <option value={clearConditionValue}>Clear condition</option>
                {bookConditions.map((condition) => (
                  <option key={condition} value={condition}>
                    {condition}
                  </option>
                ))}
              </select>
            </label>
          )}
          {choice.action === "ownership" && (
            <label className="field">
              <span>Ownership</span>
              <select value={choice.ownership} onChange={(event) => set("ownership", event.target.value === "false" ? "false" : "true")}>
                <option value="true">Owned</option>
                <option value="false">Not owned</option>
              </select>
            </label>
          )}
          {needsShelf && (
            <label className="field">
              <span>Shelf</span>
              <select value={shelfId ?? ""} onChange={(event) => set("shelfId", event.target.value || undefined)}>
                <option value="">Choose a regular shelf…</option>
                {regularShelves.map((shelf) => (
                  <option key={shelf.id} value={shelf.id}>
                    {shelf.name}
                  </option>
                ))}
              </select>
              <small>Smart shelves are rule-based and cannot be assigned manually.</small>
            </label>
          )}
          {(choice.action === "add_tags" || choice.action === "remove_tags") && (
            <label className="field">
              <span>Tags</span>
              <input value={choice.tagsText} placeholder="science fiction, favorite" onChange={(event) => set("tagsText", event.target.value)} />
              <small>Separate multiple tags with commas.</small>
            </label>
          )}
        </div>
        <div className="bulk-actions">
          <button type="button" className="primary-button" disabled={busy || (needsShelf && !shelfId)} onClick={() => void applyToSelected()}>
            {working ? "Working…" : "Apply to selected"}
          </button>
          <button type="button" className="secondary-button" disabled={busy} onClick={() => void exportSelected()}>
            Export selected
          </button>
          <button type="button" className="secondary-button danger" disabled={busy} onClick={deleteSelected}>
            Delete selected
          </button>
        </div>
        {error && <p className="form-error">{error}</p>}
        <p className="note">Only the fields you choose here are changed. Ratings, reviews, reading history and other metadata stay untouched.</p>
      </div>
    </div>
  );
}
