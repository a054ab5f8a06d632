import {
  firstNameFirst,
  isLibraryThingOwned,
  isLibraryThingStatusCollection,
  isoDateOnly,
  leadingYear,
  libraryThingPublisher,
  libraryThingStatus,
  pickLibraryThingIsbn,
} from "./libraryThingFields";

test.each([
  ["Tolkien, J. R. R.", "J. R. R. Tolkien"],
  ["  Le Guin,Ursula K.  ", "Ursula K. Le Guin"],
  ["Dumas, Alexandre, père", "Alexandre, père Dumas"],
  ["Homer", "Homer"],
  ["Plato,", "Plato,"],
  ["   ", undefined],
  [undefined, undefined],
])("firstNameFirst(%j) is %j", (name, expected) => {
  expect(firstNameFirst(name)).toBe(expected);
});

test.each<[string, unknown, unknown, string | undefined]>([
  ["an object of ten and thirteen characters gives the thirteen", { "0": "0-395-48931-2", "2": "978-0-395-48931-7" }, undefined, "9780395489317"],
  ["a list gives its thirteen-character element", ["0618002235", "9780618002238"], undefined, "9780618002238"],
  ["a text stands alone", "0-618-00223-5", undefined, "0618002235"],
  ["only the original ISBN", undefined, "978-5-17-090335-2", "9785170903352"],
  ["a thirteen-character original beats a ten-character ISBN", "0618002235", "9780618002238", "9780618002238"],
  ["without thirteen characters, the first one", ["", "061800223x", "0395489318"], "", "061800223X"],
  ["nothing usable", { a: "", b: "n/a" }, "", undefined],
  ["no members at all", undefined, undefined, undefined],
])("ISBN: %s", (_case, isbn, original, expected) => {
  expect(pickLibraryThingIsbn(isbn, original)).toBe(expected);
});

test.each([
  ["Houghton Mifflin (1994), Edition: 2nd", "Houghton Mifflin"],
  ["Bloomsbury, London", "Bloomsbury"],
  ["(1994) Penguin", "(1994) Penguin"],
  ["  ", undefined],
  [", 1994", undefined],
  [undefined, undefined],
])("libraryThingPublisher(%j) is %j", (publication, expected) => {
  expect(libraryThingPublisher(publication)).toBe(expected);
});

test.each([
  ["1954", 1954],
  ["1999-05-01", 1999],
  ["c1999", undefined],
  ["?", undefined],
  ["no date", undefined],
  ["99", undefined],
  [undefined, undefined],
])("leadingYear(%j) is %j", (date, expected) => {
  expect(leadingYear(date)).toBe(expected);
});

test.each([
  [" 2021-01-05 ", "2021-01-05"],
  ["2021-1-5", undefined],
  ["2021/01/05", undefined],
  ["2021-01-05T10:00", undefined],
  [20210105, undefined],
])("isoDateOnly(%j) is %j", (text, expected) => {
  expect(isoDateOnly(text)).toBe(expected);
});

test.each([
  ["Owned", true],
  [" UNREAD ", true],
  ["Read", true],
  ["To read", true],
  ["dnf", true],
  ["Did not finish (DNF)", true],
  ["Read but unowned", false],
  ["Your library", false],
  ["Wishlist", false],
])("isLibraryThingStatusCollection(%j) is %j", (name, expected) => {
  expect(isLibraryThingStatusCollection(name)).toBe(expected);
});

test.each<[string[], boolean, string, boolean]>([
  [["DNF", "To read"], false, "did_not_finish", false],
  [["Did not finish (DNF)", "Read"], true, "did_not_finish", false],
  [["To read", "Read"], false, "want_to_read", false],
  [["Owned", "Read but unowned"], false, "read", false],
  [["Owned", "read"], false, "read", true],
  [["Your library"], true, "read", false],
  [["OWNED", "Your library"], false, "not_started", true],
  [[], false, "not_started", false],
])("collections %j with a read date %j: status %j, owned %j", (collections, hasReadDate, status, owned) => {
  expect(libraryThingStatus(collections, hasReadDate)).toBe(status);
  expect(isLibraryThingOwned(collections)).toBe(owned);
});
