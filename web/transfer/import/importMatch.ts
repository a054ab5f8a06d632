// Which library books an imported candidate may be: the first identity key kind that finds any decides.
import type { Book } from "../../data/records/records";
import { identityKeys, isbnKeyPrefix, sourceKeyPrefix, titleKeyPrefix, type IdentityIndex } from "./identityKeys";
import type { PlanSource } from "./importHistory";

const none: ReadonlySet<string> = new Set();

/**
 * The ids the candidate matches: by a source record id first, then (except for LibraryThing, whose
 * entries match by entry id only) by ISBN, then by title and author. Two or more ids mean the
 * candidate is ambiguous.
 */
export function findImportMatches(
  candidate: Book,
  index: IdentityIndex,
  source: PlanSource,
  keys: readonly string[] = identityKeys(candidate),
): ReadonlySet<string> {
  // A copy, so the caller may extend the index while it holds the answer.
  const found = (key: string | undefined) => {
    const ids = key === undefined ? undefined : index.get(key);
    return ids && ids.size > 0 ? new Set(ids) : undefined;
  };
  // One pass over the keys (a plan asks for every item): the source keys in order, noting the first
  // ISBN and title keys for afterwards.
  let isbnKey: string | undefined;
  let titleKey: string | undefined;
  for (const key of keys) {
    if (key.startsWith(sourceKeyPrefix)) {
      const ids = found(key);
      if (ids) return ids;
    } else if (isbnKey === undefined && key.startsWith(isbnKeyPrefix)) isbnKey = key;
    else if (titleKey === undefined && key.startsWith(titleKeyPrefix)) titleKey = key;
  }
  if (source === "librarything") return none;
  return found(isbnKey) ?? found(titleKey) ?? none;
}
