// The bulk edit's one change applied to every selected book: the seven actions, the tag rules and
// the texts the dialog and its delete question share.
import type { Book } from "../../data/records/records";

export type BulkAction = "status" | "condition" | "ownership" | "add_shelf" | "remove_shelf" | "add_tags" | "remove_tags";

/** The actions in menu order with their labels. */
export const bulkActions: readonly { key: BulkAction; label: string }[] = [
  { key: "status", label: "Change status" },
  { key: "condition", label: "Change condition" },
  { key: "ownership", label: "Change ownership" },
  { key: "add_shelf", label: "Add to shelf" },
  { key: "remove_shelf", label: "Remove from shelf" },
  { key: "add_tags", label: "Add tags" },
  { key: "remove_tags", label: "Remove tags" },
];

/** The condition choice that removes `condition`. */
export const clearConditionValue = "";

/** What the dialog holds: the chosen action and the value of every action's control. */
export interface BulkEditChoice {
  action: BulkAction;
  status: string;
  condition: string;
  ownership: "true" | "false";
  shelfId?: string;
  tagsText: string;
}

export const initialBulkEditChoice: BulkEditChoice = {
  action: "status",
  status: "want_to_read",
  condition: "Good",
  ownership: "true",
  shelfId: undefined,
  tagsText: "",
};

export const bookCountText = (count: number) => `${count.toLocaleString()} ${count === 1 ? "book" : "books"}`;

export const bulkDeleteQuestion = (count: number) =>
  `Delete ${count.toLocaleString()} selected ${count === 1 ? "book" : "books"}? This can be recovered from a recent safety backup if necessary.`;

/** The given tags: the text split at commas, each piece trimmed, empty pieces dropped, in typed order. */
export function parseTagsText(text: string): string[] {
  return text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

const textList = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : []);

/** Appends each given tag whose exact text is not there yet; letter case counts, given duplicates collapse. */
export function addTags(tags: readonly string[], given: readonly string[]): string[] {
  const next = [...tags];
  for (const tag of given) if (!next.includes(tag)) next.push(tag);
  return next;
}

/** Removes every tag equal to a given one after both are lower-cased with the locale's rules. */
export function removeTags(tags: readonly string[], given: readonly string[]): string[] {
  const removed = new Set(given.map((tag) => tag.toLocaleLowerCase()));
  return tags.filter((tag) => !removed.has(tag.toLocaleLowerCase()));
}

type Effect = (book: Book) => Book;

/** The action's effect on one book, or none when the action lacks its input (no shelf, no tag). */
function effectOf(choice: BulkEditChoice, givenTags: readonly string[]): Effect | undefined {
  switch (choice.action) {
    case "status":
      return (book) => ({ ...book, status: choice.status });
    case "condition":
      return (book) => {
        const next: Book = { ...book };
        if (choice.condition === clearConditionValue) delete next.condition;
        else next.condition = choice.condition;
        return next;
      };
    case "ownership":
      return (book) => ({ ...book, owned: choice.ownership === "true" });
    case "add_shelf":
    case "remove_shelf": {
      const shelfId = choice.shelfId;
      if (!shelfId) return undefined;
      if (choice.action === "remove_shelf") return (book) => ({ ...book, shelfIds: textList(book.shelfIds).filter((id) => id !== shelfId) });
      return (book) => {
        const shelfIds = textList(book.shelfIds);
        return { ...book, shelfIds: shelfIds.includes(shelfId) ? shelfIds : [...shelfIds, shelfId] };
      };
    }
    case "add_tags":
    case "remove_tags": {
      if (givenTags.length === 0) return undefined;
      const change = choice.action === "add_tags" ? addTags : removeTags;
      return (book) => ({ ...book, tags: change(textList(book.tags), givenTags) });
    }
  }
}

/**
 * The new record of every book under the chosen action, each stamped with the one time `now` whether
 * or not its value changes; without a shelf or a tag to work with, the books come back as they were.
 * Nothing else of a book is touched or derived.
 */
export function applyBulkEdit(books: readonly Book[], choice: BulkEditChoice, now: string): Book[] {
  const effect = effectOf(choice, parseTagsText(choice.tagsText));
  if (!effect) return [...books];
  return books.map((book) => ({ ...effect(book), updatedAt: now }));
}
