import { expect, test } from "vitest";
import { sharedCollator } from "../../data/records/textKeys";
import { collationRanks } from "./collationRanks";

const sign = (n: number) => Math.sign(n);

test("ranks order names exactly as the collator does, as names arrive a few or many at a time", () => {
  const collator = sharedCollator();
  // Case and accent twins, a decomposed accent that collates as the composed one, other scripts, blanks.
  const pool = ["b", "B", "a", "á", "a\u0301", "A", "Zoë", "zoe", "Иван", "иван", "山田", " Ann", "Ann", "ann", "", "10", "9", "Éa", "ea"];
  const batches = [
    pool.slice(0, 3),
    pool.slice(3, 4),
    pool,
    pool.slice(5, 9),
    Array.from({ length: 60 }, (_, i) => `Name ${(i * 7) % 31}`),
    ["a\u0301", "Name 5 "],
  ];
  const seen: string[] = [];
  for (const batch of batches) {
    seen.push(...batch);
    const ranks = collationRanks(seen);
    const byRank = seen.map((a, i) => seen.map((b, j) => `${a}|${b}: ${sign(ranks[i] - ranks[j])}`));
    const byCollator = seen.map((a) => seen.map((b) => `${a}|${b}: ${sign(collator.compare(a, b))}`));
    expect(byRank).toEqual(byCollator);
  }
});
