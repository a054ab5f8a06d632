// Asks the browser to open the browser store's database as the page's script starts. The store's code
// is loaded on demand, so its own first open began only once the page's script had been evaluated and
// its first screen drawn, and a first open in a browser session reads the database from disk; opened
// here, that reading runs while the script is still evaluated, and the store's open finds it done.
import { BROWSER_DATABASE_NAME } from "./browserDatabaseName";

/**
 * Opens the database as it is, without making one that does not exist (the store makes it with its
 * own schema) and without ever standing in the way of the store's own upgrade. Answers the release,
 * called once the store has opened the database itself.
 */
export function openDatabaseEarly(factory: IDBFactory | undefined = globalThis.indexedDB): () => void {
  let released = false;
  let connection: IDBDatabase | undefined;
  const release = () => {
    released = true;
    connection?.close();
  };
  if (!factory) return release;
  let request: IDBOpenDBRequest;
  try {
    request = factory.open(BROWSER_DATABASE_NAME);
  } catch {
    return release;
  }
  request.onupgradeneeded = () => request.transaction?.abort();
  // The abort above, or a database that cannot be opened: the store's own open reports it.
  request.onerror = (event) => event.preventDefault();
  request.onsuccess = () => {
    connection = request.result;
    connection.onversionchange = () => connection?.close();
    if (released) connection.close();
  };
  return release;
}
