// ISBNs: reduced to digits and "X", turned into their 13-digit form, compared, told apart from other
// barcodes, and recognised in a typed catalogue query.

/** Whether every character is a digit or an upper-case "X": the stored form, which needs no rewriting. */
function isNormalIsbn(text: string): boolean {
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if ((code < 0x30 || code > 0x39) && code !== 0x58) return false;
  }
  return true;
}

/** Digits and upper-case "X" only. */
export function normalizeIsbn(text: unknown): string {
  if (typeof text !== "string") return "";
  // Planning an import normalises every library book's ISBN, nearly all of them already in this form.
  return isNormalIsbn(text) ? text : text.replace(/[^0-9Xx]/g, "").toUpperCase();
}

/** The ISBN-13 form, or nothing. An ISBN-10 check character is ignored, never verified. */
export function toIsbn13(text: unknown): string | undefined {
  const isbn = normalizeIsbn(text ?? "");
  if (/^\d{13}$/.test(isbn)) return isbn;
  if (!/^\d{9}[\dX]$/.test(isbn)) return undefined;
  const twelve = `978${isbn.slice(0, 9)}`;
  let sum = 0;
  for (let i = 0; i < 12; i += 1) sum += Number(twelve[i]) * (i % 2 === 0 ? 1 : 3);
  return twelve + String((10 - (sum % 10)) % 10);
}

/** Digits and "X" when that makes 10 or 13 characters, else nothing. */
export function cleanIsbn(text: unknown): string | undefined {
  const isbn = normalizeIsbn(text);
  return isbn.length === 10 || isbn.length === 13 ? isbn : undefined;
}

/** The ISBN-13 of a cleaned ISBN-10 (its check character ignored), else nothing. */
export function isbn10To13(text: unknown): string | undefined {
  const isbn = cleanIsbn(text);
  return isbn?.length === 10 ? toIsbn13(isbn) : undefined;
}

/** Two ISBNs name the same book, directly or through the ISBN-10's ISBN-13 form. */
export function sameIsbn(a: unknown, b: unknown): boolean {
  const first = cleanIsbn(a);
  const second = cleanIsbn(b);
  if (!first || !second) return false;
  if (first === second) return true;
  if (first.length === 10 && second.length === 13) return isbn10To13(first) === second;
  if (first.length === 13 && second.length === 10) return isbn10To13(second) === first;
  return false;
}

/**
 * A 13-digit code is a book ISBN by its "978" or "979" prefix alone (its check digit is not tested);
 * a 10-character code by its weighted sum (10 down to 1, "X" worth 10) being divisible by 11.
 */
export function isBookIsbn(code: string): boolean {
  if (code.length === 13) return /^97[89]\d{10}$/.test(code);
  if (code.length !== 10 || !/^\d{9}[\dX]$/.test(code)) return false;
  let sum = 0;
  for (let index = 0; index < 10; index += 1) {
    const value = code[index] === "X" ? 10 : Number(code[index]);
    sum += value * (10 - index);
  }
  return sum % 11 === 0;
}

/** A query is searched as an ISBN when it is 9–20 digits, X, hyphens or blanks with at least 10 digits or X. */
export function isIsbnQuery(query: string): boolean {
  const trimmed = query.trim();
  if (trimmed.length < 9 || trimmed.length > 20 || !/^[0-9Xx\-\s]+$/.test(trimmed)) return false;
  return normalizeIsbn(trimmed).length >= 10;
}

/** The editor's ISBN when it has 10 or 13 digits or X once everything else is removed. */
export function repairIsbn(isbn: string): string | undefined {
  const trimmed = isbn.trim();
  return cleanIsbn(trimmed) === undefined ? undefined : trimmed;
}
