// The fill rules of the catalogue actions: a catalogue value fills only a blank field of the editor's
// working copy, while the catalogue references, the series snapshot and the cover choices follow the
// record applied last.
import { normalizeMatchText } from "../../data/records/records";
import { matchKey } from "../../data/records/textKeys";
import type { SeriesMetadata } from "../../data/records/records";
import {
  fillAdditionalAuthors,
  fillCatalogField,
  isBlankField,
  setCatalogReferences,
  setCoverChoices,
  setFieldSources,
  setSeriesSnapshot,
  type BookDraft,
  type CatalogField,
} from "../editor/bookEditorDraft";
import { setCoverUrl } from "../covers/coverEditing";
import { catalogFieldLabels, coverListOf, isFilledValue, type CatalogCandidate, type CatalogFieldKey, type SeriesMembership } from "./catalogCandidate";

/** The working copy after a fill, and the keys filled, in the order filled. */
export interface FillResult {
  draft: BookDraft;
  filled: CatalogFieldKey[];
}

/** The candidate's own series name: its `series`, else the name of its snapshot. */
const ownSeriesName = (candidate: CatalogCandidate): string | undefined => candidate.series ?? candidate.seriesMetadata?.name;

/** The candidate's series, its own first, without nameless entries or repeats of name and volume. */
export function collectSeriesMemberships(candidate: CatalogCandidate): SeriesMembership[] {
  const memberships = [...(candidate.seriesMemberships ?? [])];
  const name = ownSeriesName(candidate);
  if (name !== undefined && name.trim() !== "") {
    const snapshot = candidate.seriesMetadata;
    const provider = snapshot?.provider || (candidate.source && candidate.source !== "aggregate" ? candidate.source : undefined);
    memberships.unshift({
      name,
      volume: candidate.seriesVolume,
      metadata: snapshot,
      seriesId: snapshot?.id || undefined,
      provider,
    });
  }
  const seen = new Set<string>();
  return memberships.filter((membership) => {
    const nameKey = matchKey(membership.name);
    if (!nameKey) return false;
    const key = `${nameKey}|${matchKey(membership.volume)}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

const hasVolume = (membership: SeriesMembership) => isFilledValue(membership.volume);

/** The membership a series name stands for: an exact name (one with a volume first), else the one long name containing it. */
export function matchSeriesMembership(candidate: CatalogCandidate, name: string): SeriesMembership | undefined {
  const sought = matchKey(name);
  if (!sought) return undefined;
  const memberships = collectSeriesMemberships(candidate);
  const exact = memberships.filter((membership) => matchKey(membership.name) === sought);
  if (exact.length > 0) return exact.find(hasVolume) ?? exact[0];
  const latin = normalizeMatchText(name);
  if (latin.length < 5) return undefined;
  const containing = memberships.filter((membership) => {
    const key = normalizeMatchText(membership.name);
    return key.length >= 5 && (key.includes(latin) || latin.includes(key));
  });
  return containing.length === 1 ? containing[0] : undefined;
}

export function primarySeriesMembership(candidate: CatalogCandidate): SeriesMembership | undefined {
  const name = ownSeriesName(candidate);
  const match = name ? matchSeriesMembership(candidate, name) : undefined;
  return match ?? collectSeriesMemberships(candidate)[0];
}

/** The membership's own snapshot when it lists books, else the candidate's when it names the same series. */
export function seriesSnapshotFor(membership: SeriesMembership, candidate: CatalogCandidate): SeriesMetadata | undefined {
  if (membership.metadata && membership.metadata.books.length > 0) return membership.metadata;
  const snapshot = candidate.seriesMetadata;
  const key = matchKey(membership.name);
  return snapshot && key && matchKey(snapshot.name) === key ? snapshot : undefined;
}

/** Fills Series and Volume from the candidate's series as far as they are blank, and moves the snapshot with them. */
export function applyCandidateSeries(draft: BookDraft, candidate: CatalogCandidate): FillResult {
  const series = draft.series.trim();
  const volume = draft.seriesVolume.trim();
  const filled: CatalogFieldKey[] = [];
  let next = draft;
  if (series !== "") {
    const match = matchSeriesMembership(candidate, series);
    if (!match) return { draft, filled };
    if (volume === "" && match.volume && hasVolume(match)) {
      next = fillCatalogField(next, "seriesVolume", match.volume);
      filled.push("seriesVolume");
    }
    return { draft: setSeriesSnapshot(next, seriesSnapshotFor(match, candidate)), filled };
  }
  const main = primarySeriesMembership(candidate);
  if (!main) return { draft, filled };
  if (volume !== "" && (!hasVolume(main) || matchKey(main.volume) !== matchKey(volume))) return { draft, filled };
  next = fillCatalogField(next, "series", main.name);
  filled.push("series");
  if (volume === "" && main.volume && hasVolume(main)) {
    next = fillCatalogField(next, "seriesVolume", main.volume);
    filled.push("seriesVolume");
  }
  return { draft: setSeriesSnapshot(next, seriesSnapshotFor(main, candidate)), filled };
}

const hasCover = (draft: BookDraft) => [draft.coverAssetId, draft.coverUrl, draft.coverSourceUrl, draft.cachedCoverDataUrl].some(isFilledValue);

/** Fills every blank field the candidate has a value for; a value the reader has is never replaced. */
export function fillBlankFields(draft: BookDraft, candidate: CatalogCandidate): FillResult {
  let next = draft;
  const filled: CatalogFieldKey[] = [];
  const fillText = (field: CatalogField, value: string | number | undefined) => {
    if (value === undefined || !isBlankField(next, field) || !isFilledValue(value)) return;
    next = fillCatalogField(next, field, value);
    filled.push(field);
  };
  fillText("title", candidate.title);
  fillText("author", candidate.author);
  if (isBlankField(next, "additionalAuthors") && isFilledValue(candidate.additionalAuthors)) {
    next = fillAdditionalAuthors(next, candidate.additionalAuthors);
    filled.push("additionalAuthors");
  }
  fillText("isbn", candidate.isbn);
  const series = applyCandidateSeries(next, candidate);
  next = series.draft;
  filled.push(...series.filled);
  for (const field of ["pages", "publicationYear", "publisher", "language", "format", "description"] as const) {
    fillText(field, candidate[field]);
  }
  if (!hasCover(next) && candidate.coverUrl && isFilledValue(candidate.coverUrl)) {
    next = setCoverUrl(next, candidate.coverUrl, false);
    filled.push("coverUrl");
  }
  const subject = candidate.subjects.find(isFilledValue);
  if (isBlankField(next, "genre") && subject !== undefined) {
    next = fillCatalogField(next, "genre", subject);
    filled.push("genre");
  }
  const covers = coverListOf(candidate);
  if (covers.length > 0) next = setCoverChoices(next, covers);
  const sources = Object.fromEntries(
    filled.flatMap((key) => {
      const source = candidate.fieldSources?.[key];
      return typeof source === "string" && source !== "" ? [[key, source]] : [];
    }),
  );
  if (Object.keys(sources).length > 0) next = setFieldSources(next, sources);
  return { draft: next, filled };
}

/** Fills the blank fields, then takes the record's five catalogue references, present or not. */
export function applyCandidate(draft: BookDraft, candidate: CatalogCandidate): FillResult {
  const result = fillBlankFields(draft, candidate);
  const referenced = setCatalogReferences(result.draft, {
    metadataSource: candidate.source,
    metadataWorkId: candidate.workId,
    metadataEditionId: candidate.editionId,
    metadataMatchType: candidate.matchType,
    metadataSourceRefs: candidate.sourceRefs ?? [],
  });
  return { draft: referenced, filled: result.filled };
}

/** What "Fill missing metadata" tells the reader about the fields it filled and the covers it found. */
export function repairMessage(filled: readonly CatalogFieldKey[], covers: readonly string[]): string {
  if (filled.length > 0) {
    const fields = filled.map((key) => catalogFieldLabels[key]).join(", ");
    return `Filled ${fields}. Existing values were left untouched.${covers.length > 0 ? " Cover choices were loaded too." : ""}`;
  }
  if (covers.length > 0) return "No blank catalog fields could be filled, but cover choices were loaded.";
  return "No additional missing metadata was available from the matched catalog record.";
}
