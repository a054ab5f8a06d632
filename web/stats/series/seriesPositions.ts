// Reading series positions ("3", "#2", "1-3", "1 & 2") as the series checklist compares them.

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
