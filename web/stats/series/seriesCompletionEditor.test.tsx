// @vitest-environment jsdom
import { describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { SeriesCompletionEditor } from "./seriesCompletionEditor";
import { buildSeriesProgress, collectionFigures, type SeriesProgress } from "./series";
import type { Book, SeriesCompletionOverride, SeriesMetadata } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";

const NOW = "2024-07-01T12:00:00.000Z";
const clock = () => new Date(NOW);
const snapshot: SeriesMetadata = {
  provider: "hardcover",
  id: "saga",
  name: "Saga",
  books: ["1", "1", "2", "2", "3", "3"].map((position, i) => ({ providerId: `hc-${i}`, title: `Volume ${position}${i % 2 ? " (reissue)" : ""}`, position })),
};
const sagaWith = (override?: SeriesCompletionOverride) =>
  buildSeriesProgress([
    makeBook({
      id: "b1",
      series: "Saga",
      seriesVolume: "1",
      owned: true,
      seriesMetadata: snapshot,
      ...(override ? { seriesCompletionOverride: override } : {}),
    }),
  ])[0];

function renderEditor(override?: SeriesCompletionOverride, onSave = vi.fn(async (_override?: SeriesCompletionOverride) => undefined)) {
  const onClose = vi.fn();
  let n = 0;
  render(<SeriesCompletionEditor series={sagaWith(override)} onSave={onSave} onClose={onClose} clock={clock} newId={() => `uuid-${++n}`} />);
  return { onSave, onClose };
}

describe("SeriesCompletionEditor", () => {
  test("shows the reconciled checklist and starts from the automatic count", () => {
    renderEditor();
    expect(screen.getByText("Saga", { selector: "h2" })).toBeTruthy();
    expect(screen.getByText(/Automatic reconciliation turned 6 raw catalog entries into 3 mainline positions\./)).toBeTruthy();
    expect((screen.getByPlaceholderText("e.g. 5") as HTMLInputElement).value).toBe("3");
    expect(screen.getAllByRole("checkbox").map((box) => (box as HTMLInputElement).checked)).toEqual([true, true, true]);
    expect(screen.getByText("Owned")).toBeTruthy();
    expect(screen.queryByText("Use automatic detection")).toBeNull();
  });

  test("saves the count, the changed checklist and the manual rows with a title, then closes", async () => {
    const { onSave, onClose } = renderEditor();
    fireEvent.change(screen.getByPlaceholderText("e.g. 5"), { target: { value: "4" } });
    fireEvent.click(screen.getByLabelText("Volume 3"));
    fireEvent.click(screen.getByText("Add entry"));
    fireEvent.click(screen.getByText("Add entry"));
    const [position] = screen.getAllByLabelText("Series position");
    fireEvent.change(position, { target: { value: " 4 " } });
    fireEvent.change(screen.getAllByLabelText("Book title")[0], { target: { value: "  Lost Tale " } });
    expect(screen.getByText("Use automatic detection")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Save completion rules" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSave).toHaveBeenCalledWith({
      expectedCount: 4,
      includedProviderIds: ["hc-0", "hc-2"],
      excludedProviderIds: ["hc-4"],
      manualBooks: [{ providerId: "manual:uuid-1", title: "Lost Tale", position: "4" }],
      updatedAt: NOW,
    });
  });

  test.each([
    ["a blank count", "", undefined],
    ["a fractional count", "2.5", undefined],
  ])("%s saves no expected count", async (_name, count, expected) => {
    const { onSave } = renderEditor();
    fireEvent.change(screen.getByPlaceholderText("e.g. 5"), { target: { value: count } });
    fireEvent.click(screen.getByRole("button", { name: "Save completion rules" }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(onSave.mock.calls[0][0]?.expectedCount).toBe(expected);
  });

  test("an existing override fills the form and automatic detection removes it", async () => {
    const override: SeriesCompletionOverride = {
      expectedCount: 7,
      includedProviderIds: ["hc-0"],
      excludedProviderIds: [],
      manualBooks: [{ providerId: "manual:x", title: "Extra", position: "9" }],
      updatedAt: "2024-01-01T00:00:00.000Z",
    };
    const { onSave, onClose } = renderEditor(override);
    expect((screen.getByPlaceholderText("e.g. 5") as HTMLInputElement).value).toBe("7");
    expect((screen.getAllByLabelText("Book title")[0] as HTMLInputElement).value).toBe("Extra");
    fireEvent.click(screen.getByText("Use automatic detection"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSave).toHaveBeenCalledWith(undefined);
  });

  test("a failed save keeps the dialog open with its values", async () => {
    const onSave = vi.fn(async () => {
      throw new Error("disk full");
    });
    const { onClose } = renderEditor(undefined, onSave);
    fireEvent.change(screen.getByPlaceholderText("e.g. 5"), { target: { value: "9" } });
    fireEvent.click(screen.getByRole("button", { name: "Save completion rules" }));
    await waitFor(() => expect((screen.getByRole("button", { name: "Save completion rules" }) as HTMLButtonElement).disabled).toBe(false));
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByPlaceholderText("e.g. 5") as HTMLInputElement).value).toBe("9");
  });
});

describe("every box does what it shows, and the reader's own volumes always count", () => {
  const sideStory: SeriesMetadata = {
    provider: "hardcover",
    id: "hc",
    name: "Saga",
    primaryBooksCount: 4,
    books: [
      { providerId: "hc-1", title: "One", position: "1" },
      { providerId: "hc-2", title: "Two", position: "2" },
      { providerId: "hc-3", title: "Side story", position: "3" },
    ],
  };
  const manual = { providerId: "manual:x", title: "Extra", position: "5" };
  const volume = (n: number, fields: Partial<Book> = {}) =>
    makeBook({ id: `v${n}`, title: `Volume ${n}`, series: "Saga", seriesVolume: String(n), owned: true, ...fields });

  /** Opens the editor on the series, lets the reader act, saves, and gives the series as the saved rules make it. */
  async function saveThrough(books: Book[], act: () => void) {
    const onSave = vi.fn<(override?: SeriesCompletionOverride) => Promise<void>>(async () => undefined);
    const onClose = vi.fn();
    render(<SeriesCompletionEditor series={buildSeriesProgress(books)[0]} onSave={onSave} onClose={onClose} clock={clock} newId={() => "uuid"} />);
    act();
    fireEvent.click(screen.getByRole("button", { name: "Save completion rules" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const saved = onSave.mock.calls[0][0];
    cleanup();
    return buildSeriesProgress(books.map((book) => ({ ...book, seriesCompletionOverride: saved })))[0];
  }
  const listed = (series: SeriesProgress) => series.catalogBooks.map((entry) => entry.providerId);

  test("unchecking a side story keeps the reader's own numbered volume", async () => {
    const books = [volume(1, { seriesMetadata: sideStory }), volume(4)];
    expect(listed(buildSeriesProgress(books)[0])).toEqual(["hc-1", "hc-2", "hc-3", "library:v4:position:4"]);
    const saved = await saveThrough(books, () => fireEvent.click(screen.getByLabelText("Side story")));
    expect(listed(saved)).toEqual(["hc-1", "hc-2", "library:v4:position:4"]);
    expect(collectionFigures(saved)).toMatchObject({ collected: 2, denominator: 4 });
  });

  test("unchecking a manual entry takes it out of the checklist", async () => {
    const rules: SeriesCompletionOverride = { includedProviderIds: [], excludedProviderIds: [], manualBooks: [manual], updatedAt: "2024-01-01T00:00:00.000Z" };
    const books = [volume(1, { seriesMetadata: sideStory, seriesCompletionOverride: rules })];
    expect(listed(buildSeriesProgress(books)[0])).toContain("manual:x");
    const saved = await saveThrough(books, () => fireEvent.click(screen.getByRole("checkbox", { name: "Extra" })));
    expect(listed(saved)).toEqual(["hc-1", "hc-2", "hc-3"]);
  });

  test("a hand-set size on a series without catalogue data counts the owned numbered volumes", async () => {
    const books = Array.from({ length: 9 }, (_, index) => volume(index + 1));
    const saved = await saveThrough(books, () => fireEvent.change(screen.getByPlaceholderText("e.g. 5"), { target: { value: "12" } }));
    expect(collectionFigures(saved)).toMatchObject({ collected: 9, denominator: 12, complete: false });
  });

  test("a blank count on a series without catalogue data: volumes 1, 2 and 5 are no complete collection", async () => {
    const books = [volume(1), volume(2), volume(5)];
    const saved = await saveThrough(books, () => undefined);
    expect(saved.completionOverride?.expectedCount).toBeUndefined();
    expect(collectionFigures(saved)).toEqual({ collected: 3, denominator: 5, complete: false });
  });

  test("unticking every entry of a cleaned-up catalogue is no choice: the checklist stays as detected", async () => {
    const books = [volume(1, { seriesMetadata: snapshot })];
    const detected = listed(buildSeriesProgress(books)[0]);
    expect(detected).toEqual(["hc-0", "hc-2", "hc-4"]);
    const saved = await saveThrough(books, () => {
      for (const box of screen.getAllByRole("checkbox")) fireEvent.click(box);
    });
    expect(saved.completionOverride).toMatchObject({ includedProviderIds: [], excludedProviderIds: [] });
    expect(listed(saved)).toEqual(detected);
  });

  test("saving again without a change keeps what was left out", async () => {
    const books = [volume(1, { seriesMetadata: sideStory }), volume(4)];
    const first = await saveThrough(books, () => fireEvent.click(screen.getByLabelText("Side story")));
    const again = await saveThrough(
      books.map((book) => ({ ...book, seriesCompletionOverride: first.completionOverride })),
      () => undefined,
    );
    expect(listed(again)).toEqual(["hc-1", "hc-2", "library:v4:position:4"]);
  });
});
