// Only one destructive flow (restore, import apply or undo, duplicate merge, bulk delete, account
// wipe) runs at a time; views read `isDestructiveFlowRunning` to disable their controls.
import { useSyncExternalStore } from "react";

let running: string | undefined;
const listeners = new Set<() => void>();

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
  notify();
  try {
    return await flow();
  } finally {
    running = undefined;
    notify();
  }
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
