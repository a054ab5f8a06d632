// Chooses, opens and marks the page's one library store: SQLite inside the desktop host, the
// browser store otherwise or when SQLite cannot be opened.
import type { LibraryRepository } from "./libraryRepository";
import { isDesktopShell } from "../desktop/desktopShell";
import type { IndexedDbRepository } from "./indexedDbRepository";
import { openSqliteRepository, type BrowserStoreSnapshot } from "./sqliteRepository";
import { openDatabaseEarly } from "./earlyDatabaseOpen";

export const SQLITE_FALLBACK_MESSAGE = "Could not initialize desktop SQLite; falling back to IndexedDB.";

/** Sets the `initialized` marker once; it is never rewritten. */
export async function markStoreInitialized(repository: LibraryRepository): Promise<void> {
  const current = await repository.getMeta("initialized");
  if (!current) await repository.setMeta("initialized", "1");
}

export interface StoreChoiceOptions {
  desktop?: boolean;
  createBrowserStore?: () => IndexedDbRepository | Promise<IndexedDbRepository>;
  openSqlite?: typeof openSqliteRepository;
  /** Given the browser store as soon as it is the page's choice, before its marker is taken. */
  onBrowserStoreChosen?: (store: IndexedDbRepository) => void;
}

/** The browser store and its IndexedDB library are loaded only when the page uses that store. */
const loadBrowserStore = async () => (await import("./indexedDbRepository")).createIndexedDbRepository();

export async function openLibraryRepository(options: StoreChoiceOptions = {}): Promise<LibraryRepository> {
  const createBrowserStore = options.createBrowserStore ?? loadBrowserStore;
  let browserStore: Promise<IndexedDbRepository> | undefined;
  const browser = () => (browserStore ??= Promise.resolve().then(createBrowserStore));
  // What the one-time copy reads; the browser store is loaded only when the copy runs.
  const snapshot: BrowserStoreSnapshot = {
    listBooksInKeyOrder: async () => (await browser()).listBooksInKeyOrder(),
    listShelvesAsStored: async () => (await browser()).listShelvesAsStored(),
    listGoalsAsStored: async () => (await browser()).listGoalsAsStored(),
  };

  if (options.desktop ?? isDesktopShell()) {
    try {
      const sqlite = await (options.openSqlite ?? openSqliteRepository)(() => snapshot);
      await markStoreInitialized(sqlite);
      return sqlite;
    } catch (error) {
      console.error(SQLITE_FALLBACK_MESSAGE, error);
    }
  }
  const repository = await browser();
  options.onBrowserStoreChosen?.(repository);
  await markStoreInitialized(repository);
  return repository;
}

let pageRepository: Promise<LibraryRepository> | undefined;
let pageStoreToRead: Promise<LibraryRepository> | undefined;

/** The page's one repository: opened on the first call, that same result (even a failure) ever after. */
export function getLibraryRepository(): Promise<LibraryRepository> {
  if (!pageRepository) {
    const release = isDesktopShell() ? undefined : openDatabaseEarly();
    let chosen: (store: LibraryRepository) => void = () => undefined;
    const browserStore = new Promise<LibraryRepository>((resolve) => (chosen = resolve));
    pageRepository = openLibraryRepository({ onBrowserStoreChosen: chosen });
    pageStoreToRead = Promise.race([browserStore, pageRepository]);
    pageStoreToRead.catch(() => undefined); // its failure is the repository's, reported by whoever opens it
    if (release) pageRepository.then(release, release);
  }
  return pageRepository;
}

/**
 * The store the page's repository will be, to read from before it is opened: the browser store as soon
 * as it is chosen, so its first read does not wait for the marker's round trips; otherwise the opened
 * repository. Nothing is written through it.
 */
export function getLibraryStoreToRead(): Promise<LibraryRepository> {
  void getLibraryRepository();
  return pageStoreToRead as Promise<LibraryRepository>;
}
