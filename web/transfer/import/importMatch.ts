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
  for (const key of keys.filter((key) => key.startsWith(sourceKeyPrefix))) {
    const ids = found(key);
    if (ids) return ids;
  }
  if (source === "librarything") return none;
  for (const prefix of [isbnKeyPrefix, titleKeyPrefix]) {
    const ids = found(keys.find((key) => key.startsWith(prefix)));
    if (ids) return ids;
  }
  return none;
}
