// The library's temporary grouped-rule filter; never stored, exported, backed up or synced.
import type { ShelfRuleGroup } from "../data/records";

export interface AdvancedFilter {
  match: "any" | "all" | string;
  ruleGroups: ShelfRuleGroup[];
}
