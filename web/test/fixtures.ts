// Small record builders for tests.
import type { Book, Goal, Shelf } from "../data/records/records";

export function makeBook(fields: Partial<Book> = {}): Book {
  return {
    id: "book-1",
    title: "A Title",
    author: "An Author",
    additionalAuthors: [],
    status: "not_started",
    shelfIds: [],
    tags: [],
    readDates: [],
    createdAt: "2024-01-01T00:00:00.000Z",
    updatedAt: "2024-01-01T00:00:00.000Z",
    ...fields,
  };
}

export function makeShelf(fields: Partial<Shelf> = {}): Shelf {
  return {
    id: "shelf-1",
    name: "Shelf",
    createdAt: "2024-01-01T00:00:00.000Z",
    updatedAt: "2024-01-01T00:00:00.000Z",
    ...fields,
  };
}

export function makeGoal(fields: Partial<Goal> = {}): Goal {
  return {
    id: "goal-1",
    name: "Goal",
    metric: "books",
    target: 10,
    startDate: "2024-01-01",
    endDate: "2024-12-31",
    createdAt: "2024-01-01T00:00:00.000Z",
    updatedAt: "2024-01-01T00:00:00.000Z",
    ...fields,
  };
}
