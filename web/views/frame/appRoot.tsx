// The root view: all page-wide state, the sidebar, the one visible view, the overlays in their
// order, the root's small flows and the start-up effects.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLibrary } from "../../data/store/libraryState";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import type { Book } from "../../data/records/records";
import { shelfMembership } from "../../data/shelves/shelfRules";
import { shelfHandlers } from "../../data/shelves/shelfRulesActions";
import { ShelfManager } from "../shelves/shelfManager";
import { BookDetail } from "../library/bookDetail";
import { useLibraryFlows } from "../tools/libraryFlows";
import { ToolsView } from "../tools/toolsView";
import { ImportPreview } from "../tools/importPreview";
import { LibraryCleanup } from "../tools/libraryCleanup";
import { AccountView } from "../account/accountView";
import { BarcodeScanner } from "../../catalog/barcode/barcodeScanner";
import { BulkEditDialog } from "../library/bulkEditDialog";
import { handleBulkDelete, handleBulkSave } from "../library/bulkEditFlows";
import { LendingView } from "../lending/lendingView";
import { FeedbackView } from "../feedback/feedbackView";
import { InstallPrompt } from "./installPrompt";
import { StatisticsView } from "../../stats/view/statisticsView";
import { handleDeleteGoal, handleSaveGoal } from "../../stats/goals/goalsFlows";
import { handleSaveSeriesCompletion } from "../../stats/series/seriesFlows";
import { useSyncController } from "../../data/server/syncController";
import { handleDeleteAccount, handleDeleteCloudData, handleLogout, type AccountFlowContext } from "../../data/server/accountFlows";
import { CoverAssetUrlContext } from "../../catalog/covers/coverImage";
import { archiveCover, coverAssetUrl } from "../../data/server/apiEndpoints";
import { getAuthToken } from "../../data/server/apiClient";
import { coverFieldsForSave } from "../../catalog/covers/coverSave";
import { advancedFilterMatcher, type AdvancedFilter } from "../library/advancedFilterRecord";
import { AdvancedFilterDialog } from "../library/advancedFilterDialog";
import { copyRuleGroups } from "../../data/shelves/shelfRules";
import { randomId } from "../../data/records/clock";
import { Sidebar } from "./sidebar";
import { hasAccountLinkParameter } from "./pageAddress";
import { startupModals } from "./startupModals";
import { detailNeighbours } from "../library/detailNeighbours";
import { defaultRootServices, updateRequiredEventName, type RootServices } from "./rootServices";
import type { UserAccount } from "../account/accountStatus";
import type { ViewId } from "./viewIds";
import { LibraryPage } from "../library/libraryPage";
import { useLibraryViewState } from "../library/libraryViewState";
import { filterLibrary, pickRandomBook } from "../library/libraryFilter";
import { compareBooksForSort } from "../library/librarySort";
import { BookEditor } from "../../catalog/editor/bookEditor";
import { UpdateRequiredDialog } from "./updateRequiredDialog";
import { AccountWelcome, welcomeDismissedKey } from "../account/accountWelcome";
import { failureText } from "../../data/records/failureText";

const versionProbeIntervalMs = 300_000;

export type EditorTarget = { kind: "closed" } | { kind: "new" } | { kind: "edit"; bookId: string };

export interface AppRootProps {
  services?: RootServices;
  openRepository?: () => Promise<LibraryRepository>;
}

function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function AppRoot({ services = defaultRootServices, openRepository }: AppRootProps) {
  const library = useLibrary(openRepository);
  const { repository, books, shelves } = library;

  const [currentView, setCurrentView] = useState<ViewId>(() => (hasAccountLinkParameter() ? "account" : "library"));
  const libraryView = useLibraryViewState();
  const { setSearchText, setStatusFilter, setShelfFilter, setAdvancedFilter, setRandomPickId, shelfFilter } = libraryView;
  const [editorTarget, setEditorTarget] = useState<EditorTarget>({ kind: "closed" });
  const [scannedIsbn, setScannedIsbn] = useState<string | undefined>();
  const [detailBookId, setDetailBookId] = useState<string | undefined>();
  const [shelfManagerOpen, setShelfManagerOpen] = useState(false);
  const [account, setAccount] = useState<UserAccount | undefined>();
  const [accountCheckFinished, setAccountCheckFinished] = useState(false);
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  const [accountFormMode, setAccountFormMode] = useState<"login" | "register">("login");
  const [requiredServerVersion, setRequiredServerVersion] = useState<string | undefined>();
  const [scannerOpen, setScannerOpen] = useState(false);
  const [advancedFilterOpen, setAdvancedFilterOpen] = useState(false);
  const sync = useSyncController({ repository, account, refresh: () => library.refresh() });
  const runSync = sync.controller.runSync;

  const accountVerified = account?.emailVerified === true;
  /** Write flows start a pass without waiting for it; its failure is the account view's to show. */
  const startSync = useCallback(() => {
    if (!repository || !account || !account.emailVerified) return;
    runSync().catch(() => undefined);
  }, [repository, account, runSync]);

  // Update watch: the event opens the blocking dialog; the probe runs at start, on focus and every 300 s.
  useEffect(() => {
    const onUpdateRequired = (event: Event) => {
      const detail = (event as CustomEvent<{ serverVersion?: string } | undefined>).detail;
      setRequiredServerVersion(detail?.serverVersion || "newer");
    };
    const probe = () => void services.checkServerVersion().catch(() => undefined);
    window.addEventListener(updateRequiredEventName, onUpdateRequired);
    window.addEventListener("focus", probe);
    probe();
    const timer = window.setInterval(probe, versionProbeIntervalMs);
    return () => {
      window.removeEventListener(updateRequiredEventName, onUpdateRequired);
      window.removeEventListener("focus", probe);
      window.clearInterval(timer);
    };
  }, [services]);

  // Account fetch: offers the welcome once when nobody is signed in.
  useEffect(() => {
    let torn = false;
    services
      .getCurrentUser()
      .catch(() => undefined)
      .then((user) => {
        if (torn) return;
        if (user) setAccount(user);
        else if (!hasAccountLinkParameter() && readStorage(welcomeDismissedKey) !== "1") setWelcomeOpen(true);
        setAccountCheckFinished(true);
      });
    return () => {
      torn = true;
    };
  }, [services]);

  // Sync trigger whenever the store, the account or its verification changes.
  useEffect(() => {
    if (repository && account && accountVerified) startSync();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed on the account's id and verification, not its object
  }, [repository, account?.id, accountVerified]);

  const flows = useLibraryFlows({
    library,
    libraryView,
    startSync,
    onMerged: (merged, removedIds) => setDetailBookId((id) => (id && removedIds.includes(id) ? merged.id : id)),
  });
  const [cleanupOpen, setCleanupOpen] = useState(false);
  const selectedBooks = useMemo(() => books.filter((book) => libraryView.selectedIds.has(book.id)), [books, libraryView.selectedIds]);

  // Daily backup once the library has loaded, and whenever the number of books changes.
  useEffect(() => {
    if (!repository || library.loading) return;
    void flows.runDailyBackup();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the flows read the current state themselves
  }, [repository, library.loading, books.length]);

  // The Tools view's lists, whenever it is shown with a repository open.
  useEffect(() => {
    if (currentView === "tools" && repository) flows.reloadBackupLists().catch(() => undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- as above
  }, [currentView, repository]);

  const membership = useMemo(() => shelfMembership(books, shelves), [books, shelves]);
  const { sort, deferredSearchText, statusFilter, advancedFilter } = libraryView;
  const filtered = useMemo(
    () =>
      filterLibrary({
        books,
        shelves,
        statusFilter,
        shelfFilter,
        searchText: deferredSearchText,
        namesByBook: membership.shelfNames,
        sortKey: sort.key,
        sortDirection: sort.direction,
        matchesAdvancedFilter: advancedFilterMatcher(advancedFilter),
      }),
    [books, shelves, statusFilter, shelfFilter, deferredSearchText, membership, sort, advancedFilter],
  );
  const randomPick = libraryView.randomPickId ? books.find((book) => book.id === libraryView.randomPickId) : undefined;

  const sortAllBooks = useCallback(
    (list: readonly Book[]) => [...list].sort((a, b) => compareBooksForSort(a, b, sort.key, sort.direction, membership.shelfNames)),
    [sort, membership],
  );

  const openNewBookEditor = useCallback(() => {
    setScannedIsbn(undefined);
    setEditorTarget({ kind: "new" });
  }, []);

  const openEditorWithIsbn = useCallback((isbn: string) => {
    setScannerOpen(false);
    setScannedIsbn(isbn);
    setEditorTarget({ kind: "new" });
  }, []);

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
      libraryView.setBookSelected(book.id, false);
      setDetailBookId((id) => (id === book.id ? undefined : id));
      startSync();
    },
    [library, startSync, libraryView.setBookSelected],
  );

  const openSeriesInLibrary = useCallback((seriesName: string) => {
    setDetailBookId(undefined);
    setSearchText("");
    setRandomPickId(undefined);
    setStatusFilter("all");
    setShelfFilter("all");
    setAdvancedFilter({
      match: "all",
      ruleGroups: [{ id: randomId(), match: "all", rules: [{ id: randomId(), field: "series", operator: "equals", value: seriesName }] }],
    });
    setCurrentView("library");
  }, [setSearchText, setRandomPickId, setStatusFilter, setShelfFilter, setAdvancedFilter]);

  // The shelf flows read the library at the moment of each call, so they are built once.
  const latestLibrary = useRef(library);
  latestLibrary.current = library;
  const latestStartSync = useRef(startSync);
  latestStartSync.current = startSync;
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
      afterWrite: () => latestStartSync.current(),
      onShelfDeleted: (shelf) => setShelfFilter((current) => (current === shelf.id ? "all" : current)),
    }),
  );

  const handleSaveAsShelf = useCallback(
    async (name: string, filter: AdvancedFilter) => {
      await shelfFlows.handleCreateShelf(name, { kind: "smart", match: filter.match, ruleGroups: copyRuleGroups(filter.ruleGroups) });
    },
    [shelfFlows],
  );

  const dismissAccountWelcome = useCallback(() => {
    try {
      window.localStorage.setItem(welcomeDismissedKey, "1");
    } catch {
      // Storage may be unavailable (private mode); the welcome still closes for this page.
    }
    setWelcomeOpen(false);
  }, []);

  const openAccountForm = useCallback(
    (mode: "login" | "register") => {
      setAccountFormMode(mode);
      dismissAccountWelcome();
      setCurrentView("account");
    },
    [dismissAccountWelcome],
  );

  const accountFlowContext = (): AccountFlowContext => ({
    account,
    repository,
    runSync,
    confirm: (question) => window.confirm(question),
    forgetAccount: () => {
      setAccount(undefined);
      sync.controller.clearAccountState();
    },
    refreshLibrary: () => library.refresh(),
  });

  const navigate = (view: ViewId) => {
    if (view === "library") setShelfFilter("all");
    if (view === "account") setAccountFormMode("login");
    setCurrentView(view);
  };

  const modals = startupModals({ requiredServerVersion, welcomeOpen, signedIn: account !== undefined, accountCheckFinished });
  const detailBook = detailBookId ? books.find((book) => book.id === detailBookId) : undefined;
  const neighbours = detailBook ? detailNeighbours(detailBook.id, filtered, books, sortAllBooks) : {};
  const editedBook = editorTarget.kind === "edit" ? books.find((book) => book.id === editorTarget.bookId) : undefined;

  // A book deleted elsewhere (a sync pull, an undo) while its editor is open closes the editor.
  useEffect(() => {
    if (editorTarget.kind === "edit" && !editedBook && !library.loading) setEditorTarget({ kind: "closed" });
  }, [editorTarget, editedBook, library.loading]);

  return (
    <CoverAssetUrlContext.Provider value={coverAssetUrl}>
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
          onOpenShelfManager={() => setShelfManagerOpen(true)}
        />
        <main className="main-content">
          {currentView === "library" && (
            <LibraryPage
              view={libraryView}
              books={books}
              filtered={filtered}
              shelves={shelves}
              namesByBook={membership.shelfNames}
              loading={library.loading}
              randomPick={randomPick}
              onScan={() => setScannerOpen(true)}
              onAddBook={openNewBookEditor}
              onOpenBook={(book) => setDetailBookId(book.id)}
              onEditBook={(book) => setEditorTarget({ kind: "edit", bookId: book.id })}
              onDeleteBook={(book) => void handleDeleteBook(book).catch((error) => window.alert(failureText(error, "Could not remove the book.")))}
              onOpenAdvancedFilter={() => setAdvancedFilterOpen(true)}
              onOpenShelfManager={() => setShelfManagerOpen(true)}
              onPickRandom={() => setRandomPickId(pickRandomBook(filtered)?.id)}
            />
          )}
          {currentView === "lending" && <LendingView books={books} onSaveBook={handleSaveBook} onOpenBook={(book) => setDetailBookId(book.id)} />}
          {currentView === "statistics" && (
            <StatisticsView
              books={books}
              shelves={shelves}
              goals={library.goals}
              onSaveGoal={(goal) => handleSaveGoal(goal, { writer: library, afterWrite: startSync })}
              onDeleteGoal={(goal) => handleDeleteGoal(goal, { writer: library, afterWrite: startSync })}
              onOpenSeries={openSeriesInLibrary}
              onSaveSeriesCompletion={(name, override) =>
                handleSaveSeriesCompletion(name, override, { books: () => latestLibrary.current.books, writer: library, afterWrite: startSync })
              }
            />
          )}
          {currentView === "tools" && (
            <ToolsView
              bookCount={books.length}
              onExport={flows.exportWholeLibrary}
              onImport={(file) => void flows.importLibraryFile(file)}
              onImportGoodreads={(file) => void flows.prepareImport(file, "goodreads")}
              onImportLibraryThing={(file) => void flows.prepareImport(file, "librarything")}
              onUndoImport={(entry) => void flows.undoImport(entry)}
              onOpenCleanup={() => setCleanupOpen(true)}
              backups={flows.backups}
              imports={flows.imports}
              onCreateBackup={() => void flows.createBackup()}
              onRestoreBackupFile={(file) => void flows.restoreBackupFile(file)}
              onRestoreLocalBackup={(backup) => void flows.restoreBackup(backup)}
              onDownloadBackup={flows.downloadBackup}
              onDeleteBackup={(backup) => void flows.deleteBackup(backup)}
            />
          )}
          {currentView === "feedback" && (
            <FeedbackView account={account} storageKind={library.storageKind} bookCount={books.length} shelfCount={shelves.length} />
          )}
          {currentView === "account" && (
            <AccountView
              account={account}
              initialMode={accountFormMode}
              storageKind={library.storageKind}
              syncing={sync.state.syncing}
              lastSync={sync.state.lastSync}
              syncError={sync.state.syncError}
              onAccountChange={setAccount}
              onSync={runSync}
              onLogout={() => handleLogout(accountFlowContext())}
              onDeleteCloudData={() => handleDeleteCloudData(accountFlowContext())}
              onDeleteAccount={(password) => handleDeleteAccount(accountFlowContext(), password)}
            />
          )}
        </main>
        {detailBook && (
          <BookDetail
            book={detailBook}
            shelves={shelves}
            onEdit={(book) => {
              setDetailBookId(undefined);
              setEditorTarget({ kind: "edit", bookId: book.id });
            }}
            onOpenSeries={openSeriesInLibrary}
            onPrevious={neighbours.previous ? () => setDetailBookId(neighbours.previous!.id) : undefined}
            onNext={neighbours.next ? () => setDetailBookId(neighbours.next!.id) : undefined}
            onClose={() => setDetailBookId(undefined)}
          />
        )}
        {(editorTarget.kind === "new" || editedBook) && (
          <BookEditor
            key={editorTarget.kind === "edit" ? editorTarget.bookId : "new"}
            book={editedBook}
            initialIsbn={editorTarget.kind === "new" ? scannedIsbn : undefined}
            autoLookupIsbn={editorTarget.kind === "new" && !!scannedIsbn}
            shelves={shelves}
            onCreateShelf={(name) => shelfFlows.handleCreateShelf(name)}
            prepareCover={(cover, stored) => coverFieldsForSave(cover, stored, { archiveCover, getAuthToken })}
            onSave={handleSaveBook}
            onClose={() => {
              setEditorTarget({ kind: "closed" });
              setScannedIsbn(undefined);
            }}
          />
        )}
        {shelfManagerOpen && (
          <ShelfManager
            books={books}
            shelves={shelves}
            onCreate={shelfFlows.handleCreateShelf}
            onUpdate={shelfFlows.handleUpdateShelf}
            onReorder={shelfFlows.handleReorderShelves}
            onDelete={shelfFlows.handleDeleteShelf}
            onClose={() => setShelfManagerOpen(false)}
          />
        )}
        {cleanupOpen && (
          <LibraryCleanup
            books={books}
            onMerge={flows.mergeDuplicates}
            onMarkSeparate={flows.markDuplicatesSeparate}
            onOpen={(book) => {
              setCleanupOpen(false);
              setDetailBookId(book.id);
            }}
            onEdit={(book) => {
              setCleanupOpen(false);
              setEditorTarget({ kind: "edit", bookId: book.id });
            }}
            onClose={() => setCleanupOpen(false)}
          />
        )}
        {advancedFilterOpen && (
          <AdvancedFilterDialog
            books={books}
            initial={advancedFilter}
            onApply={setAdvancedFilter}
            onSaveAsShelf={handleSaveAsShelf}
            onClose={() => setAdvancedFilterOpen(false)}
          />
        )}
        {libraryView.bulkEditOpen && selectedBooks.length > 0 && (
          <BulkEditDialog
            books={selectedBooks}
            shelves={shelves}
            onApply={(edited) => handleBulkSave(edited, { bulkPutBooks: library.bulkPutBooks, setSelectedIds: libraryView.setSelectedIds, startSync })}
            onDelete={(selected) =>
              handleBulkDelete(selected, {
                repository,
                takeSafetyBackup: flows.takeSafetyBackup,
                refresh: () => library.refresh(),
                endSelection: libraryView.endSelection,
                startSync,
              })
            }
            onExport={flows.exportSelection}
            onClose={() => libraryView.setBulkEditOpen(false)}
          />
        )}
        {flows.pendingPlan && <ImportPreview plan={flows.pendingPlan} onImport={() => flows.confirmImport(flows.pendingPlan!)} onCancel={flows.cancelImport} />}
        {scannerOpen && <BarcodeScanner onDetected={openEditorWithIsbn} onClose={() => setScannerOpen(false)} />}
        {modals.welcome && <AccountWelcome onDismiss={dismissAccountWelcome} onOpenAccountForm={openAccountForm} />}
        {modals.installPrompt && <InstallPrompt account={account} storageKind={library.storageKind} />}
      </div>
      {modals.updateDialog && <UpdateRequiredDialog requiredVersion={requiredServerVersion!} />}
    </CoverAssetUrlContext.Provider>
  );
}
