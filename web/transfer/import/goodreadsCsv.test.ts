import { readFileSync } from "node:fs";
import { noRowsMessage, notGoodreadsMessage, parseGoodreadsCsv } from "./goodreadsCsv";
import { fixedSources, readingTime } from "../../test/importFiles/readerSources";
import { unreadDatesWarning } from "./goodreadsDates";

const read = (text: string) => parseGoodreadsCsv(new Blob([text]), fixedSources());
const fixture = (name: string) => readFileSync(new URL(`../../test/importFiles/${name}`, import.meta.url), "utf8");

const header = "Book Id,Title,Author,Exclusive Shelf";
const rereadWarning =
  " Goodreads record(s) report more than one read, but the CSV provides only one Date Read field; Leafmark preserves the available completion date without inventing missing reread dates.";

test.each([
  ["", noRowsMessage],
  ["Book Id,Title,Author,Exclusive Shelf\n", noRowsMessage],
  ["Not,A,Goodreads,Header\n", noRowsMessage],
  ["Book Id,Title,Author,Exclusive Shelf\n,,,\n\n", noRowsMessage],
  ["Book Id,Title,Author\n1,Dune,Herbert\n", notGoodreadsMessage],
  ["name,year\nDune,1965\n", notGoodreadsMessage],
])("%j fails with %j", async (text, message) => {
  await expect(read(text)).rejects.toThrow(message);
});

test("a file that cannot be read fails with its own message", async () => {
  const unreadable = { text: () => Promise.reject(new Error("NotReadableError: permission denied")) };
  await expect(parseGoodreadsCsv(unreadable)).rejects.toThrow("NotReadableError: permission denied");
});

test("a minimal row gets every fixed field, the reading time and the fallbacks", async () => {
  const batch = await read(`\uFEFF Book Id ,Title,Author,Exclusive Shelf\n42,Dune,  ,\n`);
  expect(batch).toEqual({
    source: "goodreads",
    warnings: [],
    items: [
      {
        shelfNames: [],
        book: {
          id: "id-1",
          title: "Dune",
          author: "Unknown author",
          additionalAuthors: [],
          status: "not_started",
          owned: false,
          shelfIds: [],
          tags: [],
          metadataSource: "goodreads",
          sourceIds: { goodreads: "42" },
          dateAdded: readingTime,
          readDates: [],
          createdAt: readingTime,
          updatedAt: readingTime,
        },
      },
    ],
  });
});

test("rows without a title are skipped with a note but still count for the reread warning", async () => {
  const batch = await read(`${header},Read Count\n1,,A,read,3\n2,  ,A,read,\n3,Emma,Austen,read,2\n4,Dune,Herbert,read,1\n`);
  expect(batch.items.map((item) => item.book.title)).toEqual(["Emma", "Dune"]);
  expect(batch.warnings).toEqual(["2 Goodreads rows without a title were skipped.", `2${rereadWarning}`]);
});

test("an unclosed quote is reported instead of importing a silently short file", async () => {
  const batch = await read(`${header}\n1,Emma,Austen,read\n2,"Dune,Herbert,read\n3,Kim,Kipling,read\n`);
  expect(batch.items.map((item) => item.book.sourceIds?.goodreads)).toEqual(["1", "2"]);
  expect(batch.warnings[0]).toMatch(/^A quoted cell that opens on line 3 is never closed/);
});

describe("the 31-column layout (to early 2022): every text quoted, ISBN formulas bare", async () => {
  const batch = await read(fixture("goodreads-31-columns.csv"));
  const [mort, hungerGames, persian, textbook] = batch.items;

  test("a read book with two series, a review with HTML and real line breaks, and a reread", () => {
    expect(mort.book).toMatchObject({
      title: "Mort",
      series: "Discworld",
      seriesVolume: "4",
      author: "Terry Pratchett",
      isbn: "9780552131063",
      rating: 5,
      format: "Mass Market Paperback",
      pages: 272,
      publicationYear: 1988,
      publisher: "Corgi",
      status: "read",
      owned: true,
      readDates: ["2021-03-07"],
      dateAdded: "2020-01-15T00:00:00.000Z",
      sourceIds: { goodreads: "100001" },
      review: 'Funny.\n\nDeath says "HELLO".\nA real second line.',
    });
    expect(mort.shelfNames).toEqual(["fantasy", "favourites"]);
  });

  test("an empty ISBN13 falls back to the ISBN; rating 0, owned 0 and the to-read shelf give nothing", () => {
    expect(hungerGames.book).toMatchObject({ title: "The Hunger Games", series: "The Hunger Games", seriesVolume: "1" });
    expect(hungerGames.book.isbn).toBe("0439023483");
    expect(hungerGames.book.rating).toBeUndefined();
    expect(hungerGames.book.owned).toBe(false);
    expect(hungerGames.book.status).toBe("want_to_read");
    expect(hungerGames.shelfNames).toEqual([]);
  });

  test("a custom exclusive shelf is not a status; its Bookshelves entry is a shelf", () => {
    expect(persian.book.title).toBe("کتاب\u200cخانه\u200cی شب");
    expect(persian.book.status).toBe("not_started");
    expect(persian.book.isbn).toBeUndefined();
    expect(persian.book.publicationYear).toBe(1999);
    expect(persian.shelfNames).toEqual(["dropped", "persian"]);
  });

  test("a parenthesis that is no series, hyphens in the ISBN, zero pages, a one-digit date", () => {
    expect(textbook.book).toMatchObject({
      title: "Statistics for Everyone (International Edition)",
      author: "דוד כהן",
      additionalAuthors: ["Ann Lee", "Bo Chen"],
      isbn: "9780134685991",
      format: "eBook",
      status: "currently_reading",
      readDates: ["2021-03-07"],
      dateAdded: readingTime,
      notes: "Lent by Sam.\nReturn soon.",
    });
    expect(textbook.book.pages).toBeUndefined();
    expect(textbook.book.series).toBeUndefined();
    expect(textbook.shelfNames).toEqual(["textbooks"]);
  });

  test("one reread warning for the one row that reports two reads", () => {
    expect(batch.warnings).toEqual([`1${rereadWarning}`]);
  });
});

describe("the 24-column layout (late 2022 on): ISBN formulas written with doubled quotes", async () => {
  const batch = await read(fixture("goodreads-24-columns.csv"));
  const [harbor, war, stories] = batch.items;

  test("fields of a wrapped ISBN, a fractional volume and a quoted review", () => {
    expect(harbor.book).toMatchObject({
      title: "Night Harbor",
      series: "Tide Cycle",
      seriesVolume: "1.5",
      isbn: "9781401249007",
      review: 'He said "no", then left.',
    });
    expect(harbor.shelfNames).toEqual(["sci-fi", "favourites"]);
  });

  test("Cyrillic text, an empty wrapper, an audio binding and a custom exclusive shelf", () => {
    expect(war.book).toMatchObject({ title: "Война и мир", author: "Лев Толстой", format: "Audiobook", status: "not_started" });
    expect(war.book.isbn).toBeUndefined();
    expect(war.shelfNames).toEqual(["abandoned"]);
  });

  test("a series without a comma stays in the title; an unknown binding is Other", () => {
    expect(stories.book).toMatchObject({ title: "Collected Stories (Tide Cycle #3)", format: "Other", status: "want_to_read" });
    expect(stories.book.series).toBeUndefined();
    expect(stories.book.publicationYear).toBeUndefined();
  });

  test("the reread warning", () => {
    expect(batch.warnings).toEqual([`1${rereadWarning}`]);
  });
});

describe("the 23-column layout (2026), without Average Rating", async () => {
  const batch = await read(fixture("goodreads-23-columns.csv"));

  test("every column still lands in its field", () => {
    expect(batch.items.map(({ book }) => [book.title, book.series, book.rating, book.format, book.status])).toEqual([
      ["गोदान", "प्रेमचंद संग्रह", 5, "Hardcover", "read"],
      ["ノルウェイの森", undefined, undefined, "eBook", "want_to_read"],
      ["Caf\uFFFD Stories", undefined, 2, "Graphic Novel", "read"],
    ]);
    expect(batch.items[0].book.isbn).toBe("9788170283751");
    expect(batch.items[0].book.readDates).toEqual(["2024-02-29"]);
    expect(batch.items[0].shelfNames).toEqual(["classics", "hindi"]);
    expect(batch.items[1].book.author).toBe("村上 春樹");
    expect(batch.warnings).toEqual([]);
  });
});

test("a file re-saved by a spreadsheet: CRLF, no final newline, plain ISBNs, day-first short dates", async () => {
  const text = [
    "Book Id,Title,Author,ISBN,ISBN13,Date Read,Date Added,Exclusive Shelf,Bookshelves",
    "7,Emma,Jane Austen,0141439580,9780141439587,1/2/23,31/3/22,read,classics",
    "8,Dune,Frank Herbert,,,,,to-read,to-read",
    "9,Mort,Terry Pratchett,,,5/6/99,,read,",
  ].join("\r\n");
  const batch = await read(text);
  expect(batch.items.map(({ book }) => [book.isbn, book.readDates, book.dateAdded, book.status])).toEqual([
    ["9780141439587", ["2023-02-01"], "2022-03-31T00:00:00.000Z", "read"],
    [undefined, [], readingTime, "want_to_read"],
    [undefined, ["1999-06-05"], readingTime, "read"],
  ]);
  expect(batch.items.map((item) => item.shelfNames)).toEqual([["classics"], [], []]);
  expect(batch.warnings).toEqual([]);
});

test.each([
  ["no day above 12", ["2/3/22", "4/5/22"], [undefined, undefined], 2, "2/3/22"],
  ["a day above 12 in both places", ["13/3/22", "3/13/22"], [undefined, undefined], 2, "13/3/22"],
  ["day and month equal need no order", ["1/1/23", "4/5/22"], ["2023-01-01", undefined], 1, "4/5/22"],
  ["month first, settled by the other column", ["3/4/22", "12/25/21"], ["2022-03-04", "2021-12-25"], 0, ""],
  ["a day the month does not have", ["31/2/22", "13/1/22"], [undefined, "2022-01-13"], 1, "31/2/22"],
])("short dates, %s", async (_case, [dateRead, dateAdded], [readDate, addedDate], unread, example) => {
  const batch = await read(`${header},Date Read,Date Added\n1,Emma,Austen,read,${dateRead},${dateAdded}\n`);
  const [{ book }] = batch.items;
  expect(book.readDates).toEqual(readDate === undefined ? [] : [readDate]);
  if (addedDate === undefined) expect(book).not.toHaveProperty("dateAdded");
  else expect(book.dateAdded).toBe(`${addedDate}T00:00:00.000Z`);
  expect(batch.warnings).toEqual(unread > 0 ? [unreadDatesWarning(unread, example)] : []);
});

test.each([
  ["2021/3/7", "2021-03-07"],
  ["2021/12/7", "2021-12-07"],
  [" 2021/3/17 ", "2021-03-17"],
  ["2021/2/30", undefined],
  ["2021/3/", undefined],
])("a year/month/day date with one-digit parts, %j, reads as %j", async (cell, date) => {
  const batch = await read(`${header},Date Read\n1,Emma,Austen,read,${cell}\n`);
  expect(batch.items[0].book.readDates).toEqual(date === undefined ? [] : [date]);
  expect(batch.warnings).toEqual(date === undefined ? [unreadDatesWarning(1, cell.trim())] : []);
});

test.each([
  [
    "mended, the first book read from the cells after it",
    "read\n2,Emma,Austen,to-read\n",
    [
      ["1", "Dune"],
      ["2", "Emma"],
    ],
    "and 1 more. The first book was read from those cells.",
  ],
  [
    "the first book left out when its cells do not fit",
    "read,extra\n2,Emma,Austen,to-read\n",
    [["2", "Emma"]],
    "and 2 more. The first book could not be told apart from the header and was left out.",
  ],
])("a header that runs into the first row is %s", async (_case, rest, expected, outcome) => {
  const batch = await read(`Book Id,Title,Author,Exclusive Shelf1,Dune,Herbert,${rest}`);
  expect(batch.items.map(({ book }) => [book.sourceIds?.goodreads, book.title])).toEqual(expected);
  expect(batch.warnings).toEqual([
    `The header line runs into the first book, so it holds cells that are not Goodreads columns: “Exclusive Shelf1”, “Dune”, “Herbert” ${outcome}`,
  ]);
});

test.each([
  ["Date Read 2", "Exclusive Shelf,Date Read,Date Read 2,Owned Copies\n1,Emma,Austen,read,2021/03/07,,1\n", true],
  ["Owned Copies (shop)", "Exclusive Shelf,Date Read,Owned Copies,Owned Copies (shop)\n1,Emma,Austen,read,2021/03/07,1,0\n", true],
  ["Date Read 2, last", "Exclusive Shelf,Date Read,Owned Copies,Date Read 2\n1,Emma,Austen,read,2021/03/07,1,\n", true],
  ["Owned Copies (shop), alone", "Exclusive Shelf,Date Read,Owned Copies (shop)\n1,Emma,Austen,read,2021/03/07,2\n", false],
])("an extra column named like a Goodreads one (%s) is an extra column, not a run-in header", async (_case, rest, owned) => {
  const batch = await read(`Book Id,Title,Author,${rest}`);
  expect(batch.items.map(({ book }) => [book.title, book.readDates, book.owned])).toEqual([["Emma", ["2021-03-07"], owned]]);
  expect(batch.warnings).toEqual([]);
});

test("a header with a column Goodreads never wrote is read as it stands, without a note", async () => {
  const batch = await read(`${header},Shelf colour\n1,Emma,Austen,read,red\n`);
  expect(batch.items).toHaveLength(1);
  expect(batch.warnings).toEqual([]);
});

test("of two columns with one name the later is read, and a short row reads empty cells", async () => {
  const batch = await read(`${header},Title,Publisher\n1,Draft,Austen,read,Emma,Murray\n2,Old,Brontë,read,Jane Eyre\n`);
  expect(batch.items.map(({ book }) => [book.title, book.author, book.publisher])).toEqual([
    ["Emma", "Austen", "Murray"],
    ["Jane Eyre", "Brontë", undefined],
  ]);
});

test("a review of nothing but HTML line breaks is no review", async () => {
  const batch = await read(`${header},My Review\n1,Emma,Austen,read,<br/><BR />\n`);
  expect(batch.items[0].book).not.toHaveProperty("review");
});

test("a Date Read on a book not shelved as read still becomes a read date", async () => {
  const batch = await read(`${header},Date Read\n1,Emma,Austen,to-read,2021/03/07\n`);
  expect(batch.items[0].book).toMatchObject({ status: "want_to_read", readDates: ["2021-03-07"] });
});

test("every book of one file shares the one reading time and gets its own id", async () => {
  const batch = await read(`${header}\n1,Emma,Austen,read\n2,Dune,Herbert,read\n`);
  expect(batch.items.map(({ book }) => [book.id, book.createdAt, book.updatedAt])).toEqual([
    ["id-1", readingTime, readingTime],
    ["id-2", readingTime, readingTime],
  ]);
});
