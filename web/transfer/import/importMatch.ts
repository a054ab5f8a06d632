// Which library books an imported candidate may be: the first identity key kind that finds any decides.
import type { Book } from "../../data/records/records";
import { identityKeys, isbnKeyPrefix, sourceKeyPrefix, type IdentityIndex } from "./identityKeys";
import type { PlanSource } from "./importHistory";

/** One identity key of a candidate as matching looks it up: its kind and the ids the index holds under it. */
export interface KeyLookup {
  kind: "source" | "isbn" | "title";
  ids: ReadonlySet<string> | undefined;
}

const none: ReadonlySet<string> = new Set();

const nonEmpty = (ids: ReadonlySet<string> | undefined) => (ids && ids.size > 0 ? ids : undefined);

/**
 * The ids of the candidate's keys, given in `identityKeys` order: those of the first source key that
 * has any, then (except for LibraryThing, whose entries match by entry id only) of the ISBN key, then
 * of the title key. The answer is the index's own set, so it is read before the index is extended.
 */
export function matchingIds(keys: readonly KeyLookup[], source: PlanSource): ReadonlySet<string> {
  let isbn: KeyLookup | undefined;
  let title: KeyLookup | undefined;
  for (const key of keys) {
    if (key.kind === "source") {
      const ids = nonEmpty(key.ids);
      if (ids) return ids;
    } else if (key.kind === "isbn") isbn ??= key;
    else title ??= key;
  }
  if (source === "librarything") return none;
  return nonEmpty(isbn?.ids) ?? nonEmpty(title?.ids) ?? none;
}

function lookupOf(key: string, index: IdentityIndex): KeyLookup {
  const kind = key.startsWith(sourceKeyPrefix) ? "source" : key.startsWith(isbnKeyPrefix) ? "isbn" : "title";
  return { kind, ids: index.get(key) };
}

/**
 * The ids the candidate matches: by a source record id first, then (except for LibraryThing) by ISBN,
 * then by title and author. Two or more ids mean the candidate is ambiguous. A copy, so the caller may
 * extend the index while it holds the answer.
 */
export function findImportMatches(candidate: Book, index: IdentityIndex, source: PlanSource): ReadonlySet<string> {
  return new Set(
    matchingIds(
      identityKeys(candidate).map((key) => lookupOf(key, index)),
      source,
    ),
  );
}
