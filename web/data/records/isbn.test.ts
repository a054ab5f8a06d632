import { describe, expect, test } from "vitest";
import { isBookIsbn, normalizeIsbn } from "./isbn";

describe("isBookIsbn", () => {
  test.each<[string, string, boolean]>([
    ["a 978 ISBN-13", "9780441013593", true],
    ["a 979 ISBN-13 whatever its last digit", "9791032305690", true],
    ["a 978 code with a wrong check digit (the prefix alone decides)", "9780441013590", true],
    ["another 13-digit prefix", "9770441013593", false],
    ["13 characters with an X", "978044101359X", false],
    ["a printed ISBN-10", "0441013597", true],
    ["the same ISBN-10 with its last digit changed by one", "0441013598", false],
    ["an ISBN-10 whose X makes the sum divisible", "080442957X", true],
    ["an X where the sum does not come out", "044101359X", false],
    ["an X before the last place", "04410135X7", false],
    ["a 12-digit UPC-A", "036000291452", false],
    ["an EAN-8", "96385074", false],
    ["the empty code", "", false],
  ])("%s: %s", (_case, code, valid) => {
    expect(isBookIsbn(code)).toBe(valid);
  });

  test.each([
    ["0-441-01359-7", true],
    ["0 8044 2957 x", true],
    ["978-0-441-01359-3", true],
  ])("typed %j is reduced first and then passes: %s", (typed, valid) => {
    expect(isBookIsbn(normalizeIsbn(typed))).toBe(valid);
  });
});
