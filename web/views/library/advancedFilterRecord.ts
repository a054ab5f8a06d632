// The library's temporary grouped-rule filter; never stored, exported, backed up or synced.
import type { Book, ShelfRuleGroup } from "../../data/records/records";
import { ruleGroupsComplete, shelfMatcher } from "../../data/shelves/shelfRules";

export interface AdvancedFilter {
  match: "any" | "all" | string;
  ruleGroups: ShelfRuleGroup[];
}

/** A test built once for the filter: no filter, or one whose rules are incomplete, passes every book. */
export function advancedFilterMatcher(filter: AdvancedFilter | undefined): (book: Book) => boolean {
  if (!filter || !ruleGroupsComplete(filter.ruleGroups)) return () => true;
  return shelfMatcher({
    id: "",
    name: "",
    kind: "smart",
    match: filter.match === "all" ? "all" : "any",
    ruleGroups: filter.ruleGroups,
    createdAt: "",
    updatedAt: "",
  });
}

export function matchesAdvancedFilter(filter: AdvancedFilter | undefined, book: Book): boolean {
  return advancedFilterMatcher(filter)(book);
}
