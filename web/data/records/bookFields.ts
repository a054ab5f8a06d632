// The one table of book fields: each known `Book` field with its type at the door for records from
// outside, its rule in the import merge and in the duplicate merge, and what the editor's save does
// with it. The lists those modules walk are derived from here, so a new field is named once.
import type { Book, Loan, MetadataSourceRef, ReadingSession, SeriesCatalogBook, SeriesCompletionOverride, SeriesMetadata } from "./records";

/** The keys a record type names, without the open index signature every record carries. */
export type KnownKeys<T> = keyof { [K in keyof T as string extends K ? never : number extends K ? never : K]: T[K] };

export type BookKey = KnownKeys<Book>;

/**
 * How the door reads a value. A nested kind names the field table of its record below. `deviceOnly`
 * never comes in from outside.
 */
export type FieldKind =
  | "id"
  | "text"
  | "status"
  | "number"
  | "boolean"
  | "onlyTrue"
  | "textList"
  | "optionalTextList"
  | "textMap"
  | "deviceOnly"
  | "sessions"
  | "loans"
  | "sourceRefs"
  | "seriesMetadata"
  | "seriesOverride"
  | "seriesBooks";

/**
 * An imported book merged into its library match: `libraryFirst` keeps the library's value unless it
 * has none; `unitedList` unites both lists; `ownStep` has a step of its own in the merge;
 * `libraryElseImport` is the library's when it has the key, else the import's.
 */
export type ImportMergeRule = "libraryFirst" | "unitedList" | "ownStep" | "libraryElseImport";

/**
 * Duplicates merged into their keeper: `keeper` stays the keeper's; `firstSet` comes from the first
 * record with a value; `cover` comes whole from the first record with a cover; `unitedList` unites
 * every record's list; `ownStep` has a step of its own in the merge.
 */
export type DuplicateMergeRule = "keeper" | "firstSet" | "cover" | "unitedList" | "ownStep";

/** The editor's save: `form` builds it from the working copy, `carried` takes the stored book's, `dropped` leaves it out. */
export type EditorRule = "form" | "carried" | "dropped";

export interface BookFieldRule {
  kind: FieldKind;
  importMerge: ImportMergeRule;
  duplicateMerge: DuplicateMergeRule;
  editor: EditorRule;
}

const rule = (kind: FieldKind, importMerge: ImportMergeRule, duplicateMerge: DuplicateMergeRule, editor: EditorRule = "form"): BookFieldRule => ({
  kind,
  importMerge,
  duplicateMerge,
  editor,
});

export const bookFields = {
  id: rule("id", "ownStep", "keeper"),
  title: rule("text", "libraryFirst", "keeper"),
  author: rule("text", "libraryFirst", "keeper"),
  additionalAuthors: rule("textList", "unitedList", "unitedList"),
  isbn: rule("text", "libraryFirst", "firstSet"),
  series: rule("text", "libraryFirst", "firstSet"),
  seriesVolume: rule("text", "libraryFirst", "firstSet"),
  pages: rule("number", "libraryFirst", "firstSet"),
  publicationYear: rule("number", "libraryFirst", "firstSet"),
  publisher: rule("text", "libraryFirst", "firstSet"),
  language: rule("text", "libraryFirst", "firstSet"),
  format: rule("text", "libraryFirst", "firstSet"),
  condition: rule("text", "libraryFirst", "firstSet"),
  status: rule("status", "ownStep", "keeper"),
  owned: rule("boolean", "ownStep", "ownStep"),
  shelfIds: rule("textList", "unitedList", "unitedList"),
  rating: rule("number", "libraryFirst", "firstSet"),
  genre: rule("text", "libraryFirst", "firstSet"),
  tags: rule("textList", "unitedList", "unitedList"),
  description: rule("text", "libraryFirst", "firstSet"),
  review: rule("text", "libraryFirst", "firstSet"),
  notes: rule("text", "libraryFirst", "firstSet"),
  coverUrl: rule("text", "libraryFirst", "cover"),
  coverAssetId: rule("text", "libraryFirst", "cover"),
  coverAssetToken: rule("text", "libraryFirst", "cover"),
  coverSourceUrl: rule("text", "libraryFirst", "cover"),
  coverArchivePending: rule("onlyTrue", "ownStep", "cover"),
  cachedCoverDataUrl: rule("deviceOnly", "ownStep", "cover"),
  metadataSource: rule("text", "libraryFirst", "firstSet"),
  metadataWorkId: rule("text", "libraryFirst", "firstSet"),
  metadataEditionId: rule("text", "libraryFirst", "firstSet"),
  metadataMatchType: rule("text", "libraryFirst", "firstSet"),
  metadataSourceRefs: rule("sourceRefs", "ownStep", "ownStep"),
  metadataSources: rule("textMap", "ownStep", "ownStep"),
  seriesMetadata: rule("seriesMetadata", "libraryFirst", "firstSet"),
  seriesCompletionOverride: rule("seriesOverride", "libraryFirst", "firstSet"),
  loans: rule("loans", "ownStep", "ownStep", "carried"),
  duplicateIgnoreIds: rule("optionalTextList", "unitedList", "ownStep", "carried"),
  sourceIds: rule("textMap", "ownStep", "ownStep", "carried"),
  dateAdded: rule("text", "ownStep", "ownStep", "carried"),
  readingSessions: rule("sessions", "ownStep", "ownStep"),
  readDates: rule("textList", "ownStep", "ownStep"),
  dateRead: rule("text", "libraryElseImport", "ownStep", "dropped"),
  createdAt: rule("text", "ownStep", "ownStep", "carried"),
  updatedAt: rule("text", "ownStep", "ownStep"),
} as const satisfies { [K in BookKey]: BookFieldRule };

type Table = typeof bookFields;
type FieldsWhere<Aspect extends keyof BookFieldRule, Value> = { [K in BookKey]: Table[K][Aspect] extends Value ? K : never }[BookKey];

const fieldNames = Object.keys(bookFields) as BookKey[];

/** The fields whose rule in `aspect` is `value`, in table order. */
export function bookFieldsWhere<Aspect extends keyof BookFieldRule, Value extends BookFieldRule[Aspect]>(
  aspect: Aspect,
  value: Value,
): FieldsWhere<Aspect, Value>[] {
  return fieldNames.filter((field) => bookFields[field][aspect] === value) as FieldsWhere<Aspect, Value>[];
}

// The records inside a book, each with its own field table.
type NestedKind = Extract<FieldKind, "id" | "text" | "number" | "boolean" | "textList" | "seriesBooks">;

export const sessionFields = {
  id: "id",
  startedAt: "text",
  finishedAt: "text",
  progressPages: "number",
  notes: "text",
  createdAt: "text",
  updatedAt: "text",
} as const satisfies { [K in KnownKeys<ReadingSession>]: NestedKind };

export const loanFields = {
  id: "id",
  borrower: "text",
  loanedAt: "text",
  dueAt: "text",
  returnedAt: "text",
  notes: "text",
  createdAt: "text",
  updatedAt: "text",
} as const satisfies { [K in KnownKeys<Loan>]: NestedKind };

export const sourceRefFields = {
  provider: "text",
  workId: "text",
  editionId: "text",
} as const satisfies { [K in KnownKeys<MetadataSourceRef>]: NestedKind };

export const seriesBookFields = {
  providerId: "text",
  title: "text",
  position: "text",
  isbn: "text",
  coverUrl: "text",
  author: "text",
} as const satisfies { [K in KnownKeys<SeriesCatalogBook>]: NestedKind };

export const seriesMetadataFields = {
  provider: "text",
  id: "text",
  name: "text",
  books: "seriesBooks",
  primaryBooksCount: "number",
  totalBooks: "number",
  isCompleted: "boolean",
} as const satisfies { [K in KnownKeys<SeriesMetadata>]: NestedKind };

export const seriesOverrideFields = {
  expectedCount: "number",
  includedProviderIds: "textList",
  excludedProviderIds: "textList",
  manualBooks: "seriesBooks",
  updatedAt: "text",
} as const satisfies { [K in KnownKeys<SeriesCompletionOverride>]: NestedKind };

/** The table of each nested kind's records. */
export const nestedFieldTables = {
  sessions: sessionFields,
  loans: loanFields,
  sourceRefs: sourceRefFields,
  seriesMetadata: seriesMetadataFields,
  seriesOverride: seriesOverrideFields,
  seriesBooks: seriesBookFields,
} as const satisfies Partial<Record<FieldKind, Readonly<Record<string, NestedKind>>>>;
