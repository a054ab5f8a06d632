// The library's four shelf operations (create, update, reorder, delete) over the page's shelf writer,
// with the name rule that keeps shelf names unique regardless of case and accents.
import { isSmartShelf, type Book, type Shelf, type ShelfRule, type ShelfRuleGroup } from "../records/records";
import { baseCollator } from "../records/textKeys";
import { nowIso, randomId, systemClock, type Clock, type IdSource } from "../records/clock";
import { bookOnShelf, copyRuleGroups } from "./shelfRules";

/** What a new shelf is made of besides its name. */
export interface ShelfTemplate {
  kind?: string;
  match?: string;
  rules?: ShelfRule[];
  ruleGroups?: ShelfRuleGroup[];
}

export const shelfExistsMessage = (name: string) => `A shelf named “${name}” already exists.`;

/** The shelf whose name equals the given one ignoring case and accents, other than `exceptId`. */
export function shelfNamed(shelves: readonly Shelf[], name: string, exceptId?: string): Shelf | undefined {
  const collator = baseCollator();
  const wanted = name.trim();
  return shelves.find((shelf) => shelf.id !== exceptId && collator.compare(String(shelf.name ?? "").trim(), wanted) === 0);
}

/** A new shelf goes last: one more than the highest numeric order, 0 for the first. */
export function nextShelfOrder(shelves: readonly Shelf[]): number {
  const orders = shelves.map((shelf) => shelf.order).filter((order): order is number => typeof order === "number" && Number.isFinite(order));
  return orders.length > 0 ? Math.max(...orders) + 1 : 0;
}

interface NewShelfPlan {
  shelf: Shelf;
  /** False when an existing regular shelf of that name is reused and nothing is to be written. */
  created: boolean;
}

/** The shelf a create request stands for; throws the name-clash message when the name is taken. */
function planNewShelf(shelves: readonly Shelf[], name: string, template: ShelfTemplate, now: string, newId: IdSource): NewShelfPlan {
  const trimmed = name.trim();
  const existing = shelfNamed(shelves, trimmed);
  if (existing) {
    const wantsRegular = template.kind === undefined || template.kind === "manual";
    if (wantsRegular && !isSmartShelf(existing)) return { shelf: existing, created: false };
    throw new Error(shelfExistsMessage(existing.name));
  }
  const shelf: Shelf = {
    id: newId(),
    name: trimmed,
    order: nextShelfOrder(shelves),
    kind: template.kind ?? "manual",
    createdAt: now,
    updatedAt: now,
  };
  if (template.match !== undefined) shelf.match = template.match;
  if (template.rules !== undefined) shelf.rules = template.rules.map((rule) => ({ ...rule }));
  if (template.ruleGroups !== undefined) shelf.ruleGroups = copyRuleGroups(template.ruleGroups);
  return { shelf, created: true };
}

/** Every shelf numbered by its position, all stamped with one time. */
export function renumberShelves(shelves: readonly Shelf[], updatedAt: string): Shelf[] {
  return shelves.map((shelf, index) => ({ ...shelf, order: index, updatedAt }));
}

/** "1 book", "3 books"; `shown` is the number as it is to be written (for example with digit grouping). */
export const bookCountText = (n: number, shown: string = String(n)) => `${shown} ${n === 1 ? "book" : "books"}`;

/** The confirmation asked before a shelf is deleted. */
export function deleteShelfQuestion(shelf: Shelf, bookCount: number): string {
  if (isSmartShelf(shelf)) return `Delete the “${shelf.name}” smart shelf? Its rules will be removed; no books will be changed.`;
  const removed = bookCount > 0 ? ` It will be removed from ${bookCountText(bookCount)}.` : "";
  return `Delete the “${shelf.name}” shelf?${removed} The books themselves will not be deleted.`;
}

/** The shelf writes of the library state; each resolves once the store and the in-memory lists agree. */
export interface ShelfWriter {
  putShelf(shelf: Shelf): Promise<unknown>;
  bulkPutShelves(shelves: Shelf[]): Promise<unknown>;
  deleteShelf(id: string): Promise<unknown>;
}

export interface ShelfHandlerContext {
  writer: ShelfWriter;
  /** The current lists, read at the moment of each operation. */
  shelves: () => readonly Shelf[];
  books: () => readonly Book[];
  confirm: (question: string) => boolean;
  /** Runs after every successful write: the root's sync start, which waits for nothing and never fails the write. */
  startSync?(): void;
  /** Runs after a shelf was deleted, for example to return the shelf filter to "all". */
  onShelfDeleted?: (shelf: Shelf) => void;
  clock?: Clock;
  newId?: IdSource;
}

export interface ShelfHandlers {
  handleCreateShelf(name: string, template?: ShelfTemplate): Promise<Shelf>;
  handleUpdateShelf(shelf: Shelf): Promise<void>;
  handleReorderShelves(shelves: readonly Shelf[]): Promise<void>;
  handleDeleteShelf(shelf: Shelf): Promise<void>;
}

export function shelfHandlers(context: ShelfHandlerContext): ShelfHandlers {
  const clock = context.clock ?? systemClock;
  const newId = context.newId ?? randomId;

  return {
    async handleCreateShelf(name, template = {}) {
      const plan = planNewShelf(context.shelves(), name, template, nowIso(clock), newId);
      if (!plan.created) return plan.shelf;
      await context.writer.putShelf(plan.shelf);
      context.startSync?.();
      return plan.shelf;
    },

    async handleUpdateShelf(shelf) {
      const clash = shelfNamed(context.shelves(), String(shelf.name ?? ""), shelf.id);
      if (clash) throw new Error(shelfExistsMessage(clash.name));
      await context.writer.putShelf(shelf);
      context.startSync?.();
    },

    async handleReorderShelves(shelves) {
      await context.writer.bulkPutShelves(renumberShelves(shelves, nowIso(clock)));
      context.startSync?.();
    },

    async handleDeleteShelf(shelf) {
      const count = context.books().filter((book) => bookOnShelf(shelf, book)).length;
      if (!context.confirm(deleteShelfQuestion(shelf, count))) return;
      await context.writer.deleteShelf(shelf.id);
      context.onShelfDeleted?.(shelf);
      context.startSync?.();
    },
  };
}
