// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { AppRoot } from "./appRoot";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { accountStatusLines, type UserAccount } from "../account/accountStatus";
import { formatRelativeTime } from "./relativeTime";
import { startupModals } from "./startupModals";
import { forceReload } from "./pageAddress";
import { defaultRootServices, updateRequiredEventName } from "./rootServices";
import { makeBook, makeShelf } from "../../test/fixtures";

afterEach(() => {
  cleanup();
  window.history.replaceState(null, "", "/");
  window.localStorage.clear();
});

const verified: UserAccount = { id: "u1", email: "a@b.c", displayName: "Ann", emailVerified: true };

async function renderRoot(setup?: (repository: IndexedDbRepository) => Promise<void>, services = defaultRootServices) {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await setup?.(repository);
  const view = render(<AppRoot openRepository={async () => repository} services={services} />);
  await screen.findByText("Stored in this browser");
  // The first books may show a frame before the whole library; the tests start from the whole one.
  await waitFor(() => expect(screen.queryByText("Opening your library…")).toBeNull());
  await act(async () => {});
  return { repository, ...view };
}

describe("start view", () => {
  test.each([["?verify="], ["?reset=abc"], ["?verify"]])("%s starts on the account view and suppresses the welcome", async (query) => {
    window.history.replaceState(null, "", `/${query}`);
    const { container } = await renderRoot();
    await waitFor(() => expect(container.querySelector('[data-view="account-view"]')).not.toBeNull());
    expect(container.querySelector(".account-welcome-modal")).toBeNull();
  });

  test("without a parameter the library shows and the welcome is offered to a signed-out reader", async () => {
    const { container } = await renderRoot();
    expect(container.querySelector('[data-view="library"]')).not.toBeNull();
    expect(container.querySelector(".account-welcome-modal")).not.toBeNull();
  });
});

test("the library-loaded call comes once the library was read, not while the store is still opening", async () => {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await repository.putBook(makeBook({ id: "b1", title: "Kindred" }));
  let openStore: (store: IndexedDbRepository) => void = () => {};
  const opened = new Promise<IndexedDbRepository>((resolve) => (openStore = resolve));
  const onLibraryLoaded = vi.fn();
  render(<AppRoot openRepository={() => opened} onLibraryLoaded={onLibraryLoaded} />);
  await act(async () => {});
  expect(onLibraryLoaded).not.toHaveBeenCalled();
  openStore(repository);
  await screen.findAllByText("Kindred");
  await waitFor(() => expect(onLibraryLoaded).toHaveBeenCalledTimes(1));
});

test("the first screen asks for no image file: the sidebar's mark is drawn in the page", async () => {
  const { container } = await renderRoot();
  expect(container.querySelectorAll("img")).toHaveLength(0);
  expect(container.querySelectorAll(".brand .brand-mark > svg path")).toHaveLength(3);
});

test("the Library button is highlighted only while the shelf filter is all; the shelf button while it is chosen", async () => {
  await renderRoot((repository) => repository.putShelf(makeShelf({ id: "s1", name: "Favourites", order: 0 })));
  const nav = document.querySelector(".primary-nav") as HTMLElement;
  const libraryButton = within(nav).getByText("Library").closest("button")!;
  expect(libraryButton.className).toBe("active");
  const shelfList = document.querySelector(".sidebar-shelves") as HTMLElement;
  fireEvent.click(within(shelfList).getByText("Favourites"));
  expect(libraryButton.className).toBe("");
  expect(within(shelfList).getByText("Favourites").closest("button")!.className).toContain("active");
  fireEvent.click(libraryButton);
  expect(libraryButton.className).toBe("active");
});

test("with no shelves only the create button shows; with shelves, each shows its count", async () => {
  const { unmount } = await renderRoot();
  expect(screen.getByText("Create your first shelf")).toBeTruthy();
  unmount();
  await renderRoot(async (repository) => {
    await repository.putShelf(makeShelf({ id: "s1", name: "Favourites", order: 0 }));
    await repository.bulkPutBooks([makeBook({ id: "a", shelfIds: ["s1"] }), makeBook({ id: "b", shelfIds: ["s1"] })]);
  });
  expect(screen.queryByText("Create your first shelf")).toBeNull();
  expect(
    within(document.querySelector(".sidebar-shelves") as HTMLElement)
      .getByText("Favourites")
      .closest("button")!.textContent,
  ).toContain("2");
});

test("a detail closes when its book leaves the list", async () => {
  const { repository } = await renderRoot((r) => r.putBook(makeBook({ id: "a", title: "Dune" })));
  fireEvent.click(screen.getByTitle("Table"));
  fireEvent.click(await screen.findByText("Dune"));
  await waitFor(() => expect(document.querySelector(".book-detail-modal")).not.toBeNull());
  vi.spyOn(window, "confirm").mockReturnValue(true);
  fireEvent.click(screen.getByText("Remove"));
  await waitFor(() => expect(document.querySelector(".book-detail-modal")).toBeNull());
  expect(await repository.listTombstones()).toHaveLength(1);
});

test("an update requirement hides the welcome for good and the install suggestion is never mounted", async () => {
  await renderRoot();
  expect(document.querySelector(".account-welcome-modal")).not.toBeNull();
  act(() => {
    window.dispatchEvent(new CustomEvent(updateRequiredEventName, { detail: { serverVersion: "2.0.0" } }));
  });
  expect(document.querySelector(".account-welcome-modal")).toBeNull();
  expect(document.querySelector(".install-prompt-mount")).toBeNull();
  expect(document.querySelector(".update-required-modal")).not.toBeNull();
  expect(document.querySelector(".app-shell")!.hasAttribute("inert")).toBe(true);
});

test.each([
  [
    { requiredServerVersion: undefined, welcomeOpen: true, signedIn: false, accountCheckFinished: true },
    { updateDialog: false, welcome: true, installPrompt: false },
  ],
  [
    { requiredServerVersion: undefined, welcomeOpen: false, signedIn: false, accountCheckFinished: true },
    { updateDialog: false, welcome: false, installPrompt: true },
  ],
  [
    { requiredServerVersion: undefined, welcomeOpen: false, signedIn: false, accountCheckFinished: false },
    { updateDialog: false, welcome: false, installPrompt: false },
  ],
  [
    { requiredServerVersion: "newer", welcomeOpen: true, signedIn: false, accountCheckFinished: true },
    { updateDialog: true, welcome: false, installPrompt: false },
  ],
  [
    { requiredServerVersion: undefined, welcomeOpen: true, signedIn: true, accountCheckFinished: true },
    { updateDialog: false, welcome: false, installPrompt: false },
  ],
])("start-up modal precedence %#", (state, expected) => {
  expect(startupModals(state)).toEqual(expected);
});

test.each([
  [{ storageKind: "sqlite" as const }, ["Local library", "SQLite on this computer"]],
  [{ storageKind: "indexeddb" as const }, ["Local library", "Stored in this browser"]],
  [{}, ["Local library", "Stored in this browser"]],
  [{ account: { ...verified, emailVerified: false } }, ["Ann", "Verify email to enable sync"]],
  [{ account: verified, syncing: true, lastSync: "2024-01-01T00:00:00.000Z" }, ["Ann", "Synchronizing…"]],
  [{ account: verified, lastSync: "2024-01-01T11:55:00.000Z" }, ["Ann", "Synced 5m ago"]],
  [{ account: verified }, ["Ann", "Cloud sync enabled"]],
])("account status %#", (input, lines) => {
  expect(accountStatusLines({ syncing: false, now: Date.parse("2024-01-01T12:00:00.000Z"), ...input })).toEqual(lines);
});

describe("formatRelativeTime", () => {
  const now = Date.parse("2024-06-01T12:00:00.000Z");
  const ago = (ms: number) => new Date(now - ms).toISOString();
  test.each([
    [ago(-1000), "recently"],
    ["not a time", "recently"],
    [ago(59_000), "just now"],
    [ago(60_000), "1m ago"],
    [ago(59 * 60_000), "59m ago"],
    [ago(60 * 60_000), "1h ago"],
    [ago((23 * 60 + 59) * 60_000), "23h ago"],
  ])("%s gives %s", (time, expected) => {
    expect(formatRelativeTime(time, now)).toBe(expected);
  });

  test("a day or more gives the local date", () => {
    expect(formatRelativeTime(ago(24 * 3_600_000), now)).toBe(new Date(ago(24 * 3_600_000)).toLocaleDateString());
  });
});

test("forceReload keeps the other parameters and adds leafmark-refresh without a history entry", () => {
  const replace = vi.fn();
  forceReload({ href: "leafmark://app/index.html?x=1", replace }, 1234);
  expect(replace).toHaveBeenCalledWith("leafmark://app/index.html?x=1&leafmark-refresh=1234");
});

test("dismissing the welcome remembers it; its account buttons open the account view", async () => {
  await renderRoot();
  fireEvent.click(screen.getAllByText("Continue without an account").at(-1)!);
  expect(document.querySelector(".account-welcome-modal")).toBeNull();
  expect(window.localStorage.getItem("leafmark.accountWelcomeDismissed.v1")).toBe("1");
  cleanup();
  await renderRoot();
  expect(document.querySelector(".account-welcome-modal")).toBeNull();
  window.localStorage.clear();
  cleanup();
  await renderRoot();
  fireEvent.click(screen.getByText("Sign in"));
  await waitFor(() => expect(document.querySelector('[data-view="account-view"]')).not.toBeNull());
});
