// A search keystroke in a large library: the filtered, sorted list (without drawing) against one
// plain pass that lower-cases and tests the same fields.
// Run: cd web && npx vitest bench --run bench/librarySearch.bench.ts
import { bench, describe } from "vitest";
import { filterLibrary } from "../views/library/libraryFilter";
import { shelfMembership } from "../data/shelves/shelfRules";
import { generatedBooks, generatedShelves } from "./generatedLibrary";

for (const size of [10_000, 50_000]) {
  const books = generatedBooks(size);
  const shelves = generatedShelves();
  const { shelfNames } = shelfMembership(books, shelves);
  const query = "golden garden";

  describe(`${size.toLocaleString("en")} books`, () => {
    bench("search, filter and sort by author", () => {
      filterLibrary({
        books,
        shelves,
        statusFilter: "all",
        shelfFilter: "all",
        searchText: query,
        namesByBook: shelfNames,
        sortKey: "author",
        sortDirection: "asc",
        matchesAdvancedFilter: () => true,
      });
    });

    bench("baseline: one plain lower-casing pass over the same fields", () => {
      let hits = 0;
      for (const book of books) {
        const text = [book.title, book.author, book.isbn, book.series, book.seriesVolume, book.publisher, book.genre, book.condition, ...book.tags, ...(shelfNames.get(book.id) ?? [])]
          .map((value) => value ?? "")
          .join(" ")
          .toLowerCase();
        if (text.includes(query)) hits += 1;
      }
      if (hits < 0) throw new Error("unreachable");
    });
  });
}
