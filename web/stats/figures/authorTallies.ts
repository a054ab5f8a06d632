// The per-author counts behind the author figures (distinct authors, contributors, readings and mean
// ratings), gathered in one pass over the book columns into arrays indexed by author number: each
// distinct author text is trimmed once.
import type { Book } from "../../data/records/records";
import { libraryColumns, type BookColumns } from "./libraryColumns";
import { perBookList } from "./statHelpers";
import { TextIds } from "./textIds";

export interface AuthorTallies {
  /** Distinct trimmed primary authors, blank left out. */
  uniqueAuthors: number;
  /** Trimmed names by number, and the books each contributes to. */
  contributorNames: readonly string[];
  contributorBooks: readonly number[];
  /** The numbers of the names counted, in the order each was first counted. */
  contributors: readonly number[];
  /** By number of the stored primary author (as in the book columns): its readings. */
  readings: Int32Array;
  /** The authors with readings, in the order each was first counted. */
  read: readonly number[];
  /** By author number: the mean rating and the rated books behind it. */
  meanRating: Float64Array;
  ratingCount: Int32Array;
  /** The authors with ratings, in the order each was first rated. */
  rated: readonly number[];
}

/**
 * Contributors are numbered by trimmed name: a name some book has as its stored author takes that
 * author's number, which the book columns already hold, and only the others are numbered here, after
 * the authors.
 */
class ContributorNumbers {
  private readonly others = new TextIds();

  constructor(private readonly columns: BookColumns) {}

  ofTrimmed(name: string): number {
    const author = this.columns.findAuthor(name);
    return author >= 0 ? author : this.columns.authors.length + this.others.idOf(name);
  }

  get names(): string[] {
    return [...this.columns.authors, ...this.others.texts];
  }
}

function tally(books: readonly Book[]): AuthorTallies {
  const columns = libraryColumns(books);
  const authorCount = columns.authors.length;
  const numbers = new ContributorNumbers(columns);
  const contributorBooks: number[] = new Array<number>(authorCount).fill(0);
  /** By contributor: the last book counted, so a name listed twice on one book counts once. */
  const lastBook: number[] = new Array<number>(authorCount).fill(-1);
  const isPrimary: boolean[] = new Array<boolean>(authorCount).fill(false);
  const contributors: number[] = [];
  const count = (name: number, blank: boolean, index: number) => {
    for (let id = contributorBooks.length; id <= name; id += 1) {
      contributorBooks.push(0);
      lastBook.push(-1);
      isPrimary.push(false);
    }
    if (blank || lastBook[name] === index) return;
    if (contributorBooks[name] === 0) contributors.push(name);
    contributorBooks[name] += 1;
    lastBook[name] = index;
  };
  // By author number: its contributor, -1 until met.
  const nameOfAuthor = new Int32Array(authorCount).fill(-1);
  /** By author number: 1 when the trimmed name is not blank. */
  const namedAuthor = new Uint8Array(authorCount);
  const readings = new Int32Array(authorCount);
  const ratingTotal = new Float64Array(authorCount);
  const ratingCount = new Int32Array(authorCount);
  const read: number[] = [];
  const rated: number[] = [];
  let uniqueAuthors = 0;
  /** The next of the books with additional authors, which are the only ones read here. */
  let coauthored = 0;
  for (let index = 0; index < books.length; index += 1) {
    const author = columns.author[index];
    let own = nameOfAuthor[author];
    if (own === -1) {
      const text = columns.authors[author];
      const trimmed = text.trim();
      own = trimmed === text ? author : numbers.ofTrimmed(trimmed);
      nameOfAuthor[author] = own;
      if (trimmed !== "") namedAuthor[author] = 1;
    }
    const named = namedAuthor[author] === 1;
    count(own, !named, index);
    if (named) {
      if (!isPrimary[own]) {
        isPrimary[own] = true;
        uniqueAuthors += 1;
      }
      const bookReadings = columns.readings[index];
      if (bookReadings > 0) {
        if (readings[author] === 0) read.push(author);
        readings[author] += bookReadings;
      }
      const rating = columns.rating[index];
      if (!Number.isNaN(rating)) {
        // The first rating is kept as it is, so a sum of one reads exactly as that rating.
        if (ratingCount[author] === 0) {
          rated.push(author);
          ratingTotal[author] = rating;
        } else ratingTotal[author] += rating;
        ratingCount[author] += 1;
      }
    }
    if (columns.withCoauthors[coauthored] !== index) continue;
    coauthored += 1;
    for (const name of books[index].additionalAuthors as unknown[]) {
      if (typeof name !== "string") continue;
      const trimmed = name.trim();
      count(numbers.ofTrimmed(trimmed), trimmed === "", index);
    }
  }
  const meanRating = new Float64Array(authorCount);
  for (const author of rated) meanRating[author] = ratingTotal[author] / ratingCount[author];
  return { uniqueAuthors, contributorNames: numbers.names, contributorBooks, contributors, readings, read, meanRating, ratingCount, rated };
}

/** The author counts of a list, shared by the author figures called for the same list: read them, never change them. */
export const authorTallies: (books: readonly Book[]) => AuthorTallies = perBookList(tally);
