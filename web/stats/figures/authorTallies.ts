// The per-author counts behind the author figures (distinct authors, contributors, readings and mean
// ratings), gathered in one pass over the book facts: each distinct author text is looked up once per
// book instead of once per figure, and each name trimmed once per distinct text.
import type { Book } from "../../data/records/records";
import { libraryFacts } from "./libraryFacts";
import { perBookList } from "./statHelpers";

/** A trimmed name, counted once per book it contributes to. */
interface Contributor {
  name: string;
  books: number;
  /** The index of the last book counted, so a name listed twice on one book counts once. */
  lastBook: number;
  /** Whether some book has it as its primary author. */
  primary: boolean;
}

/** A primary author exactly as stored. */
interface PrimaryAuthor {
  name: string;
  contributor: Contributor;
  readings: number;
  ratingTotal: number;
  ratingCount: number;
}

export interface AuthorTallies {
  /** Distinct trimmed primary authors, blank left out. */
  uniqueAuthors: number;
  /** Names and books per contributor, in the order each was first counted. */
  contributors: readonly [string, number][];
  /** Stored primary authors and their readings, in the order each was first counted. */
  readings: readonly [string, number][];
  /** Stored primary authors with their ratings' sum and count, in the order each was first rated. */
  ratings: readonly { key: string; value: number; count: number }[];
}

function tally(books: readonly Book[]): AuthorTallies {
  const byText = new Map<string, Contributor>();
  const byName = new Map<string, Contributor>();
  const contributorOf = (text: string): Contributor => {
    let found = byText.get(text);
    if (found) return found;
    const name = text.trim();
    found = byName.get(name);
    if (!found) {
      found = { name, books: 0, lastBook: -1, primary: false };
      byName.set(name, found);
    }
    byText.set(text, found);
    return found;
  };
  const primaries = new Map<string, PrimaryAuthor>();
  const contributed: Contributor[] = [];
  const read: PrimaryAuthor[] = [];
  const rated: PrimaryAuthor[] = [];
  let uniqueAuthors = 0;
  const count = (contributor: Contributor, index: number) => {
    if (contributor.name === "" || contributor.lastBook === index) return;
    if (contributor.books === 0) contributed.push(contributor);
    contributor.books += 1;
    contributor.lastBook = index;
  };
  const facts = libraryFacts(books);
  for (let index = 0; index < facts.length; index += 1) {
    const { author, readings, rating, book } = facts[index];
    let primary = primaries.get(author);
    if (!primary) {
      primary = { name: author, contributor: contributorOf(author), readings: 0, ratingTotal: 0, ratingCount: 0 };
      primaries.set(author, primary);
    }
    const own = primary.contributor;
    const named = own.name !== "";
    if (named && !own.primary) {
      own.primary = true;
      uniqueAuthors += 1;
    }
    if (named && readings > 0) {
      if (primary.readings === 0) read.push(primary);
      primary.readings += readings;
    }
    if (named && rating !== undefined) {
      // The first rating is kept as it is, so a sum of one reads exactly as that rating.
      if (primary.ratingCount === 0) {
        rated.push(primary);
        primary.ratingTotal = rating;
      } else primary.ratingTotal += rating;
      primary.ratingCount += 1;
    }
    count(own, index);
    const additional = book.additionalAuthors;
    if (!Array.isArray(additional)) continue;
    for (const name of additional) {
      if (typeof name === "string") count(contributorOf(name), index);
    }
  }
  return {
    uniqueAuthors,
    contributors: contributed.map(({ name, books }) => [name, books]),
    readings: read.map(({ name, readings }) => [name, readings]),
    ratings: rated.map(({ name, ratingTotal, ratingCount }) => ({ key: name, value: ratingTotal / ratingCount, count: ratingCount })),
  };
}

/** The author counts of a list, shared by the author figures called for the same list: read them, never change them. */
export const authorTallies: (books: readonly Book[]) => AuthorTallies = perBookList(tally);
