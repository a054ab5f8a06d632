import { describe, expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import { countingReads } from "../../test/countingReads";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import { createRecoveryBackup, deleteRecoveryBackup, listRecoveryBackups, localBackupsKey, readRecoveryBackup, type RecoveryBackup } from "./recoveryBackup";
import { handleRestoreStoredBackup, type BackupFlowDependencies } from "./recoveryBackupFlows";
import { backupIndexKey, backupNoLongerStoredMessage, backupSlotKey, summaryOf } from "./storedBackups";
import { BOOKS_PER_PIECE } from "./backupText";
import { watchMetaWrites } from "../../test/metaWrites";

const preferences = { layout: "grid", visibleColumns: ["title"] };
const at = (time: string) => () => new Date(time);

const oldFormBackup = (i: number): RecoveryBackup => ({
  format: "leafmark-backup",
  backupVersion: 1,
  appVersion: "1.0.2",
  createdAt: `2024-04-0${i + 1}T08:00:00.000Z`,
  reason: ["automatic", "before-import", "manual", "before-restore", "before-merge"][i],
  books: Array.from({ length: i + 1 }, (_, n) => makeBook({ id: `b${i}-${n}`, title: `Book ${i} ${n}` })),
  shelves: [makeShelf({ id: `s${i}`, name: `Shelf ${i}` })],
  goals: i % 2 === 0 ? [makeGoal({ id: `g${i}` })] : [],
  preferences: { layout: "table", visibleColumns: ["title", "author"] },
});

describe.each(bothStores())("stored backups ($name store)", (store) => {
  test("a list of the earlier form, five backups in one value, becomes five stored backups with the same content, names and order", async () => {
    const repository = await store.open();
    const earlier = Array.from({ length: 5 }, (_, i) => oldFormBackup(i));
    await repository.setMeta(localBackupsKey, JSON.stringify([...earlier, { not: "a backup" }]));

    const listed = await listRecoveryBackups(repository);
    expect(listed.map((entry) => [entry.reason, entry.createdAt, entry.bookCount, entry.shelfCount, entry.goalCount])).toEqual(
      earlier.map((backup) => [backup.reason, backup.createdAt, backup.books.length, 1, backup.goals.length]),
    );
    for (const [i, entry] of listed.entries()) expect(await readRecoveryBackup(repository, entry)).toEqual(earlier[i]);
    expect(await repository.getMeta(localBackupsKey)).toBe("[]");

    // Moved once: a later listing reads the index alone, and the next backup pushes the oldest moved one out.
    const reads = countingReads(repository);
    expect(await listRecoveryBackups(repository)).toEqual(listed);
    expect(reads.some((key) => key === localBackupsKey || key.startsWith("localBackup:"))).toBe(false);
    await repository.putBook(makeBook({ id: "now" }));
    await createRecoveryBackup(repository, "1.0.3", "manual", preferences, at("2024-05-01T00:00:00.000Z"));
    expect((await listRecoveryBackups(repository)).map((entry) => entry.createdAt)).toEqual([
      "2024-05-01T00:00:00.000Z",
      ...earlier.slice(0, 4).map((backup) => backup.createdAt),
    ]);
  });

  test("six backups keep the five newest, and a listed backup since let go is refused in words", async () => {
    const repository = await store.open();
    await repository.putBook(makeBook({ id: "a" }));
    const taken: RecoveryBackup[] = [];
    for (let i = 0; i < 5; i += 1) taken.push(await createRecoveryBackup(repository, "1.0.3", "manual", preferences, at(`2024-05-01T10:00:0${i}.000Z`)));
    const oldest = (await listRecoveryBackups(repository))[4];
    expect(await readRecoveryBackup(repository, oldest)).toEqual(taken[0]);

    await createRecoveryBackup(repository, "1.0.3", "before-merge", preferences, at("2024-05-01T10:00:09.000Z"));
    const listed = await listRecoveryBackups(repository);
    expect(listed.map((entry) => entry.reason)).toEqual(["before-merge", "manual", "manual", "manual", "manual"]);
    await expect(readRecoveryBackup(repository, oldest)).rejects.toThrow(backupNoLongerStoredMessage);

    // Its room is taken by the next backup, which reads back as itself.
    await deleteRecoveryBackup(repository, listed[0].createdAt);
    const next = await createRecoveryBackup(repository, "1.0.3", "automatic", preferences, at("2024-05-02T00:00:00.000Z"));
    expect(await readRecoveryBackup(repository, (await listRecoveryBackups(repository))[0])).toEqual(next);
  });

  test("a backup of a large library is written in pieces, none holding the whole, reads back whole and leaves no piece behind when let go", async () => {
    const repository = await store.open();
    const books = Array.from({ length: 2 * BOOKS_PER_PIECE + 7 }, (_, i) => makeBook({ id: `b${i}`, title: `Книга ${i}`, review: "😀".repeat(i % 3) }));
    await repository.bulkPutBooks(books);
    const watched = watchMetaWrites(repository);

    const taken = await createRecoveryBackup(repository, "1.0.3", "manual", preferences, at("2024-05-01T10:00:00.000Z"));
    const whole = JSON.stringify(taken).length;
    const pieceWrites = watched.writes().filter(([key]) => key.startsWith("localBackup:v1:"));
    expect(pieceWrites).toHaveLength(3);
    expect(Math.max(...pieceWrites.map(([, text]) => text.length))).toBeLessThan(whole / 2);
    const [stored] = await listRecoveryBackups(repository);
    expect(await readRecoveryBackup(repository, stored)).toEqual(taken);

    // Five more push it out; its slot is not taken again meanwhile, so every piece of it is empty.
    for (let i = 1; i <= 5; i += 1) await createRecoveryBackup(repository, "1.0.3", "manual", preferences, at(`2024-05-01T10:00:0${i}.000Z`));
    expect((await listRecoveryBackups(repository)).map((entry) => entry.slot)).not.toContain(stored.slot);
    expect(await Promise.all(pieceWrites.map(([key]) => repository.getMeta(key)))).toEqual(["", "", ""]);
  });

  test("a backup stored whole, named in the index without a piece count, reads back whole", async () => {
    const repository = await store.open();
    const backup = oldFormBackup(2);
    await repository.setMeta(backupSlotKey(3), JSON.stringify(backup));
    await repository.setMeta(backupIndexKey, JSON.stringify([{ ...summaryOf(backup, 3, "whole"), pieces: undefined }]));
    const [stored] = await listRecoveryBackups(repository);
    expect(stored.pieces).toBeUndefined();
    expect(await readRecoveryBackup(repository, stored)).toEqual(backup);
  });

  test("restoring the oldest stored backup completes though the before-restore backup pushes it out", async () => {
    const repository = await store.open();
    await repository.putBook(makeBook({ id: "first" }));
    for (let i = 0; i < 5; i += 1) {
      await createRecoveryBackup(repository, "1.0.3", "manual", preferences, at(`2024-05-01T10:00:0${i}.000Z`));
      await repository.putBook(makeBook({ id: `later-${i}` }));
    }
    const oldest = (await listRecoveryBackups(repository))[4];
    const alerts: string[] = [];
    const dependencies: BackupFlowDependencies = {
      repository,
      preferences: { current: () => preferences, setLayout: () => {}, setVisibleColumns: () => {} },
      refreshLibrary: async () => {},
      listImportHistory: async () => [],
      setBackupLists: () => {},
      confirm: () => true,
      alert: (message) => void alerts.push(message),
      clock: at("2024-05-02T00:00:00.000Z"),
    };
    await handleRestoreStoredBackup(oldest, dependencies);
    expect(alerts).toEqual([]);
    expect((await repository.listBooks()).map((book) => book.id)).toEqual(["first"]);
    expect((await listRecoveryBackups(repository)).map((entry) => [entry.reason, entry.bookCount])[0]).toEqual(["before-restore", 6]);
  });
});
