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
  // An answer is the result's value and its text as the host wrote it, which the marker hands on as the
  // window does: read back and written again, a value could change (-0 becomes 0).
  type Answered = { value: unknown; text: string };
  const pending = new Map<number, { resolve: (v: Answered) => void; reject: (e: unknown) => void }>();
  const resultStart = ',"ok":true,"result":';
  let nextId = 1;
  createInterface({ input: child.stdout }).on("line", (line) => {
    const answer = JSON.parse(line) as { id: number; ok: boolean; result?: unknown; error?: string };
    const waiter = pending.get(answer.id);
    if (!waiter) return;
    pending.delete(answer.id);
    if (answer.ok) waiter.resolve({ value: answer.result, text: line.slice(line.indexOf(resultStart) + resultStart.length, -1) });
    else waiter.reject(answer.error);
  });
  const exited = new Promise<void>((resolve) => child.on("exit", () => resolve()));

  const sendForText = (cmd: string, args: unknown, caller: { window?: string; origin?: string } = {}) =>
    new Promise<Answered>((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      child.stdin.write(`${JSON.stringify({ id, cmd, args, window: caller.window ?? "main", origin: caller.origin ?? "local" })}\n`);
    });

  const send = async (cmd: string, args: unknown, caller?: { window?: string; origin?: string }) => (await sendForText(cmd, args, caller)).value;

  const sendBatch = (calls: readonly (readonly [string, string])[]) =>
    new Promise<Answered>((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const batch = calls.map(([cmd, argumentsJson]) => ({ cmd, args: JSON.parse(argumentsJson) as unknown, window: "main", origin: "local" }));
      child.stdin.write(`${JSON.stringify({ id, batch })}\n`);
    });

  const marker: HostMarker = {
    invoke: async (command, argumentsJson) => (await sendForText(command, JSON.parse(argumentsJson))).text,
    // As the window's marker: several commands in one message, their answers listed in one text.
    invokeBatch: async (calls) => (await sendBatch(calls)).text,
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
