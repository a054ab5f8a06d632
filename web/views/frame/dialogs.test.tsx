// @vitest-environment jsdom
import { afterEach, expect, test, vi } from "vitest";
import type { ReactElement } from "react";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { BookEditor } from "../../catalog/editor/bookEditor";
import { BarcodeScanner } from "../../catalog/barcode/barcodeScanner";
import { GoalEditor } from "../../stats/goals/goalEditor";
import { SeriesCompletionEditor } from "../../stats/series/seriesCompletionEditor";
import { buildSeriesProgress } from "../../stats/series/series";
import { BookDetail } from "../library/bookDetail";
import { BulkEditDialog } from "../library/bulkEditDialog";
import { AdvancedFilterDialog } from "../library/advancedFilterDialog";
import { ShelfManager } from "../shelves/shelfManager";
import { LoanEditor } from "../lending/lendingEditor";
import { ImportPreview } from "../tools/importPreview";
import { LibraryCleanup } from "../tools/libraryCleanup";
import { DuplicateCompare } from "../tools/libraryCleanupCompare";
import { ChangePasswordDialog } from "../account/changePasswordDialog";
import { AccountWelcome } from "../account/accountWelcome";
import { UpdateRequiredDialog } from "./updateRequiredDialog";
import { InstallPrompt } from "./installPrompt";
import { makeBook } from "../../test/fixtures";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

const books = [makeBook({ id: "a", title: "Dune", series: "Dune", seriesVolume: "1" }), makeBook({ id: "b", title: "Emma" })];
const pending = () => new Promise<never>(() => undefined);
const noCamera = { mediaDevices: { getUserMedia: async () => Promise.reject(new Error("no camera")) }, loadDecoder: pending };
const plan = {
  source: "goodreads" as const,
  sourceName: "Goodreads",
  total: 1,
  createdBooks: 1,
  updatedBooks: 0,
  ambiguousBooks: 0,
  createdShelves: 0,
  warnings: [],
  bookChanges: [],
  shelfChanges: [],
  goalChanges: [],
  preview: [{ title: "Dune", author: "Frank Herbert", action: "new" as const }],
};

/** Each dialog with the heading that names it, whether Escape and the backdrop close it, and its close callback. */
const dialogs: [name: string, heading: string, closesByKeyOrBackdrop: boolean, draw: (close: () => void) => ReactElement][] = [
  ["book editor", "New book", true, (close) => <BookEditor onSave={pending} onClose={close} />],
  ["barcode scanner", "Scan ISBN barcode", true, (close) => <BarcodeScanner onDetected={vi.fn()} onClose={close} platform={noCamera} />],
  ["book detail", "Dune", true, (close) => <BookDetail book={books[0]} shelves={[]} onEdit={vi.fn()} onOpenSeries={vi.fn()} onClose={close} />],
  [
    "bulk edit",
    "Bulk edit 2 books",
    true,
    (close) => <BulkEditDialog books={books} shelves={[]} onApply={pending} onDelete={pending} onExport={vi.fn()} onClose={close} />,
  ],
  [
    "shelf manager",
    "Add & manage shelves",
    true,
    (close) => <ShelfManager books={books} shelves={[]} onCreate={pending} onUpdate={pending} onReorder={pending} onDelete={pending} onClose={close} />,
  ],
  ["advanced filter", "Advanced filters", true, (close) => <AdvancedFilterDialog books={books} onApply={vi.fn()} onSaveAsShelf={pending} onClose={close} />],
  ["loan editor", "Loan a book", true, (close) => <LoanEditor lendableBooks={books} book={books[0]} today="2024-06-01" onSave={pending} onClose={close} />],
  ["goal editor", "Add reading goal", true, (close) => <GoalEditor onSave={pending} onClose={close} />],
  ["series completion editor", "Dune", true, (close) => <SeriesCompletionEditor series={buildSeriesProgress(books)[0]} onSave={pending} onClose={close} />],
  ["import preview", "Goodreads import preview", true, (close) => <ImportPreview plan={plan} onImport={pending} onCancel={close} />],
  [
    "library cleanup",
    "Library health & cleanup",
    true,
    (close) => <LibraryCleanup books={books} onMerge={pending} onMarkSeparate={pending} onOpen={vi.fn()} onEdit={vi.fn()} onClose={close} />,
  ],
  [
    "duplicate comparison",
    "Compare records",
    true,
    (close) => (
      <DuplicateCompare
        group={{ id: "a", books, signals: [], reason: "Same title and author", confidence: "high", editionConflict: false }}
        onClose={close}
        onOpen={vi.fn()}
        onMerge={pending}
        onMarkSeparate={pending}
      />
    ),
  ],
  ["account welcome", "Keep your library with you", true, (close) => <AccountWelcome onDismiss={close} onOpenAccountForm={vi.fn()} />],
  ["change password", "Change password", false, (close) => <ChangePasswordDialog onSaveStart={vi.fn()} onChanged={vi.fn()} onClose={close} />],
  ["update required", "Leafmark has been updated", false, () => <UpdateRequiredDialog requiredVersion="2.0.0" desktop={false} />],
];

test.each(dialogs)("%s: named by its heading; Escape and the backdrop close it when they should", (_name, heading, closes, draw) => {
  const close = vi.fn();
  render(draw(close));
  const dialog = screen.getByRole("dialog");
  expect(dialog.getAttribute("aria-modal")).toBe("true");
  expect(document.getElementById(dialog.getAttribute("aria-labelledby")!)!.textContent).toContain(heading);
  expect(dialog.contains(document.activeElement)).toBe(true);

  fireEvent.mouseDown(dialog);
  expect(close).not.toHaveBeenCalled();
  fireEvent.keyDown(window, { key: "Escape" });
  expect(close).toHaveBeenCalledTimes(closes ? 1 : 0);
  fireEvent.mouseDown(dialog.parentElement!);
  expect(close).toHaveBeenCalledTimes(closes ? 2 : 0);
});

test("the install suggestion closes on Escape and remembers the dismissal", () => {
  vi.useFakeTimers({ now: Date.UTC(2024, 5, 10, 12) });
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Linux; Android 14; Pixel 8) Chrome/126.0 Mobile");
  render(<InstallPrompt storageKind="indexeddb" />);
  act(() => vi.advanceTimersByTime(1400));
  expect(screen.getByRole("dialog", { name: "Add Leafmark to your Home Screen" })).toBeTruthy();
  fireEvent.keyDown(window, { key: "Escape" });
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(localStorage.getItem("leafmark.installPromptDismissedAt.v1")).not.toBeNull();
});
