// A Goodreads library export generated for the benchmarks: a third of its rows are books of the given
// library (every other one found by ISBN, the rest by title and author), the others new.
import type { Book } from "../data/records/records";

const header =
  "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies";
const exclusiveShelves = ["read", "to-read", "currently-reading", "read"];

const quoted = (text: string) => `"${text.replace(/"/g, '""')}"`;

export function goodreadsExportOf(library: readonly Book[], rows: number): string {
  const lines = [header];
  for (let i = 0; i < rows; i += 1) {
    const known = i % 3 === 0 && library.length > 0 ? library[(i * 7) % library.length] : undefined;
    const byIsbn = known !== undefined && known.isbn !== undefined && i % 2 === 0;
    const isbn = byIsbn ? known.isbn! : known ? "" : String(9791000000000 + i);
    const title = known ? known.title : `Imported book ${i} (Harbour Series, #${(i % 9) + 1})`;
    const author = known ? known.author : `New Writer ${i % 500}`;
    const shelf = exclusiveShelves[i % exclusiveShelves.length];
    lines.push(
      [
        String(5000000 + i),
        quoted(title),
        quoted(author),
        quoted(author.split(" ").reverse().join(", ")),
        i % 9 === 0 ? quoted("Second Writer") : "",
        isbn ? `"=""${isbn.slice(3)}"""` : "",
        isbn ? `"=""${isbn}"""` : "",
        String(i % 6),
        "3.92",
        "Harbor House",
        i % 3 === 0 ? "Paperback" : "Kindle Edition",
        String(100 + (i % 600)),
        String(1950 + (i % 75)),
        String(1950 + (i % 75)),
        shelf === "read" ? `20${10 + (i % 15)}/0${(i % 9) + 1}/1${i % 10}` : "",
        `2020/01/${String((i % 28) + 1).padStart(2, "0")}`,
        quoted(`${shelf}, fiction, shelf-${i % 40}`),
        quoted(`${shelf} (#${i}), fiction (#${i}), shelf-${i % 40} (#${i})`),
        shelf,
        i % 5 === 0 ? quoted('A review that says "fine".<br/><br/>Second paragraph, with a comma.') : "",
        "",
        "",
        String(i % 11 === 0 ? 2 : 1),
        String(i % 2),
      ].join(","),
    );
  }
  return lines.join("\n") + "\n";
}
