// Guarded reads and writes of the browser's local storage: a store the browser denies (private mode,
// a sandboxed frame, a full quota) reads as empty and forgets writes instead of failing the page.

/** The page's local storage, or nothing where there is none or the browser denies it. */
export function browserStorage(): Storage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

/** The stored text, or nothing when it is missing or cannot be read. */
export function readStored(key: string, storage: Storage | undefined = browserStorage()): string | undefined {
  try {
    return storage?.getItem(key) ?? undefined;
  } catch {
    return undefined;
  }
}

/** Stores the text; returns whether the store took it. */
export function writeStored(key: string, value: string, storage: Storage | undefined = browserStorage()): boolean {
  try {
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** Removes the key; a store that refuses keeps it. */
export function removeStored(key: string, storage: Storage | undefined = browserStorage()): void {
  try {
    storage?.removeItem(key);
  } catch {
    // Nothing else can be done about a store that refuses.
  }
}
