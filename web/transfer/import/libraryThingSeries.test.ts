import { countSeries, englishSeriesWords, foreignSeriesWords, matchWords, pickSeriesName, seriesNameScore } from "./libraryThingSeries";

const fellowship = "The Fellowship of the Ring";
const tolkienCounts = countSeries([
  ["The Lord of the Rings", "Der Herr der Ringe", "Le Seigneur des Anneaux"],
  ["The Lord of the Rings", " "],
  [" the lord of the RINGS "],
]);

test("the word lists are complete", () => {
  expect(englishSeriesWords.size).toBe(59);
  expect(foreignSeriesWords.size).toBe(153);
  expect([...foreignSeriesWords].filter((word) => word !== word.normalize("NFKD").replace(/[\u0300-\u036f]/g, ""))).toHaveLength(14);
});

test("series counts trim and lower-case the names and skip empty ones", () => {
  expect(Object.fromEntries(tolkienCounts)).toEqual({
    "the lord of the rings": 3,
    "der herr der ringe": 1,
    "le seigneur des anneaux": 1,
  });
});

test("match words are folded, split and free of empty words", () => {
  expect(matchWords("  Légendes — de la Terre!  ")).toEqual(["legendes", "de", "la", "terre"]);
  expect(matchWords("Война и мир")).toEqual([]);
});

test.each([
  ["The Lord of the Rings", 137],
  ["Der Herr der Ringe", -483],
  ["Le Seigneur des Anneaux", -483],
])("the worked example: %j scores %i", (candidate, score) => {
  expect(seriesNameScore(candidate, tolkienCounts, fellowship)).toBe(score);
  expect(pickSeriesName(["Der Herr der Ringe", "Le Seigneur des Anneaux", "The Lord of the Rings"], tolkienCounts, fellowship)).toBe("The Lord of the Rings");
});

const none = new Map<string, number>();
test.each<[string, string, string, number]>([
  ["plain letters", "Tide", "Other", 5 + 2],
  ["letters outside ASCII", "Gezeitenkreis ü", "Other", -120 + 2],
  ["a foreign word counts once", "La Torre Nera de la", "Other", 5 - 500 + 2],
  ["every English word occurrence", "The Tale of the Tales", "Other", 5 + 20 * 5 + 2],
  ["a compound suffix word", "Discworld Wonderland", "Other", 5 + 20 + 20 + 2],
  ["a suffix word alone is no compound", "World", "Other", 5 + 20 + 2],
  ["title words of four characters or more", "Night Harbor Saga", "Night Harbor", 5 + 8 + 8 + 2],
  ["short title words do not count", "Sea Ox", "Sea Ox and more", 5 + 2],
  ["same as the title", "Night Harbor", "night harbor!", 5 + 150 + 16 + 2],
  ["brackets", "[Tide] {UK}", "Other", 5 - 15 + 2],
  ["a long name", "An Exceedingly Long Series Name Of Many Words", "Other", 5 + 20 - 2],
  ["a non-Latin name is no twin of a non-Latin title", "Гарри Поттер", "Война и мир", -120 + 2],
])("score: %s", (_term, candidate, title, score) => {
  expect(seriesNameScore(candidate, none, title)).toBe(score);
});

test("ties go to the shorter name, then to the one listed first; repeats and blanks are no candidates", () => {
  expect(pickSeriesName(["Tide Cyclee", "Tide Cycle"], none, "x")).toBe("Tide Cycle");
  expect(pickSeriesName(["Moon Tide", "Tide Moon"], none, "x")).toBe("Moon Tide");
  expect(pickSeriesName([" Tide ", "Tide", "  "], none, "x")).toBe("Tide");
  expect(pickSeriesName(["", "   "], none, "x")).toBeUndefined();
  expect(pickSeriesName([], none, "x")).toBeUndefined();
});
