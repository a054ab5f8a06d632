// The catalogue calls of the book editor: searching, completing a chosen record with its details, the
// record that "Fill missing metadata" repairs from, and the covers that "Load catalog covers" gathers.
import { fetchCatalogDetails, searchCatalog } from "../../data/server/apiEndpoints";
import { repairIsbn } from "../../data/records/isbn";
import { matchKey } from "../../data/records/textKeys";
import type { BookDraft } from "../editor/bookEditorDraft";
import { catalogFieldsOf, coverListOf, distinctTexts, toCatalogCandidate, toCatalogCandidates, type CatalogCandidate } from "./catalogCandidate";

/** The usable records of one search; a malformed record is left out, never shown. */
export async function searchCandidates(query: string, isIsbn: boolean): Promise<CatalogCandidate[]> {
  return toCatalogCandidates(await searchCatalog(query, isIsbn)).items;
}

/** The details the server adds to a record: only the fields it carries in usable form. */
async function detailFields(candidate: CatalogCandidate): Promise<Partial<CatalogCandidate> | undefined> {
  const details = await fetchCatalogDetails(candidate);
  return details ? catalogFieldsOf(details) : undefined;
}

/** The chosen record completed by its details; when the details call fails, the record as the search gave it. */
export async function completeCandidate(candidate: CatalogCandidate): Promise<CatalogCandidate> {
  let details: Partial<CatalogCandidate> = {};
  try {
    details = (await detailFields(candidate)) ?? {};
  } catch {
    // The search's own record still fills what it can.
  }
  const coverUrl = details.coverUrl ?? candidate.coverUrl;
  const coverUrls = distinctTexts([...(details.coverUrls ?? []), ...(candidate.coverUrls ?? []), coverUrl]);
  return {
    ...candidate,
    ...details,
    source: details.source ?? candidate.source,
    title: details.title ?? candidate.title,
    author: details.author ?? candidate.author,
    additionalAuthors: details.additionalAuthors ?? candidate.additionalAuthors,
    coverUrl,
    coverUrls,
    subjects: details.subjects ?? candidate.subjects,
  };
}

/** A result passes when its title key equals the editor's and its author key equals, contains or is contained in the editor's. */
export function matchesTitleAndAuthor(candidate: CatalogCandidate, title: string, author: string): boolean {
  const titleKey = matchKey(title);
  if (!titleKey || matchKey(candidate.title) !== titleKey) return false;
  const wanted = matchKey(author);
  if (!wanted) return true;
  const found = matchKey(candidate.author);
  return found === wanted || found.includes(wanted) || wanted.includes(found);
}

const titleAndAuthorQuery = (draft: BookDraft) => [draft.title.trim(), draft.author.trim()].filter((part) => part !== "").join(" ");

/** The records a repair may use: the exact edition for an ISBN (never a title search then), else close title matches. */
export async function findRepairCandidates(draft: BookDraft): Promise<{ isbn?: string; candidates: CatalogCandidate[] }> {
  const isbn = repairIsbn(draft.isbn);
  if (isbn) return { isbn, candidates: await searchCandidates(isbn, true) };
  const results = await searchCandidates(titleAndAuthorQuery(draft), false);
  return { candidates: results.filter((candidate) => matchesTitleAndAuthor(candidate, draft.title, draft.author)) };
}

export const noIsbnMatchMessage =
  "No exact metadata match was found for this ISBN. Leafmark will not fill edition fields from a different ISBN; use the full catalog search if you want to choose a title match manually.";
export const noTitleMatchMessage = "No sufficiently close title/author match was found. Use the full catalog search above to choose the correct book manually.";

/** The record "Fill missing metadata" fills from: the first candidate's details in its place, else the candidate. */
export async function findRepairRecord(draft: BookDraft): Promise<CatalogCandidate> {
  const { isbn, candidates } = await findRepairCandidates(draft);
  const first = candidates[0];
  if (!first) throw new Error(isbn ? noIsbnMatchMessage : noTitleMatchMessage);
  try {
    return toCatalogCandidate(await fetchCatalogDetails(first)) ?? first;
  } catch {
    return first;
  }
}

/** Covers of the records, then of the details of the first n, asked for all at once; a failed details call is skipped. */
export async function collectCandidateCovers(candidates: readonly CatalogCandidate[], count: number): Promise<string[]> {
  const details = await Promise.allSettled(candidates.slice(0, count).map(detailFields));
  const completed = details.flatMap((outcome) => (outcome.status === "fulfilled" && outcome.value ? [outcome.value] : []));
  return distinctTexts([...candidates.flatMap(coverListOf), ...completed.flatMap(coverListOf)]);
}

export const noCatalogCoversMessage = "No catalog cover matches were found for this book.";

const coverNoun = (count: number) => (count === 1 ? "cover" : "covers");

/** Exact-edition covers first, then covers of other editions found by title and author, with the message to show. */
export async function gatherCatalogCovers(draft: BookDraft): Promise<{ covers: string[]; message: string }> {
  const isbn = repairIsbn(draft.isbn);
  let exact: string[] = [];
  if (isbn) {
    const results = await searchCandidates(isbn, true);
    if (results.length > 0) exact = await collectCandidateCovers(results, 1);
  }
  let alternate: string[] = [];
  const title = draft.title.trim();
  const author = draft.author.trim();
  if (title && author) {
    const results = await searchCandidates(`${title} ${author}`, false);
    const close = results.filter((candidate) => matchesTitleAndAuthor(candidate, title, author));
    const chosen = (close.length > 0 ? close : results).slice(0, 8);
    if (chosen.length > 0) alternate = await collectCandidateCovers(chosen, chosen.length);
  }
  const extra = alternate.filter((cover) => !exact.includes(cover));
  const covers = distinctTexts([...exact, ...extra]);
  if (covers.length === 0) throw new Error(noCatalogCoversMessage);
  const n = covers.length;
  const noun = coverNoun(n);
  let message: string;
  if (!isbn) message = `${n} catalog ${noun} loaded by title and author.`;
  else if (exact.length === 0) message = `${n} alternate-edition ${noun} loaded by title and author because the current ISBN did not return usable artwork.`;
  else if (extra.length > 0)
    message = `${n} catalog ${noun} loaded. Exact-ISBN artwork is shown first, followed by alternate editions found by title and author.`;
  else message = `${n} exact-ISBN ${noun} loaded. No additional title/author artwork was found.`;
  return { covers, message };
}
