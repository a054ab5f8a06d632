// Chooses one series name for a LibraryThing entry that lists the same series under several
// translated names: English-looking names and names the whole file uses rise, foreign ones sink.
import { normalizeMatchText } from "../../data/records/textKeys";

/** Words that make a name look like an English series name. */
export const englishSeriesWords: ReadonlySet<string> = new Set([
  "the",
  "of",
  "and",
  "to",
  "for",
  "from",
  "with",
  "without",
  "chronicles",
  "chronicle",
  "diaries",
  "diary",
  "universe",
  "collection",
  "collections",
  "story",
  "stories",
  "complete",
  "adventures",
  "adventure",
  "tales",
  "tale",
  "world",
  "worlds",
  "lord",
  "lords",
  "ring",
  "rings",
  "house",
  "houses",
  "magic",
  "tree",
  "wheel",
  "time",
  "dark",
  "tower",
  "realm",
  "lost",
  "fleet",
  "odyssey",
  "pathfinder",
  "center",
  "foundation",
  "files",
  "war",
  "wars",
  "children",
  "king",
  "kings",
  "queen",
  "queens",
  "dragon",
  "dragons",
  "empire",
  "earth",
  "moon",
  "sun",
  "stars",
  "star",
]);

/**
 * Words of other languages that push a name down. Names are looked up by their folded words, so the
 * accented entries never match themselves; each stands beside its unaccented twin, which does.
 */
export const foreignSeriesWords: ReadonlySet<string> = new Set([
  "der",
  "die",
  "das",
  "den",
  "dem",
  "des",
  "und",
  "ein",
  "eine",
  "einer",
  "eines",
  "im",
  "auf",
  "mit",
  "ohne",
  "zur",
  "zum",
  "von",
  "romane",
  "chroniken",
  "de",
  "del",
  "la",
  "las",
  "el",
  "los",
  "y",
  "en",
  "para",
  "con",
  "sin",
  "una",
  "uno",
  "trilogia",
  "trilogía",
  "fundacion",
  "fundación",
  "cronologico",
  "cronológico",
  "publicacion",
  "publicación",
  "leyendas",
  "preludios",
  "le",
  "les",
  "du",
  "et",
  "un",
  "une",
  "dans",
  "avec",
  "sans",
  "trilogie",
  "fondation",
  "chroniques",
  "legendes",
  "légendes",
  "origines",
  "genese",
  "genèse",
  "il",
  "lo",
  "gli",
  "di",
  "della",
  "delle",
  "degli",
  "nel",
  "senza",
  "ciclo",
  "fondazioni",
  "ruota",
  "tempo",
  "het",
  "van",
  "voor",
  "zonder",
  "oversteek",
  "duin",
  "da",
  "do",
  "dos",
  "em",
  "com",
  "fundacao",
  "fundação",
  "serijal",
  "zakladi",
  "fundacja",
  "chronologiczny",
  "publikacja",
  "nadace",
  "zakladna",
  "základňa",
  "romany",
  "romány",
  "robotech",
  "kulttuuri",
  "kultur",
  "zyklus",
  "torre",
  "nera",
  "mundo",
  "rio",
  "río",
  "chair",
  "poule",
  "cabane",
  "magique",
  "operatiivinen",
  "keskus",
  "ringenes",
  "herre",
  "merkilliset",
  "matkat",
  "edice",
  "disgfyd",
  "verschollene",
  "flotte",
  "odyssee",
  "reihe",
  "epreuve",
  "épreuve",
  "arkiverne",
  "pisteur",
  "kirjat",
  "publiceringsordning",
  "opowiesci",
  "opowieści",
  "narnii",
  "letopisi",
  "narnije",
  "cronache",
  "kronieken",
  "fuerzas",
  "defensa",
  "coloniales",
  "materia",
  "oscura",
  "quinta",
  "ola",
  "nuit",
  "cronicas",
  "crônicas",
  "gelo",
  "fogo",
  "sormusten",
  "herrasta",
  "seigneur",
  "anneaux",
  "senhor",
  "aneis",
  "anéis",
]);

/** Endings of compound series words, such as the "world" of "Discworld". */
const suffixWords = ["world", "land", "house", "verse", "fleet"] as const;

/** Series counts of a file, keyed by `seriesCountKey`. */
export type SeriesCounts = ReadonlyMap<string, number>;

export const seriesCountKey = (name: string): string => name.trim().toLocaleLowerCase();

/** How often each series name occurs across the file's entries (a name listed twice by one entry counts twice). */
export function countSeries(seriesLists: Iterable<readonly string[]>): Map<string, number> {
  const counts = new Map<string, number>();
  for (const names of seriesLists) {
    for (const name of names) {
      const key = seriesCountKey(name);
      if (key !== "") counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  return counts;
}

/** The folded words of a text: accents removed, lower case, split at everything but a–z and 0–9. */
export function matchWords(text: string): string[] {
  const folded = normalizeMatchText(text);
  return folded === "" ? [] : folded.split(" ");
}

const isPlainAscii = (text: string) => /^\p{ASCII}*$/u.test(text);
const characterCount = (text: string) => Array.from(text).length;
const isCompound = (word: string) => suffixWords.some((suffix) => word.length > suffix.length && word.endsWith(suffix));

/** The score of one candidate name; the highest-scoring name is the entry's series. */
export function seriesNameScore(candidate: string, counts: SeriesCounts, title: string): number {
  const words = matchWords(candidate);
  const titleWords = new Set(matchWords(title));
  let score = 10 * (counts.get(seriesCountKey(candidate)) ?? 0);
  score += isPlainAscii(candidate) ? 5 : -120;
  if (words.some((word) => foreignSeriesWords.has(word))) score -= 500;
  for (const word of words) {
    if (englishSeriesWords.has(word)) score += 20;
    if (isCompound(word)) score += 20;
    if (word.length >= 4 && titleWords.has(word)) score += 8;
  }
  // A title without Latin letters folds to nothing, which must not count as every such name's twin.
  const foldedTitle = normalizeMatchText(title);
  if (foldedTitle !== "" && normalizeMatchText(candidate) === foldedTitle) score += 150;
  if (/[{}[\]]/.test(candidate)) score -= 15;
  score += characterCount(candidate) <= 40 ? 2 : -2;
  return score;
}

/**
 * The entry's series among its listed names: highest score first, then the shorter name, then the one
 * listed first. Nothing when no name is left after trimming.
 */
export function pickSeriesName(names: readonly string[], counts: SeriesCounts, title: string): string | undefined {
  const candidates = [...new Set(names.map((name) => name.trim()).filter((name) => name !== ""))];
  const ranked = candidates.map((name, index) => ({
    name,
    index,
    score: seriesNameScore(name, counts, title),
    length: characterCount(name),
  }));
  ranked.sort((a, b) => b.score - a.score || a.length - b.length || a.index - b.index);
  return ranked[0]?.name;
}
