// Builds the whole Book record that the book editor saves from its working copy, the stored book and one `now`.
import type { Book, ReadingSession } from "../../data/records/records";
import { matchKey } from "../../data/records/textKeys";
import { bookFieldsWhere } from "../../data/records/bookFields";
import type { BookDraft, EditorCoverState } from "./bookEditorDraft";
import { inReadingOrder, plainTextOrder } from "../../data/records/records";

/** The six cover fields of a saved record. */
export type CoverRecordFields = Pick<Book, "coverUrl" | "coverAssetId" | "coverAssetToken" | "coverSourceUrl" | "coverArchivePending" | "cachedCoverDataUrl">;

/** A session as it is stored: blank dates and notes absent, the current page a whole number of at least 0 or absent. */
export function cleanSession(session: ReadingSession): ReadingSession {
  const copy: ReadingSession = { ...session };
  for (const key of ["startedAt", "finishedAt", "notes"] as const) {
    if (typeof copy[key] !== "string" || copy[key] === "") delete copy[key];
  }
  const page = copy.progressPages;
  if (typeof page === "number" && Number.isFinite(page) && page !== 0) copy.progressPages = Math.max(0, Math.round(page));
  else delete copy.progressPages;
  return copy;
}

/** The distinct finish dates of the sessions, sorted as text. */
export function readDatesOf(sessions: readonly ReadingSession[]): string[] {
  const dates = sessions.map((session) => session.finishedAt).filter((date): date is string => !!date);
  return [...new Set(dates)].sort(plainTextOrder);
}

/**
 * Co-author rows trimmed, empty and exactly repeated rows dropped, and every name that is the primary
 * author under the shared name key removed (an empty key proves nothing, so it never removes a name).
 */
export function cleanAdditionalAuthors(rows: readonly string[], author: string): string[] {
  const primaryKey = matchKey(author.trim());
  const kept: string[] = [];
  for (const row of rows) {
    const name = row.trim();
    if (!name || kept.includes(name)) continue;
    if (primaryKey && matchKey(name) === primaryKey) continue;
    kept.push(name);
  }
  return kept;
}

/** The "Tags" text split at commas, pieces trimmed, empty pieces dropped; order and repeats stay. */
export function splitTags(text: string): string[] {
  return text
    .split(",")
    .map((tag) => tag.trim())
    .filter((tag) => tag !== "");
}

const optionalText = (text: string) => text.trim() || undefined;
const presentText = (text: string | undefined) => (typeof text === "string" && text.trim() !== "" ? text : undefined);

function optionalNumber(text: string): number | undefined {
  if (text.trim() === "") return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}

/** The working copy's cover state as record fields, without the fetching and archiving of a save. */
export function coverFieldsOf(cover: EditorCoverState): CoverRecordFields {
  return {
    coverUrl: presentText(cover.coverUrl)?.trim(),
    coverAssetId: presentText(cover.coverAssetId),
    coverAssetToken: presentText(cover.coverAssetToken),
    coverSourceUrl: presentText(cover.coverSourceUrl),
    coverArchivePending: cover.coverArchivePending ? true : undefined,
    cachedCoverDataUrl: presentText(cover.cachedCoverDataUrl),
  };
}

const sameSeries = (a: string, b: string) => {
  const keyA = matchKey(a);
  const keyB = matchKey(b);
  return keyA || keyB ? keyA === keyB : a === b;
};

/**
 * Series, volume, snapshot and override as saved. The volume is always the one the reader sees. When
 * the series was renamed against the one the dialog opened with, what the reader does not see and
 * still belongs to the old series goes: the opening snapshot and override, and the catalogue's word
 * for the opening volume.
 */
function seriesFields(draft: BookDraft) {
  const series = draft.series.trim();
  const opened = draft.opened;
  const seriesVolume = optionalText(draft.seriesVolume);
  let { seriesMetadata, seriesCompletionOverride, metadataSources } = draft;
  if (!sameSeries(series, opened.series.trim())) {
    if (seriesVolume !== undefined && seriesVolume === opened.seriesVolume.trim()) {
      const { seriesVolume: _oldSource, ...rest } = metadataSources;
      metadataSources = rest;
    }
    if (seriesMetadata === opened.seriesMetadata) seriesMetadata = undefined;
    if (seriesCompletionOverride === opened.seriesCompletionOverride) seriesCompletionOverride = undefined;
  }
  return { series: series || undefined, seriesVolume, seriesMetadata, seriesCompletionOverride, metadataSources };
}

/** The fields the editor has no control for, as the stored book holds them. */
const carriedFields = bookFieldsWhere("editor", "carried");
const carriedFrom = (stored: Book | undefined): Partial<Book> => Object.fromEntries(carriedFields.map((field) => [field, stored?.[field]]));

function withoutAbsent<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

/**
 * The record the editor hands to the frame: built only from the editor's own field list (unknown and
 * legacy keys such as `dateRead` are dropped), with the fields the table marks as carried (`loans`,
 * `duplicateIgnoreIds`, `sourceIds`, `dateAdded`, `createdAt`) from the stored book and `updatedAt` = now.
 */
export function saveBookForm(draft: BookDraft, stored: Book | undefined, now: string, cover: CoverRecordFields = coverFieldsOf(draft)): Book {
  const readingSessions = inReadingOrder(draft.readingSessions.map(cleanSession));
  const author = draft.author.trim();
  const series = seriesFields(draft);
  const record: Book = {
    id: draft.id,
    title: draft.title.trim(),
    author,
    additionalAuthors: cleanAdditionalAuthors(draft.additionalAuthors, author),
    isbn: optionalText(draft.isbn),
    series: series.series,
    seriesVolume: series.seriesVolume,
    pages: optionalNumber(draft.pages),
    publicationYear: optionalNumber(draft.publicationYear),
    publisher: optionalText(draft.publisher),
    language: optionalText(draft.language),
    format: draft.format || undefined,
    condition: draft.condition || undefined,
    status: draft.status,
    owned: draft.owned,
    shelfIds: [...draft.shelfIds],
    rating: optionalNumber(draft.rating),
    genre: optionalText(draft.genre),
    tags: draft.tagsEdited ? splitTags(draft.tags) : [...draft.opened.tags],
    description: optionalText(draft.description),
    review: optionalText(draft.review),
    notes: optionalText(draft.notes),
    ...cover,
    metadataSource: draft.metadataSource,
    metadataWorkId: draft.metadataWorkId,
    metadataEditionId: draft.metadataEditionId,
    metadataMatchType: draft.metadataMatchType,
    metadataSourceRefs: draft.metadataSourceRefs.map((ref) => ({ ...ref })),
    metadataSources: { ...series.metadataSources },
    seriesMetadata: series.seriesMetadata,
    seriesCompletionOverride: series.seriesCompletionOverride,
    ...carriedFrom(stored),
    dateAdded: stored?.dateAdded || now,
    readingSessions,
    readDates: readDatesOf(readingSessions),
    createdAt: stored?.createdAt || now,
    updatedAt: now,
  };
  return withoutAbsent(record);
}
