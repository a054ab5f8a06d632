// The one message line and one error line that "Fill missing metadata" and "Load catalog covers" share.
// The two buttons sit in different places of the editor, so their lines live here, per working copy.
import { useCallback, useSyncExternalStore } from "react";

export interface CatalogActionNotes {
  message?: string;
  error?: string;
}

const empty: CatalogActionNotes = {};
const notesByDraft = new Map<string, CatalogActionNotes>();
const listeners = new Set<() => void>();

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function setCatalogActionNotes(draftId: string, notes: CatalogActionNotes | undefined): void {
  if (notes) notesByDraft.set(draftId, notes);
  else notesByDraft.delete(draftId);
  for (const listener of listeners) listener();
}

/** The lines of one editor's working copy and the setter both actions write them through. */
export function useCatalogActionNotes(draftId: string): [CatalogActionNotes, (notes: CatalogActionNotes) => void] {
  const notes = useSyncExternalStore(subscribe, () => notesByDraft.get(draftId) ?? empty);
  const set = useCallback((next: CatalogActionNotes) => setCatalogActionNotes(draftId, next), [draftId]);
  return [notes, set];
}
