// Statements sent to the host without waiting for each answer: the host runs one database's statements
// in the order they arrive, so many can be in flight while each still runs on its own, in order.
import type { SqlDatabase } from "../desktop/sql";
import { PartlyWrittenError } from "./libraryRepository";

/**
 * Enough unanswered statements (a few batches of them, a few megabytes) that the host always has the
 * next batch while one answer travels back and is taken in: with two batches in flight a bulk write
 * waited on every round trip.
 */
export const STATEMENTS_IN_FLIGHT = 2048;

export type Statement = readonly [query: string, values: unknown[]];

/**
 * One record's write: its statement, and the statement that may run only once that one has stored
 * (clearing the record's tombstone, or writing it). `key` names the record, so that a later step on
 * the same record waits until the follow-up is sent instead of overtaking it; `step` is what the
 * failure reports when this step took effect after a failed one.
 */
export interface PipelineStep<Step> {
  first: Statement;
  then?: Statement;
  key?: string;
  step?: Step;
}

export class StatementPipeline<Step = never> {
  readonly #inFlight = new Set<Promise<void>>();
  #roomFreed: (() => void) | undefined;
  #failure: { error: unknown; sequence: number } | undefined;
  #sent = 0;
  /** Per record key, the answer of its last step whose follow-up is still to be sent. */
  readonly #followUps = new Map<string, Promise<void>>();
  /** Steps whose first statement succeeded, by sequence: those after a failure are reported with it. */
  readonly #stored: [sequence: number, step: Step][] = [];

  constructor(
    private readonly db: SqlDatabase,
    private readonly limit = STATEMENTS_IN_FLIGHT,
    /** Given the count of steps stored so far each time one more has. */
    private readonly onStored?: (stored: number) => void,
  ) {}

  /**
   * Sends one statement after every statement sent before it, waiting only while the window is full.
   * Once a statement has failed nothing more is sent: this waits for those still in flight and rejects
   * with the first failure.
   */
  send(query: string, values: unknown[] = []): Promise<void> {
    return this.sendStep({ first: [query, values] });
  }

  /**
   * Sends a step's first statement as `send` does; its follow-up goes out when the first has succeeded,
   * and never after a first statement that failed. Steps already in flight when a statement fails still
   * run: their follow-ups are sent as well, so every step is whole, and the failure reports them.
   */
  async sendStep({ first, then, key, step }: PipelineStep<Step>): Promise<void> {
    if (this.#failure) return this.settle();
    const followUp = key === undefined ? undefined : this.#followUps.get(key);
    if (followUp) await followUp;
    if (this.#failure) return this.settle();
    const sequence = this.#sent++;
    const answered: Promise<void> = this.db.execute(first[0], first[1]).then(
      () => {
        if (then) this.#track(this.db.execute(then[0], then[1]), sequence);
        if (step !== undefined) {
          this.#stored.push([sequence, step]);
          this.onStored?.(this.#stored.length);
        }
        this.#answered(answered);
      },
      (error: unknown) => {
        this.#failed(error, sequence);
        this.#answered(answered);
      },
    );
    this.#inFlight.add(answered);
    if (then && key !== undefined) {
      this.#followUps.set(key, answered);
      void answered.then(() => {
        if (this.#followUps.get(key) === answered) this.#followUps.delete(key);
      });
    }
    if (this.#inFlight.size >= this.limit) await new Promise<void>((resolve) => (this.#roomFreed = resolve));
    if (this.#failure) return this.settle();
  }

  /**
   * Waits for every statement sent so far; rejects with the first failure, as a `PartlyWrittenError`
   * when steps sent after the failing one have stored all the same.
   */
  async settle(): Promise<void> {
    while (this.#inFlight.size > 0) await Promise.all([...this.#inFlight]);
    const failure = this.#failure;
    if (!failure) return;
    const after = this.#stored.filter(([sequence]) => sequence > failure.sequence).map(([, step]) => step);
    throw after.length > 0 ? new PartlyWrittenError(failure.error, after) : failure.error;
  }

  #track(statement: Promise<unknown>, sequence: number): void {
    const answered: Promise<void> = statement.then(
      () => this.#answered(answered),
      (error: unknown) => {
        this.#failed(error, sequence);
        this.#answered(answered);
      },
    );
    this.#inFlight.add(answered);
  }

  #failed(error: unknown, sequence: number): void {
    this.#failure ??= { error, sequence };
  }

  #answered(statement: Promise<void>): void {
    this.#inFlight.delete(statement);
    const wake = this.#roomFreed;
    this.#roomFreed = undefined;
    wake?.();
  }
}

/** Sends the statements in order, many in flight, and resolves once all are done. */
export async function executeInOrder(db: SqlDatabase, statements: Iterable<readonly [string, unknown[]]>): Promise<void> {
  const pipeline = new StatementPipeline(db);
  for (const [query, values] of statements) await pipeline.send(query, values);
  await pipeline.settle();
}
