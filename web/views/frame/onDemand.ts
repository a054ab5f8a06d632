// What a part or flow loaded on demand tells the reader when its chunk cannot be loaded (an update
// replaced the files, say): the same text wherever it happens.

export const partLoadFailureText = "This part of Leafmark could not be loaded. Reload the page to try again.";

/** The loaded module, or a failure whose message is the text above. */
export function loadOnDemand<T>(load: () => Promise<T>): Promise<T> {
  return load().catch((error: unknown) => {
    throw new Error(partLoadFailureText, { cause: error });
  });
}
