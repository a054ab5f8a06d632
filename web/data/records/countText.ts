// How a count is written beside what it counts: "1 book", "2 books", "1,500 books".

/** A number with the reader's digit grouping. */
export const grouped = (count: number): string => count.toLocaleString();

/** "{n} {singular|plural}": the singular form only for exactly one; `format` writes the number (plain by default). */
export function countOf(count: number, singular: string, plural: string, format: (count: number) => string = String): string {
  return `${format(count)} ${count === 1 ? singular : plural}`;
}

/** Counts of several kinds joined for a sentence: "300 books and 10 shelves"; kinds counted 0 are left out. */
export function countList(counts: readonly { count: number; singular: string; plural: string }[], format?: (count: number) => string): string {
  const named = counts.filter((entry) => entry.count > 0).map((entry) => countOf(entry.count, entry.singular, entry.plural, format));
  if (named.length <= 1) return named[0] ?? "";
  return `${named.slice(0, -1).join(", ")} and ${named.at(-1)}`;
}
