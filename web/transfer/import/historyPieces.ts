// How an applied import's history entry is laid out in its stored pieces: the part its undo needs first
// (the entry's own fields and, per change, the record before and the stamp the import wrote), then the
// copies the import wrote, in pieces of their own. An undo reads only the leading pieces: of a large
// import the copies are half the entry. An entry stored whole, as earlier entries were, reads whole and
// gives the undo the same steps.
import type { Book, Goal, Shelf } from "../../data/records/records";
import { jsonTextPieces } from "../backup/backupText";
import { parsedOrNothing } from "../../data/store/slottedList";
import { isRawRecord } from "../../data/records/outsideRecords";
import type { ImportHistoryEntry, RecordChange } from "./importHistory";

/** What an undo keeps of one change: the record before, when there was one, and the stamp the import wrote. */
export interface Reversal<T> {
  id: string;
  before?: T;
  stamp: unknown;
}

/** What an undo needs of an entry: its id and, per record kind, its changes without the copies the import wrote. */
export interface UndoSteps {
  id: string;
  books: Reversal<Book>[];
  shelves: Reversal<Shelf>[];
  goals: Reversal<Goal>[];
}

type EntryFields = Omit<ImportHistoryEntry, "bookChanges" | "shelfChanges" | "goalChanges">;

/** The leading pieces joined: the entry's fields in their stored order, its changes as reversals. */
type UndoPart = Pick<EntryFields, "id" | "source" | "sourceName" | "createdAt"> &
  Omit<UndoSteps, "id"> &
  Omit<EntryFields, "id" | "source" | "sourceName" | "createdAt">;

/** The trailing pieces joined: per record kind, the copy each change wrote, in change order. */
interface CopiesPart {
  books: Book[];
  shelves: Shelf[];
  goals: Goal[];
}

/** Reversals per leading piece: each holds at most one copy of a book, the before. */
export const REVERSALS_PER_PIECE = 400;
/** Copies per trailing piece: one book each, so a piece stays the size of the leading ones. */
export const COPIES_PER_PIECE = 400;

const isChange = <T>(value: unknown): value is RecordChange<T> => {
  const change = value as RecordChange<T> | null;
  return change !== null && typeof change === "object" && typeof change.id === "string" && typeof change.after === "object" && change.after !== null;
};

const changesOf = <T>(changes: unknown): RecordChange<T>[] => (Array.isArray(changes) ? changes : []).filter(isChange<T>);

const reversalOf = <T>(change: RecordChange<T>): Reversal<T> => ({
  id: change.id,
  before: change.before,
  stamp: (change.after as { updatedAt?: unknown }).updatedAt,
});

/** The undo's steps of a whole entry; a change without an id or a written copy is no step. */
export const undoStepsOf = (entry: ImportHistoryEntry): UndoSteps => ({
  id: entry.id,
  books: changesOf<Book>(entry.bookChanges).map(reversalOf),
  shelves: changesOf<Shelf>(entry.shelfChanges).map(reversalOf),
  goals: changesOf<Goal>(entry.goalChanges).map(reversalOf),
});

const piecesOfList = (length: number, perPiece: number) => Math.max(1, Math.ceil(length / perPiece));

/** How many leading pieces hold the undo's part of the entry. */
export const undoPieceCount = (entry: ImportHistoryEntry) => piecesOfList(changesOf(entry.bookChanges).length, REVERSALS_PER_PIECE);

/** The entry's JSON texts in stored order: `undoPieceCount` pieces of the undo's part, then the copies' pieces. */
export function* historyEntryPieces(entry: ImportHistoryEntry): Generator<string> {
  const { bookChanges, shelfChanges, goalChanges, id, source, sourceName, createdAt, ...counts } = entry;
  const steps = undoStepsOf(entry);
  const undoPart: UndoPart = { id, source, sourceName, createdAt, books: steps.books, shelves: steps.shelves, goals: steps.goals, ...counts };
  yield* jsonTextPieces(undoPart as unknown as Record<string, unknown>, "books", REVERSALS_PER_PIECE);
  const copies: CopiesPart = {
    books: changesOf<Book>(bookChanges).map((change) => change.after),
    shelves: changesOf<Shelf>(shelfChanges).map((change) => change.after),
    goals: changesOf<Goal>(goalChanges).map((change) => change.after),
  };
  yield* jsonTextPieces(copies as unknown as Record<string, unknown>, "books", COPIES_PER_PIECE);
}

const reversalsIn = <T>(value: unknown): Reversal<T>[] =>
  (Array.isArray(value) ? value : []).filter((step): step is Reversal<T> => isRawRecord(step) && typeof step.id === "string");

/** The undo's steps from the leading pieces' text; nothing when it is not such a part. */
export function undoStepsOfPart(text: string): UndoSteps | undefined {
  const part = parsed(text);
  if (!part || typeof part.id !== "string") return undefined;
  return { id: part.id, books: reversalsIn(part.books), shelves: reversalsIn(part.shelves), goals: reversalsIn(part.goals) };
}

function parsed(text: string): Record<string, unknown> | undefined {
  const value = parsedOrNothing(text);
  return isRawRecord(value) ? value : undefined;
}

/** The whole entry from the two parts' texts, each change as the import recorded it; nothing when they do not fit together. */
export function entryOfParts(undoText: string, copiesText: string): ImportHistoryEntry | undefined {
  const part = parsed(undoText);
  const copies = parsed(copiesText);
  if (!part || !copies || typeof part.id !== "string") return undefined;
  const { books, shelves, goals, ...fields } = part;
  const changes = <T>(steps: unknown, written: unknown): RecordChange<T>[] | undefined => {
    const reversals = reversalsIn<T>(steps);
    if (!Array.isArray(written) || written.length !== reversals.length) return undefined;
    return reversals.map(({ id, before }, i) => (before === undefined ? { id, after: written[i] as T } : { id, before, after: written[i] as T }));
  };
  const bookChanges = changes<Book>(books, copies.books);
  const shelfChanges = changes<Shelf>(shelves, copies.shelves);
  const goalChanges = changes<Goal>(goals, copies.goals);
  if (!bookChanges || !shelfChanges || !goalChanges) return undefined;
  const { id, source, sourceName, createdAt, ...counts } = fields;
  return { id, source, sourceName, createdAt, bookChanges, shelfChanges, goalChanges, ...counts } as ImportHistoryEntry;
}
