// Which dialog the root view draws over the page: one value for the whole dialog layer, so two of its
// dialogs are never open together, and a dialog whose subject left the library is closed in state
// (not only hidden) and cannot come back by itself. The start-up modals are the other layer, decided
// by `startupModals`.
import { useCallback, useState } from "react";
import type { ImportPlan } from "../../transfer/import/importHistory";

export type Overlay =
  | { kind: "detail"; bookId: string }
  | { kind: "newBook"; scannedIsbn?: string }
  | { kind: "editBook"; bookId: string }
  | { kind: "shelfManager" }
  | { kind: "cleanup" }
  | { kind: "advancedFilter" }
  | { kind: "bulkEdit" }
  | { kind: "importPreview"; plan: ImportPlan }
  | { kind: "scanner" };

export type OverlayKind = Overlay["kind"];

export interface LoadedLibrary {
  loading: boolean;
  /** Whether a book is in the library. */
  bookIds: { has(id: string): boolean };
  selectedIds: ReadonlySet<string>;
}

/** The overlay after the loaded books or the selection changed: the detail, the editor of a book and bulk edit close once their books are gone. */
export function overlayAfterLibraryChange(overlay: Overlay | undefined, library: LoadedLibrary): Overlay | undefined {
  if (!overlay || library.loading) return overlay;
  if ((overlay.kind === "detail" || overlay.kind === "editBook") && !library.bookIds.has(overlay.bookId)) return undefined;
  if (overlay.kind === "bulkEdit" && ![...library.selectedIds].some((id) => library.bookIds.has(id))) return undefined;
  return overlay;
}

export function useOverlay() {
  const [overlay, setOverlay] = useState<Overlay | undefined>();
  /** Opens an overlay in place of whichever was open. */
  const open = useCallback((next: Overlay) => setOverlay(next), []);
  /** Closes the overlay of this kind; a late close from one that was already replaced changes nothing. */
  const close = useCallback((kind: OverlayKind) => setOverlay((current) => (current?.kind === kind ? undefined : current)), []);
  /** Replaces the open overlay by what `change` makes of it. */
  const update = useCallback((change: (current: Overlay | undefined) => Overlay | undefined) => setOverlay(change), []);
  return { overlay, open, close, update };
}

export type OverlayState = ReturnType<typeof useOverlay>;
