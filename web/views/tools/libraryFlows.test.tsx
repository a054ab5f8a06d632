// @vitest-environment jsdom
import { afterEach, expect, test, vi } from "vitest";
import { cleanup, renderHook } from "@testing-library/react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import type { LibraryState } from "../../data/store/libraryState";
import { useLibraryViewState } from "../library/libraryViewState";
import { partLoadFailureText } from "../frame/onDemand";
import { makeBook } from "../../test/fixtures";
import { useLibraryFlows } from "./libraryFlows";

// The flows' code cannot be loaded, as when an update replaced the page's files.
vi.mock("./libraryFlowSteps", () => {
  throw new Error("The chunk is gone.");
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderFlows() {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  const library = { repository, books: [], shelves: [], goals: [], refresh: async () => {} } as unknown as LibraryState;
  const { result } = renderHook(() =>
    useLibraryFlows({
      library,
      libraryView: useLibraryViewState(),
      startSync: () => {},
      onMerged: () => {},
      showImportPlan: () => {},
      closeImportPreview: () => {},
    }),
  );
  return result.current;
}

type Flows = ReturnType<typeof renderFlows>;
const file = { text: async () => "{}" };
const keeper = makeBook({ id: "a" });

test.each<[string, "alerted" | "rejected" | "ignored", (flows: Flows) => Promise<unknown>]>([
  ["creating a backup", "alerted", (flows) => flows.createBackup()],
  ["an own-format import", "alerted", (flows) => flows.importLibraryFile(file)],
  ["a Goodreads import", "alerted", (flows) => flows.prepareImport(file, "goodreads")],
  // A destructive flow must stop when its safety backup cannot be taken.
  ["the safety backup", "rejected", (flows) => flows.takeSafetyBackup("before-bulk-delete")],
  ["a duplicate merge", "rejected", (flows) => flows.mergeDuplicates(keeper, [makeBook({ id: "b" })])],
  ["the daily backup", "ignored", (flows) => flows.runDailyBackup()],
])("%s whose code cannot be loaded is %s", async (_name, outcome, run) => {
  const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
  const settled = run(renderFlows());
  if (outcome === "rejected") await expect(settled).rejects.toThrow(partLoadFailureText);
  else await expect(settled).resolves.toBeUndefined();
  expect(alert.mock.calls).toEqual(outcome === "alerted" ? [[partLoadFailureText]] : []);
});
