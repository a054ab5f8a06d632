// @vitest-environment jsdom
import { APP_VERSION } from "../records/version";
import { ApiError, getAuthToken, notSignedInMessage, setAuthToken, type ApiBody } from "./apiClient";
import {
  archiveCover,
  coverAssetUrl,
  deleteCloudLibrary,
  fetchCatalogDetails,
  getCurrentUser,
  missingArchiveMessage,
  missingSignInMessage,
  postChangePassword,
  postDeleteAccount,
  postFeedback,
  postForgotPassword,
  postLogin,
  postLogout,
  postRegister,
  postResendVerification,
  postResetPassword,
  postSync,
  postVerifyEmail,
  searchCatalog,
  type SyncChange,
} from "./apiEndpoints";
import { makeBook } from "../../test/fixtures";
import { signInVerified, useStandInServer } from "../../test/standInServer.vitest";
import type { ScriptedAnswer } from "../../test/standInServer.mjs";

const context = useStandInServer();
const user = { id: "user-1", email: "reader@example.test", displayName: "Reader", emailVerified: true };
const signInAnswer = { status: 200, body: { token: "token-2", user } };
// Answers every endpoint of the header table: a sign-in, and an archived cover.
const anyAnswer = { status: 200, body: { ...signInAnswer.body, assetId: "asset-1", assetToken: "asset-token" } };

type EndpointCase = [name: string, call: () => Promise<unknown>, method: string, path: string, bearer: boolean, body: unknown];

const endpointCases: EndpointCase[] = [
  [
    "postRegister",
    () => postRegister("a@x.test", "pw1", "pw2", "Ann"),
    "POST",
    "/auth/register",
    false,
    { email: "a@x.test", password: "pw1", confirmPassword: "pw2", displayName: "Ann" },
  ],
  ["postLogin", () => postLogin("a@x.test", "pw1"), "POST", "/auth/login", false, { email: "a@x.test", password: "pw1" }],
  ["getCurrentUser", () => getCurrentUser(), "GET", "/auth/me", true, undefined],
  ["postLogout", () => postLogout(), "POST", "/auth/logout", true, undefined],
  [
    "postChangePassword",
    () => postChangePassword("old", "new1", "new2"),
    "POST",
    "/auth/change-password",
    true,
    { currentPassword: "old", password: "new1", confirmPassword: "new2" },
  ],
  ["postResendVerification", () => postResendVerification(), "POST", "/auth/resend-verification", true, undefined],
  ["postVerifyEmail", () => postVerifyEmail("verify-token"), "POST", "/auth/verify-email", false, { token: "verify-token" }],
  ["postForgotPassword", () => postForgotPassword("a@x.test"), "POST", "/auth/forgot-password", false, { email: "a@x.test" }],
  [
    "postResetPassword",
    () => postResetPassword("reset-token", "new1", "new2"),
    "POST",
    "/auth/reset-password",
    false,
    { token: "reset-token", password: "new1", confirmPassword: "new2" },
  ],
  ["deleteCloudLibrary", () => deleteCloudLibrary(), "DELETE", "/account/cloud-library", true, undefined],
  ["postDeleteAccount", () => postDeleteAccount("pw1"), "POST", "/account/delete", true, { password: "pw1" }],
  ["postSync", () => postSync(undefined, []), "POST", "/sync", true, { changes: [] }],
  ["archiveCover", () => archiveCover("https://covers.example/a.jpg"), "POST", "/covers/archive", true, { coverUrl: "https://covers.example/a.jpg" }],
  ["searchCatalog", () => searchCatalog("dune", false), "GET", "/metadata/search", false, undefined],
  ["fetchCatalogDetails", () => fetchCatalogDetails({ title: "Dune" }), "POST", "/metadata/details", false, { candidate: { title: "Dune" } }],
  [
    "postFeedback",
    () => postFeedback("bug", "It broke", undefined, { version: "1.0.3" }),
    "POST",
    "/feedback",
    false,
    { kind: "bug", message: "It broke", diagnostics: { version: "1.0.3" } },
  ],
];

describe("every endpoint, signed in", () => {
  test.each(endpointCases)("%s sends its method, path, body and the bearer only where it takes it", async (_name, call, method, path, bearer, body) => {
    const { server } = context;
    setAuthToken("token-1");
    server.answerNext(path, anyAnswer);
    await call();
    const sent = server.lastRequest(path);
    expect(sent).toMatchObject({ method, path });
    expect(sent?.headers["x-leafmark-client-version"]).toBe(APP_VERSION);
    expect(sent?.headers.authorization).toBe(bearer ? "Bearer token-1" : undefined);
    expect(sent?.body).toEqual(body);
  });
});

describe("signed out", () => {
  const bearerCases = endpointCases.filter(([name, , , , bearer]) => bearer && name !== "getCurrentUser" && name !== "postLogout");

  test.each(bearerCases)("%s fails with the sign-in message and sends nothing", async (_name, call) => {
    const error = await call().catch((failure: unknown) => failure);
    expect(error).not.toBeInstanceOf(ApiError);
    expect((error as Error).message).toBe(notSignedInMessage);
    expect(context.server.requests).toHaveLength(0);
  });

  test("getCurrentUser gives none and logout only makes sure the key is gone, both without a request", async () => {
    await expect(getCurrentUser()).resolves.toBeUndefined();
    await expect(postLogout()).resolves.toEqual({});
    expect(getAuthToken()).toBeUndefined();
    expect(context.server.requests).toHaveLength(0);
  });
});

type TokenCase = [rule: string, call: () => Promise<unknown>, path: string, answer: ScriptedAnswer, tokenAfter: string | undefined, fails: boolean];

const unreachable: ScriptedAnswer = { dropConnection: true };
const tokenCases: TokenCase[] = [
  ["register stores the answer's token", () => postRegister("a@x.test", "pw", "pw", "A"), "/auth/register", signInAnswer, "token-2", false],
  ["register without a token removes it", () => postRegister("a@x.test", "pw", "pw", "A"), "/auth/register", { status: 200, body: { user } }, undefined, true],
  [
    "register without an account removes it",
    () => postRegister("a@x.test", "pw", "pw", "A"),
    "/auth/register",
    { status: 200, body: { token: "token-2" } },
    undefined,
    true,
  ],
  ["login stores the answer's token", () => postLogin("a@x.test", "pw"), "/auth/login", signInAnswer, "token-2", false],
  ["login without a token removes it", () => postLogin("a@x.test", "pw"), "/auth/login", { status: 200, body: {} }, undefined, true],
  [
    "a refused login keeps it",
    () => postLogin("a@x.test", "pw"),
    "/auth/login",
    { status: 401, body: { error: "Invalid email or password." } },
    "token-1",
    true,
  ],
  ["me keeps it on success", () => getCurrentUser(), "/auth/me", { status: 200, body: { user } }, "token-1", false],
  ["me removes it on 401", () => getCurrentUser(), "/auth/me", { status: 401 }, undefined, false],
  ["me keeps it on 500", () => getCurrentUser(), "/auth/me", { status: 500 }, "token-1", false],
  ["me keeps it when unreachable", () => getCurrentUser(), "/auth/me", unreachable, "token-1", false],
  ["logout removes it", () => postLogout(), "/auth/logout", { status: 200, body: { ok: true } }, undefined, false],
  ["a failed logout removes it too", () => postLogout(), "/auth/logout", { status: 500 }, undefined, true],
  ["an unreachable logout removes it too", () => postLogout(), "/auth/logout", unreachable, undefined, true],
  ["a password change keeps it", () => postChangePassword("a", "b", "b"), "/auth/change-password", { status: 200, body: { ok: true } }, "token-1", false],
  ["resend keeps it", () => postResendVerification(), "/auth/resend-verification", { status: 200, body: { throttled: true } }, "token-1", false],
  ["verify keeps it", () => postVerifyEmail("v"), "/auth/verify-email", { status: 200, body: {} }, "token-1", false],
  ["forgot keeps it", () => postForgotPassword("a@x.test"), "/auth/forgot-password", { status: 200, body: { message: "Sent." } }, "token-1", false],
  ["a reset removes it", () => postResetPassword("r", "p", "p"), "/auth/reset-password", { status: 200, body: { ok: true } }, undefined, false],
  ["a failed reset keeps it", () => postResetPassword("r", "p", "p"), "/auth/reset-password", { status: 400, body: { error: "Expired." } }, "token-1", true],
  ["deleting the cloud copy keeps it", () => deleteCloudLibrary(), "/account/cloud-library", { status: 200, body: { ok: true } }, "token-1", false],
  ["account deletion with ok true removes it", () => postDeleteAccount("pw"), "/account/delete", { status: 200, body: { ok: true } }, undefined, false],
  ["account deletion without ok true keeps it", () => postDeleteAccount("pw"), "/account/delete", { status: 200, body: {} }, "token-1", false],
  [
    "a refused account deletion keeps it",
    () => postDeleteAccount("pw"),
    "/account/delete",
    { status: 400, body: { ok: true, error: "Password is incorrect." } },
    "token-1",
    true,
  ],
  ["sync keeps it", () => postSync("3", []), "/sync", { status: 200, body: { changes: [], cursor: "3", accepted: 0 } }, "token-1", false],
  ["cover archiving keeps it", () => archiveCover("https://c.example/a.jpg"), "/covers/archive", { status: 500 }, "token-1", true],
  ["search keeps it", () => searchCatalog("x", false), "/metadata/search", { status: 200, body: { results: [] } }, "token-1", false],
  ["details keep it", () => fetchCatalogDetails({}), "/metadata/details", { status: 200, body: { details: {} } }, "token-1", false],
  ["feedback keeps it", () => postFeedback("bug", "m", "a@x.test", {}), "/feedback", { status: 200, body: {} }, "token-1", false],
];

describe("the stored token", () => {
  test.each(tokenCases)("%s", async (_rule, call, path, answer, tokenAfter, fails) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    setAuthToken("token-1");
    context.server.answerNext(path, answer);
    const outcome = await call().then(
      () => "resolved",
      () => "rejected",
    );
    expect(outcome).toBe(fails ? "rejected" : "resolved");
    expect(getAuthToken()).toBe(tokenAfter);
  });

  test("a sign-in answer without an account fails with a clear message", async () => {
    context.server.answerNext("/auth/login", { status: 200, raw: "" });
    await expect(postLogin("a@x.test", "pw")).rejects.toMatchObject({ name: "ApiError", message: missingSignInMessage });
  });
});

describe("account flows on the stand-in", () => {
  const email = "reader@example.test";

  test("register, verify, resend and sign out", async () => {
    const { server } = context;
    const registered = await postRegister(email, "correct horse", "correct horse", "Reader");
    expect(registered).toMatchObject({ emailVerificationSent: true, user: { email, displayName: "Reader", emailVerified: false } });
    expect(getAuthToken()).toBe(registered.token);
    await expect(postResendVerification()).resolves.toMatchObject({ throttled: true });

    await postVerifyEmail(server.mailTo(email, "verify")[0]);
    await expect(getCurrentUser()).resolves.toMatchObject({ id: registered.user.id, emailVerified: true });
    await expect(postResendVerification()).resolves.toMatchObject({ alreadyVerified: true });

    await postLogout();
    expect(getAuthToken()).toBeUndefined();
    setAuthToken(registered.token);
    await expect(getCurrentUser()).resolves.toBeUndefined();
    expect(getAuthToken()).toBeUndefined();
  });

  test("a password change keeps this device signed in and signs out the others", async () => {
    await postRegister(email, "correct horse", "correct horse", "Reader");
    const other = (await postLogin(email, "correct horse")).token;
    const here = (await postLogin(email, "correct horse")).token;
    await postChangePassword("correct horse", "battery staple", "battery staple");
    await expect(getCurrentUser()).resolves.toMatchObject({ email });
    setAuthToken(other);
    await expect(getCurrentUser()).resolves.toBeUndefined();
    await expect(postLogin(email, "correct horse")).rejects.toMatchObject({ status: 401, message: "Invalid email or password." });
    setAuthToken(here);
    await expect(postChangePassword("wrong", "x2345678", "x2345678")).rejects.toMatchObject({ status: 400 });
  });

  test("a password reset from the e-mail link signs out everywhere", async () => {
    const { server } = context;
    const first = await postRegister(email, "correct horse", "correct horse", "Reader");
    const forgot = await postForgotPassword(email);
    expect(typeof forgot.message).toBe("string");
    await postResetPassword(server.mailTo(email, "reset")[0], "battery staple", "battery staple");
    expect(getAuthToken()).toBeUndefined();
    setAuthToken(first.token);
    await expect(getCurrentUser()).resolves.toBeUndefined();
    await expect(postLogin(email, "battery staple")).resolves.toMatchObject({ user: { email } });
  });

  test("account deletion checks the password and removes the account", async () => {
    await postRegister(email, "correct horse", "correct horse", "Reader");
    await expect(postDeleteAccount("wrong")).rejects.toMatchObject({ status: 400 });
    expect(getAuthToken()).toBeDefined();
    await expect(postDeleteAccount("correct horse")).resolves.toMatchObject({ ok: true });
    expect(getAuthToken()).toBeUndefined();
    await expect(postLogin(email, "correct horse")).rejects.toMatchObject({ status: 401 });
  });
});

describe("sync on the stand-in", () => {
  const bookChange = (updatedAt: string, title: string): SyncChange => ({
    id: "book-1",
    entityType: "book",
    deleted: false,
    book: makeBook({ title, updatedAt }),
    clientUpdatedAt: updatedAt,
  });
  const cursorOf = (answer: ApiBody) => Number(answer.cursor);

  test("cursors increase, the newest record per id is kept, and a device does not get its own changes back", async () => {
    const { server } = context;
    const deviceA = await signInVerified(server);
    const first = await postSync(undefined, [bookChange("2024-02-01T00:00:00.000Z", "Second edit")]);
    expect(server.lastRequest("/sync")?.body).not.toHaveProperty("cursor");
    expect(first).toMatchObject({ changes: [], accepted: 1 });

    const deviceB = (await postLogin("reader@example.test", "correct horse")).token;
    const pulled = await postSync(undefined, [bookChange("2024-01-01T00:00:00.000Z", "Older edit")]);
    expect(pulled.accepted).toBe(0);
    expect(pulled.changes).toEqual([expect.objectContaining({ id: "book-1", book: expect.objectContaining({ title: "Second edit" }) })]);
    expect(cursorOf(pulled)).toBeGreaterThanOrEqual(cursorOf(first));

    const quiet = await postSync(String(pulled.cursor), []);
    expect(quiet.changes).toEqual([]);
    setAuthToken(deviceA);
    await expect(postSync(String(first.cursor), [bookChange("2024-02-01T00:00:00.000Z", "Second edit")])).resolves.toMatchObject({ accepted: 1, changes: [] });
    setAuthToken(deviceB);
    await expect(postSync(String(quiet.cursor), [])).resolves.toMatchObject({ changes: [] });

    setAuthToken(deviceA);
    const shelf: SyncChange = { id: "shelf-1", entityType: "shelf", deleted: true, clientUpdatedAt: "2024-03-01T00:00:00.000Z" };
    const pushed = await postSync(String(first.cursor), [bookChange("2024-03-01T00:00:00.000Z", "Third edit"), shelf]);
    expect(cursorOf(pushed)).toBeGreaterThan(cursorOf(first));

    setAuthToken(deviceB);
    const next = await postSync(String(quiet.cursor), []);
    expect(next.changes).toEqual([
      expect.objectContaining({ id: "book-1", book: expect.objectContaining({ title: "Third edit" }) }),
      expect.objectContaining({ id: "shelf-1", entityType: "shelf", deleted: true }),
    ]);
    const fromTheStart = await postSync("1970-01-01T00:00:00.000Z", []);
    expect(fromTheStart.changes).toHaveLength(2);

    await deleteCloudLibrary();
    await expect(postSync(undefined, [])).resolves.toMatchObject({ changes: [] });
  });

  test("a change list that is not a list is refused with the server's message", async () => {
    await signInVerified(context.server);
    const body = await fetch(`${context.server.apiBaseUrl}/sync`, {
      method: "POST",
      headers: { authorization: `Bearer ${getAuthToken()}`, "content-type": "application/json" },
      body: JSON.stringify({ changes: "all" }),
    }).then((response) => response.json());
    expect(body).toEqual({ error: "changes must be a list." });
  });
});

test("a delayed answer arrives after a later request's answer", async () => {
  context.server.delayNext("/auth/forgot-password", 150);
  const order: string[] = [];
  const slow = postForgotPassword("a@x.test").then(() => order.push("delayed"));
  const fast = postFeedback("bug", "m", undefined, {}).then(() => order.push("prompt"));
  await Promise.all([slow, fast]);
  expect(order).toEqual(["prompt", "delayed"]);
});

describe("catalogue", () => {
  test.each([
    ["free text joins words with +", "left hand", false, "?q=left+hand", "The Left Hand of Darkness"],
    ["an ISBN goes in isbn", "9780441478125", true, "?isbn=9780441478125", "The Left Hand of Darkness"],
    ["special characters are percent-encoded", "le guin & co", false, "?q=le+guin+%26+co", undefined],
  ])("%s", async (_rule, query, isIsbn, search, firstTitle) => {
    const results = await searchCatalog(query, isIsbn);
    expect(context.server.lastRequest("/metadata/search")?.search).toBe(search);
    expect((results[0] as { title?: string } | undefined)?.title).toBe(firstTitle);
  });

  test("details complete the given candidate", async () => {
    const [candidate] = await searchCatalog("piranesi", false);
    const details = await fetchCatalogDetails(candidate as object);
    expect(details).toMatchObject({ title: "Piranesi", description: "<p>A house of endless halls.</p>" });
  });
});

describe("covers", () => {
  test.each([
    ["without a version", "asset-1", "token-1", undefined, "/covers/asset-1/token-1"],
    ["with a version", "asset-1", "token-1", "2024-05-06T07:08:09.000Z", "/covers/asset-1/token-1?v=2024-05-06T07%3A08%3A09.000Z"],
    ["encoding both parts", "a b/c", "t?k&=#", undefined, "/covers/a%20b%2Fc/t%3Fk%26%3D%23"],
  ])("coverAssetUrl %s", (_case, assetId, assetToken, version, path) => {
    expect(coverAssetUrl(assetId, assetToken, version)).toBe(`${context.server.apiBaseUrl}${path}`);
  });

  test("archived covers are served at their asset address, from a data address or a web address", async () => {
    const { server } = context;
    await signInVerified(server);
    const png = await fetch(`${server.url}/__stand-in/cover.png`).then((response) => response.arrayBuffer());
    const dataUrl = `data:image/png;base64,${Buffer.from(png).toString("base64")}`;
    const fromData = await archiveCover(dataUrl);
    const webAddress = `${server.url}/__stand-in/cover.png`;
    const fromWeb = await archiveCover(webAddress);
    expect(fromWeb.sourceUrl).toBe(webAddress);

    for (const archived of [fromData, fromWeb]) {
      const response = await fetch(coverAssetUrl(String(archived.assetId), String(archived.assetToken), "2024-01-01T00:00:00.000Z"));
      expect(response.headers.get("content-type")).toBe("image/png");
      expect(Buffer.from(await response.arrayBuffer()).equals(Buffer.from(png))).toBe(true);
    }
    const wrongToken = await fetch(coverAssetUrl(String(fromData.assetId), "guess"));
    expect(wrongToken.status).toBe(404);
    await expect(archiveCover("ftp://example.test/a.png")).rejects.toMatchObject({ status: 400 });
  });

  test("a success without an asset id and token is a failure", async () => {
    await signInVerified(context.server);
    context.server.answerNext("/covers/archive", { status: 200, body: { sourceUrl: "https://c.example/a.jpg" } });
    await expect(archiveCover("https://c.example/a.jpg")).rejects.toMatchObject({ name: "ApiError", message: missingArchiveMessage });
  });
});

describe("feedback", () => {
  test.each([
    ["a contact address is sent", "me@example.test", "me@example.test"],
    ["no contact address leaves the key out", undefined, undefined],
    ["an empty contact address leaves the key out", "", undefined],
  ])("%s", async (_rule, contactEmail, recorded) => {
    await postFeedback("feature", "More charts", contactEmail, { version: "1.0.3", signedIn: false });
    const [entry] = context.server.store.feedback;
    expect(entry).toMatchObject({ kind: "feature", message: "More charts", diagnostics: { version: "1.0.3", signedIn: false } });
    expect("contactEmail" in (context.server.lastRequest("/feedback")?.body as object)).toBe(recorded !== undefined);
    expect(entry.contactEmail).toBe(recorded);
  });

  test("a refused message fails with the server's text", async () => {
    await expect(postFeedback("bug", " ", undefined, {})).rejects.toMatchObject({ status: 400, message: "Please enter a message." });
  });
});
