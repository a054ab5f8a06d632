// Where the catalogue tools sit inside the book editor: the lookup panel and "Targeted metadata repair"
// at the top, and "Load catalog covers" among the cover actions. They change the working copy only
// through `onChange`, and never store anything: only saving the editor does.
import { useEffect, useRef, type ReactNode } from "react";
import { Images, LoaderCircle, Wand2 } from "lucide-react";
import { setCoverChoices, type BookDraft, type DraftChange } from "../editor/bookEditorDraft";
import { coverListOf, type CatalogCandidate } from "./catalogCandidate";
import { applyCandidate, repairMessage } from "./catalogFill";
import { findRepairRecord, gatherCatalogCovers } from "./catalogLookup";
import { CatalogLookupPanel } from "./catalogLookupPanel";
import { failureText } from "../../data/records/failureText";
import { useLatest, useMountedRef } from "../../public/ui/hooks";
import { setCatalogActionNotes, useCatalogActionNotes, type CatalogActionNotes } from "./catalogActionNotes";

/** The editor's one running mark shared by "Fill missing metadata" and "Load catalog covers". */
export type CatalogTask = "missing" | "covers";

export interface CatalogToolProps {
  draft: BookDraft;
  onChange: (change: DraftChange) => void;
  catalogTask?: CatalogTask;
  onCatalogTaskChange: (task: CatalogTask | undefined) => void;
}

export interface CatalogLookupSlotProps extends CatalogToolProps {
  /** The initial ISBN for a new book; the ISBN, else title and author, of a stored one. */
  initialQuery: string;
  /** Search once by itself right after the panel is first shown (a scanned ISBN). */
  autoSearch: boolean;
}

const canRunCatalogAction = ({ draft, catalogTask }: CatalogToolProps) => catalogTask === undefined && draft.title.trim() !== "" && draft.author.trim() !== "";

/**
 * Runs one of the two editor actions under the shared running mark, with both lines cleared first;
 * the action's result becomes the message, a failure its own text or the fallback.
 */
function useCatalogAction(props: CatalogToolProps, task: CatalogTask, fallback: string, action: () => Promise<string>) {
  const [, setNotes] = useCatalogActionNotes(props.draft.id);
  const running = useRef(false);
  const mounted = useMountedRef();
  const note = (notes: CatalogActionNotes) => {
    if (mounted.current) setNotes(notes);
  };
  return async () => {
    if (running.current || !canRunCatalogAction(props)) return;
    running.current = true;
    props.onCatalogTaskChange(task);
    note({});
    try {
      note({ message: await action() });
    } catch (failure) {
      note({ error: failureText(failure, fallback) });
    } finally {
      running.current = false;
      props.onCatalogTaskChange(undefined);
    }
  };
}

function CatalogActionLines({ draftId }: { draftId: string }) {
  const [notes] = useCatalogActionNotes(draftId);
  return (
    <>
      {notes.message && (
        <p className="inline-success" role="status">
          {notes.message}
        </p>
      )}
      {notes.error && (
        <p className="inline-error" role="alert">
          {notes.error}
        </p>
      )}
    </>
  );
}

/**
 * The lookup panel's query box handles Enter itself: its key handler calls `preventDefault`, and the
 * editor then does not submit the form.
 */
export function CatalogLookupSlot(props: CatalogLookupSlotProps): ReactNode {
  const { draft, onChange, catalogTask, initialQuery, autoSearch } = props;
  const latest = useLatest(draft);
  const draftId = draft.id;
  useEffect(() => () => setCatalogActionNotes(draftId, undefined), [draftId]);

  const applyChosen = (candidate: CatalogCandidate) => {
    onChange((current) => applyCandidate(current, candidate).draft);
  };

  const fillMissing = useCatalogAction(props, "missing", "Could not fill missing metadata.", async () => {
    const record = await findRepairRecord(latest.current);
    const { filled } = applyCandidate(latest.current, record);
    onChange((current) => applyCandidate(current, record).draft);
    return repairMessage(filled, coverListOf(record));
  });

  return (
    <>
      <CatalogLookupPanel initialQuery={initialQuery} autoSearch={autoSearch} onApply={applyChosen} />
      <section className="inset-panel" aria-label="Targeted metadata repair">
        <div className="editor-section-header">
          <div>
            <h3>Targeted metadata repair</h3>
            <p>Fill only blank catalog fields. Leafmark does not replace metadata you already have.</p>
          </div>
          <button type="button" className="button secondary compact" disabled={!canRunCatalogAction(props)} onClick={() => void fillMissing()}>
            {catalogTask === "missing" ? <LoaderCircle className="spin" aria-hidden="true" /> : <Wand2 aria-hidden="true" />}
            Fill missing metadata
          </button>
        </div>
      </section>
      <CatalogActionLines draftId={draftId} />
    </>
  );
}

export function CatalogCoversActionSlot(props: CatalogToolProps): ReactNode {
  const { onChange, catalogTask } = props;
  const latest = useLatest(props.draft);
  const loadCovers = useCatalogAction(props, "covers", "Could not load catalog covers.", async () => {
    const { covers, message } = await gatherCatalogCovers(latest.current);
    onChange((current) => setCoverChoices(current, covers));
    return message;
  });
  return (
    <button type="button" className="secondary" disabled={!canRunCatalogAction(props)} onClick={() => void loadCovers()}>
      {catalogTask === "covers" ? <LoaderCircle className="spin" aria-hidden="true" /> : <Images aria-hidden="true" />}
      Load catalog covers
    </button>
  );
}
