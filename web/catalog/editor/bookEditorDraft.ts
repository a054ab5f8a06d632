// The book editor's working copy of one book: how it opens from a stored book, the hand edits that
// change it (each clearing the catalogue source of the field it touches), and the form's constraints.
import {
  completionDates,
  readingSessionsOf,
  type Book,
  type MetadataSourceRef,
  type ReadingSession,
  type SeriesCompletionOverride,
  type SeriesMetadata,
} from "../../data/records/records";
import type { IdSource } from "../../data/records/clock";
import type { CoverState } from "../covers/coverEditing";
import { inReadingOrder, isPlainObject } from "../../data/records/records";

/** The cover part of the working copy, the shape the cover block and the cover save steps work on. */
/** The editor's cover state is the cover block's own. */
export type EditorCoverState = CoverState;

/** What the dialog opened with, for the decisions a save makes against it. */
export interface DraftOpening {
  series: string;
  seriesVolume: string;
  seriesMetadata?: SeriesMetadata;
  seriesCompletionOverride?: SeriesCompletionOverride;
  tags: string[];
}

/** Every control's value as the form holds it (numbers and choices as text, "" for none). */
export interface BookDraft extends EditorCoverState {
  id: string;
  title: string;
  author: string;
  additionalAuthors: string[];
  series: string;
  seriesVolume: string;
  isbn: string;
  publicationYear: string;
  pages: string;
  publisher: string;
  language: string;
  format: string;
  genre: string;
  tags: string;
  /** Stored tags are re-split from the text only once the reader edited it (a stored tag may hold a comma). */
  tagsEdited: boolean;
  description: string;
  status: string;
  condition: string;
  rating: string;
  owned: boolean;
  shelfIds: string[];
  readingSessions: ReadingSession[];
  /** The "Current page" text of each session whose box was edited, by session id, kept as typed. */
  sessionPageTexts: Record<string, string>;
  review: string;
  notes: string;
  metadataSource?: string;
  metadataWorkId?: string;
  metadataEditionId?: string;
  metadataMatchType?: string;
  metadataSourceRefs: MetadataSourceRef[];
  metadataSources: Record<string, string>;
  seriesMetadata?: SeriesMetadata;
  seriesCompletionOverride?: SeriesCompletionOverride;
  opened: DraftOpening;
}

/** A change of the working copy; asynchronous actions hand one over so it applies to the copy as it is by then. */
export type DraftChange = (draft: BookDraft) => BookDraft;

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");
const optionalTextOf = (value: unknown): string | undefined => (typeof value === "string" && value ? value : undefined);
const numberTextOf = (value: unknown): string => (typeof value === "number" && Number.isFinite(value) ? String(value) : "");
const textsOf = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);
function sourcesOf(value: unknown): Record<string, string> {
  if (!isPlainObject(value)) return {};
  return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === "string"));
}

/**
 * The book's readings as the editor opens them: its sessions in reading order, plus one finished
 * session for every completion date (from `readDates` or `dateRead`) that no stored session carries,
 * so saving an untouched book never loses a reading.
 */
export function openingSessions(book: Book): ReadingSession[] {
  const sessions = readingSessionsOf(book);
  const carried = new Set(sessions.map((session) => session.finishedAt).filter(Boolean));
  const missing = completionDates(book).filter((date) => !carried.has(date));
  if (missing.length === 0) return sessions;
  const taken = new Set(sessions.map((session) => session.id));
  missing.forEach((date, index) => {
    let id = `legacy-${index}-${date}`;
    for (let extra = missing.length + sessions.length; taken.has(id); extra += 1) id = `legacy-${extra}-${date}`;
    taken.add(id);
    sessions.push({ id, finishedAt: date, createdAt: `${date}T12:00:00.000Z`, updatedAt: `${date}T12:00:00.000Z` });
  });
  return inReadingOrder(sessions);
}

/** The working copy a dialog opens with; a new book's id is fixed here, so a retried save never makes a second copy. */
export function draftFromBook(book: Book | undefined, options: { initialIsbn?: string; newId: IdSource }): BookDraft {
  const tags = book ? textsOf(book.tags) : [];
  const series = textOf(book?.series);
  const seriesVolume = textOf(book?.seriesVolume);
  const seriesMetadata = isPlainObject(book?.seriesMetadata) ? book.seriesMetadata : undefined;
  const seriesCompletionOverride = isPlainObject(book?.seriesCompletionOverride) ? book.seriesCompletionOverride : undefined;
  return {
    id: book?.id ?? options.newId(),
    title: textOf(book?.title),
    author: textOf(book?.author),
    additionalAuthors: textsOf(book?.additionalAuthors),
    series,
    seriesVolume,
    isbn: book ? textOf(book.isbn) : (options.initialIsbn ?? ""),
    publicationYear: numberTextOf(book?.publicationYear),
    pages: numberTextOf(book?.pages),
    publisher: textOf(book?.publisher),
    language: textOf(book?.language),
    format: textOf(book?.format),
    genre: textOf(book?.genre),
    tags: tags.join(", "),
    tagsEdited: false,
    description: textOf(book?.description),
    status: textOf(book?.status) || "not_started",
    condition: textOf(book?.condition),
    rating: numberTextOf(book?.rating),
    owned: typeof book?.owned === "boolean" ? book.owned : true,
    shelfIds: textsOf(book?.shelfIds),
    readingSessions: book ? openingSessions(book) : [],
    sessionPageTexts: {},
    review: textOf(book?.review),
    notes: textOf(book?.notes),
    metadataSource: optionalTextOf(book?.metadataSource),
    metadataWorkId: optionalTextOf(book?.metadataWorkId),
    metadataEditionId: optionalTextOf(book?.metadataEditionId),
    metadataMatchType: optionalTextOf(book?.metadataMatchType),
    metadataSourceRefs: Array.isArray(book?.metadataSourceRefs) ? book.metadataSourceRefs.filter(isPlainObject) : [],
    metadataSources: sourcesOf(book?.metadataSources),
    seriesMetadata,
    seriesCompletionOverride,
    coverUrl: textOf(book?.coverUrl),
    coverAssetId: optionalTextOf(book?.coverAssetId),
    coverAssetToken: optionalTextOf(book?.coverAssetToken),
    coverSourceUrl: optionalTextOf(book?.coverSourceUrl),
    coverArchivePending: book?.coverArchivePending === true,
    cachedCoverDataUrl: optionalTextOf(book?.cachedCoverDataUrl),
    coverChoices: [],
    opened: { series, seriesVolume, seriesMetadata, seriesCompletionOverride, tags },
  };
}

/** The lookup panel's first query: the initial ISBN for a new book; the ISBN, else title and author, for a stored one. */
export function initialLookupQuery(book: Book | undefined, initialIsbn: string | undefined): string {
  if (!book) return initialIsbn ?? "";
  return textOf(book.isbn) || [textOf(book.title), textOf(book.author)].join(" ").trim();
}

/** A hand edit of a catalogue field: the catalogue no longer vouches for it. A missing key is left alone. */
export function clearFieldSource(draft: BookDraft, key: string): BookDraft {
  if (!Object.hasOwn(draft.metadataSources, key)) return draft;
  const { [key]: _handEdited, ...rest } = draft.metadataSources;
  return { ...draft, metadataSources: rest };
}

/** The single-value controls, by the record field each one writes. */
export type DraftTextField =
  | "title"
  | "author"
  | "series"
  | "seriesVolume"
  | "isbn"
  | "publicationYear"
  | "pages"
  | "publisher"
  | "language"
  | "format"
  | "genre"
  | "tags"
  | "description"
  | "status"
  | "condition"
  | "rating"
  | "review"
  | "notes";

const unsourcedFields = new Set<DraftTextField>(["tags", "status", "condition", "rating", "review", "notes"]);

/**
 * The reader changes one control. Catalogue fields lose their source; editing the volume drops the
 * series snapshot (the override stays). Whether a series edit is a rename is decided at save against
 * the series the dialog opened with, so typing and erasing a letter loses nothing.
 */
export function editField(draft: BookDraft, field: DraftTextField, value: string): BookDraft {
  const next: BookDraft = { ...draft, [field]: value };
  if (field === "tags") next.tagsEdited = true;
  if (field === "seriesVolume") next.seriesMetadata = undefined;
  return unsourcedFields.has(field) ? next : clearFieldSource(next, field);
}

export function setOwned(draft: BookDraft, owned: boolean): BookDraft {
  return { ...draft, owned };
}

const withAuthors = (draft: BookDraft, additionalAuthors: string[]) => clearFieldSource({ ...draft, additionalAuthors }, "additionalAuthors");

export const addAuthorRow = (draft: BookDraft) => withAuthors(draft, [...draft.additionalAuthors, ""]);

export const setAuthorRow = (draft: BookDraft, index: number, name: string) =>
  withAuthors(
    draft,
    draft.additionalAuthors.map((row, at) => (at === index ? name : row)),
  );

export const removeAuthorRow = (draft: BookDraft, index: number) =>
  withAuthors(
    draft,
    draft.additionalAuthors.filter((_, at) => at !== index),
  );

export function toggleShelf(draft: BookDraft, shelfId: string): BookDraft {
  const shelfIds = draft.shelfIds.includes(shelfId) ? draft.shelfIds.filter((id) => id !== shelfId) : [...draft.shelfIds, shelfId];
  return { ...draft, shelfIds };
}

export function tickShelf(draft: BookDraft, shelfId: string): BookDraft {
  return draft.shelfIds.includes(shelfId) ? draft : { ...draft, shelfIds: [...draft.shelfIds, shelfId] };
}

/** "Start reading" opens a session today; "Add past read" records one finished today. Both set the status. */
export function addReadingSession(draft: BookDraft, kind: "start" | "past", stamp: { id: string; today: string; now: string }): BookDraft {
  const dates = kind === "start" ? { startedAt: stamp.today } : { finishedAt: stamp.today };
  const session: ReadingSession = { id: stamp.id, ...dates, createdAt: stamp.now, updatedAt: stamp.now };
  return {
    ...draft,
    readingSessions: [...draft.readingSessions, session],
    status: kind === "start" ? "currently_reading" : "read",
  };
}

export function removeReadingSession(draft: BookDraft, index: number): BookDraft {
  return { ...draft, readingSessions: draft.readingSessions.filter((_, at) => at !== index) };
}

export type SessionField = "startedAt" | "finishedAt" | "progressPages" | "notes";

/**
 * A number box's text as a whole number when it plainly is one: decimal digits, blanks around them
 * allowed. "2e", "320 pages", "19-69" and "-" are not, and are refused rather than read as nothing.
 */
export function plainWholeNumber(text: string): number | undefined {
  const trimmed = text.trim();
  return /^[0-9]+$/.test(trimmed) ? Number(trimmed) : undefined;
}

/** The "Pages" value when it is filled with a whole number. */
export const draftPages = (draft: BookDraft): number | undefined => plainWholeNumber(draft.pages);

/** The text of a session's "Current page" box: as typed once edited, else its stored page. */
export function sessionPageText(draft: BookDraft, index: number): string {
  const session = draft.readingSessions[index];
  if (!session) return "";
  return draft.sessionPageTexts[session.id] ?? numberTextOf(session.progressPages);
}

/**
 * One field of a session row. Emptying a field removes it; setting a finish date also fills the
 * current page with the book's pages and marks the book read. The current page's text is kept as
 * typed, and read as a page only when it plainly is a whole number.
 */
export function editSession(draft: BookDraft, index: number, field: SessionField, value: string, now: string): BookDraft {
  const session = draft.readingSessions[index];
  if (!session) return draft;
  const next: ReadingSession = { ...session, updatedAt: now };
  let status = draft.status;
  const sessionPageTexts = { ...draft.sessionPageTexts };
  if (field === "progressPages") {
    sessionPageTexts[session.id] = value;
    const page = plainWholeNumber(value);
    if (page === undefined) delete next.progressPages;
    else next.progressPages = page;
  } else if (value === "") {
    delete next[field];
  } else {
    next[field] = value;
    if (field === "finishedAt") {
      const pages = draftPages(draft);
      if (pages !== undefined) {
        next.progressPages = pages;
        delete sessionPageTexts[session.id];
      }
      status = "read";
    }
  }
  const readingSessions = draft.readingSessions.map((entry, at) => (at === index ? next : entry));
  return { ...draft, readingSessions, sessionPageTexts, status };
}

/** A form constraint that fails: which control, by field name, and what to tell the reader. */
export interface DraftProblem {
  field: string;
  message: string;
}

export const sessionPageField = (index: number) => `session-${index}-progressPages`;

function wholeNumberIn(text: string, min: number, max = Number.POSITIVE_INFINITY): boolean {
  const value = plainWholeNumber(text);
  return value !== undefined && value >= min && value <= max;
}

/** The first failing form constraint, or nothing when the draft may be saved. */
export function draftProblem(draft: BookDraft): DraftProblem | undefined {
  if (!draft.title.trim()) return { field: "title", message: "Enter the book's title." };
  if (!draft.author.trim()) return { field: "author", message: "Enter the primary author." };
  if (draft.publicationYear.trim() !== "" && !wholeNumberIn(draft.publicationYear, 0, 9999)) {
    return { field: "publicationYear", message: "Publication year must be a whole number from 0 to 9999, in digits (such as 1965)." };
  }
  if (draft.pages.trim() !== "" && !wholeNumberIn(draft.pages, 0)) {
    return { field: "pages", message: "Pages must be a whole number of at least 0, in digits (such as 320)." };
  }
  const pages = draftPages(draft);
  for (const index of draft.readingSessions.keys()) {
    const text = sessionPageText(draft, index);
    if (text.trim() === "") continue;
    const page = plainWholeNumber(text);
    if (page === undefined) {
      return {
        field: sessionPageField(index),
        message: "The current page must be a whole number of at least 0, in digits (such as 120).",
      };
    }
    if (pages !== undefined && page > pages) {
      return {
        field: sessionPageField(index),
        message: `The current page (${page}) is beyond the book's ${pages} pages. Correct the page or "Pages".`,
      };
    }
  }
  return undefined;
}

/** The catalogue fields that a lookup may fill when they are blank. */
export type CatalogField =
  | "title"
  | "author"
  | "isbn"
  | "series"
  | "seriesVolume"
  | "pages"
  | "publicationYear"
  | "publisher"
  | "language"
  | "format"
  | "genre"
  | "description";

export function isBlankField(draft: BookDraft, field: CatalogField | "additionalAuthors"): boolean {
  if (field === "additionalAuthors") return !draft.additionalAuthors.some((row) => row.trim() !== "");
  return draft[field].trim() === "";
}

/** A catalogue value written into a control; unlike a hand edit it leaves the field sources alone. */
export function fillCatalogField(draft: BookDraft, field: CatalogField, value: string | number): BookDraft {
  return { ...draft, [field]: String(value) };
}

export function fillAdditionalAuthors(draft: BookDraft, names: readonly string[]): BookDraft {
  return { ...draft, additionalAuthors: [...names] };
}

/** Records which catalogue source filled each of the given fields; other entries stay. */
export function setFieldSources(draft: BookDraft, sources: Readonly<Record<string, string>>): BookDraft {
  return { ...draft, metadataSources: { ...draft.metadataSources, ...sources } };
}

export interface CatalogReferences {
  metadataSource?: string;
  metadataWorkId?: string;
  metadataEditionId?: string;
  metadataMatchType?: string;
  metadataSourceRefs?: MetadataSourceRef[];
}

/** The catalogue references of the record applied last replace the previous ones, even when absent. */
export function setCatalogReferences(draft: BookDraft, references: CatalogReferences): BookDraft {
  return {
    ...draft,
    metadataSource: references.metadataSource || undefined,
    metadataWorkId: references.metadataWorkId || undefined,
    metadataEditionId: references.metadataEditionId || undefined,
    metadataMatchType: references.metadataMatchType || undefined,
    metadataSourceRefs: references.metadataSourceRefs ? references.metadataSourceRefs.map((ref) => ({ ...ref })) : [],
  };
}

export function setSeriesSnapshot(draft: BookDraft, seriesMetadata: SeriesMetadata | undefined): BookDraft {
  return { ...draft, seriesMetadata };
}

export function setCoverChoices(draft: BookDraft, coverChoices: readonly string[]): BookDraft {
  return { ...draft, coverChoices: [...coverChoices] };
}
