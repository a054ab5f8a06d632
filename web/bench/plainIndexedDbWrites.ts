// The floor of the browser flows: the records put in one transaction of a fresh database with one
// object store and no index, plain IndexedDB without the page's store around it.
import type { Book } from "../data/records/records";
import { timed } from "./flowFigures";

export async function plainIndexedDbWrites(factory: IDBFactory, name: string, records: readonly Book[]): Promise<number> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const request = factory.open(name, 1);
    request.onupgradeneeded = () => request.result.createObjectStore("books", { keyPath: "id" });
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const time = await timed(
    () =>
      new Promise<void>((resolve, reject) => {
        const transaction = db.transaction("books", "readwrite");
        const store = transaction.objectStore("books");
        for (const record of records) store.put(record);
        transaction.oncomplete = () => resolve();
        transaction.onerror = () => reject(transaction.error);
      }),
  );
  db.close();
  return time;
}
