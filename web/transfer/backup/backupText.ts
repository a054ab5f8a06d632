// The JSON text of a backup in pieces of a few hundred books each, so a whole library is never made
// into one text in one go: at 50,000 books that single JSON.stringify, and the single write of its
// result, held the window still for seconds. Joined, the pieces are exactly JSON.stringify's text.

/** Books per piece: a few milliseconds of work and a few hundred kilobytes of text. */
export const BOOKS_PER_PIECE = 500;

/**
 * JSON.stringify(record) as consecutive pieces, the list under `listKey` split between them every
 * `perPiece` entries; the record's other fields are small and go whole, in the record's own order.
 * Always at least one piece.
 */
export function* jsonTextPieces(record: Readonly<Record<string, unknown>>, listKey: string, perPiece = BOOKS_PER_PIECE): Generator<string> {
  let pending = "{";
  let separator = "";
  for (const [key, value] of Object.entries(record)) {
    if (key !== listKey || !Array.isArray(value)) {
      const text = JSON.stringify(value);
      // A field JSON.stringify leaves out (undefined, a function) is left out here too.
      if (text === undefined) continue;
      pending += `${separator}${JSON.stringify(key)}:${text}`;
      separator = ",";
      continue;
    }
    pending += `${separator}${JSON.stringify(key)}:[`;
    separator = ",";
    for (let start = 0; start < value.length; start += perPiece) {
      // Holes and values JSON cannot hold read as null inside a list, as JSON.stringify writes them.
      const entries = Array.from(value.slice(start, start + perPiece), (entry: unknown) => JSON.stringify(entry) ?? "null").join(",");
      if (start > 0) {
        yield pending;
        pending = ",";
      }
      pending += entries;
    }
    pending += "]";
  }
  yield `${pending}}`;
}
