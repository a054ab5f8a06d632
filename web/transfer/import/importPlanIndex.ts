// The identity index of one plan, kept to the keys its items look up: each key is one entry shared by
// every item that carries it, found by a plain text (ISBN, title and author key texts) rather than by a
// key text put together for each book, and noting the last item that looks it up.
import type { Book } from "../../data/records/records";
import { normalizeIsbn } from "../../data/records/isbn";
import { identityKeyText, type KeyText, sourceKeysOf } from "./identityKeys";
import type { KeyLookup } from "./importMatch";

/** A key the plan looks up: the ids of the books that carry it so far, and the last item that looks it up. */
export interface WantedKey extends KeyLookup {
  ids: Set<string> | undefined;
  lastLookup: number;
}

/** The author's key text with the wanted title keys of that author, under the author as written. */
type TitlesOfAuthor = Map<string, WantedKey> | null;

const addId = (key: WantedKey, id: string) => {
  if (key.ids) key.ids.add(id);
  else key.ids = new Set([id]);
};

export class PlanIndex {
  private readonly sources = new Map<string, WantedKey>();
  private readonly isbns = new Map<string, WantedKey>();
  /** Author key text → title key text → key. */
  private readonly titlesByAuthor = new Map<string, Map<string, WantedKey>>();

  constructor(private readonly keyText: KeyText) {}

  /**
   * The keys of the book of the item at `position`, in matching order (as `identityKeys` lists them),
   * each noting that position as the last that looks it up; items are looked up in order.
   */
  lookUp(book: Book, position: number): WantedKey[] {
    const keys: WantedKey[] = [];
    const noted = (key: WantedKey) => {
      key.lastLookup = position;
      keys.push(key);
    };
    for (const source of sourceKeysOf(book)) noted(this.entry(this.sources, source, "source"));
    const isbn = normalizeIsbn(book.isbn);
    if (isbn) noted(this.entry(this.isbns, isbn, "isbn"));
    const title = this.keyText(book.title);
    const author = this.keyText(book.author);
    if (title && author) {
      let titles = this.titlesByAuthor.get(author);
      if (!titles) this.titlesByAuthor.set(author, (titles = new Map()));
      noted(this.entry(titles, title, "title"));
    }
    return keys;
  }

  /**
   * Puts every library book under each looked-up key it carries, and gives the books so named by id
   * (of two books with one id, the later). The library's books are walked once; an author's text is
   * keyed once however many books carry it, and a title only when its author has wanted titles.
   */
  indexLibrary(books: readonly Book[]): Map<string, Book> {
    const titlesByText = new Map<string, TitlesOfAuthor>();
    const titlesOf = (text: string): TitlesOfAuthor => {
      let titles = titlesByText.get(text);
      if (titles === undefined) titlesByText.set(text, (titles = this.titlesByAuthor.get(identityKeyText(text)) ?? null));
      return titles;
    };
    const booksById = new Map<string, Book>();
    for (const book of books) {
      let named = false;
      if (this.sources.size > 0) {
        for (const source of sourceKeysOf(book)) {
          const key = this.sources.get(source);
          if (key) {
            addId(key, book.id);
            named = true;
          }
        }
      }
      if (this.isbns.size > 0) {
        const key = this.isbns.get(normalizeIsbn(book.isbn));
        if (key) {
          addId(key, book.id);
          named = true;
        }
      }
      if (this.titlesByAuthor.size > 0 && typeof book.author === "string") {
        const key = titlesOf(book.author)?.get(identityKeyText(book.title));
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
    const found = (key: WantedKey | undefined) => {
      if (key) keys.push(key);
    };
    for (const source of sourceKeysOf(book)) found(this.sources.get(source));
    found(this.isbns.get(normalizeIsbn(book.isbn)));
    const title = this.keyText(book.title);
    const author = this.keyText(book.author);
    if (title && author) found(this.titlesByAuthor.get(author)?.get(title));
    return keys;
  }

  private entry(keys: Map<string, WantedKey>, text: string, kind: WantedKey["kind"]): WantedKey {
    let key = keys.get(text);
    if (!key) keys.set(text, (key = { kind, ids: undefined, lastLookup: -1 }));
    return key;
  }
}
