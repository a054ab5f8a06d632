// Runs the host's command-line bridge harness (the real dispatch, permission check and database
// service) as a child process and offers it to the page code as the host's marker object.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { HOST_MARKER_NAME, type HostMarker } from "../data/desktop/desktopShell";

export const HARNESS_PATH = process.env.LEAFMARK_BRIDGE_HARNESS ?? path.resolve(__dirname, "../../build/host/leafmark_bridge_harness");

export const harnessAvailable = () => existsSync(HARNESS_PATH);

export interface RunningHarness {
  marker: HostMarker;
  dataDir: string;
  /** Sends one raw command the way the page would, for tests that look past the repository. */
  send(cmd: string, args: unknown, caller?: { window?: string; origin?: string }): Promise<unknown>;
  install(): void;
  stop(): Promise<void>;
}

export function startHarness(dataDir = mkdtempSync(path.join(tmpdir(), "leafmark-data-"))): RunningHarness {
  const child: ChildProcessWithoutNullStreams = spawn(HARNESS_PATH, ["--data-dir", dataDir], { stdio: "pipe" });
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  let nextId = 1;
  createInterface({ input: child.stdout }).on("line", (line) => {
    const answer = JSON.parse(line) as { id: number; ok: boolean; result?: unknown; error?: string };
    const waiter = pending.get(answer.id);
    if (!waiter) return;
    pending.delete(answer.id);
    if (answer.ok) waiter.resolve(answer.result);
    else waiter.reject(answer.error);
  });
  const exited = new Promise<void>((resolve) => child.on("exit", () => resolve()));

  const send = (cmd: string, args: unknown, caller: { window?: string; origin?: string } = {}) =>
    new Promise<unknown>((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      child.stdin.write(`${JSON.stringify({ id, cmd, args, window: caller.window ?? "main", origin: caller.origin ?? "local" })}\n`);
    });

  const sendBatch = (calls: readonly (readonly [string, string])[]) =>
    new Promise<unknown>((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const batch = calls.map(([cmd, argumentsJson]) => ({ cmd, args: JSON.parse(argumentsJson) as unknown, window: "main", origin: "local" }));
      child.stdin.write(`${JSON.stringify({ id, batch })}\n`);
    });

  const marker: HostMarker = {
    invoke: async (command, argumentsJson) => JSON.stringify(await send(command, JSON.parse(argumentsJson))),
    // As the window's marker: several commands in one message, their answers listed in one text.
    invokeBatch: async (calls) => JSON.stringify(await sendBatch(calls)),
    registerChannel: () => 0,
    unregisterChannel: () => {},
  };

  return {
    marker,
    dataDir,
    send,
    install() {
      (globalThis as Record<string, unknown>).window ??= globalThis;
      (globalThis.window as unknown as Record<string, unknown>)[HOST_MARKER_NAME] = marker;
    },
    async stop() {
      child.stdin.end();
      await exited;
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** Starts one harness for the calling test file and installs it as the host's marker object. */
export function useHarnessInSuite(hooks: {
  beforeAll: (fn: () => void) => void;
  afterAll: (fn: () => Promise<void>) => void;
}): () => RunningHarness | undefined {
  let harness: RunningHarness | undefined;
  hooks.beforeAll(() => {
    if (!harnessAvailable()) throw new Error(`The host's bridge harness is missing at ${HARNESS_PATH}: build the host first (scripts/build.sh).`);
    harness = startHarness();
    harness.install();
  });
  hooks.afterAll(async () => {
    delete (globalThis as Record<string, unknown>)[HOST_MARKER_NAME];
    await harness?.stop();
  });
  return () => harness;
}
