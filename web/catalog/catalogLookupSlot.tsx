// Where the catalogue tools sit inside the book editor: the lookup panel and "Targeted metadata repair"
// at the top, and "Load catalog covers" among the cover actions. They render nothing until the
// catalogue tools are mounted here; they change the working copy only through `onChange`.
import type { ReactNode } from "react";
import type { BookDraft, DraftChange } from "./bookEditorDraft";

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

/**
 * The lookup panel's query box handles Enter itself: its key handler calls `preventDefault`, and the
 * editor then does not submit the form.
 */
export function CatalogLookupSlot(_props: CatalogLookupSlotProps): ReactNode {
  return null;
}

export function CatalogCoversActionSlot(_props: CatalogToolProps): ReactNode {
  return null;
}
