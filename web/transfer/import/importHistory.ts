// The change set an import previews and writes, and the short device-only history of applied imports
// that the undo works from. Each entry holds whole copies of every record it changed, so each is
// stored under a key of its own, in pieces, beside a small index of what the Tools view lists; the
// history kept in the earlier form, every entry in one value, is moved over once.
import type { Book, Goal, Shelf } from "../../data/records/records";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { parsedOrNothing, slottedList, type PieceReader } from "../../data/store/slottedList";
import { entryOfParts, historyEntryPieces, undoPieceCount, undoStepsOf, undoStepsOfPart, type UndoSteps } from "./historyPieces";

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

/** The earlier form: every entry, whole, in one JSON list. Emptied once its entries are moved. */
export const importHistoryKey = "importHistory:v1";
export const importHistoryIndexKey = "importHistoryIndex:v1";
export const importHistorySlotKey = (slot: number) => `importHistory:v1:${slot}`;
export const maxImportHistory = 8;

export const importNoLongerStoredMessage = "This import is no longer stored on this device.";

/** What the Tools view lists of an applied import; its changes are read only to undo it. */
export interface ImportHistorySummary {
  id: string;
  slot: number;
  source: PlanSource;
  sourceName: string;
  createdAt: string;
  createdBooks: number;
  updatedBooks: number;
  ambiguousBooks: number;
  createdShelves: number;
  /** How many pieces its changes are stored in; one when not given (as entries stored whole were). */
  pieces?: number;
  /**
   * How many of them, leading, hold what its undo needs, the copies the import wrote following; not
   * given when the pieces joined are the whole entry (as entries stored before were).
   */
  undoPieces?: number;
}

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

const isCount = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0;
const countOf = (value: unknown) => (isCount(value) ? value : 0);
const textOf = (value: unknown) => (typeof value === "string" ? value : "");

function summaryOf(entry: ImportHistoryEntry, slot: number): ImportHistorySummary {
  return {
    id: entry.id,
    slot,
    source: entry.source,
    sourceName: textOf(entry.sourceName),
    createdAt: textOf(entry.createdAt),
    createdBooks: countOf(entry.createdBooks),
    updatedBooks: countOf(entry.updatedBooks),
    ambiguousBooks: countOf(entry.ambiguousBooks),
    createdShelves: countOf(entry.createdShelves),
    undoPieces: undoPieceCount(entry),
  };
}

const hasUndoPieces = (value: Record<string, unknown>) =>
  value.undoPieces === undefined ||
  (isCount(value.undoPieces) && value.undoPieces > 0 && value.undoPieces < (typeof value.pieces === "number" ? value.pieces : 1));

const history = (repository: LibraryRepository) =>
  slottedList<ImportHistoryEntry, ImportHistorySummary>(repository, {
    earlierKey: importHistoryKey,
    indexKey: importHistoryIndexKey,
    slotKey: importHistorySlotKey,
    limit: maxImportHistory,
    isEntry,
    hasSummaryFields: (value) =>
      typeof value.sourceName === "string" &&
      typeof value.createdAt === "string" &&
      [value.createdBooks, value.updatedBooks, value.ambiguousBooks, value.createdShelves].every(isCount) &&
      hasUndoPieces(value),
    summaryOf,
    goneMessage: importNoLongerStoredMessage,
    // An import of a whole library holds two copies of every book: no one text or write holds it all.
    textPieces: historyEntryPieces,
  });

/** Reads an entry stored whole, as entries were before their undo's part was stored apart. */
const wholeReader = <T>(stored: ImportHistorySummary, of: (entry: ImportHistoryEntry) => T): PieceReader<T> => ({
  pieces: stored.pieces ?? 1,
  value: (texts) => {
    const entry = parsedEntry(texts.join(""));
    return entry && of(entry);
  },
});

function parsedEntry(text: string): ImportHistoryEntry | undefined {
  const value = parsedOrNothing(text);
  return isEntry(value) ? value : undefined;
}

/** The stored history, newest first, without the entries' changes; a missing or unreadable history reads as nothing. */
export function listImportHistory(repository: LibraryRepository): Promise<ImportHistorySummary[]> {
  return history(repository).list();
}

/** The whole entry of a listed import, every change with both its copies; one since let go fails in words. */
export function readImportHistoryEntry(repository: LibraryRepository, listed: ImportHistorySummary): Promise<ImportHistoryEntry> {
  return history(repository).readWith(listed, (stored) => {
    const { undoPieces } = stored;
    if (undoPieces === undefined) return wholeReader(stored, (entry) => entry);
    return { pieces: stored.pieces ?? 1, value: (texts) => entryOfParts(texts.slice(0, undoPieces).join(""), texts.slice(undoPieces).join("")) };
  });
}

/**
 * What the undo of a listed import needs: of an entry stored in two parts only the leading pieces are
 * read; one stored whole is read whole and reduced. One since let go fails in words.
 */
export function readUndoSteps(repository: LibraryRepository, listed: ImportHistorySummary): Promise<UndoSteps> {
  return history(repository).readWith(listed, (stored) => {
    if (stored.undoPieces === undefined) return wholeReader(stored, undoStepsOf);
    return { pieces: stored.undoPieces, value: (texts) => undoStepsOfPart(texts.join("")) };
  });
}

/** Puts the entry first, drops another entry with its id and keeps the newest eight. */
export async function recordImportHistory(repository: LibraryRepository, entry: ImportHistoryEntry): Promise<void> {
  await history(repository).add(entry, (listed) => listed.id === entry.id);
}

export function removeImportHistoryEntry(repository: LibraryRepository, id: string): Promise<void> {
  return history(repository).remove((listed) => listed.id === id);
}
