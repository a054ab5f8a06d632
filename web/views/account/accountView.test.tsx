// @vitest-environment jsdom
import { StrictMode, useState } from "react";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { getAuthToken } from "../../data/server/apiClient";
import { postRegister, type UserAccount } from "../../data/server/apiEndpoints";
import type { StorageKind } from "../../data/store/libraryRepository";
import { AccountView, accountFormComplete, type AccountViewProps } from "./accountView";
import { placePageAt, signInVerified, useStandInServer } from "../../test/standInServer.vitest";

const context = useStandInServer();
afterEach(cleanup);

const email = "reader@example.test";
const password = "correct horse";

/** Holds the account as the root does, so a sign-in or a reset changes the layout. */
function HeldAccount(props: AccountViewProps) {
  const [account, setAccount] = useState(props.account);
  return (
    <AccountView
      {...props}
      account={account}
      onAccountChange={(next) => {
        props.onAccountChange(next);
        setAccount(next);
      }}
    />
  );
}

function renderView(overrides: Partial<AccountViewProps> = {}) {
  const changes: Array<UserAccount | undefined> = [];
  const props: AccountViewProps = {
    initialMode: "login",
    storageKind: "indexeddb",
    syncing: false,
    onAccountChange: (account) => changes.push(account),
    onSync: async () => undefined,
    onLogout: async () => undefined,
    onDeleteCloudData: async () => undefined,
    onDeleteAccount: async () => undefined,
    ...overrides,
  };
  const view = render(
    <StrictMode>
      <HeldAccount {...props} />
    </StrictMode>,
  );
  const rerenderWith = (next: Partial<AccountViewProps>) =>
    view.rerender(
      <StrictMode>
        <AccountView {...props} {...next} />
      </StrictMode>,
    );
  return { ...view, changes, rerenderWith };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const paths = () => context.server.requests.map((request) => request.path);
const verified: UserAccount = { id: "user-1", email, displayName: "Reader", emailVerified: true };

describe("signed out", () => {
  test("registration signs in and tells the reader to verify", async () => {
    const { changes } = renderView({ initialMode: "register" });
    type("Display name", "Reader");
    type("Email", email);
    type("Password", password);
    type("Confirm password", password);
    press("Create account");

    expect(await screen.findByText("Account created. Check your email for the verification link before using cloud sync.")).toBeTruthy();
    expect(changes).toEqual([expect.objectContaining({ email, displayName: "Reader", emailVerified: false })]);
    expect(getAuthToken()).toBeDefined();
  });

  test("mismatched passwords stop the registration before anything is sent", async () => {
    renderView({ initialMode: "register" });
    type("Display name", "Reader");
    type("Email", email);
    type("Password", password);
    type("Confirm password", "correct horse!");
    press("Create account");

    expect(await screen.findByText("Passwords do not match.")).toBeTruthy();
    expect(paths()).toEqual([]);
  });

  test("a refused sign-in shows the server's text; a good one hands over the account", async () => {
    await postRegister(email, password, password, "Reader");
    const { changes } = renderView();
    type("Email", email);
    type("Password", "wrong");
    press("Sign in");
    expect(await screen.findByText("Invalid email or password.")).toBeTruthy();

    type("Password", password);
    press("Sign in");
    await waitFor(() => expect(changes).toHaveLength(1));
    expect(changes[0]).toMatchObject({ email });
    expect(screen.queryByText("Invalid email or password.")).toBeNull();
  });

  test("forgotten password: the server's message, and switching modes keeps the e-mail but not the password", async () => {
    renderView();
    type("Email", email);
    type("Password", "secret");
    press("Forgot password?");
    expect(screen.queryByLabelText("Password")).toBeNull();
    expect(screen.getByText("Enter your account email and Leafmark will send a one-hour password reset link if the account exists.")).toBeTruthy();
    expect(screen.queryByRole("tab", { selected: true })).toBeNull();
    press("Send reset link");
    expect(await screen.findByText("If an account exists for that email, a password reset link is on its way.")).toBeTruthy();

    press("Back to sign in");
    expect(screen.queryByText("If an account exists for that email, a password reset link is on its way.")).toBeNull();
    expect((screen.getByLabelText("Email") as HTMLInputElement).value).toBe(email);
    expect((screen.getByLabelText("Password") as HTMLInputElement).value).toBe("");
  });

  test.each([
    ["login", { email, password: "x" }, true],
    ["login", { email: "not an address", password: "x" }, false],
    ["register", { email, password, confirmPassword: password, displayName: "" }, false],
    ["register", { email, password: "short", confirmPassword: "short", displayName: "R" }, false],
    ["reset", { password, confirmPassword: password }, true],
    ["reset", { password, confirmPassword: "short" }, false],
    ["forgot", { email }, true],
  ] as const)("a %s form with %o is complete: %s", (mode, fields, complete) => {
    expect(accountFormComplete(mode, { email: "", password: "", confirmPassword: "", displayName: "", ...fields })).toBe(complete);
  });

  test("an incomplete form does not submit", () => {
    renderView({ initialMode: "register" });
    type("Display name", "Reader");
    type("Email", email);
    type("Password", "short");
    type("Confirm password", "short");
    fireEvent.submit(screen.getByRole("button", { name: "Create account", hidden: false }).closest("form")!);
    expect(paths()).toEqual([]);
    expect(screen.getAllByText("At least 10 characters.")).toHaveLength(1);
  });
});

describe("e-mail links", () => {
  test("a reset link wins over a verification link, and a reset signs the page out", async () => {
    await postRegister(email, password, password, "Reader");
    await fetch(`${context.server.apiBaseUrl}/auth/forgot-password`, { method: "POST", body: JSON.stringify({ email }) });
    const [resetToken] = context.server.mailTo(email, "reset");
    context.server.requests.length = 0;
    placePageAt(`${context.server.url}/?verify=v-token&reset=${resetToken}&view=1#top`);
    const { changes } = renderView({ account: verified });

    expect(screen.getByRole("tab", { name: "Reset password", selected: true })).toBeTruthy();
    type("Password", "a new password");
    type("Confirm password", "a new password");
    press("Change password");

    expect(await screen.findByText("Password changed. All existing Leafmark sessions were signed out; sign in with your new password.")).toBeTruthy();
    expect(paths()).toEqual(["/auth/reset-password"]);
    expect(changes).toEqual([undefined]);
    expect(window.location.search).toBe("?view=1");
    expect(window.location.hash).toBe("#top");
    expect(screen.getByRole("tab", { name: "Sign in", selected: true })).toBeTruthy();
    expect((screen.getByLabelText("Password") as HTMLInputElement).value).toBe("");
  });

  test("a verification link is tried once, fetches the account and cleans the address", async () => {
    await signInVerified(context.server);
    await fetch(`${context.server.apiBaseUrl}/auth/register`, {
      method: "POST",
      body: JSON.stringify({ email: "second@example.test", password, confirmPassword: password, displayName: "Second" }),
    });
    const [token] = context.server.mailTo("second@example.test", "verify");
    context.server.requests.length = 0;
    placePageAt(`${context.server.url}/?verify=${token}`);
    const { changes } = renderView();

    expect(await screen.findByText("Email verified. Cloud synchronization is now enabled for this account.")).toBeTruthy();
    await waitFor(() => expect(window.location.search).toBe(""));
    expect(paths()).toEqual(["/auth/verify-email", "/auth/me"]);
    expect(changes).toEqual([expect.objectContaining({ email, emailVerified: true })]);
  });

  test("a failed verification keeps the link for the next try", async () => {
    placePageAt(`${context.server.url}/?verify=stale`);
    renderView();
    expect(await screen.findByText("This verification link is invalid or has expired.")).toBeTruthy();
    expect(window.location.search).toBe("?verify=stale");
    expect(getAuthToken()).toBeUndefined();
  });

  test("an empty parameter asks for nothing", () => {
    placePageAt(`${context.server.url}/?verify=&reset=`);
    renderView({ initialMode: "register" });
    expect(screen.getByRole("tab", { name: "Create account", selected: true })).toBeTruthy();
    expect(paths()).toEqual([]);
  });
});

describe("signed in", () => {
  test("an unverified account can resend but not sync", async () => {
    await postRegister(email, password, password, "Reader");
    context.server.requests.length = 0;
    renderView({ account: { ...verified, emailVerified: false } });

    expect(screen.getByText("Verify this email address before cloud synchronization can begin.")).toBeTruthy();
    expect(screen.getByText("Verify email")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Sync now" }) as HTMLButtonElement).disabled).toBe(true);
    press("Resend");
    expect(await screen.findByText("A verification email was sent recently. Check your inbox and spam folder.")).toBeTruthy();
  });

  test("sync state: the last time, a running pass and the sync error", async () => {
    let syncs = 0;
    const { rerenderWith } = renderView({ account: verified, onSync: async () => void (syncs += 1) });
    expect(screen.getByText("Cloud sync is ready on this device.")).toBeTruthy();
    press("Sync now");
    expect(syncs).toBe(1);

    rerenderWith({ account: verified, syncing: true, syncError: "The cloud is down.", lastSync: "2024-03-04T05:06:07.000Z" });
    const syncButton = screen.getByRole("button", { name: "Syncing…" }) as HTMLButtonElement;
    expect(syncButton.disabled).toBe(true);
    expect(syncButton.querySelector(".spin")).not.toBeNull();
    expect((screen.getByRole("button", { name: "Sign out" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("The cloud is down.")).toBeTruthy();
    expect(screen.getByText(`Last synchronized ${new Date("2024-03-04T05:06:07.000Z").toLocaleString()}`)).toBeTruthy();
  });

  test("changes the last sync could not store: how many, the first reasons, and how many more", () => {
    const { rerenderWith } = renderView({ account: verified });
    rerenderWith({ account: verified, syncSkipped: { count: 5, reasons: ["Skipped one.", "Skipped two.", "Skipped three."] } });
    const note = screen.getByText("5 changes from the cloud could not be stored on this device:").closest(".sync-skipped") as HTMLElement;
    expect(
      within(note)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual(["Skipped one.", "Skipped two.", "Skipped three."]);
    expect(within(note).getByText("and 2 more.")).toBeTruthy();

    rerenderWith({ account: verified, syncSkipped: undefined });
    expect(screen.queryByText(/could not be stored/)).toBeNull();
  });

  test("a failed sign-out shows its message, with the fallback for one without", async () => {
    renderView({ account: verified, onLogout: () => Promise.reject(new Error("")) });
    press("Sign out");
    expect(await screen.findByText("Could not sign out.")).toBeTruthy();
  });

  test("changing the password: a mismatch stays in the dialog, success closes it with the card's message", async () => {
    await signInVerified(context.server);
    renderView({ account: verified });
    press("Change password");
    const dialog = screen.getByRole("dialog", { name: "Change password" });
    type("Current password", password);
    type("New password", "a new password");
    type("Confirm new password", "another password");
    fireEvent.click(within(dialog).getByRole("button", { name: "Save password" }));
    expect(within(dialog).getByText("Passwords do not match.")).toBeTruthy();

    type("Confirm new password", "a new password");
    fireEvent.click(within(dialog).getByRole("button", { name: "Save password" }));
    expect(await screen.findByText("Password changed. Other signed-in devices were disconnected.")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(context.server.lastRequest("/auth/change-password")?.body).toEqual({
      currentPassword: password,
      password: "a new password",
      confirmPassword: "a new password",
    });

    press("Change password");
    expect((screen.getByLabelText("Current password") as HTMLInputElement).value).toBe("");
    press("Cancel");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test.each([
    ["sqlite", "Delete the cloud copy of this Leafmark library and sign out? Your desktop SQLite library will remain on this computer."],
    ["indexeddb", "Delete the cloud copy of this Leafmark library and sign out? The browser cache will be cleared when you sign out."],
  ] as const)("deleting the cloud copy in the %s store asks first", async (storageKind, question) => {
    let deletions = 0;
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    renderView({ account: verified, storageKind, onDeleteCloudData: async () => void (deletions += 1) });
    press("Delete cloud copy & disconnect");
    expect(deletions).toBe(0);
    press("Delete cloud copy & disconnect");
    await waitFor(() => expect(deletions).toBe(1));
    expect(confirm).toHaveBeenCalledWith(question);
  });

  test("deleting the account needs the password and a confirmation; a failure shows in the card", async () => {
    const passwords: string[] = [];
    vi.spyOn(window, "confirm").mockReturnValue(true);
    renderView({
      account: verified,
      onDeleteAccount: async (given) => {
        passwords.push(given);
        throw new Error("Password is incorrect.");
      },
    });
    press("Delete account");
    const deleteButton = screen.getByRole("button", { name: "Delete permanently" }) as HTMLButtonElement;
    expect(deleteButton.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("Current password"), { target: { value: "wrong" } });
    fireEvent.click(deleteButton);

    expect(await screen.findByText("Password is incorrect.")).toBeTruthy();
    expect(passwords).toEqual(["wrong"]);
  });
});

test.each([
  ["sqlite", verified, "Desktop SQLite + account sync", "Cloud sync"],
  ["indexeddb", { ...verified, emailVerified: false }, "Browser IndexedDB — local until verification", "Verify to sync"],
  [undefined, undefined, "Browser IndexedDB — local only", "Local only"],
  ["sqlite", undefined, "Desktop SQLite — local only", "Local only"],
] as const)("the storage card for the %s store and account %o", (storageKind, account, title, pill) => {
  renderView({ storageKind: storageKind as StorageKind | undefined, account });
  const card = screen.getByRole("heading", { name: "Storage" }).closest("section")!;
  expect(within(card).getByText(title)).toBeTruthy();
  expect(within(card).getByText(pill)).toBeTruthy();
});
