// The import preview: what a pending import would create and update, shown before anything is written.
import { useState } from "react";
import { Check, Download, TriangleAlert } from "lucide-react";
import { useDestructiveFlowRunning } from "../../data/store/destructiveFlow";
import type { ImportPlan, ImportPreviewRow, PreviewAction } from "../../transfer/import/importHistory";
import { applyFailedMessage } from "../../transfer/import/importApply";
import { failureText } from "../../data/records/failureText";
import { Dialog } from "../../public/ui/dialog";
import { countOf, grouped } from "../../data/records/countText";
import { FlowStageLine } from "./flowStageLine";

export interface ImportPreviewProps {
  plan: ImportPlan;
  onImport(): Promise<unknown> | void;
  onCancel(): void;
}

export const previewRowLimit = 300;

type TabId = "all" | PreviewAction;

const actionBadges: Record<PreviewAction, { label: string; className: string }> = {
  new: { label: "New", className: "new" },
  update: { label: "Update", className: "update" },
  "ambiguous-new": { label: "New · review later", className: "ambiguous" },
};

export interface PreviewMetricProps {
  label: string;
  value: number;
  /** A metric that calls for attention: the warning style instead of a check mark when above 0. */
  warning?: boolean;
}

export function PreviewMetric({ label, value, warning = false }: PreviewMetricProps) {
  const positive = value > 0;
  return (
    <div className={`preview-metric${warning && positive ? " warning" : ""}`}>
      <span>
        {!warning && positive && <Check aria-hidden="true" />}
        {label}
      </span>
      <strong>{value.toLocaleString()}</strong>
    </div>
  );
}

function ambiguousNote(count: number): string {
  return `${count.toLocaleString()} record${count === 1 ? " has" : "s have"} more than one possible match. For safety, Leafmark will import those as separate books so nothing is merged incorrectly. You can resolve them later in Library Cleanup.`;
}

/** What the import would write, beside its buttons: "12 new · 3 matched · 2 new shelves". */
function previewSummary(plan: ImportPlan): string {
  const parts = [`${grouped(plan.createdBooks)} new`, `${grouped(plan.updatedBooks)} matched`];
  if (plan.createdShelves > 0) parts.push(countOf(plan.createdShelves, "new shelf", "new shelves", grouped));
  return parts.join(" · ");
}

function PreviewRow({ row }: { row: ImportPreviewRow }) {
  const badge = actionBadges[row.action] ?? actionBadges.new;
  return (
    <div className="preview-row">
      <div>
        <strong>{row.title}</strong>
        <span>{row.author}</span>
        {row.matchedTitle && <small>{`matches “${row.matchedTitle}”`}</small>}
      </div>
      <span className={`action-badge ${badge.className}`}>{badge.label}</span>
    </div>
  );
}

export function ImportPreview({ plan, onImport, onCancel }: ImportPreviewProps) {
  const [tab, setTab] = useState<TabId>("all");
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const flowRunning = useDestructiveFlowRunning();
  // While the writes are under way, leaving is not offered: the plan must stay until they end.
  const cancel = () => {
    if (!importing) onCancel();
  };

  const tabs: { id: TabId; label: string; count: number }[] = [
    { id: "all", label: "All", count: plan.total },
    { id: "new", label: "New", count: plan.createdBooks - plan.ambiguousBooks },
    { id: "update", label: "Matched", count: plan.updatedBooks },
  ];
  if (plan.ambiguousBooks > 0) tabs.push({ id: "ambiguous-new", label: "Ambiguous", count: plan.ambiguousBooks });
  const current = tabs.some((entry) => entry.id === tab) ? tab : "all";
  const rows = current === "all" ? plan.preview : plan.preview.filter((row) => row.action === current);

  const runImport = async () => {
    setImporting(true);
    setError(undefined);
    try {
      await onImport();
    } catch (failure) {
      setError(failureText(failure, applyFailedMessage));
    } finally {
      setImporting(false);
    }
  };

  return (
    <Dialog
      className="modal import-preview-modal"
      labelledBy="import-preview-title"
      eyebrow="Review before changing your library"
      title={`${`${plan.sourceName} import preview`}`}
      onDismiss={cancel}
      busy={importing}
    >
      <div className="import-preview-body">
        <div className="preview-metrics">
          <PreviewMetric label="New" value={plan.createdBooks} />
          <PreviewMetric label="Matched" value={plan.updatedBooks} />
          <PreviewMetric label="Ambiguous" value={plan.ambiguousBooks} warning />
          <PreviewMetric label="New shelves" value={plan.createdShelves} />
        </div>

        {plan.ambiguousBooks > 0 && (
          <div className="note warning">
            <TriangleAlert aria-hidden="true" />
            <p>{ambiguousNote(plan.ambiguousBooks)}</p>
          </div>
        )}

        <div className="tabs preview-tabs" role="group" aria-label="Preview rows">
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              className={entry.id === current ? "active" : undefined}
              aria-pressed={entry.id === current}
              onClick={() => setTab(entry.id)}
            >
              {`${entry.label} ${grouped(entry.count)}`}
            </button>
          ))}
        </div>

        <div className="preview-list">
          {rows.slice(0, previewRowLimit).map((row, index) => (
            <PreviewRow key={index} row={row} />
          ))}
        </div>
        {rows.length > previewRowLimit && (
          <p className="field-hint">{`Showing the first ${previewRowLimit} of ${rows.length.toLocaleString()} records in this view.`}</p>
        )}

        {plan.warnings.length > 0 && (
          <div className="import-notes">
            <h3>Import notes</h3>
            {plan.warnings.map((warning, index) => (
              <p key={index}>{`• ${warning}`}</p>
            ))}
          </div>
        )}
      </div>

      <div className="modal-actions import-preview-actions">
        {error ? (
          <p className="inline-error" role="alert">
            {error}
          </p>
        ) : importing ? (
          <FlowStageLine flow="import" className="preview-summary" />
        ) : (
          <p className="preview-summary">{previewSummary(plan)}</p>
        )}
        <button type="button" className="secondary-button" disabled={importing} onClick={cancel}>
          Cancel
        </button>
        <button type="button" className="primary-button" disabled={importing || flowRunning} onClick={runImport}>
          {importing ? (
            "Importing…"
          ) : (
            <>
              <Download size={16} aria-hidden="true" />
              {`Import ${countOf(plan.total, "book", "books", grouped)}`}
            </>
          )}
        </button>
      </div>
    </Dialog>
  );
}
