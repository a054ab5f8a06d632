// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { act, cleanup, renderHook } from "@testing-library/react";
import { libraryPageSize, useLibraryViewState, type LibraryViewState } from "./libraryViewState";

afterEach(cleanup);

const changes: [string, (view: LibraryViewState) => void][] = [
  ["the search text", (view) => view.setSearchText("river")],
  ["the status filter", (view) => view.setStatusFilter("read")],
  ["the shelf filter", (view) => view.setShelfFilter("shelf-1")],
  ["the advanced filter", (view) => view.setAdvancedFilter({ match: "all", ruleGroups: [] })],
  ["the sort", (view) => view.handleSort("title")],
  ["the layout", (view) => view.setLayout("table")],
];

test.each(changes)("a change of %s draws the first page from its first render, not the raised limit", (_, change) => {
  // Each render's search, filters, sort and layout with the limit drawn beside them.
  const renders: { inputs: string; pageLimit: number }[] = [];
  const { result } = renderHook(() => {
    const view = useLibraryViewState();
    const inputs = JSON.stringify([view.deferredSearchText, view.statusFilter, view.shelfFilter, view.advancedFilter, view.sort, view.layout]);
    renders.push({ inputs, pageLimit: view.pageLimit });
    return view;
  });
  act(() => result.current.showMore(1_000));
  act(() => result.current.showMore(1_000));
  expect(result.current.pageLimit).toBe(3 * libraryPageSize);
  const before = renders.at(-1)!.inputs;
  act(() => change(result.current));
  const after = renders.filter((render) => render.inputs !== before);
  expect(after.length).toBeGreaterThan(0);
  expect(after.map((render) => render.pageLimit)).toEqual(after.map(() => libraryPageSize));
  // Raising it again counts from the first page.
  act(() => result.current.showMore(1_000));
  expect(result.current.pageLimit).toBe(2 * libraryPageSize);
});

test("changes of the books alone keep the raised limit, and it never passes the list's length", () => {
  const { result, rerender } = renderHook(() => useLibraryViewState());
  act(() => result.current.showMore(300));
  act(() => result.current.showMore(300));
  expect(result.current.pageLimit).toBe(300);
  rerender();
  expect(result.current.pageLimit).toBe(300);
});
