// Ranks of texts in collation order, kept from one book list to the next: a library that changed by a
// few books ranks only their new texts instead of collating every text again.

/** Distinct texts in collation order, each marked when the collator finds it equal to the one before. */
interface Ranking {
  sorted: string[];
  sameAsPrevious: Uint8Array;
  /** Filled when the ranking is first used. */
  rankOf?: Map<string, number>;
}

/** Texts learnt ahead of a ranking: sorted runs, each shorter than the one before, every text once in them or the ranking. */
interface Learning {
  runs: Ranking[];
  members: Set<string>;
}

/**
 * Keeps one ranking per purpose (a column part or the title order) and collator. A list whose texts
 * are mostly new is ranked afresh, which also drops texts no longer in the library.
 */
export class TextRankings {
  private readonly rankings = new Map<string, Ranking>();
  private readonly learnt = new Map<string, Learning>();

  /** Each text's rank: equal ranks for texts the collator finds equal, ascending in collation order. */
  rank(purpose: string, texts: readonly string[], collator: Intl.Collator): Int32Array {
    this.takeInLearnt(purpose, collator);
    const distinct = new Set(texts);
    const known = this.rankings.get(purpose);
    const knownRanks = known ? ranksOf(known) : undefined;
    const fresh = knownRanks ? [...distinct].filter((text) => !knownRanks.has(text)) : [...distinct];
    const ranking =
      known && fresh.length * 8 <= distinct.size && known.sorted.length <= 2 * distinct.size + 1024
        ? fresh.length === 0
          ? known
          : merged(known, fresh.sort(collator.compare), collator)
        : fromSorted([...distinct].sort(collator.compare), collator);
    this.rankings.set(purpose, ranking);
    const rankOf = ranksOf(ranking);
    return Int32Array.from(texts, (text) => rankOf.get(text)!);
  }

  /**
   * Puts texts into the ranking ahead of a list that will hold them, so ranking that list collates only
   * what is new by then: a library read in pages is collated page by page while the next one is read.
   * Ranks keep their order whatever extra texts the ranking holds.
   */
  learn(purpose: string, texts: readonly string[], collator: Intl.Collator): void {
    let learning = this.learnt.get(purpose);
    if (!learning) {
      learning = { runs: [], members: new Set(this.rankings.get(purpose)?.sorted) };
      this.learnt.set(purpose, learning);
    }
    const { runs, members } = learning;
    const fresh: string[] = [];
    for (const text of texts) {
      if (members.has(text)) continue;
      members.add(text);
      fresh.push(text);
    }
    if (fresh.length === 0) return;
    runs.push(fromSorted(fresh.sort(collator.compare), collator));
    // A run is merged into the one before once it is as long: each text takes part in few merges, and
    // what is left to merge when the list is ranked is short.
    while (runs.length > 1 && runs[runs.length - 1].sorted.length >= runs[runs.length - 2].sorted.length) {
      const later = runs.pop()!;
      runs.push(mergedRuns(runs.pop()!, later, collator));
    }
  }

  /** Merges what was learnt for a purpose into its ranking, shortest runs first. */
  private takeInLearnt(purpose: string, collator: Intl.Collator): void {
    const learning = this.learnt.get(purpose);
    if (!learning) return;
    this.learnt.delete(purpose);
    const { runs } = learning;
    while (runs.length > 1) {
      const later = runs.pop()!;
      runs.push(mergedRuns(runs.pop()!, later, collator));
    }
    if (runs.length === 0) return;
    const known = this.rankings.get(purpose);
    // A few texts go into a long ranking by search, as for a list that changed by a few books.
    const ranking = !known
      ? runs[0]
      : runs[0].sorted.length * 16 < known.sorted.length
        ? merged(known, runs[0].sorted, collator)
        : mergedRuns(known, runs[0], collator);
    this.rankings.set(purpose, ranking);
  }
}

function ranksOf(ranking: Ranking): Map<string, number> {
  if (!ranking.rankOf) {
    const rankOf = new Map<string, number>();
    let rank = 0;
    ranking.sorted.forEach((text, index) => {
      if (index > 0 && !ranking.sameAsPrevious[index]) rank += 1;
      rankOf.set(text, rank);
    });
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

/**
 * Two rankings with no text in common as one, in one pass. Whether two neighbours collate equal is
 * known without comparing them again: within one ranking from its own marks, and where the pass
 * turns from one ranking to the other from the comparison that put them in order.
 */
function mergedRuns(first: Ranking, second: Ranking, collator: Intl.Collator): Ranking {
  const a = first.sorted;
  const b = second.sorted;
  const sorted = new Array<string>(a.length + b.length);
  const sameAsPrevious = new Uint8Array(sorted.length);
  let i = 0;
  let j = 0;
  let previousFromFirst = true;
  // Whether the text put last, from the first, compared equal to the second's next text.
  let previousTie = false;
  for (let k = 0; k < sorted.length; k += 1) {
    let fromFirst: boolean;
    let tie = false;
    if (j === b.length) fromFirst = true;
    else if (i === a.length) fromFirst = false;
    else {
      const order = collator.compare(a[i], b[j]);
      fromFirst = order <= 0;
      tie = order === 0;
    }
    if (fromFirst) {
      sorted[k] = a[i];
      // After a text of the second, which went first only when it sorted strictly before this one.
      if (k > 0) sameAsPrevious[k] = previousFromFirst ? first.sameAsPrevious[i] : 0;
      i += 1;
    } else {
      sorted[k] = b[j];
      if (k > 0) sameAsPrevious[k] = previousFromFirst ? (previousTie ? 1 : 0) : second.sameAsPrevious[j];
      j += 1;
    }
    previousFromFirst = fromFirst;
    previousTie = tie;
  }
  return { sorted, sameAsPrevious };
}
