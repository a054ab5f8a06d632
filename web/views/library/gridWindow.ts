// Which cards of the cover grid are in the page for a scroll position: the rows that meet the window (with
// a margin either side) and the row of a card that holds the focus; every other run of rows is one space
// as high as those rows and the gaps between them, so the grid keeps the height it has with every card.

export interface GridWindowInput {
  /** Cards in the list. */
  count: number;
  columns: number;
  /** Space between two rows. */
  gap: number;
  /** A row's height, measured or estimated. */
  rowHeight(row: number): number;
  /** The window's top and bottom edges, measured from the grid's top. */
  viewTop: number;
  viewBottom: number;
  /** How far beyond either edge rows are kept in the page. */
  margin: number;
  /** A card whose row stays in the page wherever the window is (the one holding the focus). */
  keptCard?: number;
}

/** A run of cards in the page, or a space standing for a run of rows that are not. */
export type GridSegment = { kind: "cards"; first: number; end: number } | { kind: "space"; height: number };

const rowCount = (count: number, columns: number) => Math.ceil(count / Math.max(1, columns));

/** Whether each row is in the page. */
function rowsInPage(input: GridWindowInput): boolean[] {
  const rows = rowCount(input.count, input.columns);
  const inPage: boolean[] = [];
  const top = input.viewTop - input.margin;
  const bottom = input.viewBottom + input.margin;
  let rowTop = 0;
  for (let row = 0; row < rows; row += 1) {
    const height = input.rowHeight(row);
    inPage.push(rowTop < bottom && rowTop + height > top);
    rowTop += height + input.gap;
  }
  if (input.keptCard !== undefined && input.keptCard >= 0 && input.keptCard < input.count) {
    inPage[Math.floor(input.keptCard / Math.max(1, input.columns))] = true;
  }
  return inPage;
}

/** The grid's children in order: runs of cards and the spaces between them. */
export function gridSegments(input: GridWindowInput): GridSegment[] {
  const columns = Math.max(1, input.columns);
  const inPage = rowsInPage(input);
  const segments: GridSegment[] = [];
  let row = 0;
  while (row < inPage.length) {
    const start = row;
    const shown = inPage[row];
    let height = 0;
    while (row < inPage.length && inPage[row] === shown) {
      height += input.rowHeight(row) + (row > start ? input.gap : 0);
      row += 1;
    }
    segments.push(shown ? { kind: "cards", first: start * columns, end: Math.min(input.count, row * columns) } : { kind: "space", height });
  }
  return segments;
}
