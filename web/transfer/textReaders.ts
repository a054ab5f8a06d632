// Small readers that turn one cell or member of an outside file into a field value, or nothing.
import { bookFormats } from "../data/records";
import { collapseWhitespace } from "../data/textKeys";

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

/** The parts between commas, each trimmed, empty parts dropped. */
export function splitCommaList(value: unknown): string[] {
  if (typeof value !== "string") return [];
  return value
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

/** The names between commas, inner white space collapsed, empty names dropped. */
export function splitNameList(value: unknown): string[] {
  if (typeof value !== "string") return [];
  return value
    .split(",")
    .map(collapseWhitespace)
    .filter((part) => part !== "");
}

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
  for (const [needles, format] of bindingRules) {
    if (needles.some((needle) => text.includes(needle))) return format;
  }
  return "Other";
}
