// @vitest-environment jsdom
import { afterEach, expect, test, vi } from "vitest";
import { useCallback, useEffect } from "react";
import { act, cleanup, render, screen } from "@testing-library/react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { AppRoot } from "./appRoot";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { updateRequiredEventName } from "./rootServices";

// The steps this test follows, in the order they ran.
const steps: string[] = [];

// Steps with no outside trace are noted where they run, then handed to the real code.
vi.mock("../../data/server/syncController", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../data/server/syncController")>();
  return {
    ...actual,
    useLastSyncTime: (...args: Parameters<typeof actual.useLastSyncTime>) => {
      useEffect(() => void steps.push("last sync"), []);
      actual.useLastSyncTime(...args);
    },
  };
});
vi.mock("../library/libraryViewState", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../library/libraryViewState")>();
  return {
    ...actual,
    useLibraryViewState: () => {
      const state = actual.useLibraryViewState();
      const { resetPageLimit } = state;
      const noted = useCallback(() => {
        steps.push("paging reset");
        resetPageLimit();
      }, [resetPageLimit]);
      return { ...state, resetPageLimit: noted };
    },
  };
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
  steps.length = 0;
});

test("at mount the start-up effects run in order: library load, update watch, account fetch, last sync, preferences, paging", async () => {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  const addListener = window.addEventListener.bind(window);
  vi.spyOn(window, "addEventListener").mockImplementation(
    (type: string, ...rest: [EventListenerOrEventListenerObject, (boolean | AddEventListenerOptions)?]) => {
      if (type === updateRequiredEventName) steps.push("update watch");
      addListener(type, ...rest);
    },
  );
  const setItem = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
    if (key === "leafmark.libraryLayout") steps.push("preferences");
    setItem.call(this, key, value);
  });
  const services = {
    checkServerVersion: vi.fn(async () => void steps.push("version probe")),
    getCurrentUser: vi.fn(async () => void steps.push("account fetch")),
  };
  render(
    <AppRoot
      services={services}
      openRepository={async () => {
        steps.push("library load");
        return repository;
      }}
    />,
  );
  await screen.findByText("Stored in this browser");
  await act(async () => {});
  expect(steps.slice(0, 7)).toEqual(["library load", "update watch", "version probe", "account fetch", "last sync", "preferences", "paging reset"]);
});
