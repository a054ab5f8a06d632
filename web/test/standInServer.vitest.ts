// Vitest wiring for the stand-in account server: one server per test file, the jsdom page placed on
// its origin (so the client's browser base address reaches it), a clean server and token per test.
import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import { postRegister, postVerifyEmail } from "../data/server/apiEndpoints";
import { startStandInServer, type StandInServer } from "./standInServer.mjs";

// The environment's JSDOM instance, which vitest's jsdom environment exposes as a global.
declare const jsdom: { reconfigure(settings: { url?: string }): void };

export function placePageAt(url: string): void {
  jsdom.reconfigure({ url });
}

/** Starts the stand-in for this file; the returned object's `server` is set before the first test. */
export function useStandInServer(): { server: StandInServer } {
  const context = {} as { server: StandInServer };
  beforeAll(async () => {
    context.server = await startStandInServer();
  });
  beforeEach(() => {
    placePageAt(`${context.server.url}/`);
    context.server.reset();
    localStorage.clear();
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });
  afterAll(async () => {
    await context.server?.close();
  });
  return context;
}

/** A registered, verified account whose token is stored, as after signing in. */
export async function signInVerified(server: StandInServer, email = "reader@example.test"): Promise<string> {
  const answer = await postRegister(email, "correct horse", "correct horse", "Reader");
  await postVerifyEmail(server.mailTo(email, "verify")[0]);
  server.requests.length = 0;
  return answer.token;
}
