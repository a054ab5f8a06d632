// A value derived from a book alone, worked out once per book object for as long as its page-wide row
// lives: a new list of mostly the same books derives it again only for the books that changed.
import type { Book } from "../../data/records/records";
import type { BookColumns } from "./libraryColumns";

export class RowMemo<T> {
  private generation = -1;
  /** By slot of `generation`: the value, and 1 once it is worked out. */
  private values: T[] = [];
  private known = new Uint8Array(0);

  constructor(private readonly derive: (book: Book) => T) {}

  /** The value of each book of the columns' list, by list index. */
  reader(columns: BookColumns): (index: number) => T {
    const { books, slots, rowGeneration } = columns;
    if (rowGeneration !== this.generation) {
      this.generation = rowGeneration;
      this.values = [];
      this.known = new Uint8Array(0);
    }
    let largest = -1;
    for (let i = 0; i < slots.length; i += 1) largest = Math.max(largest, slots[i]);
    if (largest >= this.known.length) {
      const known = new Uint8Array(Math.max(largest + 1, this.known.length * 2));
      known.set(this.known);
      this.known = known;
    }
    const { values, known } = this;
    return (index) => {
      const slot = slots[index];
      if (known[slot] === 0) {
        values[slot] = this.derive(books[index]);
        known[slot] = 1;
      }
      return values[slot];
    };
  }
}
