import { parseCsv, readCsv, tokenizeCsv } from "./csv";

const rowsOf = (text: string) => tokenizeCsv(text).rows;

test("LF and CRLF line ends give the same rows, and the last line needs no line break", () => {
  const expected = [
    ["a", "b"],
    ["1", "2"],
    ["3", "4"],
  ];
  expect(rowsOf("a,b\n1,2\n3,4\n")).toEqual(expected);
  expect(rowsOf("a,b\r\n1,2\r\n3,4\r\n")).toEqual(expected);
  expect(rowsOf("a,b\r\n1,2\r\n3,4")).toEqual(expected);
});

test.each([
  ['"x, y",z', ["x, y", "z"]],
  ['"two\nlines",z', ["two\nlines", "z"]],
  ['"say ""hi""",z', ['say "hi"', "z"]],
  ['ab"c,d"e,f', ["abc,de", "f"]],
  ['=""', ["="]],
  ['="0439023483",x', ["=0439023483", "x"]],
  ['"=""1401249000""",x', ['="1401249000"', "x"]],
  ["a\rb,c", ["a\rb", "c"]],
  ['"end\r"', ["end"]],
  ["a,,", ["a", "", ""]],
])("the cells of %j are %j", (text, cells) => {
  expect(rowsOf(text)).toEqual([cells]);
});

test("rows after the first whose cells are all empty are dropped as they are read", () => {
  expect(rowsOf("a,b\n\n\r\n,\n1,2\n\n")).toEqual([
    ["a", "b"],
    ["1", "2"],
  ]);
  expect(rowsOf("\n".repeat(1000))).toEqual([[""]]);
  expect(rowsOf('a\n""\n , \n')).toEqual([["a"], [" ", " "]]);
});

test("an empty text has no rows, a lone line break one empty row", () => {
  expect(rowsOf("")).toEqual([]);
  expect(rowsOf("\n")).toEqual([[""]]);
});

test("records: header trimmed and freed of its byte-order mark, short rows padded, long rows cut", () => {
  const records = parseCsv("\uFEFF Title , Author\nDune,Herbert,extra\nEmma\n");
  expect(records).toEqual([
    { Title: "Dune", Author: "Herbert" },
    { Title: "Emma", Author: "" },
  ]);
});

test("rows whose cells are all empty are dropped, a row of blanks is kept, cells are not trimmed", () => {
  const records = parseCsv("a,b\n\n,\n , \n1,2\n");
  expect(records).toEqual([
    { a: " ", b: " " },
    { a: "1", b: "2" },
  ]);
});

test("of two equal header names the later column wins", () => {
  expect(parseCsv("x,y,x\n1,2,3\n")).toEqual([{ x: "3", y: "2" }]);
});

test("a column named like an object member stays a plain cell", () => {
  const [record] = parseCsv("__proto__,constructor\nevil,value\n");
  expect(record["__proto__"]).toBe("evil");
  expect(record["constructor"]).toBe("value");
  expect(Object.keys(record)).toEqual(["__proto__", "constructor"]);
});

test("a quote that never closes is reported with the line it opened on", () => {
  const table = readCsv('a,b\n1,2\n3,"unclosed\n5,6\n7,8\n');
  expect(table.unclosedQuoteLine).toBe(3);
  expect(table.records).toEqual([
    { a: "1", b: "2" },
    { a: "3", b: "unclosed\n5,6\n7,8\n" },
  ]);
  expect(readCsv('a\n"closed\nacross lines"\n').unclosedQuoteLine).toBeUndefined();
});
