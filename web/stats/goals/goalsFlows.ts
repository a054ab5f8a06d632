// Saving and deleting a reading goal through the library state, then starting the sync trigger.
import type { Goal } from "../../data/records/records";

/** The goal writes of the library state. */
export interface GoalWriter {
  putGoal(goal: Goal): Promise<unknown>;
  deleteGoal(id: string): Promise<unknown>;
}

export interface GoalFlowContext {
  writer: GoalWriter;
  /** Starts a sync pass without waiting for it (the root's, which starts none without a verified account and keeps its failure from the write). */
  startSync?(): void;
}

/** A new goal joins the end of the list, an edited one keeps its place (the library state's upsert). */
export async function handleSaveGoal(goal: Goal, context: GoalFlowContext): Promise<void> {
  await context.writer.putGoal(goal);
  context.startSync?.();
}

/** Deletes the goal (leaving its tombstone); the card has asked for confirmation already. */
export async function handleDeleteGoal(goal: Goal, context: GoalFlowContext): Promise<void> {
  await context.writer.deleteGoal(goal.id);
  context.startSync?.();
}
