// The primitives both book merges are built from (an imported book into its library match, duplicates
// into their keeper): united lists, one loan, session and source reference per key, combined maps.
import { inReadingOrder, isMissing, isPlainObject, type Loan, type MetadataSourceRef, type ReadingSession } from "../data/records/records";

import { newestPerKey, type Replaces } from "../data/records/newestPerKey";
export { newestPerKey, type Replaces };

type Fields = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** Sets the field, or removes it when there is no value, so optional fields stay absent. */
export function setOrDrop(record: Fields, field: string, value: unknown): void {
  // Merges drop many fields the record never had; a delete costs far more than asking first.
  if (value === undefined) {
    if (Object.hasOwn(record, field)) delete record[field];
  } else record[field] = value;
}

/**
 * The texts of every list, each once, in first-seen order; a missing list counts as empty. `trimmed`
 * trims each entry and drops the empty ones; otherwise entries are compared exactly.
 */
export function unitedTexts(lists: readonly unknown[], options: { trimmed?: boolean } = {}): string[] {
  const seen = new Set<string>();
  for (const list of lists) {
    for (const entry of listOf(list)) {
      if (typeof entry !== "string") continue;
      const value = options.trimmed ? entry.trim() : entry;
      if (!options.trimmed || value !== "") seen.add(value);
    }
  }
  return [...seen];
}

/** Ascending text order of a key, entries whose key is empty last. */
export const byTextMissingLast =
  <T>(keyOf: (entry: T) => string) =>
  (a: T, b: T): number => {
    const left = keyOf(a);
    const right = keyOf(b);
    if (left === right) return 0;
    if (left === "") return 1;
    if (right === "") return -1;
    return left < right ? -1 : 1;
  };

const loanId = (loan: Loan) => (typeof loan.id === "string" && loan.id !== "" ? loan.id : undefined);

/** The loans of the lists (copies), one per id by `replaces`, in lending order; nothing when there are none. */
export function mergeLoanLists(lists: readonly unknown[], replaces: Replaces): Loan[] | undefined {
  const copies = lists
    .flatMap(listOf)
    .filter(isPlainObject)
    .map((loan) => ({ ...loan }) as Loan);
  if (copies.length === 0) return undefined;
  return newestPerKey(copies, loanId, replaces).sort(byTextMissingLast((loan) => text(loan.loanedAt)));
}

/**
 * The key of one reading: its id, except for a session made from a completion date (an id beginning
 * with "legacy-"), which is the same reading as another with the same dates and pages. A session
 * without an id has no key: nothing shows it is the same reading as another.
 */
export function readingKey(session: ReadingSession): string | undefined {
  if (typeof session.id !== "string" || session.id === "") return undefined;
  if (!session.id.startsWith("legacy-")) return `id:${session.id}`;
  const pages = typeof session.progressPages === "number" ? String(session.progressPages) : "";
  return `dates:${text(session.startedAt)}|${text(session.finishedAt)}|${pages}`;
}

/** The sessions of the lists, one per reading, a later one only replacing a strictly older one, in reading order. */
export const mergeSessionLists = (lists: readonly ReadingSession[][]): ReadingSession[] => inReadingOrder(newestPerKey(lists.flat(), readingKey, "when-newer"));

/** Provider, work and edition compared part by part, so no two different references share a key. */
export const sourceRefKey = (ref: MetadataSourceRef): string => JSON.stringify([text(ref.provider), text(ref.workId), text(ref.editionId)]);

/** One reference (a copy) per provider, work and edition: in the place it first appeared, the last one seen. */
export function unitedSourceRefs(lists: readonly unknown[]): MetadataSourceRef[] {
  const byKey = new Map<string, MetadataSourceRef>();
  for (const ref of lists.flatMap(listOf).filter(isPlainObject) as MetadataSourceRef[]) byKey.set(sourceRefKey(ref), { ...ref });
  return [...byKey.values()];
}

/**
 * The maps' entries combined, skipping missing values and nested objects; for a key in several, the
 * first map's value or the last's by `wins`. Nothing when no entry is left.
 */
export function combinedMaps(maps: readonly unknown[], wins: "first" | "last"): Record<string, unknown> | undefined {
  const combined = new Map<string, unknown>();
  for (const map of maps) {
    if (!isPlainObject(map)) continue;
    for (const [key, value] of Object.entries(map)) {
      if (isMissing(value) || typeof value === "object") continue;
      if (wins === "last" || !combined.has(key)) combined.set(key, value);
    }
  }
  // fromEntries defines own data properties, so a key such as "__proto__" stays a key.
  return combined.size > 0 ? Object.fromEntries(combined) : undefined;
}

/** The earliest of the non-empty texts, or nothing. */
export function earliestText(values: readonly unknown[]): string | undefined {
  const texts = values.map(text).filter((value) => value !== "");
  return texts.length > 0 ? texts.reduce((a, b) => (b < a ? b : a)) : undefined;
}
