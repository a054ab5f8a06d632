// Each destructive flow reads the library once, for its safety backup, and works from that read. On the
// desktop store that read comes in pages and is kept: a write of the flow's own sent beside it (its
// history, the backup's pieces) would make the read meet a write and fall back to one whole answer.
import { describe, expect, test } from "vitest";
import { bothStores } from "../test/bothStores";
import { quietBackupFlow } from "../test/backupFlowStub";
import { generatedLibrary, generatedShelves, generator } from "../test/randomLibrary";
import { makeBook } from "../test/fixtures";
import type { LibraryRepository } from "../data/store/libraryRepository";
import { handleRestoreStoredBackup, takeSafetyBackup } from "./backup/recoveryBackupFlows";
import { listRecoveryBackups } from "./backup/recoveryBackup";
import { confirmImport, type ImportFlowServices } from "./import/importApply";
import { handleUndoImport } from "./import/importUndo";
import { listImportHistory, type ImportPlan } from "./import/importHistory";

const importTime = "2026-05-02T08:00:00.000Z";

/** The repository with its two whole-library reads counted, also on the repository a flow whose writes are followed is given. */
function countingReads(stored: LibraryRepository) {
  const reads = { whole: 0, paged: 0 };
  const counted = (repository: LibraryRepository): LibraryRepository =>
    Object.create(repository, {
      listBooks: { value: () => ((reads.whole += 1), repository.listBooks()) },
      listBooksInPages: { value: (pageSize: number) => ((reads.paged += 1), repository.listBooksInPages(pageSize)) },
      followingOwnWrites: {
        value:
          repository.followingOwnWrites &&
          (<T>(work: (held: LibraryRepository) => Promise<T>) => repository.followingOwnWrites!((held) => work(counted(held)))),
      },
    });
  return { repository: counted(stored), reads };
}

describe.each(bothStores())("the library read of each flow ($name store)", (store) => {
  test("import, undo and restore each read the library once, and the desktop store reads it in pages", async () => {
    const g = generator(37);
    const stored = await store.open(() => new Date(importTime));
    await stored.bulkPutBooks(generatedLibrary(g, 30));
    await stored.bulkPutShelves(generatedShelves(g));
    const { repository, reads } = countingReads(stored);
    const backups = quietBackupFlow(repository);
    const alerts: string[] = [];
    const services: ImportFlowServices & { clearPendingPlan(): void; confirm(): boolean } = {
      repository,
      refresh: async () => {},
      reloadBackupLists: async () => {},
      takeSafetyBackup: (reason, ready, held = repository) => takeSafetyBackup(reason, { ...backups, repository: held }, ready),
      alert: (message) => void alerts.push(message),
      clearPendingPlan: () => {},
      confirm: () => true,
    };
    const created = Array.from({ length: 40 }, (_, i) => makeBook({ id: `new-${i}`, title: `Imported ${i}`, updatedAt: importTime }));
    const plan = {
      source: "leafmark",
      sourceName: "Leafmark",
      bookChanges: created.map((book) => ({ id: book.id, after: book })),
      shelfChanges: [],
      goalChanges: [],
      createdBooks: created.length,
      updatedBooks: 0,
      ambiguousBooks: 0,
      createdShelves: 0,
      warnings: [],
    } as unknown as ImportPlan;
    const flows: [string, () => Promise<unknown>][] = [
      ["import", () => confirmImport(plan, services)],
      ["undo", async () => handleUndoImport((await listImportHistory(stored))[0], services)],
      ["restore", async () => handleRestoreStoredBackup((await listRecoveryBackups(stored))[0], { ...backups, alert: (message) => void alerts.push(message) })],
    ];
    for (const [flow, run] of flows) {
      reads.whole = 0;
      reads.paged = 0;
      await run();
      expect(alerts, flow).toEqual(alerts.filter((message) => message.startsWith("Import undo finished.")));
      const expected = store.name === "sqlite" ? { whole: 0, paged: 1 } : { whole: 1, paged: 0 };
      expect({ ...reads }, flow).toEqual(expected);
    }
    expect(await stored.listBooks()).toHaveLength(70);
  });
});
