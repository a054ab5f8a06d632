import { expect, test } from "vitest";
import { shelfMembership } from "../../data/shelves/shelfRules";
import { changedLibrary, editedBook, generatedBook, generatedLibrary, generatedShelves, generator, renamedShelves } from "../../test/randomLibrary";
import type { Book } from "../../data/records/records";
import { shelfMembershipAfterEdit } from "./shelfMembershipAfterEdit";

const plain = (membership: ReturnType<typeof shelfMembership>) => ({
  names: [...membership.shelfNames].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)),
  counts: [...membership.bookCounts].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)),
});

test.each([1, 2, 3, 4, 5, 6])("after every random change the kept membership equals a cold pass of the plain rule (seed %i)", (seed) => {
  const g = generator(seed);
  let books = generatedLibrary(g, 120);
  let shelves = generatedShelves(g);
  for (let step = 0; step < 300; step += 1) {
    const roll = g.random();
    if (roll < 0.45) {
      // The save of one book, or of a few, in place: the change the kept membership is for.
      const edits = 1 + Math.floor(g.random() * (g.random() < 0.9 ? 2 : 80));
      const next = books.slice();
      for (let i = 0; i < edits; i += 1) {
        const position = Math.floor(g.random() * next.length);
        next[position] = editedBook(g, next[position]);
      }
      books = next;
    } else if (roll < 0.55) {
      // An added book, now and then reusing an id already listed.
      const id = g.random() < 0.2 && books.length > 0 ? g.pick(books).id : `added-${step}`;
      books = [...books, generatedBook(g, id)];
    } else if (roll < 0.58) {
      // One book taken out and another put in its place, so the list keeps its length.
      const position = Math.floor(g.random() * books.length);
      books = books.map((book, i) => (i === position ? generatedBook(g, `swapped-${step}`) : book));
    } else if (roll < 0.62) {
      shelves = renamedShelves(g, shelves);
    } else if (roll < 0.64) {
      shelves = generatedShelves(g);
    } else {
      books = changedLibrary(g, books);
    }
    expect(plain(shelfMembershipAfterEdit(books, shelves))).toEqual(plain(shelfMembership(books, shelves)));
  }
});

test("a book listed twice is placed as the plain pass places it: the later entry holds", () => {
  const g = generator(9);
  const shelves = generatedShelves(g);
  const books: Book[] = generatedLibrary(g, 10);
  books.push({ ...generatedBook(g, "b3") });
  shelfMembershipAfterEdit(books, shelves);
  const edited = books.map((book, i) => (i === 3 ? { ...book, shelfIds: ["m1", "m2", "m3"] } : book));
  expect(plain(shelfMembershipAfterEdit(edited, shelves))).toEqual(plain(shelfMembership(edited, shelves)));
});
