// The change set an import previews and writes, and the short device-only history of applied imports
// that the undo works from.
import type { Book, Goal, Shelf } from "../../data/records/records";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { readBookkeepingList, updateBookkeepingList } from "../../data/store/bookkeepingQueue";

export type PlanSource = "goodreads" | "librarything" | "leafmark";

export type PreviewAction = "new" | "update" | "ambiguous-new";

/** One record a plan writes; `before` is absent when the import creates the record. */
export interface RecordChange<T> {
  id: string;
  before?: T;
  after: T;
}

export interface ImportPreviewRow {
  title: string;
  author: string;
  action: PreviewAction;
  /** The library record's title before this entry merged into it. */
  matchedTitle?: string;
}

export interface ImportPlan {
  source: PlanSource;
  sourceName: string;
  total: number;
  createdBooks: number;
  updatedBooks: number;
  ambiguousBooks: number;
  createdShelves: number;
  warnings: string[];
  bookChanges: RecordChange<Book>[];
  shelfChanges: RecordChange<Shelf>[];
  goalChanges: RecordChange<Goal>[];
  preview: ImportPreviewRow[];
}

export interface ImportHistoryEntry {
  id: string;
  source: PlanSource;
  sourceName: string;
  createdAt: string;
  bookChanges: RecordChange<Book>[];
  shelfChanges: RecordChange<Shelf>[];
  goalChanges: RecordChange<Goal>[];
  createdBooks: number;
  updatedBooks: number;
  ambiguousBooks: number;
  createdShelves: number;
  warnings: string[];
}

export interface UndoCounts {
  restored: number;
  removed: number;
  skipped: number;
}

/** The undo's totals, and the same three counts for each record kind, so a summary can name what it counts. */
export interface UndoResult extends UndoCounts {
  byKind: { books: UndoCounts; shelves: UndoCounts; goals: UndoCounts };
}

export const importHistoryKey = "importHistory:v1";
export const maxImportHistory = 8;

/** The plan as a history entry, members in their stored order; `total` and `preview` are not kept. */
export function historyEntryOf(plan: ImportPlan, id: string, createdAt: string): ImportHistoryEntry {
  return {
    id,
    source: plan.source,
    sourceName: plan.sourceName,
    createdAt,
    bookChanges: plan.bookChanges,
    shelfChanges: plan.shelfChanges,
    goalChanges: plan.goalChanges,
    createdBooks: plan.createdBooks,
    updatedBooks: plan.updatedBooks,
    ambiguousBooks: plan.ambiguousBooks,
    createdShelves: plan.createdShelves,
    warnings: plan.warnings,
  };
}

const isEntry = (value: unknown): value is ImportHistoryEntry =>
  value !== null && typeof value === "object" && typeof (value as { id?: unknown }).id === "string";

/** The stored history, newest first; a missing or unreadable text, and entries without an id, read as nothing. */
export async function listImportHistory(repository: LibraryRepository): Promise<ImportHistoryEntry[]> {
  return (await readBookkeepingList<unknown>(repository, importHistoryKey)).filter(isEntry);
}

/** Puts the entry first, drops another entry with its id and keeps the newest eight. */
export function recordImportHistory(repository: LibraryRepository, entry: ImportHistoryEntry): Promise<void> {
  return updateBookkeepingList<unknown>(repository, importHistoryKey, (list) => ({
    list: [entry, ...list.filter((other) => isEntry(other) && other.id !== entry.id)].slice(0, maxImportHistory),
    result: undefined,
  }));
}

export function removeImportHistoryEntry(repository: LibraryRepository, id: string): Promise<void> {
  return updateBookkeepingList<unknown>(repository, importHistoryKey, (list) => ({
    list: list.filter((other) => isEntry(other) && other.id !== id),
    result: undefined,
  }));
}
