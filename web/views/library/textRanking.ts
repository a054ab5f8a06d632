// Ranks of texts in collation order, kept from one book list to the next: a library that changed by a
// few books ranks only their new texts instead of collating every text again.

/** Distinct texts in collation order, each marked when the collator finds it equal to the one before. */
interface Ranking {
  sorted: string[];
  sameAsPrevious: Uint8Array;
  /** Filled when the ranking is first used. */
  rankOf?: Map<string, number>;
}

/**
 * Keeps one ranking per purpose (a column part or the title order) and collator. A list whose texts
 * are mostly new is ranked afresh, which also drops texts no longer in the library.
 */
export class TextRankings {
  private readonly rankings = new Map<string, Ranking>();

  /** Each text's rank: equal ranks for texts the collator finds equal, ascending in collation order. */
  rank(purpose: string, texts: readonly string[], collator: Intl.Collator): Int32Array {
    const distinct = new Set(texts);
    const known = this.rankings.get(purpose);
    // A list far smaller than the kept ranking (the first page while the whole library is being read)
    // is ranked on its own: replacing the ranking with its few texts would lose what the large lists need.
    if (known && distinct.size * 8 < known.sorted.length) return ranksIn(fromSorted([...distinct].sort(collator.compare), collator), texts);
    const knownRanks = known ? ranksOf(known) : undefined;
    const fresh = knownRanks ? [...distinct].filter((text) => !knownRanks.has(text)) : [...distinct];
    const ranking =
      known && fresh.length * 8 <= distinct.size && known.sorted.length <= 2 * distinct.size + 1024
        ? fresh.length === 0
          ? known
          : merged(known, fresh.sort(collator.compare), collator)
        : fromSorted([...distinct].sort(collator.compare), collator);
    this.rankings.set(purpose, ranking);
    return ranksIn(ranking, texts);
  }
}

function ranksIn(ranking: Ranking, texts: readonly string[]): Int32Array {
  const rankOf = ranksOf(ranking);
  // Indexed, as the sort's other loops over the whole list (see `sortByRank` in rankSort).
  const ranks = new Int32Array(texts.length);
  for (let i = 0; i < texts.length; i += 1) ranks[i] = rankOf.get(texts[i])!;
  return ranks;
}

function ranksOf(ranking: Ranking): Map<string, number> {
  if (!ranking.rankOf) {
    const rankOf = new Map<string, number>();
    let rank = 0;
    for (let index = 0; index < ranking.sorted.length; index += 1) {
      if (index > 0 && !ranking.sameAsPrevious[index]) rank += 1;
      rankOf.set(ranking.sorted[index], rank);
    }
    ranking.rankOf = rankOf;
  }
  return ranking.rankOf;
}

function fromSorted(sorted: string[], collator: Intl.Collator): Ranking {
  const sameAsPrevious = new Uint8Array(sorted.length);
  for (let i = 1; i < sorted.length; i += 1) sameAsPrevious[i] = collator.compare(sorted[i - 1], sorted[i]) === 0 ? 1 : 0;
  return { sorted, sameAsPrevious };
}

/** The known ranking with the fresh texts (sorted) put in their places; only their neighbours are compared. */
function merged(known: Ranking, fresh: readonly string[], collator: Intl.Collator): Ranking {
  const sorted: string[] = [];
  const isFresh: boolean[] = [];
  let from = 0;
  for (const text of fresh) {
    let low = from;
    let high = known.sorted.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (collator.compare(known.sorted[middle], text) <= 0) low = middle + 1;
      else high = middle;
    }
    for (; from < low; from += 1) {
      sorted.push(known.sorted[from]);
      isFresh.push(false);
    }
    sorted.push(text);
    isFresh.push(true);
  }
  for (; from < known.sorted.length; from += 1) {
    sorted.push(known.sorted[from]);
    isFresh.push(false);
  }
  const sameAsPrevious = new Uint8Array(sorted.length);
  let knownIndex = 0;
  for (let i = 0; i < sorted.length; i += 1) {
    if (i === 0) {
      if (!isFresh[i]) knownIndex += 1;
      continue;
    }
    if (isFresh[i] || isFresh[i - 1]) sameAsPrevious[i] = collator.compare(sorted[i - 1], sorted[i]) === 0 ? 1 : 0;
    else sameAsPrevious[i] = known.sameAsPrevious[knownIndex];
    if (!isFresh[i]) knownIndex += 1;
  }
  return { sorted, sameAsPrevious };
}
