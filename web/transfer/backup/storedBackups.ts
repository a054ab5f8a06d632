// The backups kept on this device: each one's content under a key of its own, and a small index of
// their names, dates and counts, so that listing them (at every start) never reads a whole library.
// A list kept in the earlier form, all backups in one value, is moved over once.
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { parseBookkeepingList, queueBookkeeping, readBookkeepingList } from "../../data/store/bookkeepingQueue";
import { randomId, type IdSource } from "../../data/records/clock";
import { isRawRecord } from "../../data/records/outsideRecords";
import { jsonTextPieces } from "./backupText";

/** The earlier form: every backup, whole, in one JSON list. Emptied once its backups are moved. */
export const localBackupsKey = "localBackups:v1";
export const backupIndexKey = "localBackupIndex:v1";
export const maxRecoveryBackups = 5;
/** One more slot than backups kept: a new backup is stored before the oldest one is let go. */
const slotCount = maxRecoveryBackups + 1;

export const backupSlotKey = (slot: number) => `localBackup:v1:${slot}`;
/** A backup's content is its pieces joined: the first under the slot's key, the n-th after it under its own. */
export const backupPieceKey = (slot: number, piece: number) => (piece === 0 ? backupSlotKey(slot) : `${backupSlotKey(slot)}:${piece}`);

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

function isStoredBackup(value: unknown): value is StoredBackup {
  return (
    isRawRecord(value) &&
    typeof value.id === "string" &&
    typeof value.slot === "number" &&
    Number.isInteger(value.slot) &&
    value.slot >= 0 &&
    value.slot < slotCount &&
    isCount(value.bookCount) &&
    isCount(value.shelfCount) &&
    isCount(value.goalCount) &&
    (value.pieces === undefined || (isCount(value.pieces) && value.pieces !== 0))
  );
}

/** The index as stored: valid entries, one per slot, at most five; an unreadable index is empty. */
async function readIndex(repository: LibraryRepository): Promise<StoredBackup[] | undefined> {
  const text = await repository.getMeta(backupIndexKey);
  if (text === undefined) return undefined;
  const slots = new Set<number>();
  return parseBookkeepingList<unknown>(text)
    .filter(isStoredBackup)
    .filter((entry) => !slots.has(entry.slot) && slots.add(entry.slot))
    .slice(0, maxRecoveryBackups);
}

const writeIndex = (repository: LibraryRepository, index: readonly StoredBackup[]) => repository.setMeta(backupIndexKey, JSON.stringify(index));

/**
 * The index, moving a list of the earlier form first when there is no index yet: each valid backup
 * goes to a slot of its own, in the list's order, before the index names them and the old list is emptied.
 */
async function currentIndex(repository: LibraryRepository, isBackup: (value: unknown) => value is BackupLike, newId: IdSource): Promise<StoredBackup[]> {
  const index = await readIndex(repository);
  if (index) return index;
  const earlier = (await readBookkeepingList<unknown>(repository, localBackupsKey)).filter(isBackup).slice(0, maxRecoveryBackups);
  const moved: StoredBackup[] = [];
  for (const [slot, backup] of earlier.entries()) {
    moved.push({ ...summaryOf(backup, slot, newId()), pieces: await writePieces(repository, slot, backup) });
  }
  await writeIndex(repository, moved);
  if (earlier.length > 0 || (await repository.getMeta(localBackupsKey)) !== undefined) await repository.setMeta(localBackupsKey, "[]");
  return moved;
}

const pieceCount = (entry: StoredBackup) => entry.pieces ?? 1;

/** Empties the slots no longer named, every piece of them, so a dropped backup holds no room. */
async function releaseSlots(repository: LibraryRepository, dropped: readonly StoredBackup[]): Promise<void> {
  for (const entry of dropped) {
    for (let piece = 0; piece < pieceCount(entry); piece += 1) await repository.setMeta(backupPieceKey(entry.slot, piece), "");
  }
}

/** Writes the backup's text piece by piece into the slot: no one write, and no one text, holds a whole library. */
async function writePieces(repository: LibraryRepository, slot: number, backup: BackupLike): Promise<number> {
  let written = 0;
  for (const piece of jsonTextPieces(backup as unknown as Record<string, unknown>, "books")) {
    await repository.setMeta(backupPieceKey(slot, written), piece);
    written += 1;
  }
  return written;
}

async function readPieces(repository: LibraryRepository, entry: StoredBackup): Promise<string | undefined> {
  const pieces: string[] = [];
  for (let piece = 0; piece < pieceCount(entry); piece += 1) {
    const text = await repository.getMeta(backupPieceKey(entry.slot, piece));
    if (!text) return undefined;
    pieces.push(text);
  }
  return pieces.join("");
}

export interface BackupStoreOptions<B extends BackupLike> {
  isBackup: (value: unknown) => value is B;
  newId?: IdSource;
}

/** The stored backups of one repository, all changes through its bookkeeping queue. */
export function backupStore<B extends BackupLike>(repository: LibraryRepository, options: BackupStoreOptions<B>) {
  const newId = options.newId ?? randomId;
  const { isBackup } = options;
  return {
    list: (): Promise<StoredBackup[]> => queueBookkeeping(repository, () => currentIndex(repository, isBackup, newId)),

    /** Stores the backup in front of the list, keeping the five newest. */
    add: (backup: B): Promise<StoredBackup> =>
      queueBookkeeping(repository, async () => {
        const index = await currentIndex(repository, isBackup, newId);
        const used = new Set(index.map((entry) => entry.slot));
        const slot = [...Array(slotCount).keys()].find((candidate) => !used.has(candidate)) ?? 0;
        const entry: StoredBackup = { ...summaryOf(backup, slot, newId()), pieces: await writePieces(repository, slot, backup) };
        const kept = [entry, ...index];
        await writeIndex(repository, kept.slice(0, maxRecoveryBackups));
        await releaseSlots(repository, kept.slice(maxRecoveryBackups));
        return entry;
      }),

    /** Removes every stored backup taken at that moment. */
    removeTakenAt: (createdAt: string | undefined): Promise<void> =>
      queueBookkeeping(repository, async () => {
        const index = await currentIndex(repository, isBackup, newId);
        await writeIndex(
          repository,
          index.filter((entry) => entry.createdAt !== createdAt),
        );
        await releaseSlots(
          repository,
          index.filter((entry) => entry.createdAt === createdAt),
        );
      }),

    /** The content of a listed backup; one since let go, or whose content cannot be read, fails in words. */
    read: (stored: StoredBackup): Promise<B> =>
      queueBookkeeping(repository, async () => {
        const index = await currentIndex(repository, isBackup, newId);
        const entry = index.find((listed) => listed.id === stored.id && listed.slot === stored.slot);
        if (!entry) throw new Error(backupNoLongerStoredMessage);
        const text = await readPieces(repository, entry);
        let value: unknown;
        try {
          value = text ? JSON.parse(text) : undefined;
        } catch {
          value = undefined;
        }
        if (!isBackup(value)) throw new Error(backupNoLongerStoredMessage);
        return value;
      }),
  };
}
