// Read-modify-write of a bookkeeping list ("localBackups:v1", "importHistory:v1") goes through one
// queue per repository, so two overlapping writers never lose an entry.
import type { LibraryRepository } from "./libraryRepository";

const queues = new WeakMap<LibraryRepository, Promise<unknown>>();
/** Repositories that write beside another on the same store, each with the one whose queue it keeps to. */
const queueOwners = new WeakMap<LibraryRepository, LibraryRepository>();

/**
 * Makes `standIn`'s bookkeeping wait in `owner`'s queue: a repository made for one flow writes the same
 * lists as the page's, whose other writers (the first start of the day's backup) run on beside it.
 */
export function keepToBookkeepingOf(standIn: LibraryRepository, owner: LibraryRepository): void {
  queueOwners.set(standIn, queueOwners.get(owner) ?? owner);
}

/** Runs `update` after every earlier update of this repository has settled. */
export function queueBookkeeping<T>(repository: LibraryRepository, update: () => Promise<T>): Promise<T> {
  const owner = queueOwners.get(repository) ?? repository;
  const previous = queues.get(owner) ?? Promise.resolve();
  const next = previous.catch(() => undefined).then(update);
  queues.set(owner, next);
  return next;
}

/** Reads a JSON list from the bookkeeping table; a missing or unreadable value is an empty list. */
export async function readBookkeepingList<T>(repository: LibraryRepository, key: string): Promise<T[]> {
  return parseBookkeepingList<T>(await repository.getMeta(key));
}

/** A stored list's text as a list; a missing or unreadable text is an empty list. */
export function parseBookkeepingList<T>(text: string | undefined): T[] {
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? (value as T[]) : [];
  } catch {
    return [];
  }
}

/** Changes a bookkeeping list in the queue: read, change, write back. */
export function updateBookkeepingList<T, R = void>(repository: LibraryRepository, key: string, change: (list: T[]) => { list: T[]; result: R }): Promise<R> {
  return queueBookkeeping(repository, async () => {
    const { list, result } = change(await readBookkeepingList<T>(repository, key));
    await repository.setMeta(key, JSON.stringify(list));
    return result;
  });
}
