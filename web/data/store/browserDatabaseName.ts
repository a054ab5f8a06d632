// The name of the browser store's IndexedDB database, in a module of its own so the page can ask for
// the database before the store's code (and its IndexedDB library) has been loaded.
export const BROWSER_DATABASE_NAME = "leafmark";
