import { expect, test } from "vitest";
import { readStored, removeStored, writeStored } from "./browserStorage";

/** A store that refuses every call, as a denied or full browser store does. */
const refusing = {
  getItem: () => {
    throw new Error("SecurityError");
  },
  setItem: () => {
    throw new Error("QuotaExceededError");
  },
  removeItem: () => {
    throw new Error("SecurityError");
  },
} as unknown as Storage;

function memoryStorage(): Storage {
  const values = new Map<string, string>();
  return {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    removeItem: (key: string) => void values.delete(key),
  } as unknown as Storage;
}

test.each([
  ["a store that refuses", refusing],
  ["no store at all", undefined],
])("%s reads as empty and forgets writes without failing", (_case, storage) => {
  expect(writeStored("k", "v", storage)).toBe(false);
  expect(readStored("k", storage)).toBeUndefined();
  expect(() => removeStored("k", storage)).not.toThrow();
});

test("a working store keeps, gives back and removes a text", () => {
  const storage = memoryStorage();
  expect(readStored("k", storage)).toBeUndefined();
  expect(writeStored("k", "v", storage)).toBe(true);
  expect(readStored("k", storage)).toBe("v");
  removeStored("k", storage);
  expect(readStored("k", storage)).toBeUndefined();
});
