// Statements sent to the host without waiting for each answer: the host runs one database's statements
// in the order they arrive, so many can be in flight while each still runs on its own, in order.
import type { SqlDatabase } from "../desktop/sql";

/** Enough unanswered statements to keep the host busy through a round trip on a loaded machine (about 1 MB of them). */
export const STATEMENTS_IN_FLIGHT = 256;

export class StatementPipeline {
  readonly #inFlight = new Set<Promise<void>>();
  #roomFreed: (() => void) | undefined;
  #failure: { error: unknown } | undefined;

  constructor(
    private readonly db: SqlDatabase,
    private readonly limit = STATEMENTS_IN_FLIGHT,
  ) {}

  /**
   * Sends one statement after every statement sent before it, waiting only while the window is full.
   * Once a statement has failed nothing more is sent: this waits for those still in flight and rejects
   * with the first failure.
   */
  async send(query: string, values: unknown[] = []): Promise<void> {
    if (this.#failure) return this.settle();
    const answered: Promise<void> = this.db.execute(query, values).then(
      () => this.#answered(answered),
      (error: unknown) => {
        this.#failure ??= { error };
        this.#answered(answered);
      },
    );
    this.#inFlight.add(answered);
    if (this.#inFlight.size >= this.limit) await new Promise<void>((resolve) => (this.#roomFreed = resolve));
    if (this.#failure) return this.settle();
  }

  /** Waits for every statement sent so far; rejects with the first failure. */
  async settle(): Promise<void> {
    while (this.#inFlight.size > 0) await Promise.all([...this.#inFlight]);
    if (this.#failure) throw this.#failure.error;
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
