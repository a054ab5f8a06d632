// The page's transport to the account server: its base address, the stored account token, the one
// request function that adds headers and turns answers into results or `ApiError`s, and the
// update-required event.
import { readStored, removeStored, writeStored } from "../store/browserStorage";
import { isDesktopShell } from "../desktop/desktopShell";
import { APP_VERSION } from "../records/version";
import { isPlainObject } from "../records/records";

export const apiClientVersion = APP_VERSION;
export const clientVersionHeader = "x-leafmark-client-version";
export const authTokenKey = "leafmark.authToken";
export const updateRequiredEventName = "leafmark:update-required";

/** The account server's path under the page's own origin (browser) and on its desktop host. */
export const apiPath = "/leafmark/api/v1";
/** Used by a desktop build that was given no server address. */
export const developmentApiBaseUrl = "http://127.0.0.1:8787/api/v1";

export const unreachableMessage = "Could not reach the Leafmark server. Check your connection and try again.";
export const notSignedInMessage = "You are not signed in.";
export const unreadableAnswerMessage = "The Leafmark server sent an answer that could not be read. Check your connection and try again.";

export class ApiError extends Error {
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

export interface UpdateRequiredDetail {
  serverVersion?: string;
}

export type ApiBody = Record<string, unknown>;

export interface ApiRequestOptions {
  method?: string;
  /** JSON text. */
  body?: string;
  headers?: Record<string, string>;
}

export interface ApiBaseSetting {
  /** The page's origin when a window exists, else none. */
  pageOrigin?: string;
  desktopShell: boolean;
  /** The build's desktop server address ("" when the build sets none). */
  buildBaseUrl: string;
}

export function resolveApiBaseUrl({ pageOrigin, desktopShell, buildBaseUrl }: ApiBaseSetting): string {
  if (pageOrigin !== undefined && !desktopShell) return `${pageOrigin}${apiPath}`;
  const configured = buildBaseUrl.trim();
  if (!configured) return developmentApiBaseUrl;
  return configured.endsWith("/") ? configured.slice(0, -1) : configured;
}

/** Chosen on every call, so a page that moves between settings (tests) always talks to the right server. */
export function apiBaseUrl(): string {
  const hasWindow = typeof window !== "undefined" && window !== null && window.location !== undefined;
  return resolveApiBaseUrl({
    pageOrigin: hasWindow ? window.location.origin : undefined,
    desktopShell: isDesktopShell(),
    buildBaseUrl: __LEAFMARK_API_BASE__,
  });
}

/** The stored token; storage the browser denies reads as none, so the page works signed out. */
export function getAuthToken(): string | undefined {
  return readStored(authTokenKey) || undefined;
}

export function setAuthToken(token: string | null | undefined): void {
  if (typeof token === "string" && token.length > 0) writeStored(authTokenKey, token);
  else removeStored(authTokenKey);
}

export function announceUpdateRequired(serverVersion?: string): void {
  if (typeof window === "undefined" || window === null) return;
  const detail: UpdateRequiredDetail = serverVersion === undefined ? {} : { serverVersion };
  window.dispatchEvent(new CustomEvent<UpdateRequiredDetail>(updateRequiredEventName, { detail }));
}

type ParsedBody = { body: ApiBody; readable: boolean };

/** An empty body, 204 and JSON that is no object read as an empty object; text that is not JSON is unreadable. */
async function readBody(response: Response): Promise<ParsedBody> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return { body: {}, readable: false };
  }
  if (text.trim() === "") return { body: {}, readable: true };
  try {
    const parsed: unknown = JSON.parse(text);
    return { body: isPlainObject(parsed) ? parsed : {}, readable: true };
  } catch {
    return { body: {}, readable: false };
  }
}

function isSuccess(status: number): boolean {
  return status >= 200 && status <= 299;
}

export async function apiRequest(path: string, options: ApiRequestOptions = {}, signedIn = false): Promise<ApiBody> {
  const headers: Record<string, string> = { ...(options.headers ?? {}) };
  const hasContentType = Object.keys(headers).some((name) => name.toLowerCase() === "content-type");
  if (options.body !== undefined && !hasContentType) headers["content-type"] = "application/json";
  headers[clientVersionHeader] = apiClientVersion;
  if (signedIn) {
    const token = getAuthToken();
    if (!token) throw new Error(notSignedInMessage);
    headers.authorization = `Bearer ${token}`;
  }

  let response: Response;
  try {
    response = await fetch(`${apiBaseUrl()}${path}`, { method: options.method, body: options.body, headers });
  } catch (cause) {
    // Only the cause is logged: the request's body and headers may hold a password or the token.
    console.error("Leafmark API request failed", cause);
    throw new ApiError(unreachableMessage, 0);
  }

  const { body, readable } = await readBody(response);
  if (response.status === 426) {
    announceUpdateRequired(typeof body.serverVersion === "string" ? body.serverVersion : undefined);
  }
  if (!isSuccess(response.status)) {
    const message = typeof body.error === "string" && body.error.trim() !== "" ? body.error : `Leafmark server returned ${response.status}.`;
    throw new ApiError(message, response.status);
  }
  // A captive portal or proxy page must not pass for a saved password or a sent message.
  if (!readable) throw new ApiError(unreadableAnswerMessage, response.status);
  return body;
}
