// A yes-or-no question about a book alone (such as whether it is on a shelf), answered once per book
// object for as long as its page-wide row lives: a new list of mostly the same books is asked again
// only about the books that changed, and a book read into a row may be asked right then.
import type { Book } from "../../data/records/records";
import type { RowQuestion } from "./bookRows";
import type { BookColumns } from "./libraryColumns";

const notAsked = 0;
const no = 1;
const yes = 2;

export class RowAnswers implements RowQuestion {
  private generation = -1;
  /** By slot of the slab of `generation`. */
  private answers = new Uint8Array(0);

  constructor(private readonly question: (book: Book) => boolean) {}

  /** The answers by slot, grown to hold every slot of the columns' list; `answerAt` fills them in. */
  prepare(columns: BookColumns): Uint8Array {
    const { slots } = columns;
    let largest = -1;
    for (let i = 0; i < slots.length; i += 1) largest = Math.max(largest, slots[i]);
    return this.answersFor(columns.rowGeneration, largest);
  }

  /** The answer for the book at this index of the columns' list, kept in `answers` (from `prepare`). */
  answerAt(columns: BookColumns, answers: Uint8Array, index: number): boolean {
    const slot = columns.slots[index];
    let answer = answers[slot];
    if (answer === notAsked) {
      answer = this.question(columns.books[index]) ? yes : no;
      answers[slot] = answer;
    }
    return answer === yes;
  }

  /** Answers for a row as it is read, in the slab of that generation. */
  answerRow(generation: number, slot: number, book: Book): void {
    this.answersFor(generation, slot)[slot] = this.question(book) ? yes : no;
  }

  /** The answers of the slab of that generation, grown to hold the slot. */
  private answersFor(generation: number, slot: number): Uint8Array {
    if (generation !== this.generation) {
      this.generation = generation;
      this.answers = new Uint8Array(0);
    }
    if (slot >= this.answers.length) {
      const answers = new Uint8Array(Math.max(slot + 1, this.answers.length * 2));
      answers.set(this.answers);
      this.answers = answers;
    }
    return this.answers;
  }
}
