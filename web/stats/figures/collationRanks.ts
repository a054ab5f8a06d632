// Where names fall in the user's collation, kept for the whole page: a full ranking of many names with
// equal counts orders them by comparing small numbers instead of asking the collator for every pair,
// and a later list asks the collator only about the names it is the first to show.
import { sharedCollator } from "../../data/records/textKeys";

class CollationRanks {
  /** Every name met, in collation order. */
  private readonly inOrder: string[] = [];
  /** By place in `inOrder`: the collator finds the name equal to the one before it. */
  private readonly equalToPrevious: boolean[] = [];
  private readonly rankOf = new Map<string, number>();

  /**
   * Each name's rank: ranks ascend with the collation, and names the collator finds equal share
   * one, so comparing ranks orders exactly as comparing the names.
   */
  ranksOf(names: readonly string[]): Int32Array {
    const added = [...new Set(names.filter((name) => !this.rankOf.has(name)))];
    if (added.length > 0) this.add(added);
    const ranks = new Int32Array(names.length);
    for (let i = 0; i < names.length; i += 1) ranks[i] = this.rankOf.get(names[i]) as number;
    return ranks;
  }

  private add(added: string[]): void {
    const collator = sharedCollator();
    const { inOrder, equalToPrevious } = this;
    added.sort(collator.compare);
    const known = inOrder.length;
    if (added.length * Math.log2(known + 2) < known) {
      for (const name of added) {
        let low = 0;
        let high = inOrder.length;
        while (low < high) {
          const middle = (low + high) >> 1;
          if (collator.compare(inOrder[middle], name) <= 0) low = middle + 1;
          else high = middle;
        }
        inOrder.splice(low, 0, name);
        equalToPrevious.splice(low, 0, low > 0 && collator.compare(inOrder[low - 1], name) === 0);
        if (low + 1 < inOrder.length) equalToPrevious[low + 1] = collator.compare(name, inOrder[low + 1]) === 0;
      }
    } else {
      const merged: string[] = [];
      let from = 0;
      for (const name of added) {
        while (from < known && collator.compare(inOrder[from], name) <= 0) merged.push(inOrder[from++]);
        merged.push(name);
      }
      while (from < known) merged.push(inOrder[from++]);
      inOrder.length = 0;
      for (const name of merged) inOrder.push(name);
      equalToPrevious.length = 0;
      for (let i = 0; i < inOrder.length; i += 1) equalToPrevious.push(i > 0 && collator.compare(inOrder[i - 1], inOrder[i]) === 0);
    }
    let rank = 0;
    for (let i = 0; i < inOrder.length; i += 1) {
      if (!equalToPrevious[i]) rank = i;
      this.rankOf.set(inOrder[i], rank);
    }
  }
}

const pageRanks = new CollationRanks();

/** The collation ranks of the names (see `CollationRanks.ranksOf`). */
export const collationRanks = (names: readonly string[]): Int32Array => pageRanks.ranksOf(names);
