// @vitest-environment jsdom
import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { StatisticsView, statisticsTabs, type StatisticsViewProps } from "./statisticsView";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import type { Book } from "../../data/records/records";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";

// Counts the series figures worked out, the builder itself unchanged.
const seriesBuilt = vi.hoisted(() => ({ count: 0 }));
vi.mock("../series/series", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../series/series")>();
  return {
    ...actual,
    buildSeriesProgress: (...args: Parameters<typeof actual.buildSeriesProgress>) => {
      seriesBuilt.count += 1;
      return actual.buildSeriesProgress(...args);
    },
  };
});

const clock = () => new Date("2024-07-01T12:00:00.000Z");

function renderView(props: Partial<StatisticsViewProps> = {}) {
  const handlers = {
    onSaveGoal: vi.fn(async () => undefined),
    onDeleteGoal: vi.fn(async () => undefined),
    onOpenSeries: vi.fn(),
    onSaveSeriesCompletion: vi.fn(async () => undefined),
  };
  render(<StatisticsView books={[...fixtureLibrary]} shelves={[]} goals={[]} clock={clock} {...handlers} {...props} />);
  return handlers;
}

const openTab = (label: string) => fireEvent.click(within(screen.getByRole("tablist", { name: "Statistics categories" })).getByText(label));
const metricNote = (label: string) => screen.getByText(label, { selector: ".metric-label" }).parentElement!.querySelector(".metric-note")!.textContent;
const metricValue = (label: string) => screen.getByText(label, { selector: ".metric-label" }).parentElement!.querySelector(".metric-value")!.textContent;

describe("StatisticsView", () => {
  test.each([
    ["the fixture library", [...fixtureLibrary]],
    ["an empty library", [] as Book[]],
  ])("every tab draws for %s", (_name, books) => {
    const goals = [makeGoal({ id: "g1", name: "Read more" })];
    const shelves = [makeShelf({ id: "fantasy", name: "Fantasy" })];
    renderView({ books, goals, shelves });
    for (const { label } of statisticsTabs) {
      openTab(label);
      expect(screen.getByRole("tab", { name: label }).className).toBe("active");
      if (label === "Series" && books.length === 0) continue;
      // A library without reads has nothing to chart: each panel says so instead of drawing empty axes.
      expect(document.querySelectorAll(books.length > 0 ? ".stat-chart" : ".chart-empty").length).toBeGreaterThan(0);
      if (books.length === 0 && label !== "Goals") expect(document.querySelectorAll(".stat-chart")).toHaveLength(0);
    }
  });

  test("the tab bar is one tab stop; arrows, Home and End open and focus the tab they reach", () => {
    renderView({ books: [...fixtureLibrary] });
    const tabs = () => screen.getAllByRole("tab");
    const selected = () => tabs().find((tab) => tab.getAttribute("aria-selected") === "true")!;
    for (const [key, label] of [
      ["ArrowRight", "Goals"],
      ["ArrowLeft", "Overview"],
      ["ArrowLeft", "Ratings"],
      ["Home", "Overview"],
      ["End", "Ratings"],
    ]) {
      fireEvent.keyDown(document.activeElement === document.body ? selected() : document.activeElement!, { key });
      expect(selected().textContent).toBe(label);
      expect(document.activeElement).toBe(selected());
      expect(tabs().filter((tab) => tab.tabIndex === 0)).toEqual([selected()]);
    }
    expect(screen.getByRole("tabpanel").getAttribute("aria-labelledby")).toBe(selected().id);
  });

  test("an empty library reads zeros and dashes, and has no series", () => {
    renderView({ books: [] });
    expect(metricValue("Books")).toBe("0");
    expect(metricNote("Read titles")).toBe("No books yet");
    expect(metricValue("Avg. rating")).toBe("—");
    openTab("Reading");
    expect(metricNote("Rereads")).toBe("No reading history");
    expect(metricValue("Avg. finish time")).toBe("—");
    expect(screen.queryByText("Currently reading", { selector: "h2" })).toBeNull();
    openTab("Series");
    expect(screen.getByText("No series yet")).toBeTruthy();
    expect(document.querySelectorAll(".stat-chart")).toHaveLength(0);
  });

  test("the goal strip lists goals not yet ended (today is UTC) and opens the Goals tab", () => {
    const goals = [
      makeGoal({ id: "later", name: "Autumn", startDate: "2024-09-01", endDate: "2024-11-30" }),
      makeGoal({ id: "ended", name: "Spring", startDate: "2024-03-01", endDate: "2024-06-30" }),
    ];
    renderView({ goals });
    const strip = document.querySelector(".goal-strip") as HTMLElement;
    expect(within(strip).getByText("Autumn")).toBeTruthy();
    expect(within(strip).queryByText("Spring")).toBeNull();
    fireEvent.click(within(strip).getByText("Autumn"));
    expect(screen.getByText("Your goals")).toBeTruthy();
    expect(screen.getByText("Goal period ended")).toBeTruthy();
  });

  test("currently reading follows open sessions, not the status", () => {
    const books = [
      makeBook({ id: "a", title: "Status only", status: "currently_reading" }),
      makeBook({
        id: "b",
        title: "Overrun",
        status: "read",
        pages: 300,
        readingSessions: [{ id: "s", startedAt: "2024-06-01", progressPages: 450, createdAt: "", updatedAt: "" }],
      }),
    ];
    renderView({ books, initialTab: "reading" });
    expect(metricValue("Currently reading")).toBe("1");
    const card = screen.getByText("Overrun").closest(".reading-card") as HTMLElement;
    expect(within(card).getByText("Page 450 of 300")).toBeTruthy();
    expect(within(card).getByText("100%")).toBeTruthy();
    expect(screen.queryByText("Status only")).toBeNull();
  });

  test("reviews written can pass 100 percent of rated books", () => {
    const books = Array.from({ length: 12 }, (_, i) => makeBook({ id: `r${i}`, review: "Good", ...(i < 10 ? { rating: 4 } : {}) }));
    renderView({ books, initialTab: "ratings" });
    expect(metricNote("Reviews written")).toBe("120% of rated books");
  });

  test("a series card opens the series in the library and its completion editor saves under its name", async () => {
    const rows = Array.from({ length: 12 }, (_, i) => ({ providerId: `hc-${i + 1}`, title: `Part ${i + 1}`, position: String(i + 1) }));
    const books = [makeBook({ id: "s1", title: "Part 1", series: "Saga", seriesMetadata: { provider: "hardcover", id: "saga", name: "Saga", books: rows } })];
    const handlers = renderView({ books, initialTab: "series" });
    const card = document.querySelector(".series-progress-card") as HTMLElement;
    fireEvent.click(within(card).getByTitle("Show only Saga in Library"));
    expect(handlers.onOpenSeries).toHaveBeenCalledWith("Saga");
    expect(within(card).getByText("+4 more")).toBeTruthy();
    expect(within(card).getAllByRole("listitem")).toHaveLength(9);
    fireEvent.click(within(card).getByText("Edit completion"));
    fireEvent.click(await screen.findByRole("button", { name: "Save completion rules" }));
    await waitFor(() => expect(handlers.onSaveSeriesCompletion).toHaveBeenCalledTimes(1));
    expect(handlers.onSaveSeriesCompletion.mock.calls[0]).toEqual([
      "Saga",
      { includedProviderIds: [], excludedProviderIds: [], expectedCount: 12, updatedAt: "2024-07-01T12:00:00.000Z" },
    ]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  test("the Overview works out no series figures; the Series tab does, once", () => {
    seriesBuilt.count = 0;
    renderView({ books: [...fixtureLibrary] });
    expect(document.querySelectorAll(".stat-chart").length).toBeGreaterThan(0);
    expect(seriesBuilt.count).toBe(0);
    openTab("Series");
    openTab("Overview");
    openTab("Series");
    expect(seriesBuilt.count).toBe(1);
  });
});
