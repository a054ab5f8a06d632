// A small, frozen library for the statistics tests, with records as the library may hold them:
// missing lists, numbers stored as text, a status outside the vocabulary.
import type { Book, ReadingSession } from "../data/records/records";
import { deepFreeze } from "./deepFreeze";
import { makeBook } from "./fixtures";

const session = (id: string, startedAt: string | undefined, finishedAt: string | undefined): ReadingSession => ({
  id,
  ...(startedAt ? { startedAt } : {}),
  ...(finishedAt ? { finishedAt } : {}),
  createdAt: "2024-01-01T00:00:00.000Z",
  updatedAt: "2024-01-01T00:00:00.000Z",
});

/** Fields stored with the wrong type, as an old record or a careless import leaves them. */
const asStored = <T>(value: unknown) => value as T;

export const fixtureLibrary: readonly Book[] = deepFreeze([
  // Marked read without any finish date: one reading, no event.
  makeBook({
    id: "b1",
    title: "Quiet Harbour",
    author: "Ann Lee",
    status: "read",
    pages: 250,
    rating: 4,
    owned: true,
    format: "Paperback",
    genre: "Fantasy",
    dateAdded: "2023-02-10T09:00:00.000Z",
    publicationYear: 1987,
  }),
  // Only completion dates, out of order: three readings, two rereads, three events.
  makeBook({
    id: "b2",
    title: "Three Winters",
    author: "ann lee",
    status: "read",
    readDates: ["2024-03-05", "2023-07-20", "2024-11-30"],
    pages: 199,
    rating: 0.3,
    owned: false,
    format: "eBook",
    genre: "Mystery",
    dateAdded: "2023-05-01T00:00:00.000Z",
    publicationYear: 2001,
  }),
  // Stored sessions (out of order) and a stale completion date that only the undated totals see.
  makeBook({
    id: "b3",
    title: "Long Road",
    author: "Cy Dunn",
    status: "read",
    readingSessions: [session("s3b", "2024-06-01", "2024-06-01"), session("s3a", "2024-03-01", "2024-03-10")],
    readDates: ["2022-01-15"],
    pages: 700,
    rating: asStored<number>("4.5"),
    owned: true,
    format: "Hardcover",
    genre: " Fantasy ",
    series: "Saga",
    dateAdded: "2024-01-02T00:00:00.000Z",
    publicationYear: 2010,
  }),
  // A finished session without a start, an author with surrounding blanks, pages as text.
  makeBook({
    id: "b4",
    title: "Bright Field",
    author: "  Bo Chen  ",
    additionalAuthors: ["Ann Lee", " Bo Chen"],
    status: "read",
    readingSessions: [session("s4", undefined, "2024-01-05")],
    pages: asStored<number>("200"),
    rating: 0,
    owned: false,
    series: " Saga ",
    dateAdded: "2024-01-03T00:00:00.000Z",
    publicationYear: 2019,
  }),
  // Only an open session: being read, no completion.
  makeBook({
    id: "b5",
    title: "Open Book",
    author: "Cy Dunn",
    status: "currently_reading",
    readingSessions: [session("s5", "2024-12-01", undefined)],
    pages: 699,
    rating: 5,
    owned: true,
    format: "Paperback",
    genre: "Mystery",
    dateAdded: "2024-12-01T00:00:00.000Z",
  }),
  // Not normalised: no lists at all, blank genre, publication year 0.
  makeBook({
    id: "b6",
    title: "Someday",
    author: "Dee Fox",
    status: "want_to_read",
    owned: false,
    genre: "",
    publicationYear: 0,
    additionalAuthors: asStored<string[]>(undefined),
    readDates: asStored<string[]>(undefined),
  }),
  // A status outside the vocabulary, unreadable pages, a year stored as text.
  makeBook({
    id: "b7",
    title: "Odd One",
    author: "ANN LEE",
    status: "paused",
    pages: asStored<number>("abc"),
    rating: 0.5,
    owned: false,
    format: "Paperback",
    genre: "Mystery",
    dateAdded: "2024-07-07T00:00:00.000Z",
    publicationYear: asStored<number>("1989"),
  }),
  // Two sessions finished on the same day: two events, one completion date.
  makeBook({
    id: "b8",
    title: "Twice",
    author: "Dee Fox",
    status: "read",
    readingSessions: [session("s8a", "2023-07-01", "2023-07-20"), session("s8b", "2023-07-15", "2023-07-20")],
    pages: 320,
    rating: 4.75,
    owned: true,
    format: "Audiobook",
    genre: "History",
    dateAdded: "2022-12-31T23:30:00.000Z",
    publicationYear: 2005,
  }),
]);
