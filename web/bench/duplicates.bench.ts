// Duplicate detection and the health report over a large library, against one plain pass that
// lower-cases the same keys into a map.
// Run: cd web && npx vitest bench --run bench/duplicates.bench.ts
import { bench, describe } from "vitest";
import type { Book } from "../data/records/records";
import { findDuplicateGroups } from "../transfer/cleanup/duplicateGroups";
import { buildLibraryHealth } from "../transfer/cleanup/libraryHealth";
import { generatedBooks } from "./generatedLibrary";

/** The generated library with some copies: every 25th book repeats the title and author before it, every 40th its ISBN. */
function libraryWithCopies(size: number): Book[] {
  const books = generatedBooks(size);
  return books.map((book, i) => {
    if (i === 0) return book;
    const before = books[i - 1];
    if (i % 25 === 0) return { ...book, title: before.title.toUpperCase(), author: before.author };
    if (i % 40 === 0) return { ...book, isbn: before.isbn, sourceIds: { goodreads: String(i) } };
    return book;
  });
}

for (const size of [10_000, 50_000]) {
  const books = libraryWithCopies(size);

  describe(`${size.toLocaleString("en")} books`, () => {
    bench("find duplicate groups", () => {
      findDuplicateGroups(books);
    });

    bench("health report with duplicate groups", () => {
      buildLibraryHealth(books);
    });

    bench("baseline: one plain pass keying ISBN and lower-cased title and author", () => {
      const seen = new Map<string, number>();
      let repeats = 0;
      for (const book of books) {
        for (const key of [`isbn:${book.isbn ?? ""}`, `ta:${book.title.toLowerCase()}|${book.author.toLowerCase()}`]) {
          const count = seen.get(key) ?? 0;
          if (count > 0) repeats += 1;
          seen.set(key, count + 1);
        }
      }
      if (repeats < 0) throw new Error("unreachable");
    });
  });
}
