// Where the book editor's cover block sits, after "Tags": the cover preview, catalogue cover choices,
// "Cover URL" and the cover actions.
import type { ReactNode } from "react";
import type { BookDraft, DraftChange } from "../editor/bookEditorDraft";
import { CoverBlock } from "./coverBlock";

export interface EditorCoverSlotProps {
  /** The working copy; its cover state is the flat cover fields, the choices and the last cover error. */
  draft: BookDraft;
  /** The stored book's `updatedAt`, the version of an archived cover's address. */
  updatedAt?: string;
  /** Applies a change to the working copy as it is when the change arrives. */
  onChange: (change: DraftChange) => void;
  /** The catalogue's "Load catalog covers" button, shown first among the cover actions. */
  catalogCoversAction?: ReactNode;
}

export function EditorCoverSlot({ draft, updatedAt, onChange, catalogCoversAction }: EditorCoverSlotProps): ReactNode {
  return <CoverBlock cover={draft} updatedAt={updatedAt} onChange={onChange} catalogCoversAction={catalogCoversAction} />;
}
