import { expect, test } from "vitest";
import { pagingFooterText } from "./pagingFooter";
import { libraryPageSize } from "./libraryViewState";

test.each([
  [120, 250, { showing: "Showing 120 of 250 books", showMore: "Show 120 more" }],
  [240, 250, { showing: "Showing 240 of 250 books", showMore: "Show 10 more" }],
  [120, 121, { showing: "Showing 120 of 121 books", showMore: "Show 1 more" }],
  [1_200, 50_000, { showing: "Showing 1,200 of 50,000 books", showMore: "Show 120 more" }],
  [250, 250, undefined],
  [0, 0, undefined],
])("%i shown of %i books, paged 120 at a time", (shown, total, footer) => {
  expect(pagingFooterText(shown, total, libraryPageSize)).toEqual(footer);
});
