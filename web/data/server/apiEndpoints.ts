// One function per account-server endpoint, each with its own rule for the stored token, and the
// address of an archived cover.
import { ApiError, apiBaseUrl, apiRequest, getAuthToken, setAuthToken, type ApiBody } from "./apiClient";
import type { Book, Goal, Shelf } from "../records/records";

export interface UserAccount {
  id: string;
  email: string;
  displayName: string;
  emailVerified: boolean;
  [unknownKey: string]: unknown;
}

/** One record or deletion exchanged with "/sync". */
export interface SyncChange {
  id: string;
  entityType: "book" | "shelf" | "goal";
  deleted: boolean;
  book?: Book;
  shelf?: Shelf;
  goal?: Goal;
  clientUpdatedAt: string;
}

export interface SignInAnswer extends ApiBody {
  token: string;
  user: UserAccount;
}

export interface RegisterAnswer extends SignInAnswer {
  emailVerificationSent?: boolean;
}

export type FeedbackKind = "bug" | "feature";

/** The copy of a cover the server archived: its asset address parts and where it came from. */
export interface ArchivedCoverAnswer extends ApiBody {
  assetId: string;
  assetToken: string;
  sourceUrl?: string;
}

export const missingSignInMessage = "The Leafmark server did not return a sign-in. Please try again.";
export const missingArchiveMessage = "The Leafmark server did not return the archived cover.";

/** The account as the server describes it, or none when the answer holds no usable account. */
export function toUserAccount(value: unknown): UserAccount | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const fields = value as Record<string, unknown>;
  if (typeof fields.id !== "string" || fields.id === "") return undefined;
  const email = typeof fields.email === "string" ? fields.email : "";
  return {
    id: fields.id,
    email,
    displayName: typeof fields.displayName === "string" && fields.displayName !== "" ? fields.displayName : email,
    emailVerified: fields.emailVerified === true,
  };
}

function post(path: string, body?: unknown, signedIn = false): Promise<ApiBody> {
  return apiRequest(path, { method: "POST", body: body === undefined ? undefined : JSON.stringify(body) }, signedIn);
}

/** Stores the answer's token; an answer without a token and an account signs nobody in. */
async function signIn(path: string, body: unknown): Promise<SignInAnswer> {
  const answer = await post(path, body);
  const token = typeof answer.token === "string" ? answer.token : "";
  const user = toUserAccount(answer.user);
  if (!token || !user) {
    setAuthToken(undefined);
    throw new ApiError(missingSignInMessage, 200);
  }
  setAuthToken(token);
  return { ...answer, token, user };
}

export function postRegister(email: string, password: string, confirmPassword: string, displayName: string): Promise<RegisterAnswer> {
  return signIn("/auth/register", { email, password, confirmPassword, displayName });
}

export function postLogin(email: string, password: string): Promise<SignInAnswer> {
  return signIn("/auth/login", { email, password });
}

/** The signed-in account, or none on any failure; only a 401 forgets the token. */
export async function getCurrentUser(): Promise<UserAccount | undefined> {
  if (!getAuthToken()) return undefined;
  try {
    const answer = await apiRequest("/auth/me", { method: "GET" }, true);
    return toUserAccount(answer.user);
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) setAuthToken(undefined);
    return undefined;
  }
}

export async function postLogout(): Promise<ApiBody> {
  if (!getAuthToken()) {
    setAuthToken(undefined);
    return {};
  }
  try {
    return await post("/auth/logout", undefined, true);
  } finally {
    setAuthToken(undefined);
  }
}

export function postChangePassword(currentPassword: string, password: string, confirmPassword: string): Promise<ApiBody> {
  return post("/auth/change-password", { currentPassword, password, confirmPassword }, true);
}

export function postResendVerification(): Promise<ApiBody> {
  return post("/auth/resend-verification", undefined, true);
}

export function postVerifyEmail(token: string): Promise<ApiBody> {
  return post("/auth/verify-email", { token });
}

export function postForgotPassword(email: string): Promise<ApiBody> {
  return post("/auth/forgot-password", { email });
}

export async function postResetPassword(token: string, password: string, confirmPassword: string): Promise<ApiBody> {
  const answer = await post("/auth/reset-password", { token, password, confirmPassword });
  setAuthToken(undefined);
  return answer;
}

export function deleteCloudLibrary(): Promise<ApiBody> {
  return apiRequest("/account/cloud-library", { method: "DELETE" }, true);
}

export async function postDeleteAccount(password: string): Promise<ApiBody> {
  const answer = await post("/account/delete", { password }, true);
  if (answer.ok === true) setAuthToken(undefined);
  return answer;
}

export function postSync(cursor: string | undefined, changes: readonly SyncChange[]): Promise<ApiBody> {
  return post("/sync", cursor ? { cursor, changes } : { changes }, true);
}

/** An answer without an asset id and token archived nothing, so it fails like a refusal. */
export async function archiveCover(coverUrl: string): Promise<ArchivedCoverAnswer> {
  const answer = await post("/covers/archive", { coverUrl }, true);
  const { assetId, assetToken, sourceUrl } = answer;
  if (typeof assetId !== "string" || !assetId || typeof assetToken !== "string" || !assetToken) {
    throw new ApiError(missingArchiveMessage, 200);
  }
  return { ...answer, assetId, assetToken, sourceUrl: typeof sourceUrl === "string" ? sourceUrl : undefined };
}

/** Catalogue records as the server sends them; the catalogue lookup checks each one. */
export async function searchCatalog(query: string, isIsbn: boolean): Promise<unknown[]> {
  const parameters = new URLSearchParams({ [isIsbn ? "isbn" : "q"]: query });
  const answer = await apiRequest(`/metadata/search?${parameters.toString()}`, { method: "GET" });
  return Array.isArray(answer.results) ? answer.results : [];
}

export async function fetchCatalogDetails(candidate: object): Promise<Record<string, unknown> | undefined> {
  const answer = await post("/metadata/details", { candidate });
  const details = answer.details;
  return typeof details === "object" && details !== null && !Array.isArray(details) ? (details as Record<string, unknown>) : undefined;
}

export function postFeedback(kind: FeedbackKind, message: string, contactEmail: string | undefined, diagnostics: Record<string, unknown>): Promise<ApiBody> {
  return post("/feedback", contactEmail ? { kind, message, contactEmail, diagnostics } : { kind, message, diagnostics });
}

export function coverAssetUrl(assetId: string, assetToken: string, version?: string): string {
  const address = `${apiBaseUrl()}/covers/${encodeURIComponent(assetId)}/${encodeURIComponent(assetToken)}`;
  return version ? `${address}?v=${encodeURIComponent(version)}` : address;
}
