// @vitest-environment jsdom
import { APP_VERSION } from "../records/version";
import {
  ApiError,
  apiBaseUrl,
  apiRequest,
  authTokenKey,
  developmentApiBaseUrl,
  getAuthToken,
  notSignedInMessage,
  resolveApiBaseUrl,
  setAuthToken,
  unreachableMessage,
  unreadableAnswerMessage,
  updateRequiredEventName,
  type UpdateRequiredDetail,
} from "./apiClient";
import { HOST_MARKER_NAME } from "../desktop/desktopShell";
import { placePageAt, useStandInServer } from "../../test/standInServer.vitest";
import { startStandInServer } from "../../test/standInServer.mjs";

const context = useStandInServer();

async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error("expected a failure");
    },
    (error: unknown) => error,
  );
}

function watchUpdateEvents(): Array<UpdateRequiredDetail> {
  const seen: Array<UpdateRequiredDetail> = [];
  const listener = (event: Event) => seen.push((event as CustomEvent<UpdateRequiredDetail>).detail);
  window.addEventListener(updateRequiredEventName, listener);
  onTestFinished(() => window.removeEventListener(updateRequiredEventName, listener));
  return seen;
}

describe("base address", () => {
  test.each([
    [
      "a browser page uses its own origin",
      { pageOrigin: "https://books.example", desktopShell: false, buildBaseUrl: "https://x.test/leafmark/api/v1" },
      "https://books.example/leafmark/api/v1",
    ],
    [
      "the desktop host uses the build's address",
      { pageOrigin: "leafmark://app", desktopShell: true, buildBaseUrl: "https://accounts.example/leafmark/api/v1" },
      "https://accounts.example/leafmark/api/v1",
    ],
    [
      "one trailing slash is dropped",
      { pageOrigin: "leafmark://app", desktopShell: true, buildBaseUrl: "https://accounts.example/leafmark/api/v1/" },
      "https://accounts.example/leafmark/api/v1",
    ],
    ["a desktop build without an address uses loopback", { pageOrigin: "leafmark://app", desktopShell: true, buildBaseUrl: "" }, developmentApiBaseUrl],
    ["no window and no address uses loopback", { desktopShell: false, buildBaseUrl: "" }, developmentApiBaseUrl],
  ])("%s", (_rule, setting, expected) => {
    expect(resolveApiBaseUrl(setting)).toBe(expected);
  });

  test("follows the page's origin, and the marker object switches to the desktop address", () => {
    placePageAt("http://127.0.0.1:4321/library");
    expect(apiBaseUrl()).toBe("http://127.0.0.1:4321/leafmark/api/v1");
    Object.defineProperty(window, HOST_MARKER_NAME, { value: Object.freeze({}), configurable: true });
    try {
      expect(apiBaseUrl()).toBe(developmentApiBaseUrl);
    } finally {
      delete (window as unknown as Record<string, unknown>)[HOST_MARKER_NAME];
    }
  });
});

describe("stored token", () => {
  test.each([
    ["a value is stored", "abc", "abc"],
    ["an empty value removes it", "", undefined],
    ["a missing value removes it", undefined, undefined],
    ["null removes it", null, undefined],
  ])("%s", (_rule, value, expected) => {
    localStorage.setItem(authTokenKey, "previous");
    setAuthToken(value);
    expect(getAuthToken()).toBe(expected);
    expect(localStorage.getItem(authTokenKey)).toBe(expected ?? null);
  });
});

describe("apiRequest", () => {
  test("sends the client version always, JSON content type with a body, and the bearer only when asked", async () => {
    const { server } = context;
    setAuthToken("token-1");
    await apiRequest("/auth/me", { method: "GET" }, true).catch(() => undefined);
    await apiRequest("/feedback", { method: "POST", body: JSON.stringify({ kind: "bug", message: "x" }) });
    await apiRequest("/feedback", { method: "POST", body: "{}", headers: { "Content-Type": "text/plain" } }).catch(() => undefined);
    const [me, feedback, typed] = server.requests;
    expect(me.headers).toMatchObject({ authorization: "Bearer token-1", "x-leafmark-client-version": APP_VERSION });
    expect(me.headers["content-type"]).toBeUndefined();
    expect(feedback.headers).toMatchObject({ "content-type": "application/json", "x-leafmark-client-version": APP_VERSION });
    expect(feedback.headers.authorization).toBeUndefined();
    expect(typed.headers["content-type"]).toBe("text/plain");
  });

  test("a signed-in call without a token fails plainly and sends nothing", async () => {
    const error = await failureOf(apiRequest("/sync", { method: "POST", body: "{}" }, true));
    expect(error).not.toBeInstanceOf(ApiError);
    expect((error as Error).message).toBe(notSignedInMessage);
    expect(context.server.requests).toHaveLength(0);
  });

  test("an unreachable server gives status 0 and a console error without the password or token", async () => {
    const closed = await startStandInServer();
    await closed.close();
    placePageAt(`${closed.url}/`);
    setAuthToken("secret-token-value");
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const body = JSON.stringify({ currentPassword: "hunter22-secret", password: "n", confirmPassword: "n" });
    const error = await failureOf(apiRequest("/auth/change-password", { method: "POST", body }, true));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: "ApiError", status: 0, message: unreachableMessage });
    expect(consoleError).toHaveBeenCalledWith("Leafmark API request failed", expect.anything());
    const logged = consoleError.mock.calls
      .flat()
      .map((part) => (part instanceof Error ? `${part.stack} ${String(part.cause)}` : JSON.stringify(part)))
      .join(" ");
    expect(logged).not.toMatch(/hunter22|secret-token-value/);
  });

  test("a dropped connection is unreachable too", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    context.server.answerNext("/feedback", { dropConnection: true });
    await expect(apiRequest("/feedback", { method: "POST", body: "{}" })).rejects.toMatchObject({ status: 0 });
  });

  test.each([
    ["an error text", { status: 500, body: { error: "Database is down." } }, "Database is down.", 500],
    ["no body", { status: 500 }, "Leafmark server returned 500.", 500],
    ["an empty error text", { status: 400, body: { error: "" } }, "Leafmark server returned 400.", 400],
    ["a proxy page", { status: 502, raw: "<html>Bad gateway</html>", headers: { "content-type": "text/html" } }, "Leafmark server returned 502.", 502],
    ["a 401", { status: 401, body: { error: "Your session has ended." } }, "Your session has ended.", 401],
  ])("an error answer with %s", async (_case, answer, message, status) => {
    context.server.answerNext("/auth/forgot-password", answer);
    const error = await failureOf(apiRequest("/auth/forgot-password", { method: "POST", body: "{}" }));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message, status });
  });

  test.each([
    ["204", { status: 204 }],
    ["an empty body", { status: 200, raw: "" }],
    ["JSON null", { status: 200, body: null }],
  ])("a success with %s gives an empty object", async (_case, answer) => {
    context.server.answerNext("/auth/forgot-password", answer);
    await expect(apiRequest("/auth/forgot-password", { method: "POST", body: "{}" })).resolves.toEqual({});
  });

  test("a success whose body is an HTML page is a failure, not an empty object", async () => {
    context.server.answerNext("/auth/change-password", {
      status: 200,
      raw: "<!doctype html><title>Sign in to the Wi-Fi</title>",
      headers: { "content-type": "text/html" },
    });
    setAuthToken("token-1");
    const error = await failureOf(apiRequest("/auth/change-password", { method: "POST", body: "{}" }, true));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message: unreadableAnswerMessage, status: 200 });
  });

  test.each([
    [
      "with a server version",
      { status: 426, body: { error: "Please update Leafmark.", serverVersion: "2.1.0" } },
      { serverVersion: "2.1.0" },
      "Please update Leafmark.",
    ],
    ["without one", { status: 426 }, {}, "Leafmark server returned 426."],
  ])("426 %s raises the update event, then fails", async (_case, answer, detail, message) => {
    const events = watchUpdateEvents();
    context.server.answerNext("/metadata/search", answer);
    const error = await failureOf(apiRequest("/metadata/search?q=x", { method: "GET" }));
    expect(events).toEqual([detail]);
    expect(events[0].serverVersion).toBe((detail as UpdateRequiredDetail).serverVersion);
    expect(error).toMatchObject({ status: 426, message });
  });

  test("the stand-in refuses a client below its minimum with 426 and its version", async () => {
    const events = watchUpdateEvents();
    context.server.setVersions({ minimumClientVersion: "1.1.0", appVersion: "1.1.2" });
    await expect(apiRequest("/auth/login", { method: "POST", body: "{}" })).rejects.toMatchObject({ status: 426 });
    expect(events).toEqual([{ serverVersion: "1.1.2" }]);
  });
});
