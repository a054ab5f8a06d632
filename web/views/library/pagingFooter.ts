// The paging footer's lines: how many of the filtered books are shown, and how many the next page adds.
import { countOf, grouped } from "../../data/records/countText";

export interface PagingFooterText {
  showing: string;
  showMore: string;
}

/** The footer for `shown` of `total` books, paged `pageSize` at a time; none once every book is shown. */
export function pagingFooterText(shown: number, total: number, pageSize: number): PagingFooterText | undefined {
  const remaining = total - shown;
  if (remaining <= 0) return undefined;
  return {
    showing: `Showing ${grouped(shown)} of ${countOf(total, "book", "books", grouped)}`,
    showMore: `Show ${grouped(Math.min(pageSize, remaining))} more`,
  };
}
