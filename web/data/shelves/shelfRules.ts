// Shelf membership: the smart-rule vocabulary, the rule engine, the rule-editing helpers and the
// one-pass map of every book's shelves and every shelf's book count.
import {
  completionDates,
  isSmartShelf,
  type Book,
  type RuleField,
  type RuleOperator,
  type Shelf,
  type ShelfRule,
  type ShelfRuleGroup,
} from "../records/records";
import { randomId, type IdSource } from "../records/clock";
import { localeLowerCase } from "../records/textKeys";

export type RuleFieldKind = "status" | "condition" | "boolean" | "number" | "text" | "format" | "date";

export interface RuleFieldDefinition {
  field: RuleField;
  label: string;
  kind: RuleFieldKind;
}

export interface RuleOperatorOption {
  value: RuleOperator;
  label: string;
}

/** The fields a rule can test, in the order of the field choice. */
export const ruleFieldDefinitions: readonly RuleFieldDefinition[] = [
  { field: "status", label: "Status", kind: "status" },
  { field: "condition", label: "Condition", kind: "condition" },
  { field: "owned", label: "Ownership", kind: "boolean" },
  { field: "rating", label: "Rating", kind: "number" },
  { field: "title", label: "Title", kind: "text" },
  { field: "author", label: "Author", kind: "text" },
  { field: "series", label: "Series", kind: "text" },
  { field: "format", label: "Format", kind: "format" },
  { field: "genre", label: "Genre", kind: "text" },
  { field: "tag", label: "Tag", kind: "text" },
  { field: "pages", label: "Pages", kind: "number" },
  { field: "publicationYear", label: "Publication year", kind: "number" },
  { field: "readCount", label: "Read count", kind: "number" },
  { field: "lastRead", label: "Last read date", kind: "date" },
  { field: "dateAdded", label: "Date added", kind: "date" },
];

const choiceOperators: readonly RuleOperatorOption[] = [
  { value: "equals", label: "is" },
  { value: "not_equals", label: "is not" },
];

const operatorsByKind: Readonly<Record<RuleFieldKind, readonly RuleOperatorOption[]>> = {
  boolean: [
    { value: "is_true", label: "is owned" },
    { value: "is_false", label: "is not owned" },
  ],
  number: [
    { value: "equals", label: "equals" },
    { value: "not_equals", label: "does not equal" },
    { value: "gte", label: "is at least" },
    { value: "lte", label: "is at most" },
  ],
  date: [
    { value: "equals", label: "is" },
    { value: "not_equals", label: "is not" },
    { value: "gte", label: "is on or after" },
    { value: "lte", label: "is on or before" },
  ],
  status: choiceOperators,
  format: choiceOperators,
  condition: choiceOperators,
  text: [
    { value: "contains", label: "contains" },
    { value: "not_contains", label: "does not contain" },
    { value: "equals", label: "is exactly" },
    { value: "not_equals", label: "is not" },
  ],
};

export function ruleFieldDefinition(field: unknown): RuleFieldDefinition | undefined {
  return ruleFieldDefinitions.find((definition) => definition.field === field);
}

/** The operators a field offers, in menu order; none for a field outside the table. */
export function ruleOperatorsFor(field: unknown): readonly RuleOperatorOption[] {
  const definition = ruleFieldDefinition(field);
  return definition ? operatorsByKind[definition.kind] : [];
}

// ---------------------------------------------------------------------------------------------
// The rule engine.

type BookTest = (book: Book) => boolean;
type BookValue = (book: Book) => unknown;

const never: BookTest = () => false;

function asText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return "";
}

/** Rule texts compare trimmed and lower-cased with the locale's rules. */
const normalizedText = (value: unknown) => localeLowerCase(asText(value).trim());

function asNumber(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string") return Number(value);
  return Number.NaN;
}

const isoDatePattern = /^\d{4}-\d{2}-\d{2}$/;

/** Up to this many distinct values are found by comparing with each; more go into a map. */
const fewValues = 8;

/** `normalizedText` kept per distinct value for one test: a library repeats its genres, formats and names. */
function normalizedTextReader(): (value: unknown) => string {
  // A text read from storage is a new string each time: comparing it with a few is cheaper than hashing it.
  const values: unknown[] = [];
  const texts: string[] = [];
  let known: Map<unknown, string> | undefined;
  return (value) => {
    if (known === undefined) {
      for (let i = 0; i < values.length; i += 1) if (values[i] === value) return texts[i];
      const text = normalizedText(value);
      if (values.length < fewValues) {
        values.push(value);
        texts.push(text);
        return text;
      }
      known = new Map(values.map((seen, i) => [seen, texts[i]]));
      known.set(value, text);
      return text;
    }
    let text = known.get(value);
    if (text === undefined) {
      text = normalizedText(value);
      known.set(value, text);
    }
    return text;
  };
}

function textTest(operator: unknown, ruleValue: unknown, bookValue: BookValue): BookTest {
  const r = normalizedText(ruleValue);
  const normalized = normalizedTextReader();
  switch (operator) {
    case "contains":
      return r === "" ? never : (book) => normalized(bookValue(book)).includes(r);
    case "not_contains":
      return r === "" ? never : (book) => !normalized(bookValue(book)).includes(r);
    case "not_equals":
      return (book) => normalized(bookValue(book)) !== r;
    default:
      return (book) => normalized(bookValue(book)) === r;
  }
}

/** Numbers and ISO dates order the same way once they are comparable. */
function comparison<T extends number | string>(operator: unknown, r: T): (b: T) => boolean {
  switch (operator) {
    case "gte":
      return (b) => b >= r;
    case "lte":
      return (b) => b <= r;
    case "not_equals":
      return (b) => b !== r;
    default:
      return (b) => b === r;
  }
}

/** An absent or non-numeric value on either side fails the rule whatever the operator. */
function numberTest(operator: unknown, ruleValue: unknown, bookValue: BookValue): BookTest {
  const r = asNumber(ruleValue);
  if (!Number.isFinite(r)) return never;
  const compare = comparison(operator, r);
  return (book) => {
    const b = asNumber(bookValue(book));
    return Number.isFinite(b) && compare(b);
  };
}

/** Dates compare as ISO texts; anything that is not one on either side fails the rule. */
function dateTest(operator: unknown, ruleValue: unknown, bookValue: BookValue): BookTest {
  const r = asText(ruleValue).slice(0, 10);
  if (!isoDatePattern.test(r)) return never;
  const compare = comparison(operator, r);
  return (book) => {
    const b = asText(bookValue(book)).slice(0, 10);
    return isoDatePattern.test(b) && compare(b);
  };
}

/** Whether `found` holds for an entry of a book's list field; normalised one by one, so no list is made per book. */
type EntryVisitor = (book: Book, found: (entry: string) => boolean) => boolean;

function someText(list: unknown, found: (entry: string) => boolean): boolean {
  if (!Array.isArray(list)) return false;
  // A hole is no entry, as the list's own `some` would skip it.
  for (let i = 0; i < list.length; i += 1) if (i in list && found(normalizedText(list[i]))) return true;
  return false;
}

/** A list field (authors, tags) matches when any of its entries does. */
function anyEntryTest(operator: unknown, ruleValue: unknown, someEntry: EntryVisitor, emptyContains: boolean): BookTest {
  const r = normalizedText(ruleValue);
  const contains = (entry: string) => entry.includes(r);
  const equals = (entry: string) => entry === r;
  switch (operator) {
    case "not_contains":
      return (book) => !someEntry(book, contains);
    case "not_equals":
      return (book) => !someEntry(book, equals);
    case "contains":
      return r === "" && !emptyContains ? never : (book) => someEntry(book, contains);
    default:
      return (book) => someEntry(book, equals);
  }
}

const someAuthor: EntryVisitor = (book, found) => found(normalizedText(book.author)) || someText(book.additionalAuthors, found);
const someTag: EntryVisitor = (book, found) => someText(book.tags, found);
const lastRead = (book: Book) => completionDates(book).at(-1);

// Maps rather than object literals, so a field named like an Object.prototype member stays unknown.
const textFields = new Map<string, BookValue>([
  ["status", (book) => book.status],
  ["condition", (book) => book.condition],
  ["title", (book) => book.title],
  ["series", (book) => book.series],
  ["format", (book) => book.format],
  ["genre", (book) => book.genre],
]);

const numberFields = new Map<string, BookValue>([
  ["rating", (book) => book.rating],
  ["pages", (book) => book.pages],
  ["publicationYear", (book) => book.publicationYear],
  ["readCount", (book) => completionDates(book).length],
]);

const dateFields = new Map<string, BookValue>([
  ["lastRead", lastRead],
  ["dateAdded", (book) => book.dateAdded],
]);

/** A rule turned into a test, so its value is read once rather than once per book. */
export function ruleMatcher(rule: ShelfRule | null | undefined): BookTest {
  if (!rule || typeof rule !== "object" || typeof rule.field !== "string") return never;
  const { field, operator, value } = rule;
  const text = textFields.get(field);
  if (text) return textTest(operator, value, text);
  const number = numberFields.get(field);
  if (number) return numberTest(operator, value, number);
  const date = dateFields.get(field);
  if (date) return dateTest(operator, value, date);
  switch (field) {
    case "owned":
      return operator === "is_false" ? (book) => book.owned !== true : (book) => book.owned === true;
    case "author":
      return anyEntryTest(operator, value, someAuthor, false);
    case "tag":
      return anyEntryTest(operator, value, someTag, true);
    default:
      return never;
  }
}

export function matchRule(rule: ShelfRule, book: Book): boolean {
  return ruleMatcher(rule)(book);
}

export interface EffectiveRuleGroup {
  id: string;
  match: "any" | "all";
  rules: ShelfRule[];
}

const nonEmptyList = <T>(list: unknown): list is T[] => Array.isArray(list) && list.length > 0;
const matchOf = (match: unknown): "any" | "all" => (match === "any" ? "any" : "all");
const hasRuleGroups = (shelf: Pick<Shelf, "ruleGroups">) => nonEmptyList<ShelfRuleGroup>(shelf.ruleGroups);

/** The groups a smart shelf is evaluated by: its non-empty rule groups, else its legacy flat rules. */
export function effectiveRuleGroups(shelf: Pick<Shelf, "match" | "ruleGroups" | "rules">): EffectiveRuleGroup[] {
  if (hasRuleGroups(shelf)) {
    const kept = (shelf.ruleGroups as ShelfRuleGroup[]).filter((group) => group !== null && typeof group === "object" && nonEmptyList<ShelfRule>(group.rules));
    return kept.map((group, index) => ({
      id: typeof group.id === "string" && group.id !== "" ? group.id : `group-${index + 1}`,
      match: matchOf(group.match),
      rules: group.rules,
    }));
  }
  if (nonEmptyList<ShelfRule>(shelf.rules)) return [{ id: "legacy", match: matchOf(shelf.match), rules: shelf.rules }];
  return [];
}

function groupMatcher(group: Pick<ShelfRuleGroup, "match" | "rules">): BookTest {
  if (!nonEmptyList<ShelfRule>(group.rules)) return never;
  const tests = group.rules.map(ruleMatcher);
  // Most groups hold one rule: a shelf is tested against every book, so that rule is the test itself.
  if (tests.length === 1) return tests[0];
  return group.match === "any" ? (book) => tests.some((test) => test(book)) : (book) => tests.every((test) => test(book));
}

export function matchRuleGroup(group: Pick<ShelfRuleGroup, "match" | "rules">, book: Book): boolean {
  return groupMatcher(group)(book);
}

/** A shelf turned into a membership test, built once per shelf for passes over many books. */
export function shelfMatcher(shelf: Shelf): BookTest {
  if (!isSmartShelf(shelf)) {
    const id = shelf.id;
    return (book) => Array.isArray(book.shelfIds) && book.shelfIds.includes(id);
  }
  const groups = effectiveRuleGroups(shelf).map(groupMatcher);
  if (groups.length === 0) return never;
  if (groups.length === 1) return groups[0];
  if (hasRuleGroups(shelf) && shelf.match === "all") return (book) => groups.every((test) => test(book));
  return (book) => groups.some((test) => test(book));
}

export function bookOnShelf(shelf: Shelf, book: Book): boolean {
  return shelfMatcher(shelf)(book);
}

export interface ShelfMembership {
  /** Book id to the names of its shelves, in the order the shelves were given; every book has an entry. */
  shelfNames: Map<string, string[]>;
  /** Shelf id to the number of books on it; every shelf has an entry. */
  bookCounts: Map<string, number>;
}

/** For every book its shelf names and for every shelf its book count, in one pass over both lists. */
export function shelfMembership(books: readonly Book[], shelves: readonly Shelf[]): ShelfMembership {
  const tests = shelves.map((shelf) => ({ shelf, test: shelfMatcher(shelf), count: 0 }));
  const shelfNames = new Map<string, string[]>();
  for (const book of books) {
    const names: string[] = [];
    for (const entry of tests) {
      if (!entry.test(book)) continue;
      entry.count += 1;
      names.push(entry.shelf.name);
    }
    shelfNames.set(book.id, names);
  }
  const bookCounts = new Map<string, number>();
  for (const entry of tests) bookCounts.set(entry.shelf.id, entry.count);
  return { shelfNames, bookCounts };
}

// ---------------------------------------------------------------------------------------------
// Rule editing.

function defaultOperator(field: unknown): RuleOperator {
  return field === "owned" ? "is_true" : "equals";
}

const defaultValues = new Map<unknown, string>([
  ["status", "read"],
  ["format", "Paperback"],
  ["condition", "Good"],
]);
const defaultValue = (field: unknown) => defaultValues.get(field) ?? "";

/** A fresh rule with the field's default operator and value. */
export function newShelfRule(field: RuleField | string = "status", newId: IdSource = randomId): ShelfRule {
  return { id: newId(), field, operator: defaultOperator(field), value: defaultValue(field) };
}

/** A fresh group holding one "status is read" rule. */
export function newRuleGroup(match: "any" | "all" | string = "all", newId: IdSource = randomId): ShelfRuleGroup {
  const id = newId();
  return { id, match, rules: [newShelfRule("status", newId)] };
}

/** The rule with a change merged in; a change that names a field also resets operator and value. */
export function patchRule(rule: ShelfRule, change: Partial<ShelfRule>): ShelfRule {
  if (change.field === undefined) return { ...rule, ...change };
  return { ...rule, ...change, operator: defaultOperator(change.field), value: defaultValue(change.field) };
}

const ruleComplete = (rule: ShelfRule) =>
  rule !== null && typeof rule === "object" && (ruleFieldDefinition(rule.field)?.kind === "boolean" || asText(rule.value).trim() !== "");

export function rulesComplete(rules: unknown): boolean {
  return nonEmptyList<ShelfRule>(rules) && rules.every(ruleComplete);
}

export function ruleGroupsComplete(groups: unknown): boolean {
  return nonEmptyList<ShelfRuleGroup>(groups) && groups.every((group) => rulesComplete(group?.rules));
}

/** A deep copy of groups and their rules, so that edits never touch a stored shelf. */
export function copyRuleGroups(groups: readonly ShelfRuleGroup[]): ShelfRuleGroup[] {
  return groups.map((group) => ({
    ...group,
    rules: Array.isArray(group.rules) ? group.rules.map((rule) => ({ ...rule })) : [],
  }));
}

/** The groups the rule editor starts from for a shelf; a legacy shelf becomes one group of its rules. */
export function editableRuleGroups(shelf: Shelf, newId: IdSource = randomId): ShelfRuleGroup[] {
  if (hasRuleGroups(shelf)) return copyRuleGroups(shelf.ruleGroups as ShelfRuleGroup[]);
  if (nonEmptyList<ShelfRule>(shelf.rules)) {
    const match = typeof shelf.match === "string" && shelf.match !== "" ? shelf.match : "all";
    return [{ id: newId(), match, rules: shelf.rules.map((rule) => ({ ...rule })) }];
  }
  return [newRuleGroup("all", newId)];
}
