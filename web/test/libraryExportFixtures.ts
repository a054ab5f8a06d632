// Test helpers for exports, own-format imports and backups: a fresh browser store, a settable clock,
// counting ids, a file that reads itself as text, and a download catcher.
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../data/store/indexedDbRepository";
import type { DownloadFile } from "../transfer/backup/download";

export const newRepository = () => new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });

export function settableClock(start: string) {
  let now = new Date(start);
  return { clock: () => new Date(now), set: (iso: string) => void (now = new Date(iso)) };
}

export function countingIds(prefix = "new") {
  let next = 0;
  return () => `${prefix}-${++next}`;
}

export const textFile = (text: string) => ({ text: async () => text });

export function downloads() {
  const files: DownloadFile[] = [];
  return { files, saveFile: (file: DownloadFile) => void files.push(file) };
}
