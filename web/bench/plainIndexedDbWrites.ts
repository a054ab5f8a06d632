// The floors of the browser flows: the records put in one transaction as plain IndexedDB writes, without
// the page's store around them, either into a fresh database with one object store and no index, or
// into an existing database's object store, emptied first, with the indexes its schema gives it.
import type { Book } from "../data/records/records";
import { timed } from "./flowFigures";

const opened = (request: IDBOpenDBRequest) =>
  new Promise<IDBDatabase>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

const completed = (transaction: IDBTransaction) =>
  new Promise<void>((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
  });

async function timedPuts(db: IDBDatabase, storeName: string, records: readonly object[]): Promise<number> {
  const time = await timed(() => {
    const transaction = db.transaction(storeName, "readwrite");
    const store = transaction.objectStore(storeName);
    for (const record of records) store.put(record);
    return completed(transaction);
  });
  db.close();
  return time;
}

export async function plainIndexedDbWrites(factory: IDBFactory, name: string, records: readonly Book[]): Promise<number> {
  const request = factory.open(name, 1);
  request.onupgradeneeded = () => request.result.createObjectStore("books", { keyPath: "id" });
  return timedPuts(await opened(request), "books", records);
}

/** The records put into `storeName` of the existing database `name` (at its current version), emptied first. */
export async function plainWritesIntoStore(factory: IDBFactory, name: string, storeName: string, records: readonly Book[]): Promise<number> {
  const db = await opened(factory.open(name));
  const clearing = db.transaction(storeName, "readwrite");
  clearing.objectStore(storeName).clear();
  await completed(clearing);
  return timedPuts(db, storeName, records);
}
