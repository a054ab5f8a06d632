// A backup stored while a flow runs (the first start of the day's, say) and the flow's own safety backup
// both change the stored list of backups: neither may take the other's place or its pieces.
import { describe, expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import { makeBook } from "../../test/fixtures";
import { inOneTransactionWhereOffered } from "../../data/store/libraryRepository";
import { createRecoveryBackup, listRecoveryBackups, readRecoveryBackup } from "./recoveryBackup";

const preferences = { layout: "table", visibleColumns: ["title", "author"] };

describe.each(bothStores())("backups beside a flow ($name store)", (store) => {
  test("a backup stored beside a flow and the flow's own are both kept whole", async () => {
    const repository = await store.open();
    await repository.bulkPutBooks([makeBook({ id: "a", title: "Kept" }), makeBook({ id: "b", title: "Also kept" })]);
    const beside = createRecoveryBackup(repository, "1.2.3", "automatic", preferences);
    const flow = inOneTransactionWhereOffered(repository, (held) => createRecoveryBackup(held, "1.2.3", "before-import", preferences));
    await Promise.all([beside, flow]);
    const listed = await listRecoveryBackups(repository);
    expect(listed.map((backup) => backup.reason).sort()).toEqual(["automatic", "before-import"]);
    for (const backup of listed) expect((await readRecoveryBackup(repository, backup)).books.map((book) => book.id).sort()).toEqual(["a", "b"]);
  });
});
