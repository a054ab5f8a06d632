// Small readers that turn one cell or member of an outside file into a field value, or nothing.
import { bookFormats } from "../../data/records/records";
import { collapseWhitespace } from "../../data/records/textKeys";

export { collapseWhitespace };

type BookFormat = (typeof bookFormats)[number];

/** The trimmed text; nothing when that is empty or the input is not text. */
export function optionalText(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const trimmed = value.trim();
  return trimmed === "" ? undefined : trimmed;
}

/** A finite number above 0 from a text (or a number), otherwise nothing; fractions stay. */
export function positiveNumber(value: unknown): number | undefined {
  const number = typeof value === "number" ? value : typeof value === "string" ? Number(value.trim()) : NaN;
  return Number.isFinite(number) && number > 0 ? number : undefined;
}

/** The parts between commas, each read by `read`, empty ones dropped; one pass, as readers call it for every row. */
function commaParts(value: unknown, read: (part: string) => string): string[] {
  if (typeof value !== "string" || value === "") return [];
  const parts: string[] = [];
  for (const part of value.split(",")) {
    const text = read(part);
    if (text !== "") parts.push(text);
  }
  return parts;
}

/** The parts between commas, each trimmed, empty parts dropped. */
export const splitCommaList = (value: unknown): string[] => commaParts(value, (part) => part.trim());

/** The names between commas, inner white space collapsed, empty names dropped. */
export const splitNameList = (value: unknown): string[] => commaParts(value, collapseWhitespace);

// Earlier rows win: a mass-market paperback is never a plain paperback, a hardcover graphic novel a hardcover.
const bindingRules: ReadonlyArray<readonly [readonly string[], BookFormat]> = [
  [["mass market"], "Mass Market Paperback"],
  [["hardcover", "hardback"], "Hardcover"],
  [["paperback"], "Paperback"],
  [["ebook", "kindle", "electronic"], "eBook"],
  [["audio"], "Audiobook"],
  [["graphic", "manga", "comic"], "Graphic Novel"],
  [["omnibus"], "Omnibus"],
];

/** One of the library's format names for a free binding text, or nothing for an empty one. */
export function formatFromBinding(value: unknown): BookFormat | undefined {
  if (typeof value !== "string") return undefined;
  const text = value.trim().toLowerCase();
  if (text === "") return undefined;
  // Plain loops: every row of a file has a binding, and a callback per rule costs more than the test.
  for (const [needles, format] of bindingRules) {
    for (let i = 0; i < needles.length; i += 1) if (text.includes(needles[i])) return format;
  }
  return "Other";
}

const namedEntities: Readonly<Record<string, string>> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: "\u00a0",
  ndash: "\u2013",
  mdash: "\u2014",
  hellip: "\u2026",
  lsquo: "\u2018",
  rsquo: "\u2019",
  ldquo: "\u201c",
  rdquo: "\u201d",
  laquo: "\u00ab",
  raquo: "\u00bb",
};

function characterOf(codePoint: number): string {
  const valid = codePoint > 0 && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
  return valid ? String.fromCodePoint(codePoint) : "\ufffd";
}

/**
 * HTML character references ("&#039;", "&#x27;", "&amp;") as the characters they stand for, in one pass,
 * so "&amp;lt;" reads as "&lt;". Unknown names stay as written.
 */
export function decodeHtmlEntities(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(/&(?:#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6})|([a-zA-Z]+));/g, (whole, decimal, hex, name) => {
    if (decimal !== undefined) return characterOf(Number.parseInt(decimal, 10));
    if (hex !== undefined) return characterOf(Number.parseInt(hex, 16));
    return Object.hasOwn(namedEntities, name) ? namedEntities[name] : whole;
  });
}
