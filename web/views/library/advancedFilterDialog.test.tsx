// @vitest-environment jsdom
import { afterEach, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AdvancedFilterDialog } from "./advancedFilterDialog";
import type { AdvancedFilter } from "./advancedFilterRecord";
import { makeBook } from "../../test/fixtures";

afterEach(cleanup);

const books = [makeBook({ id: "a", status: "read" }), makeBook({ id: "b", status: "read" }), makeBook({ id: "c", status: "on_hold" })];
const readFilter: AdvancedFilter = {
  match: "any",
  ruleGroups: [{ id: "g", match: "all", rules: [{ id: "r", field: "status", operator: "equals", value: "read" }] }],
};

test("previews the match count, applies a copy of the groups and closes", () => {
  const onApply = vi.fn();
  const onClose = vi.fn();
  render(<AdvancedFilterDialog books={books} initial={readFilter} onApply={onApply} onSaveAsShelf={vi.fn()} onClose={onClose} />);
  expect(screen.getByText("2 of 3 books match")).toBeTruthy();
  fireEvent.click(screen.getByText("Apply filter"));
  const applied = onApply.mock.calls[0][0] as AdvancedFilter;
  expect(applied.ruleGroups).toEqual(readFilter.ruleGroups);
  expect(applied.ruleGroups).not.toBe(readFilter.ruleGroups);
  expect(onClose).toHaveBeenCalled();
});

test("Clear filter removes the library's filter", () => {
  const onApply = vi.fn();
  render(<AdvancedFilterDialog books={books} initial={readFilter} onApply={onApply} onSaveAsShelf={vi.fn()} onClose={vi.fn()} />);
  fireEvent.click(screen.getByText("Clear filter"));
  expect(onApply).toHaveBeenCalledWith(undefined);
});

test("saving as a shelf reports success without applying or closing; a failure shows its message", async () => {
  const onSaveAsShelf = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("A shelf named “Done” already exists."));
  const onApply = vi.fn();
  const onClose = vi.fn();
  render(<AdvancedFilterDialog books={books} initial={readFilter} onApply={onApply} onSaveAsShelf={onSaveAsShelf} onClose={onClose} />);
  const save = screen.getByRole("button", { name: "Save as shelf" }) as HTMLButtonElement;
  expect(save.disabled).toBe(true);
  fireEvent.change(screen.getByPlaceholderText("Smart shelf name"), { target: { value: "  Done  " } });
  fireEvent.click(save);
  await screen.findByText("Saved “Done” as a smart shelf.");
  expect(onSaveAsShelf).toHaveBeenCalledWith("Done", expect.objectContaining({ match: "any" }));
  expect((screen.getByPlaceholderText("Smart shelf name") as HTMLInputElement).value).toBe("");
  fireEvent.change(screen.getByPlaceholderText("Smart shelf name"), { target: { value: "Done" } });
  fireEvent.click(screen.getByRole("button", { name: "Save as shelf" }));
  await waitFor(() => expect(screen.getByText("A shelf named “Done” already exists.")).toBeTruthy());
  expect(onApply).not.toHaveBeenCalled();
  expect(onClose).not.toHaveBeenCalled();
});
