// Bundled into the running Leafmark window (bench/desktop.py) or a browser page: daily interactions with a
// large library, each driven through the page's own controls and timed from the action to the frame that
// paints its result, with the longest gap between frames on the way (nothing here is part of the program).
export {};

interface Timed {
  /** Milliseconds from the action to the frame after its result is in the document. */
  painted: number;
  /** The longest gap between two frames while it ran: how long the window stood still. */
  freeze: number;
}

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

async function until(condition: () => boolean, what: string, timeout = 120_000): Promise<void> {
  const deadline = performance.now() + timeout;
  while (!condition()) {
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what} ("${subtitle()}", ${cards()} cards)`);
    await nextFrame();
  }
}

/** Runs `act`, then waits for `done` and the frame that paints it. */
async function timed(act: () => void, done: () => boolean, what: string): Promise<Timed> {
  await nextFrame();
  let last = performance.now();
  let freeze = 0;
  let running = true;
  const watch = () => {
    const now = performance.now();
    freeze = Math.max(freeze, now - last);
    last = now;
    if (running) requestAnimationFrame(watch);
  };
  const start = performance.now();
  requestAnimationFrame(watch);
  act();
  await until(done, what);
  await nextFrame();
  const painted = performance.now() - start;
  running = false;
  return { painted, freeze: Math.max(freeze, performance.now() - last) };
}

const all = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const one = (selector: string) => document.querySelector<HTMLElement>(selector);
const subtitle = () => one(".page-subtitle")?.textContent ?? "";

/** A button's label: its text less what is hidden from readers (a busy label's other reading). */
function shownLabel(button: HTMLButtonElement): string {
  const copy = button.cloneNode(true) as HTMLElement;
  for (const hidden of copy.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
  return copy.textContent?.trim() ?? "";
}

function buttonNamed(text: string, within: ParentNode = document): HTMLButtonElement {
  const found = [...within.querySelectorAll<HTMLButtonElement>("button")].find(
    (button) => shownLabel(button) === text || button.getAttribute("aria-label") === text,
  );
  if (!found) throw new Error(`no button "${text}"`);
  return found;
}

/** Sets a control's value the way typing or choosing does, so the page's handlers see it. */
function setValue(element: HTMLInputElement | HTMLSelectElement, value: string) {
  const prototype = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(element, value);
  element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
}

const shelfSelect = () => one('select[aria-label="Shelf"]') as HTMLSelectElement;
const searchInput = () => one("input.search-input") as HTMLInputElement;
/** A sidebar button, whose text holds its phone label too. */
function nav(label: string): HTMLButtonElement {
  const found = [...document.querySelectorAll<HTMLButtonElement>(".primary-nav button")].find((button) => button.querySelector("span")?.textContent === label);
  if (!found) throw new Error(`no view "${label}"`);
  return found;
}
const cards = () => document.getElementsByClassName("book-card").length;
/** How many books the page shows, the ones out of the grid's window counted: the footer's figure, else every card. */
function shown(): number {
  const figure = /Showing ([\d,]+) of/.exec(one(".paging-footer span")?.textContent ?? "");
  return figure ? Number(figure[1].replaceAll(",", "")) : cards() + (one(".library-table") ? all(".library-table tbody tr").length : 0);
}
const inLibrary = () => cards() > 0 && subtitle().includes("in your collection");

/** The library as it starts: all books, the grid, no search, the first page. */
async function libraryAtRest(): Promise<void> {
  if (!one(".library-page")) nav("Library").click();
  await until(() => !!one(".library-page"), "the library view");
  if (searchInput().value !== "") setValue(searchInput(), "");
  if (shelfSelect().value !== "all") setValue(shelfSelect(), "all");
  // A change of layout brings the page back to its first 120 books.
  if (!one(".library-table") && shown() > 120) buttonNamed("Table").click();
  await until(() => !!one(".library-table") || shown() <= 120, "the page limit back");
  if (one(".library-table")) buttonNamed("Cover grid").click();
  await until(() => inLibrary() && !subtitle().includes(" of ") && shown() <= 120, "the library at rest");
  window.scrollTo(0, 0);
  // The page's effects after those changes (the paging reset among them) have run before the next step.
  await drawn();
}

/** A few frames and a pause: what the last change made is on screen and the window is idle again. */
async function drawn(): Promise<void> {
  for (let i = 0; i < 5; i += 1) await nextFrame();
  await new Promise((resolve) => setTimeout(resolve, 100));
}

async function showMore(times: number): Promise<void> {
  for (let i = 0; i < times; i += 1) {
    const before = shown();
    const more = all(".paging-footer button")[0];
    if (!more) throw new Error("no Show more button");
    more.click();
    await until(() => shown() > before, "more books shown");
  }
}

/** Scrolls the page by a card row each frame for 60 frames; `painted` is the median frame. */
async function scrolledFrames(): Promise<Timed> {
  const frames: number[] = [];
  let last = await nextFrame();
  let freeze = 0;
  for (let i = 0; i < 60; i += 1) {
    window.scrollBy(0, 360);
    const now = await nextFrame();
    frames.push(now - last);
    freeze = Math.max(freeze, now - last);
    last = now;
  }
  frames.sort((a, b) => a - b);
  return { painted: frames[Math.floor(frames.length / 2)], freeze };
}

let edits = 0;

const interactions: Record<string, () => Promise<Timed>> = {
  /** One trivial change of the page: the floor of every figure here. */
  async floor() {
    await libraryAtRest();
    const mark = one(".page-subtitle")!;
    const text = mark.textContent;
    const result = await timed(
      () => mark.setAttribute("data-bench", String(performance.now())),
      () => true,
      "the floor",
    );
    mark.textContent = text;
    return result;
  },
  async saveEdit() {
    await libraryAtRest();
    const card = all(".book-card")[3];
    buttonNamed("Book actions", card).click();
    await until(() => !!card.querySelector(".card-menu"), "the book's menu");
    buttonNamed("Edit", card).click();
    await until(() => !!one('input[id$="-title"]'), "the editor");
    edits += 1;
    const title = `Edited title ${edits}`;
    setValue(one('input[id$="-title"]') as HTMLInputElement, title);
    // A reader types, then moves to "Save book": the typed title is drawn before the press, so the
    // press is not timed with the drawing of the typing.
    await drawn();
    return timed(
      () => buttonNamed("Save book").click(),
      () => !one('input[id$="-title"]') && all(".book-title-button").some((button) => button.textContent === title),
      "the saved title",
    );
  },
  async manualShelf() {
    await libraryAtRest();
    return timed(
      () => setValue(shelfSelect(), "shelf-3"),
      () => subtitle().endsWith("on this shelf.") && cards() > 0,
      "the manual shelf",
    );
  },
  async smartShelf() {
    await libraryAtRest();
    return timed(
      () => setValue(shelfSelect(), "smart-0"),
      () => subtitle().includes("match this smart shelf") && cards() > 0,
      "the smart shelf",
    );
  },
  async gridToTable() {
    await libraryAtRest();
    return timed(
      () => buttonNamed("Table").click(),
      () => !!one(".library-table tbody tr"),
      "the table",
    );
  },
  async openStatistics() {
    await libraryAtRest();
    const drawn = () => {
      const charts = all(".stat-chart");
      return charts.length > 0 && charts.every((chart) => chart.querySelector("canvas, svg"));
    };
    return timed(() => nav("Statistics").click(), drawn, "the statistics overview");
  },
  async backFromStatistics() {
    await libraryAtRest();
    nav("Statistics").click();
    await until(() => all(".stat-chart").length > 0, "the statistics view");
    return timed(() => nav("Library").click(), inLibrary, "the library");
  },
  async backFromTools() {
    await libraryAtRest();
    nav("Tools").click();
    await until(() => !one(".library-page") && !!one(".view"), "the tools view");
    return timed(() => nav("Library").click(), inLibrary, "the library");
  },
  /** Scrolls the grid of 1,200 shown books by a card row each frame; `painted` is the median frame. */
  async scrollGrid() {
    await libraryAtRest();
    await showMore(9);
    return scrolledFrames();
  },
  /** The floor of scrollGrid: the same scrolling of a plain page as high, with the library hidden. */
  async scrollFloor() {
    await libraryAtRest();
    await showMore(9);
    const app = one("#root")!;
    const plain = document.createElement("div");
    plain.style.height = `${document.documentElement.scrollHeight}px`;
    app.style.display = "none";
    document.body.append(plain);
    try {
      await drawn();
      return await scrolledFrames();
    } finally {
      plain.remove();
      app.style.display = "";
    }
  },
  async keystroke() {
    await libraryAtRest();
    return timed(
      () => setValue(searchInput(), "e"),
      () => subtitle().includes(" of ") && shown() <= 120,
      "the searched list",
    );
  },
  async keystrokeAfterShowMore() {
    await libraryAtRest();
    await showMore(10);
    return timed(
      () => setValue(searchInput(), "e"),
      () => subtitle().includes(" of ") && shown() <= 120,
      "the searched list",
    );
  },
};

(window as unknown as Record<string, unknown>).__leafmarkInteractions = {
  names: Object.keys(interactions),
  run: (name: string) => interactions[name](),
};
