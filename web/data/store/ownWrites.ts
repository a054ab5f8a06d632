// A flow's own writes to the desktop database, followed over the books it read first: as long as no
// other write reached the database meanwhile, the books it left are known without reading them again.
import type { Book } from "../records/records";
import { normalizeOwnedBook } from "../records/records";
import type { SqlDatabase } from "../desktop/sql";

/** One row of the books table as a whole read takes it in: the stamp it is sorted by and the book. */
export interface StampedBook {
  updatedAt: string;
  book: Book;
}

/** What a statement does to the books table: writes a row (id, JSON text, stamp), deletes one (id), nothing, or what cannot be followed. */
export type BookEffect = "put" | "delete" | "none" | "unknown";

/** A stored row as the follower keeps it until the end: a row read, or the text written. */
type FollowedRow = StampedBook | { updatedAt: string; text: string };

/**
 * Wraps the database a flow writes through. It counts the flow's own writes and follows their effect on
 * the books of the flow's first whole read, in the order they are sent (the host runs one database's
 * commands in that order). The flow's books are answered only when the database's write mark moved by
 * the flow's own writes alone: every write of this page to the database moves that mark, sync's and
 * another caller's included.
 */
export class OwnWrites {
  readonly database: SqlDatabase;
  private readonly startMark: number | undefined;
  private sent = 0;
  /** Rows in table order (a row written again moves to the end, as its new rowid does). */
  private rows?: Map<string, FollowedRow>;
  /** A book write before the first whole read, one that failed or one that cannot be followed. */
  private lost = false;

  constructor(
    private readonly db: SqlDatabase,
    private readonly effectOf: (query: string) => BookEffect,
  ) {
    this.startMark = db.writeMark?.();
    this.database = {
      path: db.path,
      execute: (query, values = []) => {
        this.sent += 1;
        this.follow(query, values);
        return db.execute(query, values).catch((error: unknown) => {
          this.lost = true;
          throw error;
        });
      },
      select: (query, values) => db.select(query, values),
      close: () => db.close(),
      writeMark: () => db.writeMark?.(),
    };
  }

  private follow(query: string, values: readonly unknown[]): void {
    const effect = this.effectOf(query);
    if (effect === "none" || this.lost) return;
    const rows = this.rows;
    const [id, text, updatedAt] = values;
    if (!rows || effect === "unknown" || typeof id !== "string") {
      this.lost = true;
      return;
    }
    rows.delete(id);
    if (effect === "delete") return;
    if (typeof text !== "string" || typeof updatedAt !== "string") this.lost = true;
    else rows.set(id, { updatedAt, text });
  }

  /** The rows of the flow's first whole read of the books, in table order; later reads change nothing. */
  tookWholeRead(entries: readonly StampedBook[]): void {
    // A book write sent before it (which the read may or may not hold) has already lost the books.
    if (this.rows || this.lost) return;
    this.rows = new Map(entries.map((entry) => [entry.book.id, entry]));
  }

  /** Whether every write to the database since the start was the flow's own, and none is still under way. */
  onlyOwnWrites(): boolean {
    const mark = this.db.writeMark?.();
    return !this.lost && this.startMark !== undefined && mark !== undefined && mark === this.startMark + this.sent;
  }

  /**
   * The books table as the flow's writes left it, in table order; nothing when they cannot be followed.
   * The books written are parsed a slice at a time, each in a turn of its own, so the page is not held
   * still; whether they still stand is for `onlyOwnWrites` to tell once everything else is read.
   */
  async booksLeft(): Promise<StampedBook[] | undefined> {
    const rows = this.rows;
    if (!rows || this.lost) return undefined;
    const books: StampedBook[] = [];
    let parsed = 0;
    for (const row of rows.values()) {
      if (!("text" in row)) {
        books.push(row);
        continue;
      }
      if (parsed > 0 && parsed % PARSED_PER_TURN === 0) await nextTurn();
      parsed += 1;
      books.push({ updatedAt: row.updatedAt, book: normalizeOwnedBook(JSON.parse(row.text)) });
    }
    return books;
  }
}

/** Books parsed in one turn: a few milliseconds' work. */
const PARSED_PER_TURN = 2000;

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
