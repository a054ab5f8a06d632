// A reader's library for the browser tests: generated books and shelves written straight into the page's
// store, and a Goodreads export of any length to import.
const stamp = "2024-01-01T00:00:00.000Z";

const authors = [
  "Ursula K. Le Guin",
  "Octavia E. Butler",
  "Gabriel García Márquez",
  "Chimamanda Ngozi Adichie",
  "Kazuo Ishiguro",
  "Toni Morrison",
  "Susanna Clarke",
  "Terry Pratchett",
  "N. K. Jemisin",
  "Italo Calvino",
  "Olga Tokarczuk",
  "Haruki Murakami",
  "Hilary Mantel",
  "Jorge Luis Borges",
  "Margaret Atwood",
  "Ted Chiang",
  "Stanisław Lem",
];
const titleWords = [
  ["The", "A", "Another", "Our", "The Last"],
  ["Left Hand", "Remains", "Quiet", "Ministry", "Library", "Cartographer", "Archive", "Garden", "Winter", "Lighthouse"],
  ["of Darkness", "of the Day", "of Utmost Happiness", "at the End of the World", "of Forking Paths", "in Ten Chapters", "Beneath the Harbour", ""],
];
const genres = ["Science Fiction", "Fantasy", "Literary Fiction", "Historical Fiction", "Essays", "Magical Realism"];
const formats = ["Paperback", "Hardcover", "Ebook", "Audiobook", "Mass Market Paperback"];
const statuses = ["read", "read", "read", "want_to_read", "currently_reading", "not_started", "did_not_finish", "on_hold"];
const seriesNames = ["Earthsea Cycle", "Discworld", "The Broken Earth", "Xenogenesis", "Wolf Hall Trilogy"];
export const shelfNames = ["Favourites", "To lend", "Book club", "Signed copies", "Summer reading", "Translated", "Short", "Prize winners", "Gifts", "Re-read"];

const pick = (list, index) => list[index % list.length];

export function readerShelves() {
  return shelfNames.map((name, index) => ({ id: `shelf-${index}`, name, kind: "manual", order: index, createdAt: stamp, updatedAt: stamp }));
}

/** `count` books with every table column filled in for most of them, spread over the shelves above. */
export function readerBooks(count) {
  return Array.from({ length: count }, (_, index) => {
    const status = pick(statuses, index);
    const title = [pick(titleWords[0], index), pick(titleWords[1], Math.floor(index / 5)), pick(titleWords[2], Math.floor(index / 3))].join(" ").trim();
    const year = 2015 + (index % 10);
    const book = {
      id: `book-${index}`,
      title: `${title}${index >= 40 ? ` ${Math.floor(index / 40) + 1}` : ""}`,
      author: pick(authors, index * 7),
      additionalAuthors: [],
      status,
      owned: index % 3 !== 0,
      pages: 180 + ((index * 37) % 700),
      format: pick(formats, index),
      genre: pick(genres, index),
      publicationYear: 1960 + ((index * 13) % 64),
      shelfIds: [`shelf-${index % shelfNames.length}`, ...(index % 4 === 0 ? [`shelf-${(index + 3) % shelfNames.length}`] : [])],
      tags: [],
      readDates: status === "read" ? [`${year}-${String((index % 12) + 1).padStart(2, "0")}-15`, ...(index % 9 === 0 ? [`${year + 1}-03-02`] : [])] : [],
      dateAdded: `${year}-01-10T00:00:00.000Z`,
      createdAt: stamp,
      updatedAt: stamp,
    };
    if (index % 5 !== 4) book.rating = 2.5 + (index % 6) * 0.5;
    if (index % 4 === 1) Object.assign(book, { series: pick(seriesNames, index), seriesVolume: String((index % 6) + 1) });
    if (index % 6 === 0) book.isbn = `97800000${String(index).padStart(5, "0")}`;
    return book;
  });
}

/** Writes records straight into the page's store, which the page has created on its first start. */
export async function seedLibrary(page, { books = [], shelves = [], goals = [] }) {
  await page.evaluate(
    ({ books, shelves, goals }) =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open("leafmark");
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const db = request.result;
          const transaction = db.transaction(["books", "shelves", "goals"], "readwrite");
          for (const record of books) transaction.objectStore("books").put(record);
          for (const record of shelves) transaction.objectStore("shelves").put(record);
          for (const record of goals) transaction.objectStore("goals").put(record);
          transaction.oncomplete = () => {
            db.close();
            resolve(undefined);
          };
          transaction.onerror = () => reject(transaction.error);
        };
      }),
    { books, shelves, goals },
  );
}

const csvField = (value) => (/[",\n]/.test(value) ? `"${value.replaceAll('"', '""')}"` : value);

/** A Goodreads export of `count` rows, each on one of ten shelves. */
export function goodreadsCsv(count) {
  const header =
    "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies";
  const rows = Array.from({ length: count }, (_, index) => {
    const author = pick(authors, index * 3);
    const shelf = `imported-${index % 10}`;
    return [
      String(900000 + index),
      `Imported Volume ${index + 1}: ${pick(titleWords[1], index)}`,
      author,
      author,
      "",
      "",
      "",
      String(index % 6),
      "3.9",
      "Harbor House",
      pick(formats, index),
      String(150 + (index % 500)),
      "2020",
      "2019",
      "",
      "2023/05/01",
      shelf,
      `${shelf} (#1)`,
      "to-read",
      "",
      "",
      "",
      "0",
      "1",
    ]
      .map(csvField)
      .join(",");
  });
  return [header, ...rows].join("\n");
}

/**
 * A fresh context at the given window size on the page, with the given library already stored, past the welcome
 * dialog and on the library view. Every address the page asks for is collected in `requests`.
 */
export async function openReaderPage(browser, baseUrl, { width, height, books = [], shelves = [] }) {
  const context = await browser.newContext({ viewport: { width, height } });
  const requests = [];
  context.on("request", (request) => requests.push(request.url()));
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(baseUrl);
  const welcome = page.getByRole("button", { name: "Continue without an account" }).last();
  await welcome.waitFor();
  if (books.length > 0 || shelves.length > 0) {
    await seedLibrary(page, { books, shelves });
    await page.reload();
    await welcome.waitFor();
  }
  await welcome.click();
  await page.locator(".library-page").waitFor();
  // The pointer leaves the page, so no card or button is caught in its hover state on a screenshot.
  await page.mouse.move(0, 0);
  await page.evaluate(() => document.fonts.ready);
  return { context, page, requests, errors };
}
