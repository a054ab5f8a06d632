// How complete the catalogue data of the library is: the missing fields of each book and the
// library's health score built from them.
import type { Book } from "../../data/records/records";
import { sharedCollator } from "../../data/records/textKeys";
import { findDuplicateGroups, nonZeroNumber } from "./duplicateGroups";

/** The issue names, in the order they are listed and counted. */
export const metadataIssueNames = ["Cover", "Description", "ISBN", "Pages", "Publication year", "Series position"] as const;
export type MetadataIssue = (typeof metadataIssueNames)[number];

export interface IssueCount {
  issue: MetadataIssue;
  count: number;
}

export interface LibraryHealth {
  score: number;
  totalChecks: number;
  passedChecks: number;
  incompleteBooks: number;
  duplicateGroups: number;
  issueCounts: IssueCount[];
}

const blank = (value: unknown) => (typeof value === "string" ? value.trim() === "" : value === undefined || value === null);
const hasSeries = (book: Book) => !blank(book.series);

/** The book's missing core metadata, in the fixed issue order. */
export function metadataIssues(book: Book): MetadataIssue[] {
  const issues: MetadataIssue[] = [];
  if (blank(book.coverAssetId) && blank(book.coverUrl) && blank(book.cachedCoverDataUrl)) issues.push("Cover");
  if (blank(book.description)) issues.push("Description");
  if (blank(book.isbn)) issues.push("ISBN");
  if (!nonZeroNumber(book.pages)) issues.push("Pages");
  if (!nonZeroNumber(book.publicationYear)) issues.push("Publication year");
  if (hasSeries(book) && blank(book.seriesVolume)) issues.push("Series position");
  return issues;
}

/** The health report; the duplicate-group count is computed when the caller does not give it. */
export function buildLibraryHealth(books: readonly Book[], duplicateGroupCount?: number): LibraryHealth {
  const counts = new Map<MetadataIssue, number>();
  let totalChecks = 0;
  let issueTotal = 0;
  let incompleteBooks = 0;
  for (const book of books) {
    const issues = metadataIssues(book);
    totalChecks += hasSeries(book) ? 6 : 5;
    issueTotal += issues.length;
    if (issues.length > 0) incompleteBooks += 1;
    for (const issue of issues) counts.set(issue, (counts.get(issue) ?? 0) + 1);
  }
  const passedChecks = Math.max(0, totalChecks - issueTotal);
  return {
    score: totalChecks === 0 ? 100 : Math.round((passedChecks / totalChecks) * 100),
    totalChecks,
    passedChecks,
    incompleteBooks,
    duplicateGroups: duplicateGroupCount ?? findDuplicateGroups(books).length,
    issueCounts: metadataIssueNames.filter((issue) => counts.has(issue)).map((issue) => ({ issue, count: counts.get(issue) ?? 0 })),
  };
}

export interface IncompleteBook {
  book: Book;
  issues: MetadataIssue[];
}

/** Every book with at least one issue: most issues first, then by title. */
export function incompleteBooksOf(books: readonly Book[]): IncompleteBook[] {
  const collator = sharedCollator();
  return books
    .map((book) => ({ book, issues: metadataIssues(book) }))
    .filter((entry) => entry.issues.length > 0)
    .sort((a, b) => b.issues.length - a.issues.length || collator.compare(String(a.book.title ?? ""), String(b.book.title ?? "")));
}
