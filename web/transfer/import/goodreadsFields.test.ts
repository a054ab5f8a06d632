import {
  goodreadsDate,
  goodreadsStatus,
  goodreadsTimestamp,
  isGoodreadsStatusShelf,
  parseGoodreadsTitle,
  splitTrailingParenthesis,
  unwrapSpreadsheetText,
} from "./goodreadsFields";

test.each([
  ["=0439023483", "0439023483"],
  ['="0439023483"', "0439023483"],
  ["=", ""],
  ['=""', ""],
  [" 9780439023481 ", "9780439023481"],
  ['978"', "978"],
])("unwrapSpreadsheetText(%j) is %j", (cell, expected) => {
  expect(unwrapSpreadsheetText(cell)).toBe(expected);
});

test.each([
  ["2021/03/07", "2021-03-07"],
  [" 2021/03/07 ", "2021-03-07"],
  ["2021/13/40", "2021-13-40"],
  ["2021/3/7", undefined],
  ["1/1/23", undefined],
  ["2021-03-07", undefined],
  ["", undefined],
])("goodreadsDate(%j) is %j", (cell, expected) => {
  expect(goodreadsDate(cell)).toBe(expected);
});

test("goodreadsTimestamp is the start of the UTC day, or nothing", () => {
  expect(goodreadsTimestamp("2020/01/15")).toBe("2020-01-15T00:00:00.000Z");
  expect(goodreadsTimestamp("")).toBeUndefined();
});

test.each([
  ["read", "read"],
  ["currently-reading", "currently_reading"],
  [" To-Read ", "want_to_read"],
  ["did-not-finish", "not_started"],
  ["", "not_started"],
  ["constructor", "not_started"],
])("goodreadsStatus(%j) is %j", (cell, expected) => {
  expect(goodreadsStatus(cell)).toBe(expected);
});

test.each([
  ["to-read", true],
  [" Currently-Reading ", true],
  ["read", true],
  ["favourites", false],
  ["toString", false],
])("isGoodreadsStatusShelf(%j) is %j", (name, expected) => {
  expect(isGoodreadsStatusShelf(name)).toBe(expected);
});

test.each([
  ["Name ((Saga), #2)", { base: "Name", content: "(Saga), #2" }],
  ["A (B, #1)(C, #2)", { base: "A (B, #1)", content: "C, #2" }],
  ["(Only Parenthesis)", undefined],
  ["Title ()", undefined],
  ["Broken)", undefined],
  ["No parenthesis", undefined],
])("splitTrailingParenthesis(%j) is %j", (text, expected) => {
  expect(splitTrailingParenthesis(text)).toEqual(expected);
});

test.each([
  ["Night Harbor (Tide Cycle, #2)", { title: "Night Harbor", series: "Tide Cycle", seriesVolume: "2" }],
  ["  Night Harbor (Tide Cycle,#1.5)  ", { title: "Night Harbor", series: "Tide Cycle", seriesVolume: "1.5" }],
  ["Box (Tide Cycle, #1-3)", { title: "Box", series: "Tide Cycle", seriesVolume: "1-3" }],
  ["Box (Tide Cycle, #1 & 2)", { title: "Box", series: "Tide Cycle", seriesVolume: "1 & 2" }],
  ["Box (Tide Cycle, #1 AND 2)", { title: "Box", series: "Tide Cycle", seriesVolume: "1 AND 2" }],
  ["Box (Tide Cycle, #1, 2)", { title: "Box", series: "Tide Cycle", seriesVolume: "1, 2" }],
  ["Box (Tide Cycle, #1\u20133)", { title: "Box", series: "Tide Cycle", seriesVolume: "1\u20133" }],
  ["Box (Tide, Moon, #4)", { title: "Box", series: "Tide, Moon", seriesVolume: "4" }],
  ["Night Harbor (Tide Cycle #2)", { title: "Night Harbor (Tide Cycle #2)" }],
  ["Night Harbor (Tide Cycle, #two)", { title: "Night Harbor (Tide Cycle, #two)" }],
  ["Statistics (International Edition)", { title: "Statistics (International Edition)" }],
  ["A (B, #1)(C, #2)", { title: "A (B, #1)", series: "C", seriesVolume: "2" }],
  ["Name ((Saga), #2)", { title: "Name", series: "(Saga)", seriesVolume: "2" }],
  ["Mort (Discworld, #4; Death, #1)", { title: "Mort", series: "Discworld", seriesVolume: "4" }],
  ["(Tide Cycle, #2)", { title: "(Tide Cycle, #2)" }],
  ["Night Harbor Tide Cycle, #2)", { title: "Night Harbor Tide Cycle, #2)" }],
  ["Title ( , #2)", { title: "Title ( , #2)" }],
])("parseGoodreadsTitle(%j) is %j", (cell, expected) => {
  expect(parseGoodreadsTitle(cell)).toEqual(expected);
});
