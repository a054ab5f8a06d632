// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { ImportPreview } from "./importPreview";
import type { ImportPlan, ImportPreviewRow } from "../../transfer/import/importHistory";

afterEach(cleanup);

const rows = (count: number, row: Omit<ImportPreviewRow, "title">): ImportPreviewRow[] =>
  Array.from({ length: count }, (_, index) => ({ ...row, title: `${row.action} ${index + 1}` }));

function makePlan(fields: Partial<ImportPlan> = {}): ImportPlan {
  const preview = [
    ...rows(301, { author: "Writer", action: "new" }),
    ...rows(2, { author: "Matcher", action: "update", matchedTitle: "Old <b>Title</b>" }),
    ...rows(1, { author: "Twin", action: "ambiguous-new" }),
  ];
  return {
    source: "goodreads",
    sourceName: "Goodreads",
    total: preview.length,
    createdBooks: 302,
    updatedBooks: 1,
    ambiguousBooks: 1,
    createdShelves: 0,
    warnings: ["<img src=x onerror=alert(1)> rows were skipped."],
    bookChanges: [],
    shelfChanges: [],
    goalChanges: [],
    preview,
    ...fields,
  };
}

const listRows = () => document.querySelectorAll(".preview-list .preview-row");
const tab = (name: RegExp) => within(screen.getByRole("group", { name: "Preview rows" })).getByRole("button", { name });

describe("the import preview", () => {
  test("shows the counters, the note, tabs with their rows and the notes as text", () => {
    render(<ImportPreview plan={makePlan()} onImport={vi.fn()} onCancel={vi.fn()} />);
    expect(screen.getByText("Review before changing your library")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Goodreads import preview" })).toBeTruthy();

    const metrics = [...document.querySelectorAll(".preview-metric")].map((metric) => [
      metric.textContent,
      metric.classList.contains("warning"),
      metric.querySelector("svg") !== null,
    ]);
    expect(metrics).toEqual([
      ["New302", false, true],
      ["Matched1", false, true],
      ["Ambiguous1", true, false],
      ["New shelves0", false, false],
    ]);
    expect(
      screen.getByText(
        /^1 record has more than one possible match\. For safety, Leafmark will import those as separate books so nothing is merged incorrectly\. You can resolve them later in Library Cleanup\.$/,
      ),
    ).toBeTruthy();

    const tabs = within(screen.getByRole("group", { name: "Preview rows" })).getAllByRole("button");
    expect(tabs.map((button) => [button.textContent, button.classList.contains("active")])).toEqual([
      ["All 304", true],
      ["New 301", false],
      ["Matched 1", false],
      ["Ambiguous 1", false],
    ]);
    expect(listRows()).toHaveLength(300);
    expect(screen.getByText("Showing the first 300 of 304 records in this view.")).toBeTruthy();

    fireEvent.click(tab(/^Matched/));
    expect(tab(/^Matched/).classList.contains("active")).toBe(true);
    expect([...listRows()].map((row) => row.textContent)).toEqual([
      "update 1Matchermatches “Old <b>Title</b>”Update",
      "update 2Matchermatches “Old <b>Title</b>”Update",
    ]);
    expect(screen.queryByText(/^Showing the first/)).toBeNull();

    fireEvent.click(tab(/^Ambiguous/));
    expect([...listRows()].map((row) => row.querySelector(".action-badge")?.textContent)).toEqual(["New · review later"]);
    fireEvent.click(tab(/^New/));
    expect(listRows()).toHaveLength(300);
    expect(screen.getByText("Showing the first 300 of 301 records in this view.")).toBeTruthy();

    const notes = document.querySelector(".import-notes") as HTMLElement;
    expect(within(notes).getByRole("heading", { name: "Import notes" })).toBeTruthy();
    expect(within(notes).getByText("• <img src=x onerror=alert(1)> rows were skipped.")).toBeTruthy();
    expect(notes.querySelector("img")).toBeNull();
  });

  test("without ambiguous rows or notes, neither the tab, the note nor the notes are shown", () => {
    const plan = makePlan({ ambiguousBooks: 0, warnings: [], preview: rows(2, { author: "A", action: "new" }), total: 2, createdBooks: 2, updatedBooks: 0 });
    render(<ImportPreview plan={plan} onImport={vi.fn()} onCancel={vi.fn()} />);
    expect(screen.queryByRole("button", { name: /^Ambiguous/ })).toBeNull();
    expect(screen.queryByText(/possible match/)).toBeNull();
    expect(screen.queryByText("Import notes")).toBeNull();
    expect(screen.getByRole("button", { name: "Import 2 books" })).toBeTruthy();
  });

  test("the import button runs the import once, and leaving is inactive until it ends", async () => {
    let finish: () => void = () => undefined;
    const onImport = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const onCancel = vi.fn();
    const plan = makePlan({ total: 1234 });
    render(<ImportPreview plan={plan} onImport={onImport} onCancel={onCancel} />);

    fireEvent.click(screen.getByRole("button", { name: `Import ${(1234).toLocaleString()} books` }));
    const busy = await screen.findByRole("button", { name: "Importing…" });
    expect(busy.hasAttribute("disabled")).toBe(true);
    fireEvent.click(busy);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.mouseDown(document.querySelector(".modal-backdrop") as Element);
    expect(onImport).toHaveBeenCalledTimes(1);
    expect(onCancel).not.toHaveBeenCalled();

    finish();
    const again = await screen.findByRole("button", { name: `Import ${(1234).toLocaleString()} books` });
    expect(again.hasAttribute("disabled")).toBe(false);
  });

  test("Cancel, Close and a press on the backdrop itself drop the plan; a press inside the dialog does not", () => {
    const onCancel = vi.fn();
    render(<ImportPreview plan={makePlan()} onImport={vi.fn()} onCancel={onCancel} />);
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.mouseDown(document.querySelector(".modal-backdrop") as Element);
    expect(onCancel).toHaveBeenCalledTimes(3);
  });
});
