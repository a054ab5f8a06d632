// The server version probe and the version arithmetic it compares with; kept apart from
// `apiRequest` because a failed probe must stay silent.
import { announceUpdateRequired, apiBaseUrl, apiClientVersion, clientVersionHeader, type ApiBody } from "./apiClient";

export type VersionParts = [major: number, minor: number, patch: number];

/** The first three numeric parts; anything that does not start with three of them reads as 0.0.0. */
export function parseVersion(text: string): VersionParts {
  const match = /^(\d+)\.(\d+)\.(\d+)/.exec(text.trim());
  if (!match) return [0, 0, 0];
  return [Number(match[1]), Number(match[2]), Number(match[3])];
}

/** Negative when `first` is older than `second`, 0 when they are equal. */
export function compareVersions(first: string, second: string): number {
  const a = parseVersion(first);
  const b = parseVersion(second);
  for (let part = 0; part < 3; part += 1) {
    if (a[part] !== b[part]) return a[part] - b[part];
  }
  return 0;
}

function asksForNewer(version: unknown): boolean {
  if (version === undefined || version === null) return false;
  if (typeof version !== "string") throw new TypeError("The server's version is not text.");
  return version !== "" && compareVersions(apiClientVersion, version) < 0;
}

/** The server's version answer, or none on any failure; raises the update event when the client is too old. */
export async function checkServerVersion(): Promise<ApiBody | undefined> {
  try {
    const response = await fetch(apiBaseUrl(), { cache: "no-store", headers: { [clientVersionHeader]: apiClientVersion } });
    if (!response.ok) return undefined;
    const body: unknown = await response.json();
    if (typeof body !== "object" || body === null || Array.isArray(body)) return undefined;
    const answer = body as ApiBody;
    const tooOldForMinimum = asksForNewer(answer.minimumClientVersion);
    const olderThanServer = asksForNewer(answer.appVersion);
    if (tooOldForMinimum || olderThanServer) {
      announceUpdateRequired(typeof answer.appVersion === "string" && answer.appVersion !== "" ? answer.appVersion : undefined);
    }
    return answer;
  } catch {
    return undefined;
  }
}
