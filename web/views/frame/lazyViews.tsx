// The views and dialogs the first screen does not show, each in its own chunk: loaded when first
// drawn, or earlier once the page is idle, so the entry script holds the frame and the library alone.
// The code of the flows that run later (backups, imports, merges, sync) is preloaded with them.
import { Component, lazy, Suspense, useState, type ComponentType, type ReactNode } from "react";
import type { ToolsViewProps } from "../tools/toolsView";
import type { ImportHistoryEntry } from "../../transfer/import/importHistory";
import { loadLibraryFlowSteps } from "../tools/libraryFlows";
import { loadSyncPass } from "../../data/server/syncController";
import { partLoadFailureText } from "./onDemand";

/** Shown in place of a part whose chunk could not be loaded (an update replaced the files, say). */
class LoadFailure extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    if (this.state.failed) return <p className="lazy-view-failure" role="alert">{partLoadFailureText}</p>;
    return this.props.children;
  }
}

function lazyView<Props extends object>(load: () => Promise<ComponentType<Props>>) {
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
    if (Ready) return <Ready {...props} />;
    return (
      <LoadFailure>
        <Suspense fallback={null}>
          <Deferred {...props} />
        </Suspense>
      </LoadFailure>
    );
  }
  return Object.assign(LazyView, { preload });
}

export const StatisticsView = lazyView(() => import("../../stats/view/statisticsView").then((module) => module.StatisticsView));
export const ToolsView = lazyView<ToolsViewProps<ImportHistoryEntry>>(() => import("../tools/toolsView").then((module) => module.ToolsView));
export const ImportPreview = lazyView(() => import("../tools/importPreview").then((module) => module.ImportPreview));
export const LibraryCleanup = lazyView(() => import("../tools/libraryCleanup").then((module) => module.LibraryCleanup));
export const LendingView = lazyView(() => import("../lending/lendingView").then((module) => module.LendingView));
export const FeedbackView = lazyView(() => import("../feedback/feedbackView").then((module) => module.FeedbackView));
export const BookEditor = lazyView(() => import("../../catalog/editor/bookEditor").then((module) => module.BookEditor));
export const BarcodeScanner = lazyView(() => import("../../catalog/barcode/barcodeScanner").then((module) => module.BarcodeScanner));
export const ShelfManager = lazyView(() => import("../shelves/shelfManager").then((module) => module.ShelfManager));
export const BulkEditDialog = lazyView(() => import("../library/bulkEditDialog").then((module) => module.BulkEditDialog));
export const AdvancedFilterDialog = lazyView(() => import("../library/advancedFilterDialog").then((module) => module.AdvancedFilterDialog));
export const BookDetail = lazyView(() => import("../library/bookDetail").then((module) => module.BookDetail));
export const AccountView = lazyView(() => import("../account/accountView").then((module) => module.AccountView));
export const InstallPrompt = lazyView(() => import("./installPrompt").then((module) => module.InstallPrompt));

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
