// @vitest-environment jsdom
// A part that throws while drawing shows the failure text and a way back, and the rest of the page stays.
import { afterEach, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { BackToLibrary, FailureBoundary, backToLibraryLabel } from "./failureBoundary";
import { partLoadFailureText } from "./onDemand";
import { viewFailureCount } from "./viewFailures";
import { feedbackDiagnostics } from "../feedback/feedbackDiagnostics";
import { BookDetail } from "./lazyViews";
import { makeBook } from "../../test/fixtures";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Broken(): never {
  throw new Error("drawing failed");
}

test.each([
  ["a view goes back to the library through the frame", false],
  ["a dialog closes", true],
])("%s", (_case, dialog) => {
  const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
  const backToLibrary = vi.fn();
  const onClose = vi.fn();
  const before = viewFailureCount();
  render(
    <BackToLibrary.Provider value={backToLibrary}>
      <p>Sidebar</p>
      <FailureBoundary dialog={dialog} onBack={dialog ? onClose : undefined}>
        <Broken />
      </FailureBoundary>
    </BackToLibrary.Provider>,
  );
  expect(screen.getByText("Sidebar")).toBeTruthy();
  expect(screen.getByRole("alert").textContent).toContain(partLoadFailureText);
  if (dialog) expect(screen.getByRole("dialog")).toBeTruthy();
  expect(viewFailureCount()).toBe(before + 1);
  expect(logged.mock.calls.some((args) => args.some((arg) => arg instanceof Error && arg.message === "drawing failed"))).toBe(true);

  fireEvent.click(screen.getByText(backToLibraryLabel));
  expect(dialog ? onClose : backToLibrary).toHaveBeenCalledTimes(1);
  expect(dialog ? backToLibrary : onClose).not.toHaveBeenCalled();
});

test("the feedback diagnostics carry the number of failed parts only when some failed", () => {
  const inputs = { bookCount: 1, shelfCount: 0 };
  expect(feedbackDiagnostics(inputs, "Web")).not.toHaveProperty("viewFailures");
  expect(feedbackDiagnostics({ ...inputs, viewFailures: 2 }, "Web").viewFailures).toBe(2);
});

test("a dialog loaded on demand keeps its boundary once loaded: a record it cannot draw closes it instead of blanking the page", async () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  await BookDetail.preload();
  const onClose = vi.fn();
  // A record that never came through a door: its title is an object.
  const book = makeBook({ title: { text: "Title" } as never });
  render(<BookDetail book={book} shelves={[]} onEdit={vi.fn()} onOpenSeries={vi.fn()} onClose={onClose} />);
  expect(screen.getByRole("alert").textContent).toContain(partLoadFailureText);
  fireEvent.click(screen.getByText(backToLibraryLabel));
  expect(onClose).toHaveBeenCalledTimes(1);
});
