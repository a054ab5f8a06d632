// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { BookCard } from "./bookCard";
import { BookDetail, bookFacts, catalogProviders, progressPercent } from "./bookDetail";
import { isRichDescription, sanitizeDescription } from "./descriptionSanitizer";
import { formatLongDate } from "../frame/longDate";
import { makeBook, makeShelf } from "../../test/fixtures";
import type { Book } from "../../data/records/records";

afterEach(cleanup);

const noop = () => {};
const renderDetail = (book: Book, extra: Partial<Parameters<typeof BookDetail>[0]> = {}) =>
  render(<BookDetail book={book} shelves={[]} today="2024-06-10" onEdit={noop} onOpenSeries={noop} onClose={noop} {...extra} />);

describe("descriptions", () => {
  test.each([
    ['<img src=x onerror="alert(1)">', false],
    ["<P>hi</P>", true],
    ["<pre>code</pre>", false],
    ["line one\nline two", false],
    ["<br/>", true],
    ["<bold>", false],
  ])("%s counts as rich: %s", (text, rich) => {
    expect(isRichDescription(text)).toBe(rich);
  });

  test("an image with a handler stays literal text and creates no image", () => {
    renderDetail(makeBook({ description: '<img src=x onerror="alert(1)">' }));
    expect(document.querySelector(".description img")).toBeNull();
    expect(screen.getByText('<img src=x onerror="alert(1)">')).toBeTruthy();
  });

  test("scripts, handlers and unsafe links are removed; web links open outside", () => {
    const html = sanitizeDescription(
      '<P>hi</P><script>alert(1)</script><a href="javascript:alert(1)" onclick="x()">bad</a><a href="https://example.org" title="t" style="x">ok</a>',
    );
    expect(html).toContain("<p>hi</p>");
    expect(html).not.toContain("script");
    expect(html).not.toContain("javascript");
    expect(html).not.toContain("onclick");
    expect(html).not.toContain("style");
    expect(html).toContain('href="https://example.org"');
    expect(html).toContain('target="_blank"');
  });

  test("only href and title survive on an element", () => {
    const html = sanitizeDescription(
      '<p data-track="1" aria-label="x" class="c" id="i" lang="en">hi <a href="https://example.org" title="t" data-x="y" aria-hidden="true">ok</a></p>',
    );
    expect(html).toBe('<p>hi <a href="https://example.org" title="t" target="_blank" rel="noopener noreferrer">ok</a></p>');
  });
});

test("repeated tags and shelf names render as given without a key warning", () => {
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  try {
    const book = makeBook({ tags: ["signed", "signed", "first edition", "signed"] });
    render(<BookCard book={book} shelfNames={["Loft", "Loft", "Den"]} onOpen={noop} onEdit={noop} onDelete={noop} />);
    renderDetail(book);
    expect([...document.querySelectorAll(".book-card .tag")].map((tag) => tag.textContent)).toEqual(["#signed", "#signed", "#first edition"]);
    expect(document.querySelectorAll(".modal .tag, [role=dialog] .tag")).toHaveLength(4);
    expect(errors).not.toHaveBeenCalled();
  } finally {
    errors.mockRestore();
  }
});

describe("card", () => {
  test("two shelf chips then +N, three tags, series with volume, placeholder initial", () => {
    render(
      <BookCard
        book={makeBook({ title: "Émile", series: "Saga", seriesVolume: "3", tags: ["a", "b", "c", "d", "e"] })}
        shelfNames={["One", "Two", "Three", "Four"]}
        onOpen={noop}
        onEdit={noop}
        onDelete={noop}
      />,
    );
    expect([...document.querySelectorAll(".chip")].map((chip) => chip.textContent)).toEqual(["One", "Two", "+2"]);
    expect(document.querySelectorAll(".tag")).toHaveLength(3);
    expect(screen.getByText("Saga · #3")).toBeTruthy();
    expect(document.querySelector(".cover.placeholder")!.textContent).toBe("É");
  });

  test("the actions menu offers view, edit and delete", () => {
    const onDelete = vi.fn();
    const book = makeBook();
    render(<BookCard book={book} onOpen={noop} onEdit={noop} onDelete={onDelete} />);
    fireEvent.click(screen.getByLabelText("Book actions"));
    fireEvent.click(screen.getByText("Delete"));
    expect(onDelete).toHaveBeenCalledWith(book);
  });
});

describe("detail", () => {
  test("providers de-duplicated in order of first appearance", () => {
    const refs = ["openlibrary", "openlibrary", "googlebooks", "mystery"].map((provider) => ({ provider, workId: "w" }));
    expect(catalogProviders(makeBook({ metadataSourceRefs: refs }))).toEqual(["Open Library", "Google Books"]);
  });

  test.each([
    [150, 300, 50],
    [400, 300, 100],
    [150, undefined, undefined],
    [0, 300, undefined],
  ])("progress %s of %s is %s%", (page, pages, percent) => {
    expect(progressPercent(page, pages)).toBe(percent);
  });

  test("facts leave out missing values but always show Owned", () => {
    expect(bookFacts(makeBook({ owned: false }))).toEqual([["Owned", "No"]]);
    expect(bookFacts(makeBook({ pages: 1234, isbn: "x", owned: true }))).toEqual([
      ["ISBN", "x"],
      ["Pages", (1234).toLocaleString()],
      ["Owned", "Yes"],
    ]);
  });

  test.each([
    ["2024-06-10", "Due", false],
    ["2024-06-09", "Overdue since", true],
  ])("a loan due %s shows %s", (dueAt, word, overdue) => {
    renderDetail(makeBook({ loans: [{ id: "l", borrower: "Ann", loanedAt: "2024-06-01", dueAt, createdAt: "", updatedAt: "" }] }));
    expect(document.querySelector(".loan-card")!.textContent).toContain(`${word} ${formatLongDate(dueAt)}`);
    expect(document.querySelector(".loan-card")!.classList.contains("overdue")).toBe(overdue);
  });

  test("reading history: titles, day spans and an unreadable date shown as written", () => {
    const s = (id: string, startedAt?: string, finishedAt?: string) => ({ id, startedAt, finishedAt, createdAt: "", updatedAt: "" });
    renderDetail(
      makeBook({
        readingSessions: [s("a", "2024-03-01", "2024-03-01"), s("b", "2024-03-01", "2024-03-10"), s("c", "2024-04-05", "2024-04-01"), s("d", "2024-13-05")],
      }),
    );
    const entries = [...document.querySelectorAll(".reading-timeline li")].map((li) => li.textContent);
    expect(entries[0]).toContain("First read");
    expect(entries[0]).toContain("1 day");
    expect(entries[1]).toContain("Reading 2");
    expect(entries[1]).toContain("10 days");
    expect(entries[2]).not.toContain("days");
    expect(entries[3]).toContain("Currently reading");
    expect(entries[3]).toContain("Started 2024-13-05");
  });

  test("arrows move unless a modifier is held; Escape closes", () => {
    const onPrevious = vi.fn();
    const onClose = vi.fn();
    renderDetail(makeBook(), { onPrevious, onClose });
    fireEvent.keyDown(window, { key: "ArrowLeft", shiftKey: true });
    expect(onPrevious).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    expect(onPrevious).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: "ArrowRight" });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect((screen.getByText("Next").closest("button") as HTMLButtonElement).disabled).toBe(true);
  });

  test("manual and smart shelves are listed apart; the series button opens the series", () => {
    const onOpenSeries = vi.fn();
    const shelves = [
      makeShelf({ id: "m", name: "Keep" }),
      makeShelf({
        id: "s",
        name: "Long reads",
        kind: "smart",
        match: "all",
        ruleGroups: [{ id: "g", match: "all", rules: [{ id: "r", field: "pages", operator: "gte", value: "500" }] }],
      }),
    ];
    renderDetail(makeBook({ shelfIds: ["m"], pages: 800, series: "Dune" }), { shelves, onOpenSeries });
    expect(document.querySelector(".detail-shelves")!.textContent).toBe("ShelvesKeepSmart shelvesLong reads");
    fireEvent.click(screen.getByLabelText("Open Dune series in the library"));
    expect(onOpenSeries).toHaveBeenCalledWith("Dune");
  });
});

test("formatLongDate shows a date that does not exist as written", () => {
  expect(formatLongDate("2024-02-30")).toBe("2024-02-30");
  expect(formatLongDate("2024-03-10")).toBe(new Date(2024, 2, 10, 12).toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" }));
});
