// Catalogue records as the page uses them: the check every record from the server passes at the door,
// the blank-or-filled test of the fill rules, and the field keys with their labels.
import type { MetadataSourceRef, SeriesCatalogBook, SeriesMetadata } from "../../data/records/records";
import { isPlainObject } from "../../data/records/records";
import type { BookKey } from "../../data/records/bookFields";

type Open = { [unknownKey: string]: unknown };

export interface SeriesMembership extends Open {
  provider?: string;
  seriesId?: string;
  name: string;
  volume?: string;
  metadata?: SeriesMetadata;
}

export interface CatalogCandidate extends Open {
  source: string;
  workId?: string;
  editionId?: string;
  matchType?: string;
  exactEdition?: boolean;
  sourceRefs?: MetadataSourceRef[];
  fieldSources?: Record<string, string>;
  title: string;
  author: string;
  additionalAuthors: string[];
  isbn?: string;
  series?: string;
  seriesVolume?: string;
  seriesMemberships?: SeriesMembership[];
  seriesMetadata?: SeriesMetadata;
  publicationYear?: number;
  pages?: number;
  publisher?: string;
  language?: string;
  format?: string;
  description?: string;
  coverUrl?: string;
  coverUrls?: string[];
  subjects: string[];
}

/** The keys a catalogue action may fill, in `metadataSources`, `fieldSources` and the repair message. */
export const catalogFieldLabels = {
  title: "title",
  author: "author",
  additionalAuthors: "additional authors",
  isbn: "ISBN",
  series: "series",
  seriesVolume: "series position",
  pages: "pages",
  publicationYear: "publication year",
  publisher: "publisher",
  language: "language",
  format: "format",
  description: "description",
  coverUrl: "cover",
  genre: "genre",
} as const satisfies Partial<Record<BookKey, string>>;

export type CatalogFieldKey = keyof typeof catalogFieldLabels;

/** Absent, white space, a non-finite number and a list without a filled entry are blank; everything else is filled. */
export function isFilledValue(value: unknown): boolean {
  if (value === undefined || value === null) return false;
  if (typeof value === "string") return value.trim() !== "";
  if (typeof value === "number") return Number.isFinite(value);
  if (Array.isArray(value)) return value.some(isFilledValue);
  return true;
}

/** Text, or a finite number written as text; anything else is absent. */
function textOf(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

/** Text that holds more than white space; empty text counts as missing. */
function filledTextOf(value: unknown): string | undefined {
  const text = textOf(value);
  return text !== undefined && text.trim() !== "" ? text : undefined;
}

/** A finite number, or a number given as text. */
function numberOf(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value !== "string" || value.trim() === "") return undefined;
  const parsed = Number(value);
  return Number.isFinite(parsed) ? parsed : undefined;
}

const textsOf = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);

function sourceRefsOf(value: unknown): MetadataSourceRef[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isPlainObject).flatMap((ref) => {
    const provider = textOf(ref.provider);
    if (!provider) return [];
    const editionId = textOf(ref.editionId);
    return [{ ...ref, provider, workId: textOf(ref.workId) ?? "", ...(editionId ? { editionId } : {}) }];
  });
}

function fieldSourcesOf(value: unknown): Record<string, string> {
  if (!isPlainObject(value)) return {};
  return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === "string"));
}

function seriesBookOf(value: unknown): SeriesCatalogBook[] {
  if (!isPlainObject(value)) return [];
  return [
    {
      ...value,
      providerId: textOf(value.providerId) ?? "",
      title: textOf(value.title) ?? "",
      position: textOf(value.position) ?? "",
    },
  ];
}

/** A series snapshot with its declared fields in their types, or none when it is not a record. */
export function toSeriesMetadata(value: unknown): SeriesMetadata | undefined {
  if (!isPlainObject(value)) return undefined;
  return {
    ...value,
    provider: textOf(value.provider) ?? "",
    id: textOf(value.id) ?? "",
    name: textOf(value.name) ?? "",
    books: Array.isArray(value.books) ? value.books.flatMap(seriesBookOf) : [],
  };
}

/** A membership needs a name; its other fields are kept only when they have their types. */
export function toSeriesMembership(value: unknown): SeriesMembership | undefined {
  if (!isPlainObject(value)) return undefined;
  const name = textOf(value.name);
  if (name === undefined) return undefined;
  const membership: SeriesMembership = { ...value, name };
  for (const key of ["provider", "seriesId", "volume"] as const) {
    const text = filledTextOf(value[key]);
    if (text) membership[key] = text;
    else delete membership[key];
  }
  const metadata = toSeriesMetadata(value.metadata);
  if (metadata) membership.metadata = metadata;
  else delete membership.metadata;
  return membership;
}

const optionalTextKeys = [
  "source",
  "workId",
  "editionId",
  "matchType",
  "title",
  "author",
  "isbn",
  "series",
  "seriesVolume",
  "publisher",
  "language",
  "format",
  "description",
  "coverUrl",
] as const;

/**
 * The fields a record carries, each in its declared type; fields that are absent, empty or unusable
 * are left out, so the result can be laid over another record. Unknown keys are kept as data, because
 * the details call sends the whole record back.
 */
export function catalogFieldsOf(value: unknown): Partial<CatalogCandidate> {
  if (!isPlainObject(value)) return {};
  const fields: Record<string, unknown> = { ...value };
  for (const key of optionalTextKeys) fields[key] = filledTextOf(value[key]);
  for (const key of ["publicationYear", "pages"] as const) fields[key] = numberOf(value[key]);
  fields.exactEdition = typeof value.exactEdition === "boolean" ? value.exactEdition : undefined;
  for (const key of ["additionalAuthors", "subjects", "coverUrls"] as const) {
    fields[key] = Array.isArray(value[key]) ? textsOf(value[key]) : undefined;
  }
  fields.sourceRefs = Array.isArray(value.sourceRefs) ? sourceRefsOf(value.sourceRefs) : undefined;
  fields.fieldSources = isPlainObject(value.fieldSources) ? fieldSourcesOf(value.fieldSources) : undefined;
  fields.seriesMemberships = Array.isArray(value.seriesMemberships) ? value.seriesMemberships.flatMap((entry) => toSeriesMembership(entry) ?? []) : undefined;
  fields.seriesMetadata = toSeriesMetadata(value.seriesMetadata);
  for (const key of Object.keys(fields)) if (fields[key] === undefined) delete fields[key];
  return fields as Partial<CatalogCandidate>;
}

/** A whole candidate, or none when the record has no usable title. */
export function toCatalogCandidate(value: unknown): CatalogCandidate | undefined {
  const fields = catalogFieldsOf(value);
  if (!isFilledValue(fields.title)) return undefined;
  return {
    ...fields,
    source: fields.source ?? "",
    title: fields.title ?? "",
    author: fields.author ?? "",
    additionalAuthors: fields.additionalAuthors ?? [],
    subjects: fields.subjects ?? [],
  };
}

/** The usable records of a search answer, in the server's order, and a warning for each one left out. */
export function toCatalogCandidates(list: readonly unknown[]): { items: CatalogCandidate[]; warnings: string[] } {
  const items: CatalogCandidate[] = [];
  const warnings: string[] = [];
  list.forEach((entry, index) => {
    const candidate = toCatalogCandidate(entry);
    if (candidate) items.push(candidate);
    else warnings.push(`Catalog result ${index + 1} has no title and was left out.`);
  });
  return { items, warnings };
}

/** Texts without blanks or repeats, in the order given. */
export function distinctTexts(texts: readonly (string | undefined)[]): string[] {
  const seen = new Set<string>();
  for (const text of texts) if (text && text.trim() !== "") seen.add(text);
  return [...seen];
}

/** A record's cover choices: its further covers, then its main cover. */
export const coverListOf = (record: Pick<CatalogCandidate, "coverUrl" | "coverUrls">): string[] =>
  distinctTexts([...(record.coverUrls ?? []), record.coverUrl]);
