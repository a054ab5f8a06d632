import { describe, expect, test } from "vitest";
import { makeBook } from "../../test/fixtures";
import type { Book } from "../../data/records/records";
import { buildIdentityIndex, identityKeys } from "./identityKeys";
import { findImportMatches } from "./importMatch";
import type { PlanSource } from "./importHistory";

describe("identity keys", () => {
  test.each([
    [
      "source ids, then the ISBN as written, then title and author",
      { sourceIds: { goodreads: "17", librarything: "" }, isbn: "0-395-48931-2", title: "The  Hobbit!", author: "J.R.R. Tolkien" },
      ["source:goodreads:17", "isbn:0395489312", "title:the hobbit|j r r tolkien"],
    ],
    ["accents and non-Latin letters stay", { title: "Война и мир", author: "Лев Толстой" }, ["title:война и мир|лев толстой"]],
    ["accents are not folded", { title: "Café", author: "Zoë" }, ["title:café|zoë"]],
    ["a title without letters or digits proves nothing", { title: "?!", author: "Anon" }, []],
    [
      "a source id given as a number is compared as text",
      { sourceIds: { librarything: 218734502 as unknown as string }, title: "?" },
      ["source:librarything:218734502"],
    ],
  ])("%s", (_, fields, keys) => {
    expect(identityKeys(makeBook(fields as Partial<Book>))).toEqual(keys);
  });
});

describe("matching an imported book", () => {
  const library = [
    makeBook({ id: "gr", title: "Mort", author: "Terry Pratchett", sourceIds: { goodreads: "100001" } }),
    makeBook({ id: "isbn13", title: "Other Title", author: "Someone", isbn: "9780552131063" }),
    makeBook({ id: "war", title: "Война и мир", author: "Лев Толстой" }),
    makeBook({ id: "anna", title: "Анна Каренина", author: "Лев Толстой" }),
    makeBook({ id: "twin-1", title: "Twin", author: "A", isbn: "1111111111" }),
    makeBook({ id: "twin-2", title: "Twin copy", author: "B", isbn: "1111111111" }),
    makeBook({ id: "lt", title: "The Fellowship of the Ring", author: "J. R. R. Tolkien", sourceIds: { librarything: "218734501" } }),
    // Arrived through an own-format file or a sync pull with its LibraryThing id as a number.
    makeBook({ id: "lt-number", title: "The Two Towers", author: "J. R. R. Tolkien", sourceIds: { librarything: 218734502 as unknown as string } }),
    makeBook({ id: "fellowship", title: "The Fellowship of the Ring", author: "J. R. R. Tolkien", isbn: "0395489312" }),
  ];
  const index = buildIdentityIndex(library);

  test.each<[string, Partial<Book>, PlanSource, string[]]>([
    [
      "the source id wins over ISBN and title",
      { sourceIds: { goodreads: "100001" }, title: "Other Title", author: "Someone", isbn: "9780552131063" },
      "goodreads",
      ["gr"],
    ],
    ["the same ISBN form matches", { title: "Renamed", author: "X", isbn: "978-0-552-13106-3" }, "goodreads", ["isbn13"]],
    ["the ten-character form is another key", { title: "Renamed", author: "X", isbn: "0552131067" }, "goodreads", []],
    ["title and author keys match", { title: "MORT", author: "terry  pratchett" }, "goodreads", ["gr"]],
    ["a Cyrillic title matches itself", { title: "Война и мир", author: "Лев Толстой" }, "goodreads", ["war"]],
    ["another Cyrillic title of the same author stays apart", { title: "Воскресение", author: "Лев Толстой" }, "goodreads", []],
    ["an ISBN held by two books is ambiguous", { title: "Twin", author: "A", isbn: "1111111111" }, "goodreads", ["twin-1", "twin-2"]],
    ["LibraryThing matches its entry id", { sourceIds: { librarything: "218734501" }, isbn: "0395489312" }, "librarything", ["lt"]],
    ["LibraryThing matches an entry id the library holds as a number", { sourceIds: { librarything: "218734502" } }, "librarything", ["lt-number"]],
    [
      "LibraryThing never matches by ISBN or title",
      { sourceIds: { librarything: "999" }, title: "The Fellowship of the Ring", author: "J. R. R. Tolkien", isbn: "0395489312" },
      "librarything",
      [],
    ],
  ])("%s", (_, fields, source, ids) => {
    const matches = findImportMatches(makeBook({ id: "candidate", ...fields }), index, source);
    expect([...matches].sort()).toEqual(ids);
  });
});
