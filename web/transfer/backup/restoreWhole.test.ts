// A restore runs whole or is refused before it deletes anything, on both stores.
import { describe, expect, test } from "vitest";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import { bothStores } from "../../test/bothStores";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { editableRuleGroups } from "../../data/shelves/shelfRules";
import { handleRestoreBackupFile } from "./recoveryBackupFlows";
import { quietBackupFlow } from "../../test/backupFlowStub";
import { textFile } from "../../test/libraryExportFixtures";

const restoredAt = "2024-05-01T12:00:00.000Z";

function dependencies(repository: LibraryRepository) {
  const alerts: string[] = [];
  const flow = quietBackupFlow(repository, { alert: (message) => void alerts.push(message), clock: () => new Date(restoredAt) });
  return { alerts, flow };
}

async function seed(repository: LibraryRepository) {
  await repository.bulkPutShelves([makeShelf({ id: "s-old", name: "Old", order: 0 })]);
  await repository.bulkPutGoals([makeGoal({ id: "g-old" })]);
  await repository.bulkPutBooks([makeBook({ id: "kept" }), makeBook({ id: "gone", shelfIds: ["s-old"] })]);
}

/** A backup file as a hand edit or a damaged disk leaves it. */
const backupText = (fields: Record<string, unknown>) =>
  JSON.stringify({ format: "leafmark-backup", backupVersion: 1, createdAt: "2024-04-01T08:00:00.000Z", books: [], shelves: [], goals: [], ...fields });

describe.each(bothStores())("$name store", (store) => {
  test("a backup with a hostile goal target and a null rule group restores whole, every record typed", async () => {
    const repository = await store.open();
    await seed(repository);
    const { alerts, flow } = dependencies(repository);
    const file = backupText({
      books: [{ ...makeBook({ id: "kept", title: "Kept", shelfIds: ["s-smart"] }), tags: ["sf", 7], owned: "true" }],
      shelves: [
        {
          ...makeShelf({ id: "s-smart", name: "Smart", kind: "smart", order: 0 }),
          ruleGroups: [null, { rules: [null, { field: "tag", operator: "equals", value: 7 }] }],
        },
        { ...makeShelf({ id: "s-legacy", name: "Legacy", kind: "smart", order: 1 }), rules: [{ field: "status", operator: "equals" }] },
      ],
      goals: [{ ...makeGoal({ id: "g-new" }), target: { toString: "12" } }],
    });

    await handleRestoreBackupFile(textFile(file), flow);

    expect(alerts).toEqual([]);
    expect(await repository.listBooks()).toEqual([
      expect.objectContaining({ id: "kept", title: "Kept", tags: ["sf", "7"], owned: true, updatedAt: restoredAt }),
    ]);
    expect((await repository.listGoals()).map((goal) => [goal.id, goal.target])).toEqual([["g-new", 1]]);
    const shelves = await repository.listShelves();
    expect(shelves.map((shelf) => shelf.id)).toEqual(["s-smart", "s-legacy"]);
    expect(shelves[0].ruleGroups).toEqual([{ id: "", match: "all", rules: [{ id: "", field: "tag", operator: "equals", value: "7" }] }]);
    expect(shelves[1].rules).toEqual([{ id: "", field: "status", operator: "equals", value: "" }]);
    for (const shelf of shelves) expect(() => editableRuleGroups(shelf)).not.toThrow();
    expect((await repository.listTombstones()).map((t) => t.id)).toEqual(["gone"]);
  });

  test("a backup the store cannot take whole is refused before anything is deleted", async () => {
    const repository = await store.open();
    await seed(repository);
    const { alerts, flow } = dependencies(repository);
    const file = backupText({
      books: [makeBook({ id: "kept" })],
      shelves: [makeShelf({ id: "s1", name: "Fiction" }), makeShelf({ id: "s2", name: "Fiction" })],
    });

    await handleRestoreBackupFile(textFile(file), flow);

    expect(alerts).toEqual(["Could not restore this backup: This backup holds more than one shelf named “Fiction”."]);
    expect((await repository.listBooks()).map((book) => book.id).sort()).toEqual(["gone", "kept"]);
    expect((await repository.listShelves()).map((shelf) => shelf.id)).toEqual(["s-old"]);
    expect((await repository.listGoals()).map((goal) => goal.id)).toEqual(["g-old"]);
    expect([...(await repository.listTombstones()), ...(await repository.listShelfTombstones()), ...(await repository.listGoalTombstones())]).toEqual([]);
  });
});
