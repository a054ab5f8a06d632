// Reading a Leafmark export back into the library: records are matched by their own ids and merged,
// shelves are mapped by id, then by name and kind, and the result is an import plan to preview.
import type { Book, Goal, Shelf } from "../../data/records/records";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { isMissing } from "../../data/records/records";
import { nowIso, randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";
import { mergeImportedBook } from "./importMerge";
import { importedShelfNames } from "./importPlan";
import type { ChosenFile } from "./importBatch";
import type { LoadedLibrary } from "../backup/libraryExport";
import {
  goalMetricOf,
  goalTargetOf,
  idOf,
  isRawRecord as isPlainObject,
  outsideBookFields,
  outsideShelfFields,
  textListOf,
  textOf,
  type RawRecord,
} from "../../data/records/outsideRecords";

export type { ImportPlan, ImportPreviewRow, RecordChange } from "./importHistory";
import type { ImportPlan, ImportPreviewRow, RecordChange } from "./importHistory";

export interface ShelfMapping {
  changes: RecordChange<Shelf>[];
  idMap: Map<string, string>;
  validIds: Set<string>;
  warnings: string[];
}

import { libraryOpeningMessage } from "./importPlanFlow";
import { failureText } from "../../data/records/failureText";
import { parseJsonText } from "../jsonText";
export const noBooksArrayMessage = "No books array found";
export const stableIdsWarning =
  "Leafmark exports match their own stable record IDs. Records already in this library are merged; unrelated existing records are left alone.";

const nameKey = (name: string) => name.trim().toLocaleLowerCase();
const orDefault = (value: unknown, fallback: string) => (isMissing(value) ? fallback : value);
const trimmedText = (value: unknown) => (textOf(value) ?? "").trim();

/** Changes keyed by id in first-seen order; a later change of the same id keeps the first one's `before`. */
class ChangeList<T> {
  private readonly byId = new Map<string, RecordChange<T>>();

  record(id: string, after: T, before: T | undefined): void {
    const earlier = this.byId.get(id);
    if (earlier) earlier.after = after;
    else this.byId.set(id, before === undefined ? { id, after } : { id, before, after });
  }

  latest = (id: string) => this.byId.get(id)?.after;
  list = () => [...this.byId.values()];
}

type Canonical = { match: unknown; groups: { match: unknown; rules: { field: unknown; operator: unknown; value: unknown }[] }[] };

function canonicalRules(shelf: Shelf): Canonical {
  const rules = (list: unknown) =>
    (Array.isArray(list) ? list : []).map((rule) => ({ field: rule?.field, operator: rule?.operator, value: rule?.value ?? "" }));
  if (Array.isArray(shelf.ruleGroups) && shelf.ruleGroups.length > 0) {
    return {
      match: orDefault(shelf.match, "any"),
      groups: shelf.ruleGroups.map((group) => ({ match: orDefault(group?.match, "all"), rules: rules(group?.rules) })),
    };
  }
  return { match: "any", groups: [{ match: orDefault(shelf.match, "all"), rules: rules(shelf.rules) }] };
}

/** True when both shelves are smart and their rules, in canonical form and order, are the same. */
export function sameSmartRules(a: Shelf, b: Shelf): boolean {
  if (a.kind !== "smart" || b.kind !== "smart") return false;
  return JSON.stringify(canonicalRules(a)) === JSON.stringify(canonicalRules(b));
}

function importedShelf(file: RawRecord, importTime: string, newId: IdSource): Shelf {
  const raw = outsideShelfFields(file);
  const smart = raw.kind === "smart";
  const shelf: Shelf = {
    id: trimmedText(raw.id) || newId(),
    name: trimmedText(raw.name) || "Imported shelf",
    kind: smart ? "smart" : "manual",
    createdAt: textOf(raw.createdAt) || importTime,
    updatedAt: importTime,
  };
  if (typeof raw.order === "number") shelf.order = raw.order;
  if (smart) {
    const rules = raw.rules as Shelf["rules"];
    const ruleGroups = raw.ruleGroups as Shelf["ruleGroups"];
    shelf.match = textOf(raw.match) || (ruleGroups && ruleGroups.length > 0 ? "any" : "all");
    if (rules) shelf.rules = rules;
    if (ruleGroups) shelf.ruleGroups = ruleGroups;
  }
  return shelf;
}

/** Maps the file's shelves onto the library's: by id, then by name and kind, renaming where names clash. */
export function mapImportedShelves(
  fileShelves: readonly unknown[],
  libraryShelves: readonly Shelf[],
  importTime: string,
  newId: IdSource = randomId,
): ShelfMapping {
  const libraryById = new Map(libraryShelves.map((shelf) => [shelf.id, shelf]));
  const byName = new Map<string, Shelf>();
  for (const shelf of libraryShelves) byName.set(nameKey(String(shelf.name ?? "")), shelf);
  const written = new Map<string, Shelf>();
  const changes = new ChangeList<Shelf>();
  const idMap = new Map<string, string>();
  const validIds = new Set(libraryShelves.map((shelf) => shelf.id));
  const warnings: string[] = [];
  const orders = libraryShelves.map((shelf) => shelf.order).filter((order): order is number => typeof order === "number" && Number.isFinite(order));
  let nextOrder = orders.length > 0 ? Math.max(...orders) + 1 : 0;
  const takeOrder = () => nextOrder++;

  const uniqueName = (name: string) => {
    for (const candidate of importedShelfNames(name)) if (!byName.has(nameKey(candidate))) return candidate;
    return name;
  };
  const take = (fileId: string | undefined, shelf: Shelf, before: Shelf | undefined) => {
    for (const [key, held] of byName) if (held.id === shelf.id) byName.delete(key);
    byName.set(nameKey(shelf.name), shelf);
    written.set(shelf.id, shelf);
    changes.record(shelf.id, shelf, before);
    if (fileId !== undefined) idMap.set(fileId, shelf.id);
    validIds.add(shelf.id);
  };
  const reuse = (fileId: string | undefined, shelf: Shelf) => {
    if (fileId !== undefined) idMap.set(fileId, shelf.id);
    validIds.add(shelf.id);
  };

  for (const raw of fileShelves) {
    if (!isPlainObject(raw)) continue;
    const fileId = trimmedText(raw.id) || undefined;
    const incoming = importedShelf(raw, importTime, newId);
    const replaced = written.get(incoming.id) ?? libraryById.get(incoming.id);
    const namesake = byName.get(nameKey(incoming.name));

    if (replaced) {
      const shelf: Shelf = { ...incoming };
      if (namesake && namesake.id !== incoming.id) {
        shelf.name = uniqueName(incoming.name);
        warnings.push(`Shelf “${incoming.name}” conflicts with another existing shelf name, so the imported record will be named “${shelf.name}”.`);
      }
      const replacedOrder = typeof replaced.order === "number" && Number.isFinite(replaced.order) ? replaced.order : undefined;
      shelf.order = incoming.order ?? replacedOrder ?? takeOrder();
      shelf.createdAt = textOf(replaced.createdAt) || incoming.createdAt;
      take(fileId, shelf, libraryById.get(incoming.id));
      continue;
    }
    if (namesake && namesake.kind !== "smart" && incoming.kind === "manual") {
      reuse(fileId, namesake);
      continue;
    }
    if (namesake && namesake.kind === "smart" && incoming.kind === "smart" && sameSmartRules(namesake, incoming)) {
      reuse(fileId, namesake);
      continue;
    }
    const shelf: Shelf = { ...incoming, order: incoming.order ?? takeOrder() };
    if (namesake) {
      shelf.id = newId();
      shelf.name = uniqueName(incoming.name);
      warnings.push(
        `Shelf “${incoming.name}” already exists with a different type or smart-shelf rule set, so the imported shelf will be named “${shelf.name}”.`,
      );
    }
    take(fileId, shelf, undefined);
  }
  return { changes: changes.list(), idMap, validIds, warnings: [...new Set(warnings)] };
}

export interface OwnFormatSources {
  clock?: Clock;
  newId?: IdSource;
}

const uniqueSortedDates = (value: unknown) => [...new Set(textListOf(value).filter((date) => date !== ""))].sort();

function incomingBook(raw: RawRecord, mapping: ShelfMapping, importTime: string, newId: IdSource): Book {
  // A device-only cover copy never comes from a file: the library's own copy, if any, stays.
  const book: RawRecord = outsideBookFields(raw);
  const shelfIds = (book.shelfIds as string[] | undefined) ?? [];
  book.shelfIds = [...new Set(shelfIds.map((id) => mapping.idMap.get(id) ?? id).filter((id) => mapping.validIds.has(id)))];
  book.id = idOf(raw.id) ?? newId();
  book.title = trimmedText(raw.title) || "Untitled";
  book.author = trimmedText(raw.author) || "Unknown author";
  book.additionalAuthors = book.additionalAuthors ?? [];
  book.owned = book.owned ?? false;
  book.tags = book.tags ?? [];
  if (!Array.isArray(book.readingSessions)) delete book.readingSessions;
  if (Array.isArray(raw.readDates)) book.readDates = uniqueSortedDates(raw.readDates);
  else book.readDates = typeof book.dateRead === "string" && book.dateRead !== "" ? [book.dateRead] : [];
  delete book.dateRead;
  book.dateAdded = orDefault(book.dateAdded, importTime);
  book.createdAt = orDefault(book.createdAt, importTime);
  book.updatedAt = importTime;
  return book as unknown as Book;
}

function importedGoal(raw: RawRecord, importTime: string, newId: IdSource): Goal | undefined {
  const name = trimmedText(raw.name);
  const [metric, startDate, endDate] = [raw.metric, raw.startDate, raw.endDate].map((value) => textOf(value) ?? "");
  if (!name || !metric || !startDate || !endDate) return undefined;
  return {
    id: idOf(raw.id) ?? newId(),
    name,
    metric: goalMetricOf(metric),
    target: goalTargetOf(raw.target),
    startDate,
    endDate,
    createdAt: textOf(raw.createdAt) || importTime,
    updatedAt: importTime,
  };
}

const skippedWarning = (count: number) =>
  `${count} ${count === 1 ? "book entry was" : "book entries were"} skipped because ${count === 1 ? "it is" : "they are"} not book records.`;

/** The import plan of a parsed export (or a bare list of books) against the loaded library. */
export function buildOwnFormatPlan(root: unknown, library: LoadedLibrary, sources: OwnFormatSources = {}): ImportPlan {
  const newId = sources.newId ?? randomId;
  const clock = sources.clock ?? systemClock;
  const entries = Array.isArray(root) ? root : isPlainObject(root) && Array.isArray(root.books) ? root.books : undefined;
  if (!entries) throw new Error(noBooksArrayMessage);
  const importTime = nowIso(clock);
  const member = (name: string) => (isPlainObject(root) && Array.isArray(root[name]) ? (root[name] as unknown[]) : []);
  const mapping = mapImportedShelves(member("shelves"), library.shelves, importTime, newId);

  const libraryBooks = new Map(library.books.map((book) => [book.id, book]));
  const books = new ChangeList<Book>();
  const preview: ImportPreviewRow[] = [];
  let skipped = 0;
  for (const raw of entries) {
    if (!isPlainObject(raw)) {
      skipped += 1;
      continue;
    }
    const incoming = incomingBook(raw, mapping, importTime, newId);
    const before = libraryBooks.get(incoming.id);
    const target = books.latest(incoming.id) ?? before;
    const after = target ? mergeImportedBook(target, incoming, clock) : incoming;
    books.record(incoming.id, after, before);
    preview.push(
      before
        ? { title: after.title, author: after.author, action: "update", matchedTitle: before.title }
        : { title: after.title, author: after.author, action: "new" },
    );
  }

  const libraryGoals = new Map(library.goals.map((goal) => [goal.id, goal]));
  const goals = new ChangeList<Goal>();
  for (const raw of member("goals")) {
    const goal = isPlainObject(raw) ? importedGoal(raw, importTime, newId) : undefined;
    if (goal) goals.record(goal.id, goal, libraryGoals.get(goal.id));
  }

  const bookChanges = books.list();
  const createdBooks = bookChanges.filter((change) => !change.before).length;
  return {
    source: "leafmark",
    sourceName: "Leafmark",
    total: preview.length,
    createdBooks,
    updatedBooks: bookChanges.length - createdBooks,
    ambiguousBooks: 0,
    createdShelves: mapping.changes.filter((change) => !change.before).length,
    warnings: [stableIdsWarning, ...mapping.warnings, ...(skipped > 0 ? [skippedWarning(skipped)] : [])],
    bookChanges,
    shelfChanges: mapping.changes,
    goalChanges: goals.list(),
    preview,
  };
}

export interface ImportLibraryFileDependencies extends OwnFormatSources {
  repository: LibraryRepository | undefined;
  setPendingPlan(plan: ImportPlan): void;
  alert(message: string): void;
}

/**
 * Reads a chosen export and makes its plan the pending one; a failure is alerted and changes nothing.
 * The plan is built against the library as stored now, not as loaded, so a file chosen while the
 * library is still loading merges into the stored records instead of overwriting them.
 */
export async function importLibraryFile(file: ChosenFile, dependencies: ImportLibraryFileDependencies): Promise<void> {
  try {
    const { repository } = dependencies;
    if (!repository) throw new Error(libraryOpeningMessage);
    const root = parseJsonText(await file.text());
    const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
    dependencies.setPendingPlan(buildOwnFormatPlan(root, { books, shelves, goals }, dependencies));
  } catch (error) {
    dependencies.alert(`Could not import this file: ${failureText(error, "unknown error")}`);
  }
}
