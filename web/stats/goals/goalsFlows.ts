// Saving and deleting a reading goal through the library state, then starting the sync trigger.
import type { Goal } from "../../data/records/records";

/** The goal writes of the library state. */
export interface GoalWriter {
  putGoal(goal: Goal): Promise<unknown>;
  deleteGoal(id: string): Promise<unknown>;
}

export interface GoalFlowContext {
  writer: GoalWriter;
  /** Runs after a successful write (the sync pass for a verified account); its failure is ignored here. */
  afterWrite?: () => unknown;
}

/** Starts the after-write work without waiting for it and without letting it fail the flow. */
export function startAfterWrite(afterWrite: (() => unknown) | undefined): void {
  try {
    Promise.resolve(afterWrite?.()).catch(() => undefined);
  } catch {
    // The sync trigger keeps its own error for the account view.
  }
}

/** A new goal joins the end of the list, an edited one keeps its place (the library state's upsert). */
export async function handleSaveGoal(goal: Goal, context: GoalFlowContext): Promise<void> {
  await context.writer.putGoal(goal);
  startAfterWrite(context.afterWrite);
}

/** Deletes the goal (leaving its tombstone); the card has asked for confirmation already. */
export async function handleDeleteGoal(goal: Goal, context: GoalFlowContext): Promise<void> {
  await context.writer.deleteGoal(goal.id);
  startAfterWrite(context.afterWrite);
}
