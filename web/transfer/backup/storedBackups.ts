// The backups kept on this device: each one's content under a key of its own, and a small index of
// their names, dates and counts, so that listing them (at every start) never reads a whole library.
// A list kept in the earlier form, all backups in one value, is moved over once.
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { slottedList } from "../../data/store/slottedList";
import { randomId, type IdSource } from "../../data/records/clock";
import { jsonTextPieces } from "./backupText";

/** The earlier form: every backup, whole, in one JSON list. Emptied once its backups are moved. */
export const localBackupsKey = "localBackups:v1";
export const backupIndexKey = "localBackupIndex:v1";
export const maxRecoveryBackups = 5;

export const backupSlotKey = (slot: number) => `localBackup:v1:${slot}`;

export const backupNoLongerStoredMessage = "This backup is no longer stored on this device.";

/** What the Tools view lists of a stored backup; its content is read only to restore or download it. */
export interface StoredBackup {
  /** Tells this backup from a later one stored in the same slot. */
  id: string;
  slot: number;
  createdAt?: string;
  reason?: string;
  appVersion?: string;
  bookCount: number;
  shelfCount: number;
  goalCount: number;
  /** How many pieces its content is stored in; one when not given (as backups stored whole were). */
  pieces?: number;
}

interface BackupLike {
  createdAt?: string;
  reason?: string;
  appVersion?: string;
  books: unknown[];
  shelves: unknown[];
  goals: unknown[];
}

const optionalText = (value: unknown) => (typeof value === "string" ? value : undefined);

export function summaryOf(backup: BackupLike, slot: number, id: string): StoredBackup {
  return {
    id,
    slot,
    createdAt: optionalText(backup.createdAt),
    reason: optionalText(backup.reason),
    appVersion: optionalText(backup.appVersion),
    bookCount: backup.books.length,
    shelfCount: backup.shelves.length,
    goalCount: backup.goals.length,
  };
}

const isCount = (value: unknown) => typeof value === "number" && Number.isInteger(value) && value >= 0;

export interface BackupStoreOptions<B extends BackupLike> {
  isBackup: (value: unknown) => value is B;
  newId?: IdSource;
}

/** The stored backups of one repository, all changes through its bookkeeping queue. */
export function backupStore<B extends BackupLike>(repository: LibraryRepository, options: BackupStoreOptions<B>) {
  const newId = options.newId ?? randomId;
  const list = slottedList<B, StoredBackup>(repository, {
    earlierKey: localBackupsKey,
    indexKey: backupIndexKey,
    slotKey: backupSlotKey,
    limit: maxRecoveryBackups,
    isEntry: options.isBackup,
    hasSummaryFields: (value) => isCount(value.bookCount) && isCount(value.shelfCount) && isCount(value.goalCount),
    summaryOf: (backup, slot) => summaryOf(backup, slot, newId()),
    goneMessage: backupNoLongerStoredMessage,
    // No one text or write holds a whole library.
    textPieces: (backup) => jsonTextPieces(backup as unknown as Record<string, unknown>, "books"),
  });
  return {
    list: list.list,
    /** Stores the backup in front of the list, keeping the five newest; `pace` is awaited between its pieces. */
    add: (backup: B, pace?: () => Promise<void>): Promise<StoredBackup> => list.add(backup, undefined, pace),
    /** Removes every stored backup taken at that moment. */
    removeTakenAt: (createdAt: string | undefined): Promise<void> => list.remove((entry) => entry.createdAt === createdAt),
    /** The content of a listed backup; one since let go, or whose content cannot be read, fails in words. */
    read: (stored: StoredBackup): Promise<B> => list.read(stored),
  };
}
