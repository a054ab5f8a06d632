// Comparison keys for titles, authors, series and shelf names, and the shared collators.

const collators = new Map<string, Intl.Collator>();
/** The default collator is asked for in hot comparisons, so its lookup skips building a key. */
let defaultCollator: Intl.Collator | undefined;

/** One collator per locale and option set, built once and reused for every comparison. */
export function sharedCollator(options?: Intl.CollatorOptions, locale?: string): Intl.Collator {
  if (options === undefined && locale === undefined) return (defaultCollator ??= new Intl.Collator());
  const key = `${locale ?? ""}|${JSON.stringify(options ?? {})}`;
  let collator = collators.get(key);
  if (!collator) {
    collator = new Intl.Collator(locale, options);
    collators.set(key, collator);
  }
  return collator;
}

let base: Intl.Collator | undefined;
let sort: Intl.Collator | undefined;
/** Compares ignoring case and accents (locale comparison at base strength). */
export const baseCollator = () => (base ??= sharedCollator({ sensitivity: "base" }));
/** The library's sort collator: numeric, base strength. */
export const sortCollator = () => (sort ??= sharedCollator({ numeric: true, sensitivity: "base" }));

/** Whether the text is printable ASCII with single blanks between its words and none at either end. */
function isCollapsedAscii(text: string): boolean {
  const last = text.length - 1;
  for (let i = 0; i <= last; i += 1) {
    const code = text.charCodeAt(i);
    if (code === 0x20) {
      if (i === 0 || i === last || text.charCodeAt(i - 1) === 0x20) return false;
    } else if (code < 0x21 || code > 0x7e) return false;
  }
  return true;
}

/** Every run of white space replaced by one blank, then trimmed; nothing reads as the empty text. */
export function collapseWhitespace(text: unknown): string {
  if (typeof text !== "string") return "";
  // Readers collapse a name or two per row of a file, most of them already in this form.
  return isCollapsedAscii(text) ? text : text.replace(/\s+/gu, " ").trim();
}

/** The Latin comparison key: accents removed, lower case, runs of anything but a–z and 0–9 as one blank. */
export function normalizeMatchText(text: unknown): string {
  if (typeof text !== "string") return "";
  return text
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLocaleLowerCase()
    .replace(/[^a-z0-9]+/g, " ")
    .trim();
}

/** A key that keeps letters and digits of every script, accents included. */
export function identityKeyText(text: unknown): string {
  if (typeof text !== "string") return "";
  return (
    asciiKeyText(text) ??
    collapseWhitespace(text)
      .toLocaleLowerCase()
      .replace(/[^\p{L}\p{N}\p{M}]+/gu, " ")
      .trim()
  );
}

// Lower-casing Latin letters follows the locale (Turkish dots its capital I), so the plain mapping of
// ASCII is taken only where the locale lower-cases A–Z as a–z.
let asciiLowersPlainly: boolean | undefined;
const lowersAsciiPlainly = () => (asciiLowersPlainly ??= "ABCDEFGHIJKLMNOPQRSTUVWXYZ".toLocaleLowerCase() === "abcdefghijklmnopqrstuvwxyz");

function isAscii(text: string): boolean {
  for (let i = 0; i < text.length; i += 1) if (text.charCodeAt(i) > 0x7f) return false;
  return true;
}

/**
 * The text lower-cased with the locale's rules. The web view's locale mapping costs microseconds a
 * call, and a smart shelf lower-cases every book's tags or names: an ASCII text takes the plain mapping
 * where the locale's is the same for it.
 */
export const localeLowerCase = (text: string): string => (lowersAsciiPlainly() && isAscii(text) ? text.toLowerCase() : text.toLocaleLowerCase());
const isKeyCharacter = (code: number) => (code >= 0x61 && code <= 0x7a) || (code >= 0x30 && code <= 0x39);

/**
 * `identityKeyText` of a text that is all ASCII, worked out in one pass (imports and plans key thousands
 * of titles and authors); nothing for any other text. In ASCII the letters and digits are A–Z, a–z and
 * 0–9, and every run of anything else is one blank.
 */
function asciiKeyText(text: string): string | undefined {
  if (!lowersAsciiPlainly()) return undefined;
  const lower = text.toLowerCase();
  let clean = true;
  let pendingBlank = false;
  let kept = 0;
  for (let i = 0; i < lower.length; i += 1) {
    const code = lower.charCodeAt(i);
    if (code > 0x7f) return undefined;
    if (isKeyCharacter(code)) {
      if (pendingBlank) {
        // A single plain blank between two kept runs is already what the key holds there.
        if (lower.charCodeAt(i - 1) !== 0x20 || !isKeyCharacter(lower.charCodeAt(i - 2))) clean = false;
        pendingBlank = false;
      }
      kept += 1;
    } else if (kept > 0) pendingBlank = true;
    else clean = false;
  }
  if (pendingBlank) clean = false;
  if (clean) return lower;
  return (lower.match(/[a-z0-9]+/g) ?? []).join(" ");
}

/**
 * The last character code of `identityKeyText(text)` as far as the end of the text tells it: an ASCII
 * letter or digit followed by nothing but other ASCII characters ends the key, lower-cased; an ASCII
 * text without one has the empty key (0). Nothing where only keying the whole text tells. Two texts
 * whose codes differ have different keys, so a plan tests this before keying a title.
 */
export function identityKeyLastCode(text: unknown): number | undefined {
  if (typeof text !== "string") return 0;
  if (!lowersAsciiPlainly()) return undefined;
  for (let i = text.length - 1; i >= 0; i -= 1) {
    const code = text.charCodeAt(i);
    if (code > 0x7f) return undefined;
    if (code >= 0x41 && code <= 0x5a) return code + 0x20;
    if (isKeyCharacter(code)) return code;
  }
  return 0;
}

const SCRIPT_KEY_MARK = "\u0001script:";

/**
 * The key for every comparison, grouping or de-duplication of names: the Latin key when it has
 * content, else the script-keeping key marked so that it never equals a Latin key. An empty result
 * means the text has no letters or digits at all and proves nothing.
 */
export function matchKey(text: unknown): string {
  const latin = normalizeMatchText(text);
  if (latin) return latin;
  const script = identityKeyText(text);
  return script ? SCRIPT_KEY_MARK + script : "";
}

/**
 * A book's id in an import source as comparison text: a text trimmed, a finite number written out (an
 * own-format file or a sync pull may carry a LibraryThing id as a number); anything else is empty.
 */
export function sourceIdText(value: unknown): string {
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "";
  return typeof value === "string" ? value.trim() : "";
}
