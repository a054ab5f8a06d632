// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { useStandInServer } from "../../test/standInServer.vitest";
import { draftFromBook, type BookDraft } from "../editor/bookEditorDraft";
import {
  completeCandidate,
  findRepairRecord,
  gatherCatalogCovers,
  noCatalogCoversMessage,
  noIsbnMatchMessage,
  noTitleMatchMessage,
  searchCandidates,
} from "./catalogLookup";
import { isIsbnQuery } from "../../data/records/isbn";

const context = useStandInServer();

const draft = (fields: Partial<BookDraft>): BookDraft => ({ ...draftFromBook(undefined, { newId: () => "new-1" }), ...fields });
const searches = () => context.server.requests.filter((request) => request.path === "/metadata/search").map((request) => request.search);

const leftHand = { title: "The Left Hand of Darkness", author: "Ursula K. Le Guin" };
const leftHandCover = "https://covers.example.test/left-hand.jpg";

describe("isIsbnQuery", () => {
  test.each([
    ["a hyphenated ISBN-13 (17 characters)", "978-0-441-47812-5", true],
    ["an ISBN-10 ending in x", "044147812x", true],
    ["9 digits alone", "044147812", false],
    ["a title", "The Left Hand of Darkness", false],
    ["21 characters of digits and spaces", "978 0441 4781 25 0000", false],
    ["blanks around an ISBN", "  9780441478125  ", true],
  ])("%s", (_case, query, isbn) => {
    expect(isIsbnQuery(query)).toBe(isbn);
  });
});

describe("searching", () => {
  test("malformed records of an answer are left out and the rest kept in order", async () => {
    context.server.answerNext("/metadata/search", {
      status: 200,
      body: { results: [null, { title: "First", author: 3 }, { author: "No title" }, "junk", { title: "Second", pages: "12" }] },
    });
    const results = await searchCandidates("anything", false);
    expect(results.map((result) => [result.title, result.author, result.pages])).toEqual([
      ["First", "3", undefined],
      ["Second", "", 12],
    ]);
  });

  test("an answer without a list gives no results; a server error keeps its message", async () => {
    context.server.answerNext("/metadata/search", { status: 200, body: { results: "none" } });
    expect(await searchCandidates("x", false)).toEqual([]);
    context.server.answerNext("/metadata/search", { status: 502, body: { error: "Catalogue down." } });
    await expect(searchCandidates("x", false)).rejects.toThrow("Catalogue down.");
  });
});

describe("completeCandidate", () => {
  test("details lay their fields over the record and the covers are gathered", async () => {
    const [candidate] = await searchCandidates("piranesi", false);
    context.server.answerNext("/metadata/details", {
      status: 200,
      body: { details: { ...candidate, description: "<p>Halls.</p>", coverUrl: "https://c/d.jpg", coverUrls: ["https://c/e.jpg"], subjects: "bad" } },
    });
    const record = await completeCandidate({ ...candidate, coverUrl: "https://c/s.jpg", coverUrls: ["https://c/f.jpg"] });
    expect(record).toMatchObject({
      title: "Piranesi",
      description: "<p>Halls.</p>",
      coverUrl: "https://c/d.jpg",
      coverUrls: ["https://c/e.jpg", "https://c/f.jpg", "https://c/d.jpg"],
      subjects: ["Fantasy"],
    });
  });

  test("empty texts in the details are missing and keep the search's values", async () => {
    const [candidate] = await searchCandidates("piranesi", false);
    context.server.answerNext("/metadata/details", { status: 200, body: { details: { ...candidate, coverUrl: "", author: " ", description: "" } } });
    const record = await completeCandidate({ ...candidate, coverUrl: "https://c/s.jpg", description: "Halls." });
    expect(record).toMatchObject({ coverUrl: "https://c/s.jpg", author: candidate.author, description: "Halls.", coverUrls: ["https://c/s.jpg"] });
  });

  test("a failed details call gives the record as the search gave it", async () => {
    const [candidate] = await searchCandidates("piranesi", false);
    context.server.answerNext("/metadata/details", { status: 500, body: { error: "No." } });
    expect(await completeCandidate(candidate)).toEqual({ ...candidate, coverUrls: [] });
  });
});

describe("findRepairRecord", () => {
  test("an ISBN without a record fails with the ISBN text and makes no title search", async () => {
    await expect(findRepairRecord(draft({ ...leftHand, isbn: "978-0-00-000000-2" }))).rejects.toThrow(noIsbnMatchMessage);
    expect(searches()).toEqual(["?isbn=978-0-00-000000-2"]);
  });

  test("without an ISBN a close title and author match is completed by its details", async () => {
    const record = await findRepairRecord(draft({ title: " piranesi ", author: "CLARKE" }));
    expect(searches()).toEqual(["?q=piranesi+CLARKE"]);
    expect(record).toMatchObject({ title: "Piranesi", description: "<p>A house of endless halls.</p>" });
  });

  test("a result with another title is not close enough", async () => {
    await expect(findRepairRecord(draft({ title: "Left Hand", author: "Le Guin" }))).rejects.toThrow(noTitleMatchMessage);
  });
});

describe("gatherCatalogCovers", () => {
  test.each([
    ["exact covers only, every alternate among them", "9780441478125", "1 exact-ISBN cover loaded. No additional title/author artwork was found."],
    ["no ISBN", "", "1 catalog cover loaded by title and author."],
    [
      "an ISBN without artwork",
      "9780000000002",
      "1 alternate-edition cover loaded by title and author because the current ISBN did not return usable artwork.",
    ],
  ])("%s", async (_case, isbn, message) => {
    expect(await gatherCatalogCovers(draft({ ...leftHand, isbn }))).toEqual({ covers: [leftHandCover], message });
  });

  test("exact artwork first, then other editions found by title and author", async () => {
    const other = { source: "googlebooks", workId: "gb-2", ...leftHand, coverUrl: "https://c/other.jpg", coverUrls: [leftHandCover] };
    context.server.answerNext("/metadata/search", { status: 200, body: { results: [{ ...leftHand, source: "x", coverUrl: leftHandCover }] } });
    context.server.answerNext("/metadata/search", {
      status: 200,
      body: { results: [{ title: "Unrelated", author: "Someone", coverUrl: "https://c/no.jpg" }, other] },
    });
    const { covers, message } = await gatherCatalogCovers(draft({ ...leftHand, isbn: "9780441478125" }));
    expect(covers).toEqual([leftHandCover, "https://c/other.jpg"]);
    expect(message).toBe("2 catalog covers loaded. Exact-ISBN artwork is shown first, followed by alternate editions found by title and author.");
  });

  test("no artwork anywhere fails", async () => {
    await expect(gatherCatalogCovers(draft({ title: "Piranesi", author: "Susanna Clarke" }))).rejects.toThrow(noCatalogCoversMessage);
  });
});
