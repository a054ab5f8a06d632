// Reading series positions ("3", "#2", "1-3", "1 & 2") and ISBNs as the series checklist compares them.
import { normalizeIsbn, toIsbn13 } from "../../data/records/records";

const numberPattern = /^\d+(?:\.\d+)?$/;
const rangePattern = /^(\d+)\s*-\s*(\d+)$/;
const listSeparator = /\s*(?:&|\+|,|\band\b)\s*/i;

/** Every position a volume text names; empty when it names none (blank, "3a", "Book 3"). */
export function parseSeriesPositions(text: unknown): number[] {
  if (typeof text !== "string") return [];
  let value = text.trim();
  if (value === "") return [];
  value = value.replace(/[\u2013\u2014]/g, "-").replace(/^#\s*/, "");
  if (numberPattern.test(value)) return [Number(value)];
  const range = rangePattern.exec(value);
  if (range) {
    const from = Number(range[1]);
    const to = Number(range[2]);
    if (from > 0 && to >= from && to - from <= 50) return Array.from({ length: to - from + 1 }, (_, i) => from + i);
  }
  const parts = value.split(listSeparator);
  if (parts.length < 2 || !parts.every((part) => numberPattern.test(part))) return [];
  const numbers: number[] = [];
  for (const part of parts) {
    const n = Number(part);
    if (n > 0 && !numbers.includes(n)) numbers.push(n);
  }
  return numbers;
}

/** The one position of a text that names exactly one, else nothing. */
export function singlePosition(text: unknown): number | undefined {
  const positions = parseSeriesPositions(text);
  return positions.length === 1 ? positions[0] : undefined;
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
