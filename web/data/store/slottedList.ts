// A short bookkeeping list of large entries (stored backups, applied imports) kept one entry under a
// key of its own plus a small index of what the list shows, so listing never reads an entry's content
// and a new entry writes only itself and the index. A list kept in the earlier form, every entry
// whole in one value, is moved over once.
import type { LibraryRepository } from "./libraryRepository";
import { parseBookkeepingList, queueBookkeeping, readBookkeepingList } from "./bookkeepingQueue";
import { isRawRecord } from "../records/outsideRecords";

/** What the index holds of an entry: at least the entry's identity and the slot holding its content. */
export interface SlotSummary {
  id: string;
  slot: number;
  /** How many pieces its content is stored in; one when not given (as entries stored whole were). */
  pieces?: number;
}

export interface SlottedListOptions<E, S extends SlotSummary> {
  /** The key of the earlier form; emptied once its entries are moved. */
  earlierKey: string;
  indexKey: string;
  slotKey(slot: number): string;
  limit: number;
  isEntry(value: unknown): value is E;
  /** The index's fields beyond id and slot, checked on reading the index. */
  hasSummaryFields(value: Record<string, unknown>): boolean;
  summaryOf(entry: E, slot: number): S;
  /** Why a listed entry cannot be read (let go since, or its content unreadable). */
  goneMessage: string;
  /**
   * The entry's JSON text in consecutive pieces, each stored under a key of its own, so no one text or
   * write holds a large entry whole; one piece, JSON.stringify's text, when not given.
   */
  textPieces?(entry: E): Iterable<string>;
}

/** An entry's content is its pieces joined: the first under the slot's key, the n-th after it under its own. */
export const pieceKey = (slotKey: string, piece: number) => (piece === 0 ? slotKey : `${slotKey}:${piece}`);

const pieceCount = (summary: SlotSummary) => summary.pieces ?? 1;

/** How a reader takes a stored entry: its first `pieces` pieces' texts, made into a value or nothing when they cannot be used. */
export interface PieceReader<T> {
  pieces: number;
  value(texts: readonly string[]): T | undefined;
}

/** A stored text's JSON value; nothing when it is not JSON. */
export function parsedOrNothing(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** Pieces asked for before the first is answered: the store reads the next while the page takes one in, and few are held at once. */
export const PIECES_IN_FLIGHT = 4;

/** The entries of one repository's list, every change through its bookkeeping queue. */
export function slottedList<E, S extends SlotSummary>(repository: LibraryRepository, options: SlottedListOptions<E, S>) {
  const { indexKey, limit } = options;
  // One more slot than entries kept: a new entry is stored before the oldest one is let go.
  const slotCount = limit + 1;

  const isSummary = (value: unknown): value is S =>
    isRawRecord(value) &&
    typeof value.id === "string" &&
    typeof value.slot === "number" &&
    Number.isInteger(value.slot) &&
    value.slot >= 0 &&
    value.slot < slotCount &&
    (value.pieces === undefined || (typeof value.pieces === "number" && Number.isInteger(value.pieces) && value.pieces > 0)) &&
    options.hasSummaryFields(value);

  /** The index as stored: valid entries, one per slot, at most `limit`; nothing when there is no index yet. */
  async function readIndex(): Promise<S[] | undefined> {
    const text = await repository.getMeta(indexKey);
    if (text === undefined) return undefined;
    const slots = new Set<number>();
    return parseBookkeepingList<unknown>(text)
      .filter(isSummary)
      .filter((entry) => !slots.has(entry.slot) && slots.add(entry.slot))
      .slice(0, limit);
  }

  const writeIndex = (index: readonly S[]) => repository.setMeta(indexKey, JSON.stringify(index));

  /** Writes the entry into the slot, piece by piece when it is given in pieces (each after `pace`), and gives its summary. */
  async function writeEntry(slot: number, entry: E, pace?: () => Promise<void>): Promise<S> {
    const summary = options.summaryOf(entry, slot);
    if (!options.textPieces) {
      await repository.setMeta(options.slotKey(slot), JSON.stringify(entry));
      return summary;
    }
    const textPieces = options.textPieces;
    let written = 0;
    await repository.setMetaEntries(
      (function* () {
        for (const text of textPieces(entry)) yield [pieceKey(options.slotKey(slot), written++), text] as const;
      })(),
      { pace },
    );
    return { ...summary, pieces: written };
  }

  /** The first `count` pieces' texts read in order, the next few asked for while one is taken in; nothing when one is missing. */
  async function readPieces(summary: SlotSummary, count: number): Promise<string[] | undefined> {
    const keys = Array.from({ length: count }, (_, piece) => pieceKey(options.slotKey(summary.slot), piece));
    const asked: Promise<string | undefined>[] = [];
    const askNext = () => {
      if (asked.length >= keys.length) return;
      const read = repository.getMeta(keys[asked.length]);
      // A read left unawaited once the answer is known fails quietly; the one awaited reports its failure.
      read.catch(() => undefined);
      asked.push(read);
    };
    for (let piece = 0; piece < PIECES_IN_FLIGHT; piece += 1) askNext();
    const pieces: string[] = [];
    for (const read of asked) {
      const text = await read;
      if (!text) return undefined;
      pieces.push(text);
      askNext();
    }
    return pieces;
  }

  /** The index, moving the earlier form first when there is none: each entry to a slot of its own, in order, then the index, then the old value emptied. */
  async function currentIndex(): Promise<S[]> {
    const index = await readIndex();
    if (index) return index;
    const earlier = (await readBookkeepingList<unknown>(repository, options.earlierKey)).filter(options.isEntry).slice(0, limit);
    const moved: S[] = [];
    for (const [slot, entry] of earlier.entries()) moved.push(await writeEntry(slot, entry));
    await writeIndex(moved);
    if (earlier.length > 0 || (await repository.getMeta(options.earlierKey)) !== undefined) await repository.setMeta(options.earlierKey, "[]");
    return moved;
  }

  /** Empties the slots no longer named, every piece of them, so a dropped entry holds no room. */
  async function releaseSlots(dropped: readonly S[]): Promise<void> {
    const keys = dropped.flatMap((entry) => Array.from({ length: pieceCount(entry) }, (_, piece) => pieceKey(options.slotKey(entry.slot), piece)));
    await repository.setMetaEntries(
      keys.map((key) => [key, ""] as const),
      { short: true },
    );
  }

  const readStored = <T>(listed: SlotSummary, reader: (stored: S) => PieceReader<T>): Promise<T> =>
    queueBookkeeping(repository, async () => {
      const index = await currentIndex();
      const summary = index.find((other) => other.id === listed.id && other.slot === listed.slot);
      if (!summary) throw new Error(options.goneMessage);
      const { pieces, value } = reader(summary);
      const texts = pieces <= pieceCount(summary) ? await readPieces(summary, pieces) : undefined;
      const read = texts && value(texts);
      if (read === undefined) throw new Error(options.goneMessage);
      return read;
    });

  return {
    list: (): Promise<S[]> => queueBookkeeping(repository, currentIndex),

    /**
     * Stores the entry first, drops the listed ones `replaces` names, and keeps the newest `limit`; `pace`
     * is awaited between its pieces, as the store allows.
     */
    add: (entry: E, replaces: (listed: S) => boolean = () => false, pace?: () => Promise<void>): Promise<S> =>
      queueBookkeeping(repository, async () => {
        const index = await currentIndex();
        const used = new Set(index.map((listed) => listed.slot));
        const slot = [...Array(slotCount).keys()].find((candidate) => !used.has(candidate)) ?? 0;
        const summary = await writeEntry(slot, entry, pace);
        const others = index.filter((listed) => !replaces(listed));
        const kept = [summary, ...others].slice(0, limit);
        await writeIndex(kept);
        await releaseSlots(index.filter((listed) => !kept.includes(listed)));
        return summary;
      }),

    /** Removes every listed entry that `which` names. */
    remove: (which: (listed: S) => boolean): Promise<void> =>
      queueBookkeeping(repository, async () => {
        const index = await currentIndex();
        await writeIndex(index.filter((listed) => !which(listed)));
        await releaseSlots(index.filter(which));
      }),

    /** The content of a listed entry; one since let go, or whose content cannot be read, fails in words. */
    read: (listed: SlotSummary): Promise<E> =>
      readStored(listed, (stored) => ({
        pieces: pieceCount(stored),
        value: (texts) => {
          const value = parsedOrNothing(texts.join(""));
          return options.isEntry(value) ? value : undefined;
        },
      })),

    /**
     * What `reader` makes of the listed entry's stored pieces, of as many leading pieces as it asks for
     * (given the entry's summary as the index holds it); an entry since let go, or whose pieces the
     * reader cannot use, fails in words.
     */
    readWith: <T>(listed: SlotSummary, reader: (stored: S) => PieceReader<T>): Promise<T> => readStored(listed, reader),
  };
}
