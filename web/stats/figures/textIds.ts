// Small whole numbers for the texts of a library, so the figures count into arrays indexed by them
// instead of into maps keyed by text.

/** Up to this many distinct texts are found by comparing with each; more go into a map. */
const fewTexts = 8;

/** Gives each distinct text a number, 0, 1, 2 … in the order the texts are first seen. */
export class TextIds {
  /** Made once there are more than a few texts: a column such as the status holds a handful. */
  private ids: Map<string, number> | undefined;
  readonly texts: string[] = [];

  /**
   * `likely` is a number the text probably has, such as that of the same field of the book in its
   * place in the last list: one comparison confirms it, cheaper than hashing a text read afresh.
   */
  idOf(text: string, likely = -1): number {
    const { texts } = this;
    if (likely >= 0 && texts[likely] === text) return likely;
    if (this.ids === undefined) {
      // A text read from storage is a new string each time; comparing it with a few is cheaper than hashing it.
      for (let id = 0; id < texts.length; id += 1) if (texts[id] === text) return id;
      if (texts.length < fewTexts) return this.add(text);
      this.ids = new Map(texts.map((known, id) => [known, id]));
    }
    return this.ids.get(text) ?? this.add(text);
  }

  /** The number of a text already seen, else -1. */
  find(text: string): number {
    if (this.ids !== undefined) return this.ids.get(text) ?? -1;
    return this.texts.indexOf(text);
  }

  private add(text: string): number {
    const id = this.texts.length;
    this.ids?.set(text, id);
    this.texts.push(text);
    return id;
  }

  get size(): number {
    return this.texts.length;
  }
}

/**
 * Numbers for values read as trimmed text (anything but text reads as the empty text): each stored
 * spelling is trimmed once, and spellings that trim alike share one number.
 */
export class TrimmedTextIds {
  private readonly stored = new TextIds();
  /** By number of the stored spelling: the number of its trimmed text. */
  private readonly trimmedOf: number[] = [];
  private readonly trimmed = new TextIds();
  /** The number of the empty text, once some value has read as it. */
  private blank = -1;

  /** `likely` as for `TextIds.idOf`: a value that is the trimmed text of that number has it. */
  idOf(value: unknown, likely = -1): number {
    if (typeof value !== "string") {
      if (this.blank < 0) this.blank = this.trimmed.idOf("");
      return this.blank;
    }
    if (likely >= 0 && this.trimmed.texts[likely] === value) return likely;
    const spelling = this.stored.idOf(value);
    if (spelling === this.trimmedOf.length) this.trimmedOf.push(this.trimmed.idOf(value.trim()));
    return this.trimmedOf[spelling];
  }

  /** The trimmed texts by number. */
  get texts(): readonly string[] {
    return this.trimmed.texts;
  }
}
