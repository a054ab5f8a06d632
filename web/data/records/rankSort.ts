// A stable counting sort of list positions by a small integer rank each: the library's orders rank
// their values once and place the books by rank instead of comparing records.

/**
 * The positions of `order` sorted by `ranks[position]` (0 or more), equal ranks in the order given.
 * The loops over whole lists here index them: the web view runs such code once per sort, before its
 * compiler has optimised it, and there an iterator costs several times the loop's own work.
 */
export function sortByRank(order: Int32Array, ranks: ArrayLike<number>): Int32Array {
  let top = 0;
  for (let i = 0; i < ranks.length; i += 1) if (ranks[i] > top) top = ranks[i];
  const starts = new Int32Array(top + 2);
  for (let i = 0; i < order.length; i += 1) starts[ranks[order[i]] + 1] += 1;
  for (let rank = 1; rank < starts.length; rank += 1) starts[rank] += starts[rank - 1];
  const sorted = new Int32Array(order.length);
  for (let i = 0; i < order.length; i += 1) sorted[starts[ranks[order[i]]]++] = order[i];
  return sorted;
}

/** The positions 0 … length − 1 in list order. */
export const listPositions = (length: number): Int32Array => Int32Array.from({ length }, (_, i) => i);
