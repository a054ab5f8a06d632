// Reading a generated 20,000-row Goodreads export, against tokenizing the same text alone; and a file
// of 5 MB of bare line feeds, against tokenizing the export (the floor a blank file should stay near).
// Run: cd web && npx vitest bench --run bench/goodreadsCsv.bench.ts
import { bench, describe } from "vitest";
import { tokenizeCsv } from "../transfer/import/csv";
import { parseGoodreadsCsv } from "../transfer/import/goodreadsCsv";

const header =
  "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies";
const shelves = ["read", "to-read", "currently-reading", "dropped"];

function generatedExport(rows: number): string {
  const lines = [header];
  for (let i = 0; i < rows; i += 1) {
    const shelf = shelves[i % shelves.length];
    const isbn = String(9780000000000 + i);
    lines.push(
      [
        String(1000000 + i),
        `"Book ${i} (Series ${i % 97}, #${(i % 12) + 1})"`,
        `Author ${i % 500}`,
        `"${i % 500}, Author"`,
        i % 7 === 0 ? `"Second Writer, Third Writer"` : "",
        `"=""${isbn.slice(3)}"""`,
        `"=""${isbn}"""`,
        String(i % 6),
        "3.92",
        "Harbor House",
        i % 3 === 0 ? "Paperback" : "Kindle Edition",
        String(100 + (i % 600)),
        String(1950 + (i % 75)),
        String(1950 + (i % 75)),
        shelf === "read" ? `20${10 + (i % 15)}/0${(i % 9) + 1}/1${i % 10}` : "",
        `2020/01/${String((i % 28) + 1).padStart(2, "0")}`,
        `"${shelf}, fiction, shelf-${i % 40}"`,
        `"${shelf} (#${i}), fiction (#${i}), shelf-${i % 40} (#${i})"`,
        shelf,
        i % 5 === 0 ? `"A review that says ""fine"".<br/><br/>Second paragraph, with a comma."` : "",
        "",
        "",
        String(i % 11 === 0 ? 2 : 1),
        String(i % 2),
      ].join(","),
    );
  }
  return lines.join("\n") + "\n";
}

const text = generatedExport(20_000);
const file = new Blob([text]);
let next = 0;
const sources = { clock: () => new Date("2026-05-01T10:00:00.000Z"), newId: () => `id-${(next += 1)}` };

describe(`20,000-row Goodreads export (${(text.length / 1_048_576).toFixed(1)} MiB)`, () => {
  bench("tokenizeCsv alone (baseline)", () => {
    tokenizeCsv(text);
  });
  bench("parseGoodreadsCsv", async () => {
    await parseGoodreadsCsv(file, sources);
  });
});

const lineFeeds = "\n".repeat(5 * 1024 * 1024);

describe("5 MB of bare line feeds", () => {
  bench("tokenizeCsv of the 20,000-row export (floor)", () => {
    tokenizeCsv(text);
  });
  bench("tokenizeCsv of 5 MB of line feeds", () => {
    tokenizeCsv(lineFeeds);
  });
});
