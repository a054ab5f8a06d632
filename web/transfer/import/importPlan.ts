// Builds the previewed change set of a Goodreads or LibraryThing import: every item matched against
// the library (and the items before it), merged or created, with the shelves its source names.
import { isSmartShelf, type Book, type Shelf } from "../../data/records/records";
import { nowIso, type IdSource } from "../../data/records/clock";
import { resolveSources, type ImportBatch, type ImportItem, type ReaderSources } from "./importBatch";
import { mergeImportedBook } from "./importMerge";
import { cachedKeyText } from "./identityKeys";
import { localeLowerCase } from "../../data/records/textKeys";
import { matchingIds } from "./importMatch";
import { PlanIndex } from "./importPlanIndex";
import type { ImportPlan, ImportPreviewRow, PreviewAction, RecordChange } from "./importHistory";

/** Shelves under their lower-cased name; of two with one name, the later counts. */
export type ShelfNameIndex = Map<string, Shelf>;

const nameKey = localeLowerCase;

export const importedShelfSuffix = " (Imported)";

/** The names an imported shelf tries when its own is taken: "N (Imported)", then "N (Imported 2)", "N (Imported 3)"… */
export function* importedShelfNames(name: string): Generator<string> {
  yield `${name}${importedShelfSuffix}`;
  for (let counter = 2; ; counter += 1) yield `${name} (Imported ${counter})`;
}

export function buildShelfNameIndex(shelves: readonly Shelf[]): ShelfNameIndex {
  const index: ShelfNameIndex = new Map();
  for (const shelf of shelves) index.set(nameKey(String(shelf.name ?? "")), shelf);
  return index;
}

/**
 * The ids of the shelves the item names, creating a manual shelf for each name the library lacks. A name
 * taken by a smart shelf goes to a manual shelf of that name followed by " (Imported)" instead, since a
 * smart shelf's members come from its rules; while that name is a smart shelf too (the own-format import
 * makes such shelves), a counter goes on until the name is free or a manual shelf. Created shelves join
 * the index and the list.
 */
export function resolveImportShelves(item: ImportItem, index: ShelfNameIndex, created: Shelf[], time: string, newId: IdSource): string[] {
  const ids: string[] = [];
  for (const listed of item.shelfNames) {
    let name = listed.trim();
    if (!name) continue;
    let shelf = index.get(nameKey(name));
    if (shelf && isSmartShelf(shelf)) {
      for (const candidate of importedShelfNames(name)) {
        shelf = index.get(nameKey(candidate));
        if (!shelf || !isSmartShelf(shelf)) {
          name = candidate;
          break;
        }
      }
    }
    if (!shelf) {
      shelf = { id: newId(), name, kind: "manual", createdAt: time, updatedAt: time };
      index.set(nameKey(name), shelf);
      created.push(shelf);
    }
    ids.push(shelf.id);
  }
  return ids;
}

export const sourceNameOf = (source: ImportBatch["source"]) => (source === "goodreads" ? "Goodreads" : "LibraryThing");

/** The plan of the batch against the library as read just before; nothing is written. */
export function buildImportPlan(batch: ImportBatch, libraryBooks: readonly Book[], libraryShelves: readonly Shelf[], sources: ReaderSources = {}): ImportPlan {
  const { clock, newId } = resolveSources(sources);
  const shelfIndex = buildShelfNameIndex(libraryShelves);
  // The library is indexed once, by the keys the batch's items will look up; only the books the index
  // names can be matched, so only they are kept by id.
  const index = new PlanIndex(cachedKeyText());
  const itemKeys = batch.items.map((item, position) => index.lookUp(item.book, position));
  const libraryById = index.indexLibrary(libraryBooks);
  const time = nowIso(clock);

  let created = 0;
  let updated = 0;
  let ambiguous = 0;
  const changes = new Map<string, RecordChange<Book>>();
  const preview: ImportPreviewRow[] = [];
  const createdShelves: Shelf[] = [];
  // A book planned before stands for its library record, and every planned book has its change.
  const plannedBook = (id: string) => changes.get(id)?.after ?? libraryById.get(id);

  for (let position = 0; position < batch.items.length; position += 1) {
    const item = batch.items[position];
    const shelfIds = resolveImportShelves(item, shelfIndex, createdShelves, time, newId);
    const candidate: Book = { ...item.book, shelfIds, updatedAt: time };
    const matches = matchingIds(itemKeys[position], batch.source);
    const target = matches.size === 1 ? plannedBook(matches.values().next().value as string) : undefined;
    const action: PreviewAction = matches.size > 1 ? "ambiguous-new" : target ? "update" : "new";
    if (action === "ambiguous-new") ambiguous += 1;

    let result: Book;
    if (target) {
      result = mergeImportedBook(target, candidate, clock);
      const earlier = changes.get(target.id);
      if (earlier) earlier.after = result;
      else {
        changes.set(target.id, { id: target.id, before: target, after: result });
        updated += 1;
      }
      preview.push({ title: candidate.title, author: candidate.author, action, matchedTitle: target.title });
    } else {
      result = candidate;
      changes.set(result.id, { id: result.id, after: result });
      created += 1;
      preview.push({ title: candidate.title, author: candidate.author, action });
    }
    // A created book carries the item's own keys; a merged one has keys of its own.
    if (target) index.addPlanned(result, position);
    else index.addPlanned(result, position, itemKeys[position]);
  }

  return {
    source: batch.source,
    sourceName: sourceNameOf(batch.source),
    total: batch.items.length,
    createdBooks: created,
    updatedBooks: updated,
    ambiguousBooks: ambiguous,
    createdShelves: createdShelves.length,
    warnings: [...batch.warnings],
    bookChanges: [...changes.values()],
    shelfChanges: createdShelves.map((shelf) => ({ id: shelf.id, after: shelf })),
    goalChanges: [],
    preview,
  };
}
