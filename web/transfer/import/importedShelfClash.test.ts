// A shelf name taken by a smart shelf and by its smart "(Imported)" namesake: the import keeps counting
// until the name is free, and the plan applies on both stores.
import { describe, expect, test } from "vitest";
import { makeShelf } from "../../test/fixtures";
import { bothStores } from "../../test/bothStores";
import { applyImportPlan } from "./importApply";
import { prepareImport } from "./importPlanFlow";
import type { ImportPlan } from "./importHistory";

const csv = "Book Id,Title,Author,Exclusive Shelf,Bookshelves\n1,Dune,Frank Herbert,read,fantasy\n2,Emma,Jane Austen,to-read,Fantasy\n";

describe.each(bothStores())("$name store", (store) => {
  test("a Goodreads shelf named like a smart shelf and its smart (Imported) namesake lands on a third name", async () => {
    const repository = await store.open();
    const smart = { kind: "smart", match: "any", ruleGroups: [] };
    await repository.bulkPutShelves([
      makeShelf({ id: "smart", name: "Fantasy", order: 0, ...smart }),
      makeShelf({ id: "smart-imported", name: "Fantasy (Imported)", order: 1, ...smart }),
    ]);
    const plans: ImportPlan[] = [];
    const alerts: string[] = [];
    await prepareImport(new Blob([csv]), "goodreads", { repository, setPendingPlan: (plan) => plans.push(plan), alert: (m) => alerts.push(m) });
    expect(alerts).toEqual([]);

    await applyImportPlan(repository, plans[0]);

    const shelves = await repository.listShelves();
    expect(shelves.map((shelf) => [shelf.name, shelf.kind])).toEqual([
      ["Fantasy", "smart"],
      ["Fantasy (Imported)", "smart"],
      ["fantasy (Imported 2)", "manual"],
    ]);
    const created = shelves[2].id;
    expect((await repository.listBooks()).map((book) => book.shelfIds)).toEqual([[created], [created]]);
  });
});
