// The bulk edit dialog: one chosen change for every selected book, the export of the selection and
// its deletion.
import { useMemo, useState } from "react";
import { bookConditions, isSmartShelf, sortShelves, statusLabels, statusValues, type Book, type Shelf } from "../../data/records/records";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { useDestructiveFlowRunning } from "../../data/store/destructiveFlow";
import { failureText } from "../../data/records/failureText";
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
import { Dialog } from "../../public/ui/dialog";
import { Field } from "../../public/ui/field";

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

/** A choice as its value and its label. */
type Option = readonly [value: string, label: string];

const actionOptions: readonly Option[] = bulkActions.map(({ key, label }) => [key, label]);
const statusOptions: readonly Option[] = statusValues.map((status) => [status, statusLabels[status]]);
const conditionOptions: readonly Option[] = [[clearConditionValue, "Clear condition"], ...bookConditions.map((condition): Option => [condition, condition])];
const ownershipOptions: readonly Option[] = [
  ["true", "Owned"],
  ["false", "Not owned"],
];

function SelectField({
  label,
  value,
  options,
  onChange,
  note,
}: {
  label: string;
  value: string;
  options: readonly Option[];
  onChange(value: string): void;
  note?: string;
}) {
  return (
    <Field label={label} hint={note}>
      {(id) => (
        <select id={id} value={value} onChange={(event) => onChange(event.target.value)}>
          {options.map(([optionValue, optionLabel]) => (
            <option key={optionValue} value={optionValue}>
              {optionLabel}
            </option>
          ))}
        </select>
      )}
    </Field>
  );
}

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

  const applyToSelected = () => run(() => onApply(applyBulkEdit(books, { ...choice, shelfId }, nowIso(clock))), "Could not change the selected books.");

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
    <Dialog
      className="modal bulk-edit-modal"
      labelledBy="bulk-edit-title"
      eyebrow="Library maintenance"
      title={`Bulk edit ${bookCountText(books.length)}`}
      onDismiss={close}
      busy={working}
    >
      <div className="form-grid">
        <SelectField label="Action" value={choice.action} options={actionOptions} onChange={(value) => set("action", value as BulkAction)} />
        {choice.action === "status" && (
          <SelectField label="New status" value={choice.status} options={statusOptions} onChange={(value) => set("status", value)} />
        )}
        {choice.action === "condition" && (
          <SelectField label="Condition" value={choice.condition} options={conditionOptions} onChange={(value) => set("condition", value)} />
        )}
        {choice.action === "ownership" && (
          <SelectField
            label="Ownership"
            value={choice.ownership}
            options={ownershipOptions}
            onChange={(value) => set("ownership", value === "false" ? "false" : "true")}
          />
        )}
        {needsShelf && (
          <SelectField
            label="Shelf"
            value={shelfId ?? ""}
            options={[["", "Choose a regular shelf…"], ...regularShelves.map((shelf): Option => [shelf.id, shelf.name])]}
            onChange={(value) => set("shelfId", value || undefined)}
            note="Smart shelves are rule-based and cannot be assigned manually."
          />
        )}
        {(choice.action === "add_tags" || choice.action === "remove_tags") && (
          <Field label="Tags" hint="Separate multiple tags with commas.">
            {(id) => (
              <input id={id} value={choice.tagsText} placeholder="science fiction, favorite" onChange={(event) => set("tagsText", event.target.value)} />
            )}
          </Field>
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
    </Dialog>
  );
}
