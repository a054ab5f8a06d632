// Readers for the members of a LibraryThing export entry: names, ISBNs, publication texts, dates and
// the collections that stand for a reading status.
import type { ReadingStatus } from "../../data/records/records";
import { normalizeIsbn } from "../../data/records/isbn";

/** "Tolkien, J. R. R." as "J. R. R. Tolkien"; a name without a comma stays as it is. */
export function firstNameFirst(name: unknown): string | undefined {
  if (typeof name !== "string") return undefined;
  const trimmed = name.trim();
  if (trimmed === "") return undefined;
  const match = /^([^,]+),\s*(.+)$/s.exec(trimmed);
  return match ? `${match[2].trim()} ${match[1].trim()}` : trimmed;
}

const isbnCandidates = (member: unknown): unknown[] => {
  if (typeof member === "string" || typeof member === "number") return [member];
  if (Array.isArray(member)) return member;
  if (member !== null && typeof member === "object") return Object.values(member);
  return [];
};

/** The first thirteen-character ISBN among the entry's ISBNs and its original ISBN, else the first one. */
export function pickLibraryThingIsbn(isbn: unknown, originalIsbn: unknown): string | undefined {
  const candidates = [...isbnCandidates(isbn), ...(originalIsbn === "" ? [] : isbnCandidates(originalIsbn))]
    .map((candidate) => normalizeIsbn(typeof candidate === "number" ? String(candidate) : candidate))
    .filter((candidate) => candidate !== "");
  return candidates.find((candidate) => candidate.length === 13) ?? candidates[0];
}

/** The publisher named at the start of "Publisher (year), binding". */
export function libraryThingPublisher(publication: unknown): string | undefined {
  if (typeof publication !== "string") return undefined;
  const text = publication.trim();
  if (text === "") return undefined;
  const beforeParenthesis = text.split("(", 1)[0].trim() || text;
  const publisher = beforeParenthesis.split(",", 1)[0].trim();
  return publisher === "" ? undefined : publisher;
}

/** The year a date text begins with ("1999-05", "1999?"); "c1999", "?" or "no date" give nothing. */
export function leadingYear(date: unknown): number | undefined {
  const text = typeof date === "number" ? String(date) : date;
  if (typeof text !== "string") return undefined;
  const match = /^[0-9]{4}/.exec(text);
  return match ? Number(match[0]) : undefined;
}

/** The trimmed text when it is an ISO calendar date (YYYY-MM-DD), otherwise nothing. */
export function isoDateOnly(text: unknown): string | undefined {
  if (typeof text !== "string") return undefined;
  const trimmed = text.trim();
  return /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(trimmed) ? trimmed : undefined;
}

const statusCollections = new Set(["owned", "unread", "read", "to read", "dnf", "did not finish (dnf)"]);

const collectionKey = (name: string) => name.trim().toLowerCase();

/** Whether a collection only says how the book stands (owned, read, to read…) rather than being a shelf. */
export function isLibraryThingStatusCollection(name: string): boolean {
  return statusCollections.has(collectionKey(name));
}

/** The reading status that the entry's collections and read date give, the first rule that holds. */
export function libraryThingStatus(collections: readonly string[], hasReadDate: boolean): ReadingStatus {
  const names = new Set(collections.map(collectionKey));
  if (names.has("dnf") || names.has("did not finish (dnf)")) return "did_not_finish";
  if (names.has("to read")) return "want_to_read";
  if (names.has("read") || names.has("read but unowned") || hasReadDate) return "read";
  return "not_started";
}

/** Owned when a collection says so and none says the copy was read but not owned. */
export function isLibraryThingOwned(collections: readonly string[]): boolean {
  const names = new Set(collections.map(collectionKey));
  return names.has("owned") && !names.has("read but unowned");
}
