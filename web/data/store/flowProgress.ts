// How far the running library-wide flow (restore, import apply or undo) has come, for the row or
// dialog that started it: its safety backup, its writes (records written of the total), the reload;
// and the word it ended with, kept until the next flow starts.
import { useSyncExternalStore } from "react";

export type FlowStage =
  | { flow: string; stage: "backup" }
  | { flow: string; stage: "writing"; written: number; total: number }
  | { flow: string; stage: "reloading" }
  | { flow: string; stage: "done"; message: string };

let current: FlowStage | undefined;
const listeners = new Set<() => void>();

export function reportFlowStage(stage: FlowStage | undefined): void {
  current = stage;
  for (const listener of listeners) listener();
}

/** The writes' progress reporter of one flow. */
export const writingProgress = (flow: string) => (written: number, total: number) => reportFlowStage({ flow, stage: "writing", written, total });

export const currentFlowStage = () => current;

/** Calls the listener at every change of stage; the answer unsubscribes it. */
export function subscribeFlowStage(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useFlowStage(): FlowStage | undefined {
  return useSyncExternalStore(subscribeFlowStage, currentFlowStage);
}

/** The stage in words: "Writing records: 500 of 1,468…". */
export function flowStageText(stage: FlowStage): string {
  switch (stage.stage) {
    case "backup":
      return "Taking a safety backup…";
    case "writing":
      return `Writing records: ${stage.written.toLocaleString()} of ${stage.total.toLocaleString()}…`;
    case "reloading":
      return "Reloading the library…";
    case "done":
      return stage.message;
  }
}
