// Only one destructive flow (restore, import apply or undo, duplicate merge, bulk delete, account
// wipe) runs at a time, and none runs beside a sync pass: a flow stops the running pass and waits
// for it to end before it changes anything, and a pass waits for a running flow before it starts.
// Views read `isDestructiveFlowRunning` to disable their controls.
import { useSyncExternalStore } from "react";

let running: string | undefined;
let flowEnded: Promise<void> = Promise.resolve();
const listeners = new Set<() => void>();

/** A background writer under way (a sync pass). */
interface BackgroundWriter {
  /** Makes it write nothing more; resolves once it has ended. */
  stop(): Promise<void>;
  /** Runs again what a stop cut short, once the flow that stopped it has failed. */
  resume(): void;
}
const backgroundWriters = new Set<BackgroundWriter>();

function notify(): void {
  for (const listener of listeners) listener();
}

export class DestructiveFlowBusyError extends Error {
  constructor() {
    super("Another library change is still running. Please wait for it to finish.");
  }
}

/** Runs the flow unless another one is under way, in which case it fails at once and changes nothing. */
export async function runDestructiveFlow<T>(name: string, flow: () => Promise<T>): Promise<T> {
  if (running !== undefined) throw new DestructiveFlowBusyError();
  running = name;
  let end = () => {};
  flowEnded = new Promise<void>((resolve) => (end = resolve));
  notify();
  const writers = [...backgroundWriters];
  let failed = false;
  try {
    // Without a pass to stop, the flow starts at once, as its callers expect.
    if (writers.length > 0) await Promise.all(writers.map((writer) => writer.stop()));
    return await flow();
  } catch (error) {
    failed = true;
    throw error;
  } finally {
    running = undefined;
    end();
    notify();
    // A failed (or refused) flow leaves the library to the writers it stopped, so their work is not lost.
    if (failed) for (const writer of writers) writer.resume();
  }
}

/**
 * Registers a background writer for as long as it runs; `stop` must make it write nothing more and
 * resolve when it has ended, and `resume` runs it again. The returned function unregisters it.
 */
export function registerBackgroundWriter(stop: () => Promise<void>, resume: () => void = () => {}): () => void {
  const writer: BackgroundWriter = { stop, resume };
  backgroundWriters.add(writer);
  return () => {
    backgroundWriters.delete(writer);
  };
}

/** Resolves once no destructive flow runs (at once when none does). */
export async function destructiveFlowsSettled(): Promise<void> {
  while (running !== undefined) await flowEnded;
}

export const isDestructiveFlowRunning = () => running !== undefined;

export function useDestructiveFlowRunning(): boolean {
  return useSyncExternalStore((listener) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  }, isDestructiveFlowRunning);
}
