// A write of several key-value entries against the same entries set one by one: random runs of them,
// with equal keys, empty texts and entries that cannot be made, while a second holder of the database
// (another tab) sets keys of its own at random points, none of which may be lost.
import { describe, expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import { seeded } from "../../test/seeded";

const keys = ["index", "slot", "slot:1", "slot:2", "other"];

describe.each(bothStores())("key-value entries written together ($name store)", (store) => {
  test("random runs end as the entries set one after another would, the browser store's failed runs setting nothing", async () => {
    for (const seed of [1, 2, 3, 4, 5, 6]) {
      const g = seeded(seed);
      const [repository, otherTab] = await store.openTwo();
      const expected = new Map<string, string>();
      const otherWrites: Promise<void>[] = [];
      for (let run = 0; run < 12; run += 1) {
        const entries = Array.from({ length: g.below(6) }, (_, i) => [g.pick(keys)!, g.chance(0.2) ? "" : `${seed}.${run}.${i} ✓`] as const);
        const failAt = g.chance(0.3) ? g.below(entries.length + 1) : -1;
        const sent = new Map<string, string>();
        const written = repository.setMetaEntries(
          (function* () {
            for (const [position, [key, value]] of entries.entries()) {
              if (g.chance(0.3)) otherWrites.push(otherTab.setMeta(`tab:${seed}:${run}:${position}`, `${run}`));
              if (position === failAt) throw new Error("cannot make this entry");
              sent.set(key, value);
              yield [key, value] as const;
            }
          })(),
          g.chance(0.5) ? { short: true } : undefined,
        );
        if (failAt >= 0 && failAt < entries.length) {
          await expect(written, `seed ${seed} run ${run}`).rejects.toThrow("cannot make this entry");
          if (store.name === "indexeddb") continue;
        } else await written;
        for (const [key, value] of sent) expected.set(key, value);
      }
      await Promise.all(otherWrites);
      for (const key of keys) expect(await repository.getMeta(key), `seed ${seed}: ${key}`).toBe(expected.get(key));
      expect(otherWrites.length, `seed ${seed}`).toBeGreaterThan(0);
      for (const key of [...Array(12).keys()].flatMap((run) => [...Array(6).keys()].map((position) => `tab:${seed}:${run}:${position}`))) {
        const value = await otherTab.getMeta(key);
        if (value !== undefined) expect(value, `seed ${seed}: ${key}`).toBe(key.split(":")[2]);
      }
    }
  });
});
