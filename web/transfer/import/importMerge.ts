// How an imported book merges into the library book it matches: the library keeps every value it has,
// the import fills what is missing and adds to lists.
import { isMissing, readingSessionsOf, type Book, type Loan, type MetadataSourceRef, type ReadingSession } from "../../data/records/records";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { isPlainObject as isRecord } from "../../data/records/records";

/** Single values the library keeps unless it has none (absent, empty text, null); a 0 stays. */
const libraryFirstFields = [
  "title",
  "author",
  "isbn",
  "series",
  "seriesVolume",
  "publisher",
  "language",
  "format",
  "genre",
  "description",
  "review",
  "notes",
  "coverUrl",
  "metadataSource",
  "metadataWorkId",
  "metadataEditionId",
  "metadataMatchType",
  "publicationYear",
  "pages",
  "condition",
  "rating",
  "coverAssetId",
  "coverAssetToken",
  "coverSourceUrl",
  "seriesMetadata",
  "seriesCompletionOverride",
] as const;

const unitedListFields = ["additionalAuthors", "shelfIds", "tags", "duplicateIgnoreIds"] as const;

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

const texts = (value: unknown): string[] =>
  listOf(value).filter((entry): entry is string => typeof entry === "string");

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

/** Both lists without repeats, first-seen order: the first list's elements, then the second's new ones. */
export function unionUnique<T>(first: readonly T[] | undefined, second: readonly T[] | undefined): T[] {
  return [...new Set([...(first ?? []), ...(second ?? [])])];
}

const sourceRefKey = (ref: MetadataSourceRef) => `${textOf(ref.provider)}:${textOf(ref.workId)}:${textOf(ref.editionId)}`;

/** One reference per provider, work and edition, in first-seen order; for one in both lists, the import's. */
export function mergeSourceRefs(existing: unknown, incoming: unknown): MetadataSourceRef[] {
  const byKey = new Map<string, MetadataSourceRef>();
  for (const ref of listOf(existing).filter(isRecord) as MetadataSourceRef[]) byKey.set(sourceRefKey(ref), { ...ref });
  for (const ref of listOf(incoming).filter(isRecord) as MetadataSourceRef[]) byKey.set(sourceRefKey(ref), { ...ref });
  return [...byKey.values()];
}

const hasId = (entry: { id?: unknown }): entry is { id: string } => typeof entry.id === "string" && entry.id !== "";

/**
 * Keeps one entry per key, walking `entries` in order; a later entry replaces the kept one when `wins`
 * says so. Entries without a key (no id) are all kept as they are, never folded into one another.
 */
function keepOnePerKey<T>(entries: T[], keyOf: (entry: T) => string | undefined, wins: (later: T, kept: T) => boolean): T[] {
  const kept = new Map<string, T>();
  const unkeyed: T[] = [];
  for (const entry of entries) {
    const key = keyOf(entry);
    if (key === undefined) {
      unkeyed.push(entry);
      continue;
    }
    const previous = kept.get(key);
    if (previous === undefined || wins(entry, previous)) kept.set(key, entry);
  }
  return [...kept.values(), ...unkeyed];
}

/** Texts in ascending order, missing ones last. */
const byTextMissingLast = <T>(keyOf: (entry: T) => string) => (a: T, b: T) => {
  const left = keyOf(a);
  const right = keyOf(b);
  if (left === right) return 0;
  if (left === "") return 1;
  if (right === "") return -1;
  return left < right ? -1 : 1;
};

/** One loan per id, the library's version unless the import's is strictly newer, in lending order; nothing when none. */
export function mergeLoans(existing: unknown, incoming: unknown): Loan[] | undefined {
  const copies = [...listOf(incoming), ...listOf(existing)].filter(isRecord).map((loan) => ({ ...loan }) as Loan);
  if (copies.length === 0) return undefined;
  const loans = keepOnePerKey(
    copies,
    (loan) => (hasId(loan) ? loan.id : undefined),
    (later, kept) => textOf(later.updatedAt) >= textOf(kept.updatedAt),
  );
  return loans.sort(byTextMissingLast((loan) => textOf(loan.loanedAt)));
}

/** Derived sessions (from completion dates) are the same reading when their dates and pages agree. */
function sessionKey(session: ReadingSession): string | undefined {
  if (!hasId(session)) return undefined;
  if (!session.id.startsWith("legacy-")) return session.id;
  return `${textOf(session.startedAt)}|${textOf(session.finishedAt)}|${session.progressPages ?? ""}`;
}

/** One session per reading, the import's version unless the library's is strictly newer, in reading order. */
export function mergeReadingSessions(existing: Book, incoming: Book): ReadingSession[] {
  const sessions = keepOnePerKey(
    [...readingSessionsOf(incoming), ...readingSessionsOf(existing)],
    sessionKey,
    (later, kept) => textOf(later.updatedAt) > textOf(kept.updatedAt),
  );
  const orderKey = (session: ReadingSession) => textOf(session.finishedAt) || textOf(session.startedAt) || "9999";
  return sessions.sort(byTextMissingLast(orderKey));
}

/** The library's `dateAdded` when it sorts before the import's, else the import's; a missing one sorts last. */
function earlierDateAdded(existing: unknown, incoming: unknown): string | undefined {
  const library = textOf(existing);
  const imported = textOf(incoming);
  if (library === "") return imported || undefined;
  if (imported === "") return library;
  return library < imported ? library : imported;
}

function overlaid(incoming: unknown, existing: unknown): Record<string, string> | undefined {
  if (!isRecord(incoming) && !isRecord(existing)) return undefined;
  return { ...(isRecord(incoming) ? incoming : {}), ...(isRecord(existing) ? existing : {}) } as Record<string, string>;
}

function setOrDrop(book: Book, field: string, value: unknown): void {
  if (value === undefined) delete book[field];
  else book[field] = value;
}

/**
 * The library book `existing` with the imported `incoming` merged in, as a new record; neither input
 * changes. `clock` stamps `updatedAt` when the import is not newer than the library record.
 */
export function mergeImportedBook(existing: Book, incoming: Book, clock: Clock = systemClock): Book {
  // Members neither table names: the library's when it has them, else the import's.
  const merged: Book = { ...incoming, ...existing };
  merged.id = existing.id;

  for (const field of libraryFirstFields) {
    const value = isMissing(existing[field]) && !isMissing(incoming[field]) ? incoming[field] : existing[field];
    setOrDrop(merged, field, value);
  }

  const existingStatus = isMissing(existing.status) ? "not_started" : existing.status;
  merged.status =
    existingStatus === "not_started" && !isMissing(incoming.status) && incoming.status !== "not_started"
      ? incoming.status
      : existingStatus;
  merged.owned = existing.owned === true || incoming.owned === true;

  for (const field of unitedListFields) merged[field] = unionUnique(texts(existing[field]), texts(incoming[field]));
  merged.readDates = unionUnique(texts(existing.readDates), texts(incoming.readDates)).sort();

  if (Array.isArray(existing.metadataSourceRefs) || Array.isArray(incoming.metadataSourceRefs)) {
    merged.metadataSourceRefs = mergeSourceRefs(existing.metadataSourceRefs, incoming.metadataSourceRefs);
  }
  setOrDrop(merged, "metadataSources", overlaid(incoming.metadataSources, existing.metadataSources));
  setOrDrop(merged, "sourceIds", overlaid(incoming.sourceIds, existing.sourceIds));

  const pending = isMissing(existing.coverAssetId)
    ? (existing.coverArchivePending ?? incoming.coverArchivePending)
    : undefined;
  setOrDrop(merged, "coverArchivePending", pending);
  setOrDrop(merged, "cachedCoverDataUrl", existing.cachedCoverDataUrl);

  setOrDrop(merged, "loans", mergeLoans(existing.loans, incoming.loans));
  merged.readingSessions = mergeReadingSessions(existing, incoming);
  setOrDrop(merged, "dateAdded", earlierDateAdded(existing.dateAdded, incoming.dateAdded));

  merged.createdAt = isMissing(existing.createdAt) ? incoming.createdAt : existing.createdAt;
  merged.updatedAt = textOf(incoming.updatedAt) > textOf(existing.updatedAt) ? incoming.updatedAt : nowIso(clock);
  return merged;
}
