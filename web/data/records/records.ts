// The library's records (books with their sessions and loans, shelves, goals, tombstones), the fixed
// vocabularies the reader sees, and the small pure functions every other module reads records through.
import { baseCollator, sharedCollator } from "./textKeys";
export { normalizeMatchText } from "./textKeys";

/** Keys this version does not know survive every copy of a record. */
type Open = { [unknownKey: string]: unknown };

export type ReadingStatus = "not_started" | "want_to_read" | "currently_reading" | "read" | "did_not_finish" | "on_hold";

export interface ReadingSession extends Open {
  id: string;
  startedAt?: string;
  finishedAt?: string;
  progressPages?: number;
  notes?: string;
  createdAt: string;
  updatedAt: string;
}

export interface Loan extends Open {
  id: string;
  borrower: string;
  loanedAt: string;
  dueAt?: string;
  returnedAt?: string;
  notes?: string;
  createdAt: string;
  updatedAt: string;
}

export interface MetadataSourceRef extends Open {
  provider: string;
  workId: string;
  editionId?: string;
}

export interface SeriesCatalogBook extends Open {
  providerId: string;
  title: string;
  position: string;
  isbn?: string;
  coverUrl?: string;
  author?: string;
}

export interface SeriesMetadata extends Open {
  provider: string;
  id: string;
  name: string;
  books: SeriesCatalogBook[];
  primaryBooksCount?: number;
  totalBooks?: number;
  isCompleted?: boolean;
}

export interface SeriesCompletionOverride extends Open {
  expectedCount?: number;
  includedProviderIds: string[];
  excludedProviderIds: string[];
  manualBooks?: SeriesCatalogBook[];
  updatedAt: string;
}

export interface Book extends Open {
  id: string;
  title: string;
  author: string;
  additionalAuthors: string[];
  isbn?: string;
  series?: string;
  seriesVolume?: string;
  pages?: number;
  publicationYear?: number;
  publisher?: string;
  language?: string;
  format?: string;
  condition?: string;
  status: ReadingStatus | string;
  owned?: boolean;
  shelfIds: string[];
  rating?: number;
  genre?: string;
  tags: string[];
  description?: string;
  review?: string;
  notes?: string;
  coverUrl?: string;
  coverAssetId?: string;
  coverAssetToken?: string;
  coverSourceUrl?: string;
  coverArchivePending?: true;
  cachedCoverDataUrl?: string;
  metadataSource?: string;
  metadataWorkId?: string;
  metadataEditionId?: string;
  metadataMatchType?: string;
  metadataSourceRefs?: MetadataSourceRef[];
  metadataSources?: Record<string, string>;
  seriesMetadata?: SeriesMetadata;
  seriesCompletionOverride?: SeriesCompletionOverride;
  loans?: Loan[];
  duplicateIgnoreIds?: string[];
  sourceIds?: { goodreads?: string; librarything?: string; [source: string]: string | undefined };
  dateAdded?: string;
  readingSessions?: ReadingSession[];
  readDates: string[];
  /** Legacy single completion date of early records. */
  dateRead?: string;
  createdAt: string;
  updatedAt: string;
}

export type RuleField =
  | "status"
  | "condition"
  | "owned"
  | "rating"
  | "title"
  | "author"
  | "series"
  | "format"
  | "genre"
  | "tag"
  | "pages"
  | "publicationYear"
  | "readCount"
  | "lastRead"
  | "dateAdded";

export type RuleOperator = "equals" | "not_equals" | "contains" | "not_contains" | "gte" | "lte" | "is_true" | "is_false";

export interface ShelfRule extends Open {
  id: string;
  field: RuleField | string;
  operator: RuleOperator | string;
  value: string;
}

export interface ShelfRuleGroup extends Open {
  id: string;
  match: "any" | "all" | string;
  rules: ShelfRule[];
}

export interface Shelf extends Open {
  id: string;
  name: string;
  order?: number;
  kind?: "smart" | "manual" | string;
  match?: "any" | "all" | string;
  ruleGroups?: ShelfRuleGroup[];
  /** Flat rule list of early smart shelves. */
  rules?: ShelfRule[];
  createdAt: string;
  updatedAt: string;
}

export type GoalMetric = "books" | "pages" | "rereads" | "new_authors" | "owned_books";

export interface Goal extends Open {
  id: string;
  name: string;
  metric: GoalMetric | string;
  target: number;
  startDate: string;
  endDate: string;
  createdAt: string;
  updatedAt: string;
}

export interface Tombstone {
  id: string;
  deletedAt: string;
}

export const statusValues: readonly ReadingStatus[] = ["not_started", "want_to_read", "currently_reading", "read", "did_not_finish", "on_hold"];

export const statusLabels: Readonly<Record<ReadingStatus, string>> = {
  not_started: "Not Started",
  want_to_read: "Want to Read",
  currently_reading: "Currently Reading",
  read: "Read",
  did_not_finish: "Did Not Finish",
  on_hold: "On Hold",
};

export const bookFormats = ["Hardcover", "Paperback", "Mass Market Paperback", "eBook", "Audiobook", "Graphic Novel", "Omnibus", "Other"] as const;

export const bookConditions = ["New", "Like New", "Very Good", "Good", "Acceptable", "Poor"] as const;

export const ratingChoices: readonly number[] = [0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5];

export const goalMetricLabels: Readonly<Record<GoalMetric, string>> = {
  books: "Books read",
  pages: "Pages read",
  rereads: "Rereads",
  new_authors: "New-to-me authors",
  owned_books: "Owned books read",
};

// Names are looked up among the vocabularies' own keys only: "__proto__" or "constructor" is no status.

/** Whether the text is one of `statusValues`. */
export const isReadingStatus = (status: string): status is ReadingStatus => Object.hasOwn(statusLabels, status);

/** Whether the text is one of the goal metrics. */
export const isGoalMetric = (metric: string): metric is GoalMetric => Object.hasOwn(goalMetricLabels, metric);

/** The label of a status; a value outside the vocabulary shows as its text. */
export const statusLabelOf = (status: unknown): string => (typeof status === "string" ? (isReadingStatus(status) ? statusLabels[status] : status) : "");

/** The label of a goal metric; a value outside the vocabulary shows as its text. */
export const goalMetricLabelOf = (metric: unknown): string => (typeof metric === "string" ? (isGoalMetric(metric) ? goalMetricLabels[metric] : metric) : "");

/** "4 ★" for a whole rating, "4½ ★" for a half. */
export function ratingLabel(rating: number): string {
  const whole = Math.floor(rating);
  return rating === whole ? `${whole} ★` : `${whole}½ ★`;
}

export function isMissing(value: unknown): boolean {
  return value === undefined || value === null || value === "" || (typeof value === "number" && !Number.isFinite(value));
}

/** Plain character-code order of texts, independent of the locale. */
export const plainTextOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function nonEmptyTexts(list: unknown): string[] {
  return Array.isArray(list) ? list.filter((entry): entry is string => typeof entry === "string" && entry !== "") : [];
}

/** The dates sorted and each kept once, in place: every caller passes a list it has just made. */
function sortedUnique(dates: string[]): string[] {
  dates.length = sortUnique(dates, dates.length);
  return dates;
}

/** Sorts the first `count` dates of the list in place, each kept once, and returns how many are kept. */
function sortUnique(dates: string[], count: number): number {
  if (count < 2) return count;
  if (count <= 8) insertionSort(dates, count);
  else {
    const sorted = dates.slice(0, count).sort(plainTextOrder);
    for (let i = 0; i < count; i += 1) dates[i] = sorted[i];
  }
  let kept = 1;
  for (let i = 1; i < count; i += 1) {
    if (dates[i] !== dates[kept - 1]) dates[kept++] = dates[i];
  }
  return kept;
}

/** A book holds a few dates: sorted in place without the work list a general sort makes. */
function insertionSort(dates: string[], count: number): void {
  for (let i = 1; i < count; i += 1) {
    const date = dates[i];
    let j = i - 1;
    for (; j >= 0 && dates[j] > date; j -= 1) dates[j + 1] = dates[j];
    dates[j + 1] = date;
  }
}

const dateText = (value: unknown): string => (typeof value === "string" ? value : "");

/** A session's place in reading order: its finish date, else its start date, else after every dated one. */
export const readingOrderKey = (session: Pick<ReadingSession, "finishedAt" | "startedAt">): string =>
  dateText(session.finishedAt) || dateText(session.startedAt) || "9999";

/** Up to this many sessions are sorted by insertion. */
const fewSessions = 16;

/** The sessions in reading order, as a new list; sessions with equal keys keep their list order. */
export function inReadingOrder<T extends Pick<ReadingSession, "finishedAt" | "startedAt">>(sessions: readonly T[]): T[] {
  // Each key is read once: the statistics order the sessions of every book of a library.
  const keys = sessions.map(readingOrderKey);
  if (sessions.length > fewSessions) {
    return keys
      .map((_, place) => place)
      .sort((a, b) => plainTextOrder(keys[a], keys[b]))
      .map((place) => sessions[place]);
  }
  // A book holds a few sessions: sorted in place, moving only past greater keys so equal ones keep their order.
  const sorted = sessions.slice();
  for (let i = 1; i < sorted.length; i += 1) {
    const session = sorted[i];
    const key = keys[i];
    let j = i - 1;
    for (; j >= 0 && keys[j] > key; j -= 1) {
      sorted[j + 1] = sorted[j];
      keys[j + 1] = keys[j];
    }
    sorted[j + 1] = session;
    keys[j + 1] = key;
  }
  return sorted;
}

const isSessionRecord = (session: unknown): session is ReadingSession => session !== null && typeof session === "object";

/**
 * The book's stored sessions in reading order, not copied: the stored list itself when it is already
 * in order. Nothing when the book has no stored session, and its readings then come from its
 * completion dates.
 */
export function storedSessionsInOrder(book: Book): readonly Readonly<ReadingSession>[] | undefined {
  const list: unknown = book.readingSessions;
  if (!Array.isArray(list)) return undefined;
  // One pass finds the records and whether they are in order: the statistics ask this of every book.
  let records = 0;
  let inOrder = true;
  let previousKey = "";
  for (let i = 0; i < list.length; i += 1) {
    const session = list[i];
    if (!isSessionRecord(session)) continue;
    const key = readingOrderKey(session);
    if (records > 0 && plainTextOrder(previousKey, key) > 0) inOrder = false;
    previousKey = key;
    records += 1;
  }
  if (records === 0) return undefined;
  const stored = records === list.length ? (list as ReadingSession[]) : list.filter(isSessionRecord);
  return inOrder ? stored : inReadingOrder(stored);
}

/** The book's readings in order, as copies; synthesised from its completion dates when it has no stored sessions. */
export function readingSessionsOf(book: Book): ReadingSession[] {
  const stored = storedSessionsInOrder(book);
  if (stored) return stored.map((session) => ({ ...session }));
  const legacyDates = nonEmptyTexts(book.readDates);
  if (typeof book.dateRead === "string" && book.dateRead) legacyDates.push(book.dateRead);
  return sortedUnique(legacyDates).map((date, index) => ({
    id: `legacy-${index}-${date}`,
    finishedAt: date,
    createdAt: `${date}T12:00:00.000Z`,
    updatedAt: `${date}T12:00:00.000Z`,
  }));
}

/** Every date on which the book was finished, from sessions, `readDates` and the legacy `dateRead`. */
export function completionDates(book: Book): string[] {
  const dates: string[] = [];
  dates.length = writeCompletionDates(book, dates);
  return dates;
}

/**
 * `completionDates` written over the start of the given list, whose length it leaves alone, and their
 * number returned: a caller reading every book of a library passes one list for all of them and so
 * makes none per book (nor resizes one).
 */
export function writeCompletionDates(book: Book, dates: string[]): number {
  // Each field is read once: the statistics pass every book of a library through here.
  const { readDates, readingSessions, dateRead } = book;
  let count = 0;
  if (Array.isArray(readDates)) {
    for (const date of readDates as unknown[]) if (typeof date === "string" && date !== "") dates[count++] = date;
  }
  if (Array.isArray(readingSessions)) {
    for (const session of readingSessions) {
      if (!session) continue;
      const { finishedAt } = session;
      if (typeof finishedAt === "string" && finishedAt) dates[count++] = finishedAt;
    }
  }
  if (typeof dateRead === "string" && dateRead) dates[count++] = dateRead;
  return sortUnique(dates, count);
}

/** The reading still in progress: the last session without a finish date. */
export function openSession(book: Book): ReadingSession | undefined {
  const sessions = readingSessionsOf(book);
  for (let i = sessions.length - 1; i >= 0; i -= 1) {
    if (!sessions[i].finishedAt) return sessions[i];
  }
  return undefined;
}

/** The book's valid loans in lending order, with trimmed borrowers. */
export function loansOf(book: Book): Loan[] {
  if (!Array.isArray(book.loans)) return [];
  const collator = sharedCollator();
  const keyOf = (loan: Loan) => loan.loanedAt || loan.createdAt || "";
  return book.loans
    .filter(
      (loan) =>
        loan !== null &&
        typeof loan === "object" &&
        typeof loan.id === "string" &&
        loan.id !== "" &&
        typeof loan.borrower === "string" &&
        loan.borrower.trim() !== "" &&
        typeof loan.loanedAt === "string" &&
        loan.loanedAt !== "",
    )
    .map((loan) => ({ ...loan, borrower: loan.borrower.trim() }))
    .sort((a, b) => collator.compare(keyOf(a), keyOf(b)));
}

/** The loan still out: the last valid loan without a return date. */
export function openLoan(book: Book): Loan | undefined {
  const loans = loansOf(book);
  for (let i = loans.length - 1; i >= 0; i -= 1) {
    if (!loans[i].returnedAt) return loans[i];
  }
  return undefined;
}

/** An unreturned loan is overdue once its due day lies before today (a loan due today is not). */
export function isLoanOverdue(loan: Loan, today: string = new Date().toISOString().slice(0, 10)): boolean {
  return !loan.returnedAt && !!loan.dueAt && loan.dueAt < today;
}

/** A JSON object (not null, not a list), as records from outside are checked. */
export const isPlainObject = <T extends object = Record<string, unknown>>(value: unknown): value is T =>
  value !== null && typeof value === "object" && !Array.isArray(value);

const shallowCopies = <T>(list: T[]): T[] => list.map((entry) => (isPlainObject(entry) ? ({ ...entry } as T) : entry));

/** The book in the form that is stored. */
export function normalizeBook(book: Book): Book {
  const { metadataManualFields: _dropped, ...rest } = book;
  return normalizeFields(rest as Book, book, shallowCopies);
}

/**
 * `normalizeBook` of a record that nothing else holds (one just parsed from stored text, or read from
 * the browser store), done on the record itself: reading a large library then makes no second copy
 * of every book.
 */
export function normalizeOwnedBook(book: Book): Book {
  if ("metadataManualFields" in book) delete book.metadataManualFields;
  return normalizeFields(book, book, (list) => list);
}

/** Sets the stored form's fields on `normalized` from `book`; `copies` copies the lists of records. */
function normalizeFields(normalized: Book, book: Book, copies: <T>(list: T[]) => T[]): Book {
  normalized.additionalAuthors = book.additionalAuthors ?? [];
  normalized.tags = book.tags ?? [];
  normalized.shelfIds = book.shelfIds ?? [];

  if (Array.isArray(book.loans)) normalized.loans = copies(book.loans);
  else if ("loans" in normalized) delete normalized.loans;

  if (Array.isArray(book.duplicateIgnoreIds)) {
    normalized.duplicateIgnoreIds = [...new Set(nonEmptyTexts(book.duplicateIgnoreIds))];
  } else if ("duplicateIgnoreIds" in normalized) delete normalized.duplicateIgnoreIds;

  const override = book.seriesCompletionOverride;
  if (isPlainObject(override)) {
    const copy: SeriesCompletionOverride = {
      ...override,
      excludedProviderIds: Array.isArray(override.excludedProviderIds) ? [...override.excludedProviderIds] : [],
      includedProviderIds: Array.isArray(override.includedProviderIds) ? [...override.includedProviderIds] : [],
    };
    if (Array.isArray(override.manualBooks)) copy.manualBooks = shallowCopies(override.manualBooks);
    else delete copy.manualBooks;
    normalized.seriesCompletionOverride = copy;
  } else if ("seriesCompletionOverride" in normalized) delete normalized.seriesCompletionOverride;

  if (Array.isArray(book.readingSessions)) normalized.readingSessions = copies(book.readingSessions);
  else if ("readingSessions" in normalized) delete normalized.readingSessions;

  if (Array.isArray(book.readDates)) normalized.readDates = book.readDates;
  else normalized.readDates = typeof book.dateRead === "string" && book.dateRead ? [book.dateRead] : [];

  return normalized;
}

/**
 * A finite number, also from a numeric text; anything else (an object, a blank or non-numeric text,
 * infinity) is nothing. Never throws, unlike `Number` on an object whose conversion is broken.
 */
export function finiteNumber(value: unknown): number | undefined {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(number) ? number : undefined;
}

/** The goal with a target of at least 1; fractions stay. */
export function normalizeGoal(goal: Goal): Goal {
  return { ...goal, target: Math.max(1, finiteNumber(goal.target) ?? 1) };
}

export function isSmartShelf(shelf: Pick<Shelf, "kind"> | undefined | null): boolean {
  return shelf?.kind === "smart";
}

const hasOrder = (shelf: Shelf) => typeof shelf.order === "number" && Number.isFinite(shelf.order);

/** Shelves in display order: numbered ones first, then the rest by name, given the next free numbers. */
export function sortShelves(shelves: readonly Shelf[]): Shelf[] {
  const orders = shelves.filter(hasOrder).map((shelf) => shelf.order as number);
  let next = orders.length > 0 ? Math.max(...orders) + 1 : 0;
  const collator = baseCollator();
  const sorted = [...shelves].sort((a, b) => {
    const aOrdered = hasOrder(a);
    const bOrdered = hasOrder(b);
    if (aOrdered && bOrdered && a.order !== b.order) return (a.order as number) - (b.order as number);
    if (aOrdered !== bOrdered) return aOrdered ? -1 : 1;
    return collator.compare(String(a.name ?? ""), String(b.name ?? ""));
  });
  return sorted.map((shelf) => {
    if (hasOrder(shelf)) return shelf;
    const renumbered = { ...shelf, order: next };
    next += 1;
    return renumbered;
  });
}
