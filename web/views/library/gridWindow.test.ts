import { expect, test } from "vitest";
import { randomSource } from "../../test/randomLibrary";
import { gridSegments, type GridWindowInput } from "./gridWindow";

/** The plain rule: every row laid out from the top, and the cards of those that meet the window or hold the kept card. */
function plainCards(input: GridWindowInput): number[] {
  const cards: number[] = [];
  let top = 0;
  for (let row = 0; row * input.columns < input.count; row += 1) {
    const bottom = top + input.rowHeight(row);
    const meets = top < input.viewBottom + input.margin && bottom > input.viewTop - input.margin;
    const kept = input.keptCard !== undefined && input.keptCard >= 0 && input.keptCard < input.count && Math.floor(input.keptCard / input.columns) === row;
    for (let card = row * input.columns; card < Math.min(input.count, (row + 1) * input.columns); card += 1) if (meets || kept) cards.push(card);
    top = bottom + input.gap;
  }
  return cards;
}

const plainHeight = (input: GridWindowInput) => {
  const rows = Math.ceil(input.count / input.columns);
  let height = 0;
  for (let row = 0; row < rows; row += 1) height += input.rowHeight(row);
  return height + Math.max(0, rows - 1) * input.gap;
};

test.each([1, 2, 3, 4, 5, 6])(
  "the grid holds exactly the cards of the rows meeting the window and of the kept card, in order, and keeps its height (seed %i)",
  (seed) => {
    const random = randomSource(seed);
    for (let run = 0; run < 300; run += 1) {
      const columns = 1 + Math.floor(random() * 7);
      const count = Math.floor(random() * 90);
      // Rows of equal and of different heights, a gap of none or more.
      const heights = Array.from({ length: Math.ceil(count / columns) }, () => (random() < 0.3 ? 300 : 100 + Math.floor(random() * 400)));
      const gap = random() < 0.2 ? 0 : Math.floor(random() * 30);
      const viewTop = Math.floor(random() * 9000) - 1000;
      const input: GridWindowInput = {
        count,
        columns,
        gap,
        rowHeight: (row) => heights[row],
        viewTop,
        viewBottom: viewTop + Math.floor(random() * 1200),
        margin: Math.floor(random() * 600),
        keptCard: random() < 0.4 ? Math.floor(random() * (count + 2)) - 1 : undefined,
      };
      const segments = gridSegments(input);
      const cards = segments.flatMap((segment) =>
        segment.kind === "cards" ? Array.from({ length: segment.end - segment.first }, (_, i) => segment.first + i) : [],
      );
      expect(cards).toEqual(plainCards(input));
      // Each child of the grid is a row apart from the next: the spaces stand for as much as the rows they replace.
      const children = segments.flatMap((segment) =>
        segment.kind === "space" ? [segment.height] : heights.slice(segment.first / columns, Math.ceil(segment.end / columns)),
      );
      const height = children.reduce((sum, child) => sum + child, 0) + Math.max(0, children.length - 1) * gap;
      expect(height).toBeCloseTo(plainHeight(input), 6);
      // Spaces never stand next to each other, nor are empty.
      segments.forEach((segment, i) => {
        if (segment.kind === "space") expect(segments[i + 1]?.kind).not.toBe("space");
        else expect(segment.end).toBeGreaterThan(segment.first);
      });
    }
  },
);
