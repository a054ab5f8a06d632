import { readFileSync } from "node:fs";
import { fixedSources, readingTime } from "../../test/importFiles/readerSources";
import { libraryThingWarnings, noBooksMessage, notLibraryThingMessage, parseLibraryThingJson } from "./libraryThingJson";

const read = (text: string) => parseLibraryThingJson(new Blob([text]), fixedSources());
const readJson = (value: unknown) => read(JSON.stringify(value));
const fixture = readFileSync(new URL("../../test/importFiles/librarything.json", import.meta.url), "utf8");

test.each([
  ["[]", notLibraryThingMessage],
  ['[{"title":"Dune"}]', notLibraryThingMessage],
  ["42", notLibraryThingMessage],
  ['"text"', notLibraryThingMessage],
  ["null", notLibraryThingMessage],
  ["{}", noBooksMessage],
  ['{"1":{"title":""},"2":{"books_id":"2"},"3":null,"4":"Dune","5":["Dune"]}', noBooksMessage],
  ['{"1":{"title":"   "}}', noBooksMessage],
])("%s fails with %j", async (text, message) => {
  await expect(read(text)).rejects.toThrow(message);
});

test("text that is not JSON fails in words, not with the parser's message", async () => {
  await expect(read("{not json")).rejects.toThrow(/^This file is not valid JSON\.$/);
});

test("entries come in key order: whole-number keys ascending, then the rest in file order", async () => {
  const batch = await read(
    '{"b":{"title":"B"},"10":{"title":"Ten"},"a":{"title":"A"},"2":{"title":"Two"},"007":{"title":"Seven"},"99999999999":{"title":"Big"}}',
  );
  expect(batch.items.map((item) => item.book.title)).toEqual(["Two", "Ten", "Big", "B", "A", "Seven"]);
});

test("several objects back to back are read as one export, never only the first", async () => {
  const batch = await read('{"2":{"title":"Two","series":["Tide"]}}\n{"1":{"title":"One","series":["Tide","Gezeiten Reihe"]}}');
  expect(batch.items.map((item) => [item.book.title, item.book.series])).toEqual([
    ["One", "Tide"],
    ["Two", "Tide"],
  ]);
  await expect(read('{"1":{"title":"One"}} [1]')).rejects.toThrow(/^This file is not valid JSON\.$/);
  await expect(read('{"1":{"title":"One"}} {"2":')).rejects.toThrow(/^This file is not valid JSON\.$/);
});

test("a member named __proto__ stays an entry, not a prototype", async () => {
  const batch = await read('{"__proto__":{"title":"Proto"},"1":{"title":"One"}}');
  expect(batch.items.map((item) => item.book.title)).toEqual(["One", "Proto"]);
});

test("malformed members are coerced or ignored one by one", async () => {
  const batch = await readJson({
    1: {
      title: 1984,
      authors: "Orwell",
      collections: "Owned",
      series: { name: "x" },
      tags: [1, null, " dystopia "],
      genre: "Fiction",
      format: { text: "Hardcover" },
      pages: "many",
      rating: "5",
      date: 1949,
      entrydate: "03/02/2018",
      books_id: { id: 1 },
    },
  });
  expect(batch.items[0].book).toEqual({
    id: "id-1",
    title: "1984",
    author: "Unknown author",
    additionalAuthors: [],
    status: "not_started",
    owned: true,
    shelfIds: [],
    tags: ["1", "dystopia"],
    metadataSource: "librarything",
    sourceIds: {},
    dateAdded: readingTime,
    readDates: [],
    createdAt: readingTime,
    updatedAt: readingTime,
    publicationYear: 1949,
    format: "Hardcover",
    genre: "Fiction",
  });
});

describe("a small export of six entries", async () => {
  const batch = await read(fixture);
  const byTitle = (title: string) => {
    const item = batch.items.find((entry) => entry.book.title === title);
    if (!item) throw new Error(`no item titled ${title}`);
    return item;
  };

  test("titled entries in key order; the blank-titled one and non-entries are skipped with one note", () => {
    expect(batch.source).toBe("librarything");
    expect(batch.items.map((item) => item.book.sourceIds)).toEqual([
      { librarything: "31000002" },
      { librarything: "31000003" },
      { librarything: "31000004" },
      { librarything: "31000006" },
      { librarything: "218734501" },
    ]);
    expect(batch.warnings).toEqual([...libraryThingWarnings, "1 LibraryThing entry without a title was skipped."]);
  });

  test("a fully described entry", () => {
    expect(byTitle("The Fellowship of the Ring")).toEqual({
      shelfNames: ["Your library"],
      book: {
        id: "id-5",
        title: "The Fellowship of the Ring",
        author: "J. R. R. Tolkien",
        additionalAuthors: [],
        isbn: "9780395489317",
        series: "The Lord of the Rings",
        publicationYear: 1954,
        publisher: "Houghton Mifflin",
        language: "eng",
        pages: 432,
        format: "Paperback",
        status: "read",
        owned: true,
        shelfIds: [],
        rating: 4.5,
        tags: ["fantasy", "classics"],
        genre: "Fiction and Literature",
        metadataSource: "librarything",
        sourceIds: { librarything: "218734501" },
        dateAdded: "2018-02-03T00:00:00.000Z",
        readDates: ["2019-08-14"],
        createdAt: readingTime,
        updatedAt: readingTime,
      },
    });
  });

  test("a list of ISBNs, a numeric id, a rating as text, a localised format and no date", () => {
    const { book, shelfNames } = byTitle("The Two Towers");
    expect(book).toMatchObject({ isbn: "9780618002238", pages: 352, format: "Other", series: "The Lord of the Rings" });
    expect(book).toMatchObject({ status: "read", owned: false, dateAdded: readingTime });
    expect(book).not.toHaveProperty("rating");
    expect(book).not.toHaveProperty("publicationYear");
    expect(shelfNames).toEqual(["Read but unowned"]);
  });

  test("an empty author list, a series as text, DNF over To read, and a padded read date", () => {
    const { book, shelfNames } = byTitle("The Return of the King");
    expect(book).toMatchObject({ author: "Unknown author", series: "The Lord of the Rings", status: "did_not_finish" });
    expect(book.readDates).toEqual(["2021-01-05"]);
    expect(shelfNames).toEqual(["Wishlist"]);
  });

  test("entities decoded; an editor is no author; an author without a first-last name", () => {
    const { book, shelfNames } = byTitle("Harry Potter and the Philosopher's Stone & more");
    expect(book).toMatchObject({
      author: "J. K. Rowling",
      additionalAuthors: ["Writer Second"],
      publisher: "Bloomsbury & Co",
      series: "Harry Potter",
      status: "read",
      review: "Loved it.",
    });
    expect(shelfNames).toEqual(["Currently reading"]);
  });

  test("a Cyrillic entry: author from the last-first name, ISBN from the original, audio format", () => {
    const { book, shelfNames } = byTitle("Война и мир");
    expect(book).toMatchObject({
      author: "Лев Толстой",
      isbn: "9785170903352",
      format: "Audiobook",
      series: "War and Peace",
      status: "not_started",
      owned: false,
    });
    expect(shelfNames).toEqual([]);
  });
});
