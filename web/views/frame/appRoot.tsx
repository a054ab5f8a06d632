// The root view: the page-wide state, the sidebar, the one visible view, the overlays in their
// order and the root's small flows; the account session, the dialog layer, the filtered library and
// the start-up effects each live in their own hook.
import { useCallback, useEffect, useRef, useState } from "react";
import { useLibrary } from "../../data/store/libraryState";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import type { Book } from "../../data/records/records";
import { copyRuleGroups } from "../../data/shelves/shelfRules";
import { shelfHandlers } from "../../data/shelves/shelfRulesActions";
import { randomId } from "../../data/records/clock";
import { failureText } from "../../data/records/failureText";
import { useSyncState } from "../../data/server/syncController";
import type { AccountFlowContext } from "../../data/server/accountFlows";
import { archiveCover, coverAssetUrl } from "../../data/server/apiEndpoints";
import { getAuthToken } from "../../data/server/apiClient";
import { CoverAssetUrlContext } from "../../catalog/covers/coverImage";
import { coverFieldsForSave } from "../../catalog/covers/coverSave";
import { handleDeleteGoal, handleSaveGoal } from "../../stats/goals/goalsFlows";
import { handleBulkDelete, handleBulkSave } from "../library/bulkEditFlows";
import type { AdvancedFilter } from "../library/advancedFilterRecord";
import { detailNeighbours } from "../library/detailNeighbours";
import { LibraryPage } from "../library/libraryPage";
import { useLibraryViewState } from "../library/libraryViewState";
import { useFilteredLibrary } from "../library/filteredLibrary";
import { pickRandomBook } from "../library/libraryFilter";
import { useLibraryFlows } from "../tools/libraryFlows";
import { AccountWelcome } from "../account/accountWelcome";
import {
  AccountView,
  AdvancedFilterDialog,
  BarcodeScanner,
  BookDetail,
  BookEditor,
  BulkEditDialog,
  FeedbackView,
  ImportPreview,
  InstallPrompt,
  LendingView,
  LibraryCleanup,
  ShelfManager,
  StatisticsView,
  ToolsView,
} from "./lazyViews";
import { Sidebar } from "./sidebar";
import { LibraryOpening } from "./libraryOpening";
import { hasAccountLinkParameter } from "./pageAddress";
import { startupModals } from "./startupModals";
import { defaultRootServices, type RootServices } from "./rootServices";
import type { ViewId } from "./viewIds";
import { UpdateRequiredDialog } from "./updateRequiredDialog";
import { useAccountSession } from "./accountSession";
import { overlayAfterLibraryChange, useOverlay } from "./overlayState";
import { useStartupEffects } from "./startupEffects";
import { loadOnDemand } from "./onDemand";
import { BackToLibrary, FailureBoundary } from "./failureBoundary";
import { useLatest } from "../../public/ui/hooks";
import { startSyncInBackground } from "./backgroundSync";

// Flows run from views that load on demand themselves; their code waits for the first call.
type AccountFlows = typeof import("../../data/server/accountFlows");
const loadAccountFlows = (): Promise<AccountFlows> => import("../../data/server/accountFlows");
const loadSeriesFlows = () => import("../../stats/series/seriesFlows");

export interface AppRootProps {
  services?: RootServices;
  openRepository?: () => Promise<LibraryRepository>;
  /** Called once, when the whole library has been read and drawn the first time. */
  onLibraryLoaded?: () => void;
}

export function AppRoot({ services = defaultRootServices, openRepository, onLibraryLoaded }: AppRootProps) {
  const library = useLibrary(openRepository);
  const { repository, books, shelves } = library;

  const [currentView, setCurrentView] = useState<ViewId>(() => (hasAccountLinkParameter() ? "account" : "library"));
  const showAccountView = useCallback(() => setCurrentView("account"), []);
  const session = useAccountSession(showAccountView, library.firstScreenDrawn);
  const { account } = session;
  const libraryView = useLibraryViewState();
  const { setSearchText, setStatusFilter, setShelfFilter, setAdvancedFilter, setRandomPickId, shelfFilter, advancedFilter } = libraryView;
  const { overlay, open, close, update: updateOverlay } = useOverlay();
  const [requiredServerVersion, setRequiredServerVersion] = useState<string | undefined>();
  const sync = useSyncState({ repository, account, refresh: () => library.refresh() });
  const runSync = sync.controller.runSync;

  /** Write flows start a pass without waiting for it; its failure is the account view's to show. */
  const startSync = useCallback(() => startSyncInBackground({ repository, account }, runSync), [repository, account, runSync]);

  const flows = useLibraryFlows({
    library,
    libraryView,
    startSync,
    onMerged: (merged, removedIds) =>
      updateOverlay((current) => (current?.kind === "detail" && removedIds.includes(current.bookId) ? { kind: "detail", bookId: merged.id } : current)),
    showImportPlan: (plan) => open({ kind: "importPreview", plan }),
    closeImportPreview: () => close("importPreview"),
  });
  // Until the whole library is read, only its first page is drawn; nothing else sees it.
  const libraryLoaded = !library.loading;
  const { membership, filtered, sortAllBooks, selectedBooks, randomPick } = useFilteredLibrary(libraryLoaded ? books : library.firstPage, shelves, libraryView);

  useStartupEffects({
    services,
    onUpdateRequired: setRequiredServerVersion,
    fetchAccount: session.fetchAccount,
    syncController: sync.controller,
    repository,
    account,
    startSync,
    loading: library.loading,
    bookCount: books.length,
    runDailyBackup: flows.runDailyBackup,
    reloadBackupLists: flows.reloadBackupLists,
    currentView,
    libraryView,
  });

  const loadedOnce = useRef(onLibraryLoaded);
  useEffect(() => {
    if (!libraryLoaded) return;
    loadedOnce.current?.();
    loadedOnce.current = undefined;
  }, [libraryLoaded]);

  // A detail, an editor or bulk edit whose books left the library (a sync pull, an undo) closes.
  // The membership map has an entry for every book, kept across saves, so no set of ids is built for each change.
  const bookIds = membership.shelfNames;
  useEffect(() => {
    updateOverlay((current) => overlayAfterLibraryChange(current, { loading: library.loading, bookIds, selectedIds: libraryView.selectedIds }));
  }, [updateOverlay, library.loading, bookIds, libraryView.selectedIds]);

  const openDetail = useCallback((book: Book) => open({ kind: "detail", bookId: book.id }), [open]);
  const openEditor = useCallback((book: Book) => open({ kind: "editBook", bookId: book.id }), [open]);
  const openNewBookEditor = useCallback(() => open({ kind: "newBook" }), [open]);
  const openEditorWithIsbn = useCallback((isbn: string) => open({ kind: "newBook", scannedIsbn: isbn }), [open]);
  const { endSelection: endLibrarySelection, setBookSelected } = libraryView;
  const endSelection = useCallback(() => {
    endLibrarySelection();
    close("bulkEdit");
  }, [endLibrarySelection, close]);

  const handleSaveBook = useCallback(
    async (book: Book) => {
      await library.putBook({ ...book, shelfIds: book.shelfIds ?? [] });
      startSync();
    },
    [library, startSync],
  );

  const handleDeleteBook = useCallback(
    async (book: Book) => {
      if (!window.confirm(`Remove “${book.title}” from your library?`)) return;
      await library.deleteBook(book.id);
      setBookSelected(book.id, false);
      updateOverlay((current) => (current?.kind === "detail" && current.bookId === book.id ? undefined : current));
      startSync();
    },
    [library, startSync, setBookSelected, updateOverlay],
  );

  // The cards keep one handler across saves, so a change of one book draws only its own card again.
  const latestDeleteBook = useRef(handleDeleteBook);
  latestDeleteBook.current = handleDeleteBook;
  const deleteFromLibrary = useCallback(
    (book: Book) => void latestDeleteBook.current(book).catch((error) => window.alert(failureText(error, "Could not remove the book."))),
    [],
  );

  const openSeriesInLibrary = useCallback(
    (seriesName: string) => {
      close("detail");
      setSearchText("");
      setRandomPickId(undefined);
      setStatusFilter("all");
      setShelfFilter("all");
      setAdvancedFilter({
        match: "all",
        ruleGroups: [{ id: randomId(), match: "all", rules: [{ id: randomId(), field: "series", operator: "equals", value: seriesName }] }],
      });
      setCurrentView("library");
    },
    [close, setSearchText, setRandomPickId, setStatusFilter, setShelfFilter, setAdvancedFilter],
  );

  // The shelf flows read the library at the moment of each call, so they are built once.
  const latestLibrary = useLatest(library);
  const latestStartSync = useLatest(startSync);
  const [shelfFlows] = useState(() =>
    shelfHandlers({
      writer: {
        putShelf: (shelf) => latestLibrary.current.putShelf(shelf),
        bulkPutShelves: (shelves) => latestLibrary.current.bulkPutShelves(shelves),
        deleteShelf: (id) => latestLibrary.current.deleteShelf(id),
      },
      shelves: () => latestLibrary.current.shelves,
      books: () => latestLibrary.current.books,
      confirm: (question) => window.confirm(question),
      startSync: () => latestStartSync.current(),
      onShelfDeleted: (shelf) => setShelfFilter((current) => (current === shelf.id ? "all" : current)),
    }),
  );

  const handleSaveAsShelf = useCallback(
    async (name: string, filter: AdvancedFilter) => {
      await shelfFlows.handleCreateShelf(name, { kind: "smart", match: filter.match, ruleGroups: copyRuleGroups(filter.ruleGroups) });
    },
    [shelfFlows],
  );

  const accountFlowContext = (): AccountFlowContext => ({
    account,
    repository,
    runSync,
    confirm: (question) => window.confirm(question),
    forgetAccount: () => {
      session.setAccount(undefined);
      sync.controller.clearAccountState();
    },
    refreshLibrary: () => library.refresh(),
  });

  /** An account flow with the context of the moment the reader starts it. */
  const runAccountFlow = <T,>(run: (flows: AccountFlows, context: AccountFlowContext) => Promise<T>): Promise<T> => {
    const context = accountFlowContext();
    return loadOnDemand(loadAccountFlows).then((flows) => run(flows, context));
  };

  const navigate = (view: ViewId) => {
    if (view === "library") setShelfFilter("all");
    if (view === "account") session.setAccountFormMode("login");
    setCurrentView(view);
  };

  const backToLibrary = () => navigate("library");

  const modals = startupModals({
    requiredServerVersion,
    welcomeOpen: session.welcomeOpen,
    signedIn: account !== undefined,
    accountCheckFinished: session.accountCheckFinished,
  });
  const detailBook = overlay?.kind === "detail" ? books.find((book) => book.id === overlay.bookId) : undefined;
  const neighbours = detailBook ? detailNeighbours(detailBook.id, filtered, books, sortAllBooks) : {};
  const editedBook = overlay?.kind === "editBook" ? books.find((book) => book.id === overlay.bookId) : undefined;

  return (
    <CoverAssetUrlContext.Provider value={coverAssetUrl}>
      <BackToLibrary.Provider value={backToLibrary}>
        <div className="app-shell" inert={modals.updateDialog || undefined}>
          <Sidebar
            currentView={currentView}
            shelfFilter={shelfFilter}
            shelves={shelves}
            shelfCounts={membership.bookCounts}
            account={account}
            storageKind={library.storageKind}
            syncing={sync.state.syncing}
            lastSync={sync.state.lastSync}
            onNavigate={navigate}
            onOpenShelf={(id) => {
              setShelfFilter(id);
              setCurrentView("library");
            }}
            onOpenShelfManager={() => open({ kind: "shelfManager" })}
            loading={library.loading}
          />
          <main className="main-content">
            {currentView === "library" && (
              <FailureBoundary>
                <LibraryPage
                  view={{ ...libraryView, endSelection }}
                  books={books}
                  filtered={filtered}
                  shelves={shelves}
                  namesByBook={membership.shelfNames}
                  loading={library.loading}
                  loadFailure={library.loadFailure}
                  randomPick={randomPick}
                  onScan={() => open({ kind: "scanner" })}
                  onAddBook={openNewBookEditor}
                  onOpenBook={openDetail}
                  onEditBook={openEditor}
                  onDeleteBook={deleteFromLibrary}
                  onOpenAdvancedFilter={() => open({ kind: "advancedFilter" })}
                  onOpenShelfManager={() => open({ kind: "shelfManager" })}
                  onOpenBulkEdit={() => open({ kind: "bulkEdit" })}
                  onPickRandom={() => setRandomPickId(pickRandomBook(filtered)?.id)}
                />
              </FailureBoundary>
            )}
            {currentView === "lending" &&
              (libraryLoaded ? (
                <LendingView books={books} onSaveBook={handleSaveBook} onOpenBook={openDetail} />
              ) : (
                <LibraryOpening view="lending" eyebrow="Collection" title="Lending" />
              ))}
            {currentView === "statistics" && !libraryLoaded && <LibraryOpening view="statistics" eyebrow="Explore your reading" title="Statistics" />}
            {currentView === "statistics" && libraryLoaded && (
              <StatisticsView
                books={books}
                shelves={shelves}
                goals={library.goals}
                onSaveGoal={(goal) => handleSaveGoal(goal, { writer: library, startSync })}
                onDeleteGoal={(goal) => handleDeleteGoal(goal, { writer: library, startSync })}
                onOpenSeries={openSeriesInLibrary}
                onSaveSeriesCompletion={(name, override) =>
                  loadOnDemand(loadSeriesFlows).then((flows) =>
                    flows.handleSaveSeriesCompletion(name, override, { books: () => latestLibrary.current.books, writer: library, startSync }),
                  )
                }
              />
            )}
            {currentView === "tools" && (
              <ToolsView
                bookCount={books.length}
                loading={library.loading}
                onExport={flows.exportWholeLibrary}
                onImport={(file) => void flows.importLibraryFile(file)}
                onImportGoodreads={(file) => void flows.prepareImport(file, "goodreads")}
                onImportLibraryThing={(file) => void flows.prepareImport(file, "librarything")}
                onUndoImport={(entry) => void flows.undoImport(entry)}
                onOpenCleanup={() => open({ kind: "cleanup" })}
                backups={flows.backups}
                imports={flows.imports}
                onCreateBackup={() => void flows.createBackup()}
                onRestoreBackupFile={(file) => void flows.restoreBackupFile(file)}
                onRestoreLocalBackup={(backup) => void flows.restoreBackup(backup)}
                onDownloadBackup={flows.downloadBackup}
                onDeleteBackup={(backup) => void flows.deleteBackup(backup)}
              />
            )}
            {currentView === "feedback" &&
              (libraryLoaded ? (
                <FeedbackView account={account} storageKind={library.storageKind} bookCount={books.length} shelfCount={shelves.length} />
              ) : (
                <LibraryOpening view="feedback" eyebrow="Help & feedback" title="Tell me what you think" />
              ))}
            {currentView === "account" && (
              <AccountView
                account={account}
                initialMode={session.accountFormMode}
                storageKind={library.storageKind}
                syncing={sync.state.syncing}
                lastSync={sync.state.lastSync}
                syncError={sync.state.syncError}
                syncSkipped={sync.state.skipped}
                onAccountChange={session.setAccount}
                onSync={runSync}
                onLogout={() => runAccountFlow((flows, context) => flows.handleLogout(context))}
                onDeleteCloudData={() => runAccountFlow((flows, context) => flows.handleDeleteCloudData(context))}
                onDeleteAccount={(password) => runAccountFlow((flows, context) => flows.handleDeleteAccount(context, password))}
              />
            )}
          </main>
          {detailBook && (
            <BookDetail
              book={detailBook}
              shelves={shelves}
              onEdit={openEditor}
              onOpenSeries={openSeriesInLibrary}
              onPrevious={neighbours.previous ? () => openDetail(neighbours.previous!) : undefined}
              onNext={neighbours.next ? () => openDetail(neighbours.next!) : undefined}
              onClose={() => close("detail")}
            />
          )}
          {/* The dialogs below plan against the library (shelf names, duplicates, the selection): they wait for all of it. */}
          {libraryLoaded && (overlay?.kind === "newBook" || editedBook) && (
            <BookEditor
              key={editedBook ? editedBook.id : "new"}
              book={editedBook}
              initialIsbn={overlay?.kind === "newBook" ? overlay.scannedIsbn : undefined}
              autoLookupIsbn={overlay?.kind === "newBook" && !!overlay.scannedIsbn}
              shelves={shelves}
              onCreateShelf={(name) => shelfFlows.handleCreateShelf(name)}
              prepareCover={(cover, stored) => coverFieldsForSave(cover, stored, { archiveCover, getAuthToken })}
              onSave={handleSaveBook}
              onClose={() => close(editedBook ? "editBook" : "newBook")}
            />
          )}
          {libraryLoaded && overlay?.kind === "shelfManager" && (
            <ShelfManager
              books={books}
              shelves={shelves}
              onCreate={shelfFlows.handleCreateShelf}
              onUpdate={shelfFlows.handleUpdateShelf}
              onReorder={shelfFlows.handleReorderShelves}
              onDelete={shelfFlows.handleDeleteShelf}
              onClose={() => close("shelfManager")}
            />
          )}
          {libraryLoaded && overlay?.kind === "cleanup" && (
            <LibraryCleanup
              books={books}
              onMerge={flows.mergeDuplicates}
              onMarkSeparate={flows.markDuplicatesSeparate}
              onOpen={openDetail}
              onEdit={openEditor}
              onClose={() => close("cleanup")}
            />
          )}
          {libraryLoaded && overlay?.kind === "advancedFilter" && (
            <AdvancedFilterDialog
              books={books}
              initial={advancedFilter}
              onApply={setAdvancedFilter}
              onSaveAsShelf={handleSaveAsShelf}
              onClose={() => close("advancedFilter")}
            />
          )}
          {libraryLoaded && overlay?.kind === "bulkEdit" && selectedBooks.length > 0 && (
            <BulkEditDialog
              books={selectedBooks}
              shelves={shelves}
              onApply={(edited) =>
                handleBulkSave(edited, {
                  bulkPutBooks: library.bulkPutBooks,
                  refresh: () => library.refresh(),
                  setSelectedIds: libraryView.setSelectedIds,
                  startSync,
                })
              }
              onDelete={(selected) =>
                handleBulkDelete(selected, {
                  repository,
                  takeSafetyBackup: flows.takeSafetyBackup,
                  refresh: () => library.refresh(),
                  endSelection,
                  startSync,
                })
              }
              onExport={flows.exportSelection}
              onClose={() => close("bulkEdit")}
            />
          )}
          {overlay?.kind === "importPreview" && (
            <ImportPreview plan={overlay.plan} onImport={() => flows.confirmImport(overlay.plan)} onCancel={flows.cancelImport} />
          )}
          {overlay?.kind === "scanner" && <BarcodeScanner onDetected={openEditorWithIsbn} onClose={() => close("scanner")} />}
          {modals.welcome && <AccountWelcome onDismiss={session.dismissAccountWelcome} onOpenAccountForm={session.openAccountForm} />}
          {modals.installPrompt && <InstallPrompt account={account} storageKind={library.storageKind} />}
        </div>
        {modals.updateDialog && <UpdateRequiredDialog requiredVersion={requiredServerVersion!} />}
      </BackToLibrary.Provider>
    </CoverAssetUrlContext.Provider>
  );
}
