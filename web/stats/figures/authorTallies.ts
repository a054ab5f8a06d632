// The per-author counts behind the author figures (distinct authors, contributors, readings and mean
// ratings), gathered in one pass over the book columns into arrays indexed by author number: each
// distinct author text is trimmed once for the whole page.
import type { Book } from "../../data/records/records";
import { pageRows } from "./bookRows";
import { libraryColumns } from "./libraryColumns";
import { perBookList } from "./statHelpers";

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

function tally(books: readonly Book[]): AuthorTallies {
  const columns = libraryColumns(books);
  const authorCount = columns.authors.length;
  // By author number: the page-wide number of its trimmed name, -1 when blank.
  const nameOfAuthor = new Int32Array(authorCount);
  for (let author = 0; author < authorCount; author += 1) nameOfAuthor[author] = pageRows.authorName(columns.authorIds[author]);
  // Contributors are numbered in the order they are first counted, from page-wide name numbers.
  const contributorOf = new Int32Array(pageRows.names.size).fill(-1);
  const contributorNames: string[] = [];
  const counted = new Int32Array(pageRows.names.size);
  const countName = (name: number) => {
    let id = contributorOf[name];
    if (id < 0) {
      id = contributorNames.length;
      contributorOf[name] = id;
      contributorNames.push(pageRows.names.texts[name]);
    }
    counted[id] += 1;
    return id;
  };
  /** By contributor: 1 once some book has the name as its trimmed primary author. */
  const isPrimary = new Uint8Array(pageRows.names.size);
  const readings = new Int32Array(authorCount);
  const ratingTotal = new Float64Array(authorCount);
  const ratingCount = new Int32Array(authorCount);
  const read: number[] = [];
  const rated: number[] = [];
  let uniqueAuthors = 0;
  /** The next of the books with co-authors, whose names follow the book's own. */
  let coauthored = 0;
  for (let index = 0; index < books.length; index += 1) {
    const author = columns.author[index];
    const name = nameOfAuthor[author];
    if (name >= 0) {
      const own = countName(name);
      if (isPrimary[own] !== 1) {
        isPrimary[own] = 1;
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
    const from = coauthored === 0 ? 0 : columns.coauthorEnds[coauthored - 1];
    for (let c = from; c < columns.coauthorEnds[coauthored]; c += 1) countName(columns.coauthorNames[c]);
    coauthored += 1;
  }
  const meanRating = new Float64Array(authorCount);
  for (const author of rated) meanRating[author] = ratingTotal[author] / ratingCount[author];
  const contributors: number[] = new Array<number>(contributorNames.length);
  const contributorBooks: number[] = new Array<number>(contributorNames.length);
  for (let id = 0; id < contributorNames.length; id += 1) {
    contributors[id] = id;
    contributorBooks[id] = counted[id];
  }
  return { uniqueAuthors, contributorNames, contributorBooks, contributors, readings, read, meanRating, ratingCount, rated };
}

/** The author counts of a list, shared by the author figures called for the same list: read them, never change them. */
export const authorTallies: (books: readonly Book[]) => AuthorTallies = perBookList(tally);
