// One entry per key of a list, the newer one winning: the rule both the merges and the door for
// records from outside keep lists of one id by.

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** When a later entry with a kept entry's key takes its place: only when strictly newer, or also on a tie. */
export type Replaces = "when-newer" | "when-newer-or-same";

/**
 * One entry per key, walking `entries` in order: a later one takes the kept one's place by `replaces`,
 * comparing `updatedAt` as text. Entries without a key are all kept, never folded into one another.
 */
export function newestPerKey<T extends { updatedAt?: unknown }>(entries: Iterable<T>, keyOf: (entry: T) => string | undefined, replaces: Replaces): T[] {
  const kept = new Map<string, T>();
  const unkeyed: T[] = [];
  for (const entry of entries) {
    const key = keyOf(entry);
    if (key === undefined) {
      unkeyed.push(entry);
      continue;
    }
    const held = kept.get(key);
    const later = text(entry.updatedAt);
    const earlier = held === undefined ? "" : text(held.updatedAt);
    if (held === undefined || later > earlier || (replaces === "when-newer-or-same" && later === earlier)) kept.set(key, entry);
  }
  return [...kept.values(), ...unkeyed];
}
