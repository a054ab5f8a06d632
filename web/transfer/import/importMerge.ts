// How an imported book merges into the library book it matches: the library keeps every value it has,
// the import fills what is missing and adds to lists.
import { isMissing, readingSessionsOf, type Book, type Loan, type MetadataSourceRef, type ReadingSession } from "../../data/records/records";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { bookFieldsWhere } from "../../data/records/bookFields";
import { combinedMaps, earliestText, mergeLoanLists, mergeSessionLists, setOrDrop, unitedSourceRefs, unitedTexts } from "../mergeRules";

/** Single values the library keeps unless it has none (absent, empty text, null); a 0 stays. */
const libraryFirstFields = bookFieldsWhere("importMerge", "libraryFirst");

const unitedListFields = bookFieldsWhere("importMerge", "unitedList");

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

/** One reference per provider, work and edition, in first-seen order; for one in both lists, the import's. */
export const mergeSourceRefs = (existing: unknown, incoming: unknown): MetadataSourceRef[] => unitedSourceRefs([existing, incoming]);

/** One loan per id, the library's version unless the import's is strictly newer, in lending order; nothing when none. */
export const mergeLoans = (existing: unknown, incoming: unknown): Loan[] | undefined => mergeLoanLists([incoming, existing], "when-newer-or-same");

/** One session per reading, the import's version unless the library's is strictly newer, in reading order. */
export const mergeReadingSessions = (existing: Book, incoming: Book): ReadingSession[] =>
  mergeSessionLists([readingSessionsOf(incoming), readingSessionsOf(existing)]);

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
  merged.status = existingStatus === "not_started" && !isMissing(incoming.status) && incoming.status !== "not_started" ? incoming.status : existingStatus;
  merged.owned = existing.owned === true || incoming.owned === true;

  for (const field of unitedListFields) merged[field] = unitedTexts([existing[field], incoming[field]]);
  merged.readDates = unitedTexts([existing.readDates, incoming.readDates]).sort();

  if (Array.isArray(existing.metadataSourceRefs) || Array.isArray(incoming.metadataSourceRefs)) {
    merged.metadataSourceRefs = mergeSourceRefs(existing.metadataSourceRefs, incoming.metadataSourceRefs);
  }
  setOrDrop(merged, "metadataSources", combinedMaps([existing.metadataSources, incoming.metadataSources], "first"));
  setOrDrop(merged, "sourceIds", combinedMaps([existing.sourceIds, incoming.sourceIds], "first"));

  const pending = isMissing(existing.coverAssetId) ? (existing.coverArchivePending ?? incoming.coverArchivePending) : undefined;
  setOrDrop(merged, "coverArchivePending", pending);
  setOrDrop(merged, "cachedCoverDataUrl", existing.cachedCoverDataUrl);

  setOrDrop(merged, "loans", mergeLoans(existing.loans, incoming.loans));
  merged.readingSessions = mergeReadingSessions(existing, incoming);
  setOrDrop(merged, "dateAdded", earliestText([existing.dateAdded, incoming.dateAdded]));

  merged.createdAt = isMissing(existing.createdAt) ? incoming.createdAt : existing.createdAt;
  merged.updatedAt = textOf(incoming.updatedAt) > textOf(existing.updatedAt) ? incoming.updatedAt : nowIso(clock);
  return merged;
}
