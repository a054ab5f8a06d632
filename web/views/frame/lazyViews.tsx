// The views and dialogs the first screen does not show, each in its own chunk: loaded when first
// drawn, or earlier once the page is idle, so the entry script holds the frame and the library alone.
// The code of the flows that run later (backups, imports, merges, sync) is preloaded with them.
import { lazy, Suspense, useState, type ComponentType } from "react";
import type { ToolsViewProps } from "../tools/toolsView";
import type { ImportHistorySummary } from "../../transfer/import/importHistory";
import { loadLibraryFlowSteps } from "../tools/libraryFlows";
import { loadSyncPass } from "../../data/server/syncController";
import { FailureBoundary } from "./failureBoundary";

/** What closes a dialog, the way back to the library when it fails to draw. */
interface Closable {
  onClose?: () => void;
  onCancel?: () => void;
}

/**
 * A part loaded on demand. Loaded or not, it draws inside a failure boundary, so a part whose chunk
 * cannot be loaded or that throws while drawing shows the failure text: a view with the frame's way
 * back to the library, a dialog in a dialog whose way back closes it.
 */
function lazyView<Props extends object>(load: () => Promise<ComponentType<Props>>, kind: "view" | "dialog" = "dialog") {
  let loaded: ComponentType<Props> | undefined;
  let pending: Promise<ComponentType<Props>> | undefined;
  const preload = () =>
    (pending ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        pending = undefined;
        throw error;
      },
    ));
  const Deferred = lazy(async () => ({ default: await preload() }));
  function LazyView(props: Props) {
    // Chosen once per mount: changing from the deferred form to the loaded one would remount the part.
    const [Ready] = useState(() => loaded);
    const { onClose, onCancel } = props as Closable;
    return (
      <FailureBoundary dialog={kind === "dialog"} onBack={kind === "dialog" ? (onClose ?? onCancel) : undefined}>
        {Ready ? (
          <Ready {...props} />
        ) : (
          <Suspense fallback={null}>
            <Deferred {...props} />
          </Suspense>
        )}
      </FailureBoundary>
    );
  }
  return Object.assign(LazyView, { preload });
}

export const StatisticsView = lazyView(() => import("../../stats/view/statisticsView").then((module) => module.StatisticsView), "view");
export const ToolsView = lazyView<ToolsViewProps<ImportHistorySummary>>(() => import("../tools/toolsView").then((module) => module.ToolsView), "view");
export const ImportPreview = lazyView(() => import("../tools/importPreview").then((module) => module.ImportPreview));
export const LibraryCleanup = lazyView(() => import("../tools/libraryCleanup").then((module) => module.LibraryCleanup));
export const LendingView = lazyView(() => import("../lending/lendingView").then((module) => module.LendingView), "view");
export const FeedbackView = lazyView(() => import("../feedback/feedbackView").then((module) => module.FeedbackView), "view");
export const BookEditor = lazyView(() => import("../../catalog/editor/bookEditor").then((module) => module.BookEditor));
export const BarcodeScanner = lazyView(() => import("../../catalog/barcode/barcodeScanner").then((module) => module.BarcodeScanner));
export const ShelfManager = lazyView(() => import("../shelves/shelfManager").then((module) => module.ShelfManager));
export const BulkEditDialog = lazyView(() => import("../library/bulkEditDialog").then((module) => module.BulkEditDialog));
export const AdvancedFilterDialog = lazyView(() => import("../library/advancedFilterDialog").then((module) => module.AdvancedFilterDialog));
export const BookDetail = lazyView(() => import("../library/bookDetail").then((module) => module.BookDetail));
export const AccountView = lazyView(() => import("../account/accountView").then((module) => module.AccountView), "view");
export const InstallPrompt = lazyView(() => import("./installPrompt").then((module) => module.InstallPrompt), "view");

const deferredParts = [
  StatisticsView,
  ToolsView,
  ImportPreview,
  LibraryCleanup,
  LendingView,
  FeedbackView,
  BookEditor,
  BarcodeScanner,
  ShelfManager,
  BulkEditDialog,
  AdvancedFilterDialog,
  BookDetail,
  AccountView,
  InstallPrompt,
];
const deferredCode = [loadLibraryFlowSteps, loadSyncPass];

/** Loads every deferred part in the background; a part that fails is tried again when it is drawn or run. */
export function preloadDeferredParts(): void {
  for (const part of deferredParts) part.preload().catch(() => undefined);
  for (const load of deferredCode) load().catch(() => undefined);
}
