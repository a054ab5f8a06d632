// @vitest-environment jsdom
import { APP_VERSION } from "../../data/records/version";
import { afterEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { FeedbackView } from "./feedbackView";
import { platformLabel } from "./feedbackDiagnostics";
import type { UserAccount } from "../../data/server/apiEndpoints";
import { authTokenKey, unreachableMessage } from "../../data/server/apiClient";
import { useStandInServer } from "../../test/standInServer.vitest";

const stand = useStandInServer();
afterEach(cleanup);

const reader: UserAccount = { id: "user-1", email: "reader@example.test", displayName: "Reader", emailVerified: true };

const sendButton = () => screen.getByRole("button", { name: /^Send/ }) as HTMLButtonElement;
const messageField = () => screen.getByRole("textbox", { name: /What/ }) as HTMLTextAreaElement;
const contactField = () => screen.getByLabelText("Contact email") as HTMLInputElement;
const sentBody = () => stand.server.lastRequest("/feedback")?.body as Record<string, unknown> | undefined;
const diagnosticsRows = () => [...document.querySelectorAll(".diagnostics-list dt")].map((label) => [label.textContent, label.nextElementSibling?.textContent]);

/** Clicks send and waits until the answer has been handled. */
async function clickSend() {
  fireEvent.click(sendButton());
  expect(sendButton().textContent).toContain("Sending…");
  await waitFor(() => expect(sendButton().textContent).not.toContain("Sending…"));
}

async function send(message: string) {
  fireEvent.change(messageField(), { target: { value: message } });
  await clickSend();
}

describe("feedback view", () => {
  test("signed out: sends the trimmed message without a contact or token, with the diagnostics listed", async () => {
    localStorage.setItem(authTokenKey, "stored-token");
    render(<FeedbackView storageKind="indexeddb" bookCount={1234} shelfCount={2} />);
    expect(contactField().value).toBe("");
    expect(diagnosticsRows()).toEqual([
      ["Leafmark version", APP_VERSION],
      ["Platform", "Web"],
      ["Local storage", "IndexedDB"],
      ["Signed in", "No"],
      ["Email verified", "No"],
      ["Book count", "1234"],
      ["Shelf count", "2"],
    ]);

    fireEvent.change(messageField(), { target: { value: "   " } });
    expect(sendButton().disabled).toBe(true);
    fireEvent.change(messageField(), { target: { value: "  The import froze.  " } });
    expect(screen.getByText("21 / 6,000")).toBeTruthy();
    await clickSend();

    expect(sentBody()).toEqual({
      kind: "bug",
      message: "The import froze.",
      diagnostics: { version: "1.0.3", platform: "Web", storage: "IndexedDB", signedIn: false, emailVerified: false, bookCount: 1234, shelfCount: 2 },
    });
    expect(stand.server.lastRequest("/feedback")?.headers.authorization).toBeUndefined();
    expect(screen.getByRole("status").textContent).toBe("Thanks — your bug report was sent.");
    expect(messageField().value).toBe("");
  });

  test.each([
    ["", undefined],
    ["   ", undefined],
    ["  me@example.test ", "me@example.test"],
  ])("a contact field of %j sends contactEmail %j", async (typed, sent) => {
    render(<FeedbackView account={reader} storageKind="sqlite" bookCount={0} shelfCount={0} />);
    expect(contactField().value).toBe("reader@example.test");
    fireEvent.change(contactField(), { target: { value: typed } });
    await send("Hello");
    expect(sentBody()?.contactEmail).toBe(sent);
    expect(Object.hasOwn(sentBody()!, "contactEmail")).toBe(sent !== undefined);
    expect(sentBody()?.diagnostics).toMatchObject({ storage: "SQLite", signedIn: true, emailVerified: true });
  });

  test("switching the kind after a success removes the success line and keeps the contact", async () => {
    render(<FeedbackView storageKind="indexeddb" bookCount={0} shelfCount={0} />);
    fireEvent.change(contactField(), { target: { value: "me@example.test" } });
    await send("Works well");
    fireEvent.click(screen.getByRole("button", { name: /Suggest a Feature/ }));
    expect(screen.queryByRole("status")).toBeNull();
    expect(contactField().value).toBe("me@example.test");
    expect(screen.getByPlaceholderText("Describe the feature or improvement and how you'd use it…")).toBeTruthy();
    await send("Dark mode");
    expect(sentBody()).toMatchObject({ kind: "feature", message: "Dark mode", contactEmail: "me@example.test" });
    expect(screen.getByRole("status").textContent).toBe("Thanks — your feature suggestion was sent.");
  });

  test.each([
    ["an unreachable server", { dropConnection: true }, unreachableMessage],
    ["a refusal", { status: 429, body: { error: "Too many messages today." } }, "Too many messages today."],
  ])("%s shows its message and keeps the text for another try", async (_case, answer, shown) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<FeedbackView storageKind="indexeddb" bookCount={0} shelfCount={0} />);
    stand.server.answerNext("/feedback", answer);
    await send("Please keep me");
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(messageField().value).toBe("Please keep me");
    expect(sendButton().textContent).toContain("Send bug report");
  });

  test("while the store is still opening, storage reads Opening…", () => {
    render(<FeedbackView bookCount={0} shelfCount={0} />);
    const card = document.querySelector<HTMLElement>(".diagnostics-card")!;
    expect(within(card).getByText("Opening…")).toBeTruthy();
  });

  test.each([
    [true, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15", "Windows desktop"],
    [true, "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15", "macOS desktop"],
    [true, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "Desktop"],
    [false, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/126.0", "Web"],
  ])("inside the host: %s, user agent %s: %s", (desktop, userAgent, label) => {
    expect(platformLabel(desktop, userAgent)).toBe(label);
  });
});
