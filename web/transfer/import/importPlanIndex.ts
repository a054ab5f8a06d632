// The identity index of one plan, kept to the keys its items look up: each key is one entry shared by
// every item that carries it, found by a plain text (source id, ISBN, title and author key texts)
// rather than by a key text put together for each book, and noting the last item that looks it up.
import type { Book } from "../../data/records/records";
import { normalizeIsbn } from "../../data/records/isbn";
import { identityKeyLastCode, sourceIdText } from "../../data/records/textKeys";
import { identityKeyText, type KeyText } from "./identityKeys";
import type { KeyLookup } from "./importMatch";

/** A key the plan looks up: the ids of the books that carry it so far, and the last item that looks it up. */
export interface WantedKey extends KeyLookup {
  ids: Set<string> | undefined;
  lastLookup: number;
}

type Keys = Map<string, WantedKey>;

/**
 * The wanted title keys of one author, and a bit for the last character of each (its code's low five
 * bits): a library title whose key ends in a character without a bit is none of them.
 */
interface AuthorTitles {
  keys: Keys;
  endings: number;
}

const endingBit = (code: number) => 1 << (code & 31);

const addId = (key: WantedKey, id: string) => {
  if (key.ids) key.ids.add(id);
  else key.ids = new Set<string>().add(id);
};

const isRecord = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object";

// A source key's text ("source:", member name, ":", id) held as the name up to its first colon and the rest.
const sourceName = (source: string) => {
  const colon = source.indexOf(":");
  return colon < 0 ? source : source.slice(0, colon);
};
const sourceIdKey = (source: string, id: string) => {
  const colon = source.indexOf(":");
  return colon < 0 ? id : `${source.slice(colon + 1)}:${id}`;
};

export class PlanIndex {
  /**
   * A source key's text is "source:", the member name, ":" and the id; it is held under the text up to
   * its first colon after the prefix and the rest, so a name without a colon (every real source) needs
   * no text built, and two members whose key texts are equal ("a:b" = "c", "a" = "b:c") share an entry.
   */
  private readonly sources = new Map<string, Keys>();
  private readonly isbns: Keys = new Map();
  /** Author key text → that author's wanted titles. */
  private readonly titlesByAuthor = new Map<string, AuthorTitles>();

  /** `authorKeyText` keys authors, which repeat across a batch; titles are keyed as they come. */
  constructor(private readonly authorKeyText: KeyText) {}

  /**
   * The keys of the book of the item at `position`, in matching order (as `identityKeys` lists them),
   * each noting that position as the last that looks it up; items are looked up in order.
   */
  lookUp(book: Book, position: number): WantedKey[] {
    const keys: WantedKey[] = [];
    const sourceIds = book.sourceIds;
    if (isRecord(sourceIds)) {
      for (const source in sourceIds) {
        if (!Object.hasOwn(sourceIds, source)) continue;
        const id = sourceIdText(sourceIds[source]);
        if (id === "") continue;
        const name = sourceName(source);
        let ids = this.sources.get(name);
        if (!ids) this.sources.set(name, (ids = new Map()));
        keys.push(entry(ids, sourceIdKey(source, id), "source"));
      }
    }
    const isbn = normalizeIsbn(book.isbn);
    if (isbn) keys.push(entry(this.isbns, isbn, "isbn"));
    const title = identityKeyText(book.title);
    const author = title && this.authorKeyText(book.author);
    if (author) {
      let titles = this.titlesByAuthor.get(author);
      if (!titles) this.titlesByAuthor.set(author, (titles = { keys: new Map(), endings: 0 }));
      titles.endings |= endingBit(title.charCodeAt(title.length - 1));
      keys.push(entry(titles.keys, title, "title"));
    }
    for (const key of keys) key.lastLookup = position;
    return keys;
  }

  /**
   * Puts every library book under each looked-up key it carries, and gives the books so named by id
   * (of two books with one id, the later). The library's books are walked once; an author's text is
   * keyed once however many books carry it, and a title only when its author has wanted titles of
   * its key's last character.
   */
  indexLibrary(books: readonly Book[]): Map<string, Book> {
    const titlesByText = new Map<string, AuthorTitles | null>();
    const titlesOf = (text: string): AuthorTitles | null => {
      let titles = titlesByText.get(text);
      if (titles === undefined) titlesByText.set(text, (titles = this.titlesByAuthor.get(identityKeyText(text)) ?? null));
      return titles;
    };
    const booksById = new Map<string, Book>();
    const wantsSources = this.sources.size > 0;
    const wantsIsbns = this.isbns.size > 0;
    const wantsTitles = this.titlesByAuthor.size > 0;
    for (const book of books) {
      let named = false;
      if (wantsSources && isRecord(book.sourceIds)) {
        for (const source in book.sourceIds) {
          const key = this.sourceKey(book.sourceIds, source);
          if (key) {
            addId(key, book.id);
            named = true;
          }
        }
      }
      if (wantsIsbns) {
        const key = this.isbns.get(normalizeIsbn(book.isbn));
        if (key) {
          addId(key, book.id);
          named = true;
        }
      }
      const titles = wantsTitles && typeof book.author === "string" ? titlesOf(book.author) : null;
      const ending = titles ? identityKeyLastCode(book.title) : undefined;
      if (titles && (ending === undefined || (titles.endings & endingBit(ending)) !== 0)) {
        const key = titles.keys.get(identityKeyText(book.title));
        if (key) {
          addId(key, book.id);
          named = true;
        }
      }
      // A book that carries no wanted key still replaces an earlier named book of its id.
      if (named || booksById.has(book.id)) booksById.set(book.id, book);
    }
    return booksById;
  }

  /** Puts the planned book under those of its keys that an item after `position` looks up. */
  addPlanned(book: Book, position: number, keys: readonly WantedKey[] = this.keysOf(book)): void {
    for (const key of keys) if (key.lastLookup > position) addId(key, book.id);
  }

  /** The looked-up keys among the book's own. */
  private keysOf(book: Book): WantedKey[] {
    const keys: WantedKey[] = [];
    const sourceIds = book.sourceIds;
    if (isRecord(sourceIds)) {
      for (const source in sourceIds) {
        const key = this.sourceKey(sourceIds, source);
        if (key) keys.push(key);
      }
    }
    const isbn = this.isbns.get(normalizeIsbn(book.isbn));
    if (isbn) keys.push(isbn);
    const title = identityKeyText(book.title);
    const author = title && this.authorKeyText(book.author);
    const key = author ? this.titlesByAuthor.get(author)?.keys.get(title) : undefined;
    if (key) keys.push(key);
    return keys;
  }

  /** The looked-up key of one member of a book's `sourceIds`, walked with `for…in`; nothing for an inherited one. */
  private sourceKey(sourceIds: Record<string, unknown>, source: string): WantedKey | undefined {
    if (!Object.hasOwn(sourceIds, source)) return undefined;
    const ids = this.sources.get(sourceName(source));
    if (!ids) return undefined;
    const id = sourceIdText(sourceIds[source]);
    return id === "" ? undefined : ids.get(sourceIdKey(source, id));
  }
}

function entry(keys: Keys, text: string, kind: WantedKey["kind"]): WantedKey {
  let key = keys.get(text);
  if (!key) keys.set(text, (key = { kind, ids: undefined, lastLookup: -1 }));
  return key;
}
