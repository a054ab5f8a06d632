// The portable, merge-friendly copy of the library (format "leafmark", version 12) and its download.
import type { Book, Goal, Shelf } from "../../data/records/records";
import { withoutCoverCache } from "../../data/records/withoutCoverCache";
import { withExistingShelves } from "../../data/shelves/existingShelfIds";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { offerDownload, type SaveFile } from "./download";

export const libraryExportFormat = "leafmark";
export const libraryExportVersion = 12;

export interface LibraryExport {
  format: typeof libraryExportFormat;
  version: typeof libraryExportVersion;
  exportedAt: string;
  shelves: Shelf[];
  goals: Goal[];
  books: Omit<Book, "cachedCoverDataUrl">[];
}

/** The loaded library an export draws its shelves and goals from. */
export interface LoadedLibrary {
  books: readonly Book[];
  shelves: readonly Shelf[];
  goals: readonly Goal[];
}

export interface ExportDependencies {
  library: Pick<LoadedLibrary, "shelves" | "goals">;
  clock?: Clock;
  saveFile?: SaveFile;
}

/**
 * The export of the given books. A selection takes the manual shelves its books name and every smart
 * shelf (smart shelves may match any book), and no goals.
 */
export function buildLibraryExport(
  books: readonly Book[],
  library: Pick<LoadedLibrary, "shelves" | "goals">,
  wholeLibrary: boolean,
  exportedAt: string,
): LibraryExport {
  const named = new Set(books.flatMap((book) => (Array.isArray(book.shelfIds) ? book.shelfIds : [])));
  const shelves = wholeLibrary ? [...library.shelves] : library.shelves.filter((shelf) => shelf.kind === "smart" || named.has(shelf.id));
  return {
    format: libraryExportFormat,
    version: libraryExportVersion,
    exportedAt,
    shelves,
    goals: wholeLibrary ? [...library.goals] : [],
    // Ids of shelves deleted on another device stay out of the file, as they are absent here.
    books: books.map((book) => withoutCoverCache(withExistingShelves(book, library.shelves))),
  };
}

/** "{prefix}-{UTC date}.json". */
export const libraryExportFileName = (prefix: string, exportedAt: string) => `${prefix}-${exportedAt.slice(0, 10)}.json`;

/** Builds the export of the given books and offers it as a download; nothing in the library changes. */
export function exportLibrary(books: readonly Book[], wholeLibrary = false, prefix = "leafmark-library", dependencies: ExportDependencies): void {
  const exportedAt = nowIso(dependencies.clock ?? systemClock);
  const file = buildLibraryExport(books, dependencies.library, wholeLibrary, exportedAt);
  (dependencies.saveFile ?? offerDownload)({
    name: libraryExportFileName(prefix, exportedAt),
    text: JSON.stringify(file, null, 2),
    type: "application/json",
  });
}

/** The Tools view's export: every loaded book, shelf and goal. */
export function exportWholeLibrary(library: LoadedLibrary, dependencies: Omit<ExportDependencies, "library"> = {}): void {
  exportLibrary(library.books, true, "leafmark-library", { ...dependencies, library });
}
