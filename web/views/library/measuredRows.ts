// The heights of the cover grid's rows as last drawn, by the cards they hold; a row never drawn at the
// grid's width is taken to be as high as the drawn ones on average.

/** A row's cards, in order, at a number of columns: the same cards at the same width draw the same row. */
export const rowKey = (ids: readonly string[]) => ids.join("\n");

export class MeasuredRows {
  private readonly heights = new Map<string, number>();
  private sum = 0;

  constructor(private readonly guess: number) {}

  /** The row's height when it was drawn, else the average of the rows drawn, else the guess. */
  height(key: string): number {
    return this.heights.get(key) ?? (this.heights.size > 0 ? this.sum / this.heights.size : this.guess);
  }

  measured(key: string, height: number): void {
    this.sum += height - (this.heights.get(key) ?? 0);
    this.heights.set(key, height);
  }

  private width = 0;

  /** Another width draws every row anew. */
  drawnAt(width: number): void {
    if (width === this.width) return;
    this.width = width;
    this.heights.clear();
    this.sum = 0;
  }
}
