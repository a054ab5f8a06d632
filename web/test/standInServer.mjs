// A stand-in account server for tests: the whole server contract on loopback, kept in memory, with
// scriptable answers and delays, and CORS for the desktop host's origin and loopback pages.
// Start it from a test with `startStandInServer()`, or on its own with `node test/standInServer.mjs [port] [page folder]`.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, resolve, sep } from "node:path";
import { randomBytes, randomUUID } from "node:crypto";
import { pathToFileURL } from "node:url";
import appConfig from "../../config/app.json" with { type: "json" };

/** The version the page is built with, so by default the stand-in asks for no update. */
const applicationVersion = appConfig.version;

const apiPrefixes = ["/leafmark/api/v1", "/api/v1"];
const controlPrefix = "/__stand-in";
const desktopOrigin = "leafmark://app";
const maxBodyBytes = 32 * 1024 * 1024;
const allowedHeaders = "content-type, authorization, x-leafmark-client-version";

// A 1 × 1 PNG, served as a fetchable cover.
const fixturePng = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");

export const catalogFixture = [
  {
    source: "openlibrary",
    workId: "OL27448W",
    editionId: "OL7353617M",
    matchType: "exact_isbn",
    exactEdition: true,
    title: "The Left Hand of Darkness",
    author: "Ursula K. Le Guin",
    additionalAuthors: [],
    isbn: "9780441478125",
    publicationYear: 1969,
    pages: 304,
    publisher: "Ace",
    language: "en",
    series: "Hainish Cycle",
    seriesVolume: "4",
    coverUrl: "https://covers.example.test/left-hand.jpg",
    subjects: ["Science fiction"],
    sourceRefs: [{ provider: "openlibrary", workId: "OL27448W", editionId: "OL7353617M" }],
  },
  {
    source: "googlebooks",
    workId: "gb-dispossessed",
    title: "The Dispossessed",
    author: "Ursula K. Le Guin",
    additionalAuthors: [],
    isbn: "9780061054884",
    publicationYear: 1974,
    pages: 387,
    subjects: ["Science fiction", "Utopias"],
  },
  {
    source: "aggregate",
    workId: "agg-piranesi",
    title: "Piranesi",
    author: "Susanna Clarke",
    additionalAuthors: [],
    isbn: "9781635575637",
    publicationYear: 2020,
    subjects: ["Fantasy"],
  },
];

const catalogDescriptions = {
  OL27448W: "<p>A lone human envoy visits the planet Gethen.</p>",
  "gb-dispossessed": "<p>An ambiguous utopia.</p>",
  "agg-piranesi": "<p>A house of endless halls.</p>",
};

function parseVersion(text) {
  const match = /^(\d+)\.(\d+)\.(\d+)/.exec(String(text ?? "").trim());
  return match ? [Number(match[1]), Number(match[2]), Number(match[3])] : [0, 0, 0];
}

function isOlder(version, than) {
  const a = parseVersion(version);
  const b = parseVersion(than);
  for (let part = 0; part < 3; part += 1) if (a[part] !== b[part]) return a[part] < b[part];
  return false;
}

function isAllowedOrigin(origin) {
  if (origin === desktopOrigin) return true;
  try {
    const url = new URL(origin);
    return url.protocol === "http:" && (url.hostname === "127.0.0.1" || url.hostname === "localhost");
  } catch {
    return false;
  }
}

function secret() {
  return randomBytes(24).toString("base64url");
}

function publicUser(account) {
  return { id: account.id, email: account.email, displayName: account.displayName, emailVerified: account.emailVerified };
}

function text(value) {
  return typeof value === "string" ? value : "";
}

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function fail(status, message) {
  throw new HttpError(status, message);
}

function timeOf(text) {
  const time = Date.parse(text ?? "");
  return Number.isFinite(time) ? time : Number.NEGATIVE_INFINITY;
}

/** The server's memory; every method is what one endpoint does. */
class AccountStore {
  constructor(options) {
    this.resendThrottleMs = options.resendThrottleMs ?? 60_000;
    this.now = options.now ?? (() => Date.now());
    this.clear();
  }

  clear() {
    this.accounts = new Map(); // id → account
    this.sessions = new Map(); // bearer token → account id
    this.mail = []; // { to, kind, token, sentAt }
    this.verificationTokens = new Map(); // token → account id
    this.resetTokens = new Map();
    this.libraries = new Map(); // account id → Map(entityType:id → { change, sequence, origin })
    this.sequence = 0;
    this.covers = new Map(); // asset id → { token, contentType, bytes, sourceUrl }
    this.feedback = [];
  }

  accountByEmail(email) {
    const key = text(email).trim().toLowerCase();
    return [...this.accounts.values()].find((account) => account.email.toLowerCase() === key);
  }

  signInSession(account) {
    const token = secret();
    this.sessions.set(token, account.id);
    return token;
  }

  sendMail(account, kind) {
    const token = secret();
    (kind === "verify" ? this.verificationTokens : this.resetTokens).set(token, account.id);
    this.mail.push({ to: account.email, kind, token, sentAt: this.now() });
    if (kind === "verify") account.verificationSentAt = this.now();
    return token;
  }

  accountOf(bearer) {
    const id = bearer ? this.sessions.get(bearer) : undefined;
    const account = id ? this.accounts.get(id) : undefined;
    if (!account) fail(401, "Your session has ended. Please sign in again.");
    return account;
  }

  endSessions(accountId, keep) {
    for (const [token, id] of this.sessions) if (id === accountId && token !== keep) this.sessions.delete(token);
  }

  checkNewPassword(password, confirmPassword) {
    if (text(password).length < 8) fail(400, "Password must be at least 8 characters.");
    if (password !== confirmPassword) fail(400, "Passwords do not match.");
  }

  register({ email, password, confirmPassword, displayName }) {
    const address = text(email).trim();
    if (!/^[^\s@]+@[^\s@]+$/.test(address)) fail(400, "Enter a valid email address.");
    this.checkNewPassword(password, confirmPassword);
    if (this.accountByEmail(address)) fail(409, "An account with this email already exists.");
    const account = {
      id: randomUUID(),
      email: address,
      displayName: text(displayName).trim() || address,
      emailVerified: false,
      password,
    };
    this.accounts.set(account.id, account);
    this.sendMail(account, "verify");
    return { token: this.signInSession(account), user: publicUser(account), emailVerificationSent: true };
  }

  login({ email, password }) {
    const account = this.accountByEmail(email);
    if (!account || account.password !== password) fail(401, "Invalid email or password.");
    return { token: this.signInSession(account), user: publicUser(account) };
  }

  me(bearer) {
    return { user: publicUser(this.accountOf(bearer)) };
  }

  logout(bearer) {
    this.accountOf(bearer);
    this.sessions.delete(bearer);
    return { ok: true };
  }

  changePassword(bearer, { currentPassword, password, confirmPassword }) {
    const account = this.accountOf(bearer);
    if (account.password !== currentPassword) fail(400, "Current password is incorrect.");
    this.checkNewPassword(password, confirmPassword);
    account.password = password;
    this.endSessions(account.id, bearer);
    return { ok: true };
  }

  resendVerification(bearer) {
    const account = this.accountOf(bearer);
    if (account.emailVerified) return { ok: true, alreadyVerified: true };
    if (account.verificationSentAt !== undefined && this.now() - account.verificationSentAt < this.resendThrottleMs) {
      return { ok: true, throttled: true };
    }
    this.sendMail(account, "verify");
    return { ok: true };
  }

  verifyEmail({ token }) {
    const account = this.accounts.get(this.verificationTokens.get(text(token)) ?? "");
    if (!account) fail(400, "This verification link is invalid or has expired.");
    this.verificationTokens.delete(token);
    account.emailVerified = true;
    return { ok: true, user: publicUser(account) };
  }

  forgotPassword({ email }) {
    const account = this.accountByEmail(email);
    if (account) this.sendMail(account, "reset");
    return { message: "If an account exists for that email, a password reset link is on its way." };
  }

  resetPassword({ token, password, confirmPassword }) {
    const account = this.accounts.get(this.resetTokens.get(text(token)) ?? "");
    if (!account) fail(400, "This password reset link is invalid or has expired.");
    this.checkNewPassword(password, confirmPassword);
    this.resetTokens.delete(token);
    account.password = password;
    this.endSessions(account.id);
    return { ok: true };
  }

  deleteCloudLibrary(bearer) {
    this.libraries.delete(this.accountOf(bearer).id);
    return { ok: true };
  }

  deleteAccount(bearer, { password }) {
    const account = this.accountOf(bearer);
    if (account.password !== password) fail(400, "Password is incorrect.");
    this.libraries.delete(account.id);
    this.endSessions(account.id);
    this.accounts.delete(account.id);
    return { ok: true };
  }

  /**
   * Keeps the newest change per record; answers what changed after the cursor, except this request's own.
   * Two versions of one stamp are settled once: a deletion wins, otherwise the version held first stays,
   * and a device that pushed the other one is answered the kept one. Taking whichever came last would
   * let two devices that push their whole library overwrite each other's version at every pass, and
   * neither would ever be answered the other's.
   */
  sync(bearer, { cursor, changes }) {
    const account = this.accountOf(bearer);
    if (!Array.isArray(changes)) fail(400, "changes must be a list.");
    const library = this.libraries.get(account.id) ?? new Map();
    this.libraries.set(account.id, library);
    const since = /^\d+$/.test(text(cursor)) ? Number(cursor) : 0;
    const request = Symbol("sync request");
    let accepted = 0;
    const answeredBack = new Set();
    for (const change of changes) {
      if (typeof change !== "object" || change === null || typeof change.id !== "string" || change.id === "") continue;
      const entityType = change.entityType === "shelf" || change.entityType === "goal" ? change.entityType : "book";
      const key = `${entityType}:${change.id}`;
      const stored = library.get(key);
      const incoming = { ...change, entityType };
      const storedTime = stored ? timeOf(stored.change.clientUpdatedAt) : Number.NEGATIVE_INFINITY;
      if (stored && storedTime > timeOf(change.clientUpdatedAt)) continue;
      // Every pass pushes the whole library: an unchanged record keeps its place behind the cursors.
      if (stored && JSON.stringify(stored.change) === JSON.stringify(incoming)) {
        accepted += 1;
        continue;
      }
      if (stored && storedTime === timeOf(change.clientUpdatedAt) && (stored.change.deleted === true || incoming.deleted !== true)) {
        answeredBack.add(stored);
        continue;
      }
      accepted += 1;
      this.sequence += 1;
      library.set(key, { change: incoming, sequence: this.sequence, request });
    }
    const answer = [...library.values()]
      .filter((entry) => (entry.sequence > since && entry.request !== request) || answeredBack.has(entry))
      .sort((a, b) => a.sequence - b.sequence)
      .map((entry) => entry.change);
    return { changes: answer, cursor: String(this.sequence), accepted };
  }

  cloudRecords(accountId) {
    return [...(this.libraries.get(accountId)?.values() ?? [])].map((entry) => entry.change);
  }

  async archiveCover(bearer, { coverUrl }, assetBase) {
    this.accountOf(bearer);
    const address = text(coverUrl);
    const image = await readCover(address);
    const assetId = randomUUID();
    const token = secret();
    const sourceUrl = address.startsWith("data:") ? `${assetBase}/covers/${assetId}/${token}` : address;
    this.covers.set(assetId, { token, sourceUrl, ...image });
    return { assetId, assetToken: token, sourceUrl };
  }
}

async function readCover(address) {
  const data = /^data:(image\/[\w.+-]+);base64,(.*)$/s.exec(address);
  if (data) return { contentType: data[1], bytes: Buffer.from(data[2], "base64") };
  if (!/^https?:\/\//i.test(address)) fail(400, "coverUrl must be an http(s) or data address.");
  let response;
  try {
    response = await fetch(address, { signal: AbortSignal.timeout(5_000) });
  } catch {
    fail(502, "Could not fetch the cover image.");
  }
  const contentType = response.headers.get("content-type") ?? "";
  if (!response.ok || !contentType.startsWith("image/")) fail(502, "Could not fetch the cover image.");
  return { contentType, bytes: Buffer.from(await response.arrayBuffer()) };
}

function searchFixture(query) {
  const isbn = query.get("isbn");
  if (isbn !== null) {
    const digits = isbn.replace(/[^0-9Xx]/g, "");
    return catalogFixture.filter((record) => record.isbn === digits);
  }
  const words = (query.get("q") ?? "").toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) fail(400, "Enter a title, author or ISBN to search.");
  return catalogFixture.filter((record) => {
    const haystack = `${record.title} ${record.author}`.toLowerCase();
    return words.every((word) => haystack.includes(word));
  });
}

function catalogDetails({ candidate }) {
  if (typeof candidate !== "object" || candidate === null) fail(400, "candidate is required.");
  const known = catalogFixture.find((record) => record.source === candidate.source && record.workId === candidate.workId);
  const base = known ?? candidate;
  return { details: { ...candidate, ...base, description: catalogDescriptions[base.workId] ?? candidate.description } };
}

function bearerOf(request) {
  const header = request.headers.authorization ?? "";
  return header.startsWith("Bearer ") ? header.slice("Bearer ".length) : undefined;
}

async function readRequestBody(request) {
  const chunks = [];
  let size = 0;
  for await (const chunk of request) {
    size += chunk.length;
    if (size > maxBodyBytes) fail(413, "Request body is too large.");
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString("utf8");
}

function parseJsonBody(raw) {
  if (raw.trim() === "") return {};
  try {
    const value = JSON.parse(raw);
    if (typeof value !== "object" || value === null || Array.isArray(value)) fail(400, "Request body must be a JSON object.");
    return value;
  } catch (error) {
    if (error instanceof HttpError) throw error;
    fail(400, "Request body is not valid JSON.");
  }
}

function splitApiPath(pathname) {
  for (const prefix of apiPrefixes) {
    if (pathname === prefix) return { prefix, route: "" };
    if (pathname.startsWith(`${prefix}/`)) return { prefix, route: pathname.slice(prefix.length) };
  }
  return undefined;
}

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/vnd.microsoft.icon",
};

/** A built page's file for `pathname`, or its "index.html" for any path that is not a file (single-page app). */
async function readPageFile(root, pathname) {
  const base = resolve(root);
  let wanted;
  try {
    wanted = resolve(join(base, decodeURIComponent(pathname)));
  } catch {
    wanted = base;
  }
  const inside = wanted === base || wanted.startsWith(`${base}${sep}`);
  for (const candidate of inside && wanted !== base ? [wanted, join(base, "index.html")] : [join(base, "index.html")]) {
    try {
      return { bytes: await readFile(candidate), type: contentTypes[extname(candidate)] ?? "application/octet-stream" };
    } catch {
      // Not a readable file: fall through to the page.
    }
  }
  fail(404, "Not found.");
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Starts the stand-in on 127.0.0.1. Options: `port` (0 picks a free one), `resendThrottleMs`, `now`,
 * `minimumClientVersion`, `appVersion`, and `staticRoot`, a built page to serve beside the API (as the
 * account server serves the web app). Resolves to the handle described in standInServer.d.mts.
 */
export async function startStandInServer(options = {}) {
  const store = new AccountStore(options);
  const startVersions = () => ({ minimumClientVersion: options.minimumClientVersion, appVersion: options.appVersion ?? applicationVersion });
  const versions = startVersions();
  const scripted = []; // { method, path, answer, remaining }
  const requests = [];
  let origin = "";

  function takeScripted(method, route) {
    const index = scripted.findIndex((entry) => entry.path === route && (!entry.method || entry.method === method));
    if (index < 0) return undefined;
    const [entry] = scripted.splice(index, 1);
    return entry.answer;
  }

  function corsHeaders(request) {
    const requestOrigin = request.headers.origin;
    if (!requestOrigin || !isAllowedOrigin(requestOrigin)) return {};
    return {
      "access-control-allow-origin": requestOrigin,
      "access-control-allow-methods": "GET, POST, DELETE, OPTIONS",
      "access-control-allow-headers": allowedHeaders,
      "access-control-max-age": "600",
      vary: "Origin",
    };
  }

  function send(response, request, status, body, extraHeaders = {}) {
    const headers = { ...corsHeaders(request), "cache-control": "no-store", ...extraHeaders };
    if (body === undefined) {
      response.writeHead(status, headers).end();
      return;
    }
    if (Buffer.isBuffer(body)) {
      response.writeHead(status, headers).end(body);
      return;
    }
    if (typeof body === "string") {
      response.writeHead(status, { "content-type": "text/plain; charset=utf-8", ...headers }).end(body);
      return;
    }
    response.writeHead(status, { "content-type": "application/json", ...headers }).end(JSON.stringify(body));
  }

  async function sendScripted(request, response, answer) {
    if (answer.delayMs) await delay(answer.delayMs);
    if (answer.hold) {
      answer.hold.arrive();
      await answer.hold.released;
    }
    if (answer.dropConnection) {
      request.socket.destroy();
      return;
    }
    if (answer.status === undefined) return false;
    send(response, request, answer.status, answer.raw ?? answer.body, answer.headers);
    return true;
  }

  // Every endpoint answers 200 with its body; failures are thrown as HttpError.
  const endpoints = {
    "GET ": () => ({ ...versions }),
    "POST /auth/register": ({ body }) => store.register(body()),
    "POST /auth/login": ({ body }) => store.login(body()),
    "GET /auth/me": ({ bearer }) => store.me(bearer),
    "POST /auth/logout": ({ bearer }) => store.logout(bearer),
    "POST /auth/change-password": ({ bearer, body }) => store.changePassword(bearer, body()),
    "POST /auth/resend-verification": ({ bearer }) => store.resendVerification(bearer),
    "POST /auth/verify-email": ({ body }) => store.verifyEmail(body()),
    "POST /auth/forgot-password": ({ body }) => store.forgotPassword(body()),
    "POST /auth/reset-password": ({ body }) => store.resetPassword(body()),
    "DELETE /account/cloud-library": ({ bearer }) => store.deleteCloudLibrary(bearer),
    "POST /account/delete": ({ bearer, body }) => store.deleteAccount(bearer, body()),
    "POST /sync": ({ bearer, body }) => store.sync(bearer, body()),
    "POST /covers/archive": ({ bearer, body, apiBase }) => store.archiveCover(bearer, body(), apiBase),
    "GET /metadata/search": ({ query }) => ({ results: searchFixture(query) }),
    "POST /metadata/details": ({ body }) => catalogDetails(body()),
    "POST /feedback": ({ body, request }) => {
      const { kind, message, contactEmail, diagnostics } = body();
      if (kind !== "bug" && kind !== "feature") fail(400, "Choose a bug report or a feature suggestion.");
      if (text(message).trim() === "") fail(400, "Please enter a message.");
      store.feedback.push({ kind, message, contactEmail, diagnostics, headers: { ...request.headers } });
      return { ok: true };
    },
  };

  async function route(request, method, route, query, raw, apiBase) {
    const bearer = bearerOf(request);
    const body = () => parseJsonBody(raw);
    const clientVersion = request.headers["x-leafmark-client-version"];
    if (route !== "" && versions.minimumClientVersion && isOlder(clientVersion, versions.minimumClientVersion)) {
      return [426, { error: "This version of Leafmark is too old. Please update.", serverVersion: versions.appVersion }];
    }
    const key = `${method} ${route}`;
    const endpoint = Object.hasOwn(endpoints, key) ? endpoints[key] : undefined;
    if (endpoint) return [200, await endpoint({ bearer, body, query, request, apiBase })];
    const cover = /^\/covers\/([^/]+)\/([^/]+)$/.exec(route);
    if (method === "GET" && cover) {
      const asset = store.covers.get(decodeURIComponent(cover[1]));
      if (!asset || asset.token !== decodeURIComponent(cover[2])) fail(404, "Cover not found.");
      return [200, asset.bytes, { "content-type": asset.contentType }];
    }
    fail(404, "Not found.");
  }

  /** Test-only routes, for tests that drive the server over HTTP (browser tests). */
  function control(request, method, route, query, raw) {
    if (method === "GET" && route === "/mail") {
      const to = query.get("email");
      return [200, { mail: store.mail.filter((entry) => !to || entry.to.toLowerCase() === to.toLowerCase()) }];
    }
    if (method === "GET" && route === "/cover.png") return [200, fixturePng, { "content-type": "image/png" }];
    if (method === "GET" && route === "/feedback") return [200, { feedback: store.feedback }];
    if (method === "POST" && route === "/script") {
      const { method: scriptedMethod, path, ...answer } = parseJsonBody(raw);
      handle.answerNext(path, answer, scriptedMethod);
      return [200, { ok: true }];
    }
    if (method === "POST" && route === "/versions") {
      handle.setVersions(parseJsonBody(raw));
      return [200, { ok: true }];
    }
    if (method === "POST" && route === "/reset") {
      handle.reset();
      return [200, { ok: true }];
    }
    fail(404, "Not found.");
  }

  async function onRequest(request, response) {
    const url = new URL(request.url ?? "/", origin);
    const method = request.method ?? "GET";
    if (method === "OPTIONS") {
      const allowed = isAllowedOrigin(request.headers.origin ?? "");
      send(response, request, allowed ? 204 : 403, undefined);
      return;
    }
    try {
      const raw = await readRequestBody(request);
      if (url.pathname.startsWith(`${controlPrefix}/`)) {
        const [status, body, headers] = control(request, method, url.pathname.slice(controlPrefix.length), url.searchParams, raw);
        send(response, request, status, body, headers);
        return;
      }
      const api = splitApiPath(url.pathname);
      if (!api && options.staticRoot && method === "GET") {
        const file = await readPageFile(options.staticRoot, url.pathname);
        send(response, request, 200, file.bytes, { "content-type": file.type });
        return;
      }
      if (!api) fail(404, "Not found.");
      requests.push({
        method,
        path: api.route,
        query: Object.fromEntries(url.searchParams),
        search: url.search,
        headers: { ...request.headers },
        body: raw === "" ? undefined : safeJson(raw),
      });
      const answer = takeScripted(method, api.route);
      if (answer && (await sendScripted(request, response, answer)) !== false) return;
      const [status, body, headers] = await route(request, method, api.route, url.searchParams, raw, `${origin}${api.prefix}`);
      send(response, request, status, body, headers);
    } catch (error) {
      if (error instanceof HttpError) send(response, request, error.status, { error: error.message });
      else send(response, request, 500, { error: "The stand-in server failed." });
    }
  }

  const server = createServer((request, response) => void onRequest(request, response));
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, "127.0.0.1", () => resolve(undefined));
  });
  const address = server.address();
  origin = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;

  const handle = {
    url: origin,
    apiBaseUrl: `${origin}${apiPrefixes[0]}`,
    requests,
    store,
    answerNext(path, answer, method) {
      scripted.push({ path, method, answer });
    },
    delayNext(path, delayMs, method) {
      scripted.push({ path, method, answer: { delayMs } });
    },
    holdNext(path, answer = {}, method) {
      let arrive = () => {};
      let release = () => {};
      const arrived = new Promise((resolve) => (arrive = resolve));
      const released = new Promise((resolve) => (release = resolve));
      scripted.push({ path, method, answer: { ...answer, hold: { arrive, released } } });
      return { arrived, release };
    },
    setVersions(next) {
      Object.assign(versions, next);
    },
    mailTo(email, kind) {
      return store.mail.filter((entry) => entry.to === email && (!kind || entry.kind === kind)).map((entry) => entry.token);
    },
    lastRequest(path) {
      return [...requests].reverse().find((entry) => path === undefined || entry.path === path);
    },
    reset() {
      store.clear();
      scripted.length = 0;
      requests.length = 0;
      Object.assign(versions, startVersions());
    },
    close() {
      return new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve(undefined));
      });
    },
  };
  return handle;
}

function safeJson(raw) {
  try {
    return JSON.parse(raw);
  } catch {
    return raw;
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const port = Number(process.argv[2] ?? 8787);
  const handle = await startStandInServer({ port, staticRoot: process.argv[3] });
  console.log(`Leafmark stand-in account server on ${handle.url} (API at ${handle.apiBaseUrl} and ${handle.url}/api/v1)`);
}
