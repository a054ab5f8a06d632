// Rankings learnt ahead, a page of texts at a time, against ranking the list cold: for random splits
// of texts of every script with collator-equal variants, the learnt ranks order the list exactly as
// the cold ranks do, equal where they are equal.
import { expect, test } from "vitest";
import { TextRankings } from "./textRanking";
import { sharedCollator, sortCollator } from "../../data/records/textKeys";
import { generator } from "../../test/randomLibrary";

/** The ranks renumbered densely from 0, so two rankings that order alike compare equal. */
function dense(ranks: Int32Array): number[] {
  const values = [...new Set(ranks)].sort((a, b) => a - b);
  const position = new Map(values.map((value, index) => [value, index]));
  return Array.from(ranks, (rank) => position.get(rank)!);
}

const cases = [1, 2, 3, 4, 5, 6, 7, 8].flatMap((seed) => [
  { seed, name: "the title collator", collator: sharedCollator() },
  // This one finds case and accent variants equal: many neighbours from two pages collate equal.
  { seed, name: "the sort collator", collator: sortCollator() },
]);

test.each(cases)("texts learnt in random pages rank the list as a cold ranking does (seed $seed, $name)", ({ seed, collator }) => {
  const g = generator(seed);
  const pool = Array.from({ length: 30 + Math.floor(g.random() * 300) }, () => (g.random() < 0.1 ? "" : g.text()));
  const list = Array.from({ length: 20 + Math.floor(g.random() * 400) }, () => g.pick(pool));
  const rankings = new TextRankings();
  // Some earlier list ranked, as the first page is before the whole read.
  if (g.random() < 0.5) rankings.rank("p", list.slice(0, Math.floor(g.random() * 40)), collator);
  // Pages of the list in some order, with texts the list no longer holds (books rewritten meanwhile).
  let at = 0;
  while (at < list.length) {
    const size = 1 + Math.floor(g.random() * 60);
    const page = list.slice(at, at + size);
    if (g.random() < 0.3) page.push(g.text());
    rankings.learn("p", page, collator);
    at += size;
  }
  expect(dense(rankings.rank("p", list, collator))).toEqual(dense(new TextRankings().rank("p", list, collator)));
});
