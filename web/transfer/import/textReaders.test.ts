import { collapseWhitespace, decodeHtmlEntities, formatFromBinding, optionalText, positiveNumber, splitCommaList, splitNameList } from "./textReaders";

test.each([
  ["  a  b\t\nc ", "a b c"],
  [undefined, ""],
])("collapseWhitespace(%j) is %j", (input, expected) => {
  expect(collapseWhitespace(input)).toBe(expected);
});

test.each([
  ["  Corgi ", "Corgi"],
  ["   ", undefined],
  ["", undefined],
  [undefined, undefined],
  [42, undefined],
])("optionalText(%j) is %j", (input, expected) => {
  expect(optionalText(input)).toBe(expected);
});

test.each([
  [" 320 ", 320],
  ["1.5", 1.5],
  [12, 12],
  ["", undefined],
  ["0", undefined],
  ["-3", undefined],
  ["twelve", undefined],
  ["Infinity", undefined],
  [undefined, undefined],
  [Number.NaN, undefined],
])("positiveNumber(%j) is %j", (input, expected) => {
  expect(positiveNumber(input)).toBe(expected);
});

test("comma lists trim their parts and drop empty ones; name lists also collapse inner blanks", () => {
  expect(splitCommaList(" to-read, favourites,, sci-fi ,")).toEqual(["to-read", "favourites", "sci-fi"]);
  expect(splitNameList("Ann  Lee, ,  Bo \t Chen")).toEqual(["Ann Lee", "Bo Chen"]);
  expect(splitCommaList(undefined)).toEqual([]);
});

test.each([
  ["Mass Market Paperback", "Mass Market Paperback"],
  ["Hardcover", "Hardcover"],
  ["Hardback", "Hardcover"],
  ["hardcover graphic novel", "Hardcover"],
  [" Paperback ", "Paperback"],
  ["Kindle Edition", "eBook"],
  ["ebook", "eBook"],
  ["Electronic resource", "eBook"],
  ["Audio CD", "Audiobook"],
  ["Manga", "Graphic Novel"],
  ["Comic book", "Graphic Novel"],
  ["Omnibus edition", "Omnibus"],
  ["Leather Bound", "Other"],
  ["", undefined],
  ["   ", undefined],
  [undefined, undefined],
])("formatFromBinding(%j) is %j", (input, expected) => {
  expect(formatFromBinding(input)).toBe(expected);
});

test.each([
  ["Philosopher&#039;s Stone", "Philosopher's Stone"],
  ["Simon &amp; Schuster", "Simon & Schuster"],
  ["&#x27;quoted&#X27;", "'quoted'"],
  ["&lt;b&gt; &quot;x&quot; &nbsp;", '<b> "x" \u00a0'],
  ["&amp;lt; stays one step", "&lt; stays one step"],
  ["&#0; &#xD800; &#1114112;", "\uFFFD \uFFFD \uFFFD"],
  ["&unknown; & alone &#;", "&unknown; & alone &#;"],
  ["&#128214; book", "\u{1F4D6} book"],
])("decodeHtmlEntities(%j) is %j", (text, expected) => {
  expect(decodeHtmlEntities(text)).toBe(expected);
});
