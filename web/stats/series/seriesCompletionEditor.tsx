// The series completion dialog: the expected main-line count, which checklist entries count, and
// manual entries, saved as one override for the whole series or removed to restore automatic detection.
import { useState } from "react";
import { Check, Plus, Trash2 } from "lucide-react";
import { nowIso, randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";
import type { SeriesCatalogBook, SeriesCompletionOverride } from "../../data/records/records";
import { textList, type SeriesProgress } from "./series";
import { Dialog } from "../../public/ui/dialog";
import { Field } from "../../public/ui/field";
import { BusyLabel } from "../../public/ui/busyLabel";

export interface SeriesCompletionEditorProps {
  series: SeriesProgress;
  onSave(override: SeriesCompletionOverride | undefined): Promise<void>;
  onClose(): void;
  clock?: Clock;
  newId?: IdSource;
}

interface ManualRow {
  providerId: string;
  title: string;
  position: string;
}

/** The count the field shows when nothing overrides it. */
export function automaticCountText(series: SeriesProgress): string {
  if (series.catalogTotal !== undefined) return String(series.catalogTotal);
  if (series.catalogPrimaryBooksCount !== undefined) return String(series.catalogPrimaryBooksCount);
  return "";
}

function differsFromChecklist(checked: ReadonlySet<string>, all: readonly string[]): boolean {
  return checked.size !== all.length || [...checked].some((id) => !all.includes(id));
}

export function SeriesCompletionEditor({ series, onSave, onClose, clock = systemClock, newId = randomId }: SeriesCompletionEditorProps) {
  const override = series.completionOverride;
  const entryIds = series.catalogBooks.map((entry) => entry.providerId);
  const automaticText = automaticCountText(series);
  const [countText, setCountText] = useState(() =>
    override?.expectedCount !== undefined && override.expectedCount !== null ? String(override.expectedCount) : automaticText,
  );
  // The checklist already honours the saved rules, so every entry on it counts: each box starts ticked.
  const [checked, setChecked] = useState<Set<string>>(() => new Set(entryIds));
  const [manualRows, setManualRows] = useState<ManualRow[]>(() =>
    (Array.isArray(override?.manualBooks) ? override.manualBooks : []).map((book) => ({
      providerId: String(book.providerId ?? ""),
      title: String(book.title ?? ""),
      position: String(book.position ?? ""),
    })),
  );
  const [saving, setSaving] = useState(false);

  const customised = countText !== automaticText || differsFromChecklist(checked, entryIds) || manualRows.length > 0;

  const run = async (next: SeriesCompletionOverride | undefined) => {
    if (saving) return;
    setSaving(true);
    try {
      await onSave(next);
      onClose();
    } catch {
      // The dialog stays open with its values; the store's failure has no message here.
    } finally {
      setSaving(false);
    }
  };

  const buildOverride = (): SeriesCompletionOverride => {
    const count = Number(countText);
    const manualIds = new Set(manualRows.map((row) => row.providerId));
    // Unticking every entry is no choice at all: nothing is left out.
    const unchecked = checked.size === 0 ? [] : entryIds.filter((id) => !checked.has(id));
    // Entries left out stay out on every later save; only automatic detection offers them again.
    const excludedProviderIds = [...new Set([...textList(override?.excludedProviderIds), ...unchecked.filter((id) => !manualIds.has(id))])];
    const pinned = excludedProviderIds.length > 0 || textList(override?.includedProviderIds).length > 0;
    const next: SeriesCompletionOverride = {
      // An empty list means no choice: every catalogue row counts.
      includedProviderIds: pinned ? [...checked] : [],
      excludedProviderIds,
      updatedAt: nowIso(clock),
    };
    if (countText.trim() !== "" && Number.isInteger(count) && count > 0) next.expectedCount = count;
    const manualBooks = manualRows
      .filter((row) => row.title.trim() !== "" && !unchecked.includes(row.providerId))
      .map((row) => {
        const book = { providerId: row.providerId, title: row.title.trim() } as SeriesCatalogBook;
        if (row.position.trim() !== "") book.position = row.position.trim();
        return book;
      });
    if (manualBooks.length > 0) next.manualBooks = manualBooks;
    return next;
  };

  const toggle = (id: string) =>
    setChecked((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const editRow = (index: number, field: "title" | "position", value: string) =>
    setManualRows((rows) => rows.map((row, i) => (i === index ? { ...row, [field]: value } : row)));

  const rawCount = series.rawCatalogCount;
  return (
    <Dialog className="modal series-editor-modal" labelledBy="series-editor-title" eyebrow="Series completion" title={series.name} onDismiss={onClose}>
      <div className="inset-panel modal-intro">
        <strong>Define the mainline collection</strong>
        <p>
          Leafmark reconciles duplicate catalog rows with clearly numbered books already in your library. Multi-volume entries such as 1 &amp; 2 can satisfy
          more than one position. You can override the expected count or checklist when automatic detection still gets a series wrong.
        </p>
        {typeof rawCount === "number" && rawCount > series.catalogBooks.length && (
          <p>
            Automatic reconciliation turned {rawCount.toLocaleString()} raw catalog entries into {series.catalogBooks.length.toLocaleString()} mainline
            positions.
          </p>
        )}
      </div>
      <section className="modal-section">
        <Field label="Expected mainline positions" hint="This controls the collection denominator. Leave blank to use the reconciled catalog.">
          {(id) => (
            <input id={id} type="number" min={1} step={1} placeholder="e.g. 5" value={countText} onChange={(event) => setCountText(event.target.value)} />
          )}
        </Field>
      </section>
      <section className="modal-section">
        <h3>Books that count toward completion</h3>
        <p className="field-hint">Uncheck side stories or other positions you do not want included in the mainline sequence.</p>
        {series.catalogBooks.length === 0 ? (
          <p className="note">No catalog checklist is available yet. You can still set an expected count or add manual entries below.</p>
        ) : (
          <ul className="checklist">
            {series.catalogBooks.map((entry) => (
              <li key={entry.providerId} className={checked.has(entry.providerId) ? "checklist-row" : "checklist-row excluded"}>
                <input type="checkbox" aria-label={entry.title} checked={checked.has(entry.providerId)} onChange={() => toggle(entry.providerId)} />
                <span>{entry.position ? `#${entry.position}` : "—"}</span>
                <span>{entry.title}</span>
                <span>
                  {entry.owned ? (
                    <>
                      <Check size={13} aria-hidden="true" /> Owned
                    </>
                  ) : entry.inLibrary ? (
                    "In library · not owned"
                  ) : null}
                </span>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="modal-section">
        <h3>Manual entries</h3>
        <p className="field-hint">Add a mainline book the catalog omitted.</p>
        {manualRows.length > 0 && (
          <ul className="checklist">
            {manualRows.map((row, index) => (
              <li key={row.providerId} className="checklist-row">
                <input placeholder="#" aria-label="Series position" value={row.position} onChange={(event) => editRow(index, "position", event.target.value)} />
                <input placeholder="Book title" aria-label="Book title" value={row.title} onChange={(event) => editRow(index, "title", event.target.value)} />
                <button
                  type="button"
                  className="icon-button danger"
                  aria-label="Remove manual entry"
                  onClick={() => setManualRows((rows) => rows.filter((_, i) => i !== index))}
                >
                  <Trash2 size={15} aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        )}
        <button
          type="button"
          className="secondary-button"
          onClick={() => setManualRows((rows) => [...rows, { providerId: `manual:${newId()}`, title: "", position: "" }])}
        >
          <Plus size={15} aria-hidden="true" />
          Add entry
        </button>
      </section>
      <div className="modal-actions">
        {(override || customised) && (
          <button type="button" className="secondary-button" disabled={saving} onClick={() => void run(undefined)}>
            Use automatic detection
          </button>
        )}
        <button type="button" className="secondary-button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="primary-button" disabled={saving} onClick={() => void run(buildOverride())}>
          <BusyLabel busy={saving} idle="Save completion rules" working="Saving…" />
        </button>
      </div>
    </Dialog>
  );
}
