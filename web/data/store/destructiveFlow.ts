// Only one destructive flow (restore, import apply or undo, duplicate merge, bulk delete, account
// wipe) runs at a time, and none runs beside a sync pass: a flow stops the running pass and waits
// for it to end before it changes anything, and a pass waits for a running flow before it starts.
// Views read `isDestructiveFlowRunning` to disable their controls.
import { useSyncExternalStore } from "react";

let running: string | undefined;
let flowEnded: Promise<void> = Promise.resolve();
const listeners = new Set<() => void>();
/** Background writers under way (sync passes): each entry stops its writer and resolves once it has ended. */
const backgroundWriters = new Set<() => Promise<void>>();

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
  try {
    // Without a pass to stop, the flow starts at once, as its callers expect.
    const writers = [...backgroundWriters];
    if (writers.length > 0) await Promise.all(writers.map((stop) => stop()));
    return await flow();
  } finally {
    running = undefined;
    end();
    notify();
  }
}

/**
 * Registers a background writer for as long as it runs; `stop` must make it write nothing more and
 * resolve when it has ended. The returned function unregisters it.
 */
export function registerBackgroundWriter(stop: () => Promise<void>): () => void {
  backgroundWriters.add(stop);
  return () => {
    backgroundWriters.delete(stop);
  };
}

/** Resolves once no destructive flow runs (at once when none does). */
export async function destructiveFlowsSettled(): Promise<void> {
  while (running !== undefined) await flowEnded;
}

export const isDestructiveFlowRunning = () => running !== undefined;

export function useDestructiveFlowRunning(): boolean {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    isDestructiveFlowRunning,
  );
}
