// @vitest-environment jsdom
import { useState } from "react";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { CoverBlock, coverStatusText } from "./coverBlock";
import { coverStateOf } from "./coverEditing";
import type { CoverEditable, CoverState } from "./coverEditing";

const web = "https://covers.test/front.jpg";
const local = "data:image/jpeg;base64,LOCAL";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

test.each<[string, Partial<CoverState>, string]>([
  ["archived", { coverUrl: web, coverAssetId: "a1", cachedCoverDataUrl: local }, "Stored in your Leafmark cover archive and cached locally when available."],
  ["a local image", { coverUrl: local, cachedCoverDataUrl: local }, "Custom image stored locally; it will be archived when cloud sync is available."],
  [
    "a cached web cover",
    { coverUrl: web, cachedCoverDataUrl: local },
    "Catalog cover cached locally; Leafmark will archive the selected image when signed in.",
  ],
  ["a web cover only", { coverUrl: web }, "Catalog/URL cover."],
])("status line for %s", (_name, fields, text) => {
  expect(coverStatusText({ ...coverStateOf(), ...fields })).toBe(text);
});

/** The block inside a minimal editor that keeps the working copy. */
function renderBlock(fields: Partial<CoverEditable> = {}, readFile?: (file: Blob) => Promise<string>) {
  const state: { copy: CoverEditable } = { copy: { ...coverStateOf(), metadataSources: {}, ...fields } };
  function Editor() {
    const [copy, setCopy] = useState(state.copy);
    state.copy = copy;
    return <CoverBlock cover={copy} onChange={(change) => setCopy((last) => change(last))} readFile={readFile} />;
  }
  render(<Editor />);
  return state;
}

test("without a cover there is no preview and no Clear cover", () => {
  renderBlock();
  expect(screen.queryByAltText("Selected book cover")).toBeNull();
  expect(screen.queryByRole("button", { name: "Clear cover" })).toBeNull();
  expect(screen.getByLabelText("Cover URL").getAttribute("placeholder")).toBe("https://…");
});

test("typing an address previews it as a pending web cover, and Clear cover removes it", () => {
  const state = renderBlock({ metadataSources: { coverUrl: "openlibrary" } });
  fireEvent.change(screen.getByLabelText("Cover URL"), { target: { value: web } });
  expect(screen.getByAltText("Selected book cover").getAttribute("src")).toBe(web);
  expect(screen.getByText("Selected cover")).toBeTruthy();
  expect(screen.getByText("Catalog/URL cover.")).toBeTruthy();
  expect(state.copy).toMatchObject({ coverUrl: web, coverSourceUrl: web, coverArchivePending: true, metadataSources: {} });
  fireEvent.click(screen.getByRole("button", { name: "Clear cover" }));
  expect(state.copy).toMatchObject({ coverUrl: "", coverSourceUrl: undefined, coverArchivePending: false });
  expect(screen.queryByAltText("Selected book cover")).toBeNull();
});

test("a local image leaves the address box empty with its own placeholder", () => {
  renderBlock({ coverUrl: local, cachedCoverDataUrl: local });
  const box = screen.getByLabelText("Cover URL") as HTMLInputElement;
  expect(box.value).toBe("");
  expect(box.placeholder).toBe("Custom cover selected");
});

describe("catalogue cover choices", () => {
  const choices = ["https://covers.test/one.jpg", "https://covers.test/two.jpg"];
  let observed: { element: Element; callback: IntersectionObserverCallback }[];

  beforeEach(() => {
    observed = [];
    class StandInObserver {
      constructor(private readonly callback: IntersectionObserverCallback) {}
      observe(element: Element) {
        observed.push({ element, callback: this.callback });
      }
      disconnect() {
        observed = observed.filter((entry) => entry.callback !== this.callback);
      }
    }
    vi.stubGlobal("IntersectionObserver", StandInObserver);
  });

  function scrollIntoView(index: number) {
    const { element, callback } = observed.find((entry) => entry.element === screen.getAllByRole("button")[index])!;
    act(() => callback([{ isIntersecting: true, target: element } as unknown as IntersectionObserverEntry], {} as IntersectionObserver));
  }

  test("thumbnails load only when scrolled into view, and a pick sets the cover", () => {
    const state = renderBlock({ coverChoices: choices, coverUrl: choices[1], metadataSources: { coverUrl: "googlebooks" } });
    expect(screen.getByText("Catalog covers")).toBeTruthy();
    expect(screen.getByText("Choose the edition artwork you want Leafmark to display.")).toBeTruthy();
    expect(screen.queryAllByAltText("Alternate cover option")).toHaveLength(0);

    scrollIntoView(1);
    const thumbnails = screen.getAllByAltText("Alternate cover option");
    expect(thumbnails.map((image) => image.getAttribute("src"))).toEqual([choices[1]]);
    expect(thumbnails[0].closest("button")!.className).toBe("cover-choice selected");

    fireEvent.click(screen.getAllByRole("button")[0]);
    expect(state.copy).toMatchObject({ coverUrl: choices[0], coverArchivePending: true, metadataSources: {} });
    expect(screen.getAllByRole("button")[0].className).toBe("cover-choice selected");
    expect(screen.getAllByRole("button")[1].className).toBe("cover-choice");
  });
});

describe("Choose local cover", () => {
  const choose = (file: File) => {
    const input = screen.getByLabelText("Choose local cover", { selector: "input" }) as HTMLInputElement;
    expect(input.accept).toBe("image/png,image/jpeg,image/webp,image/gif");
    fireEvent.change(input, { target: { files: [file] } });
    return input;
  };
  const png = new File(["x"], "cover.png", { type: "image/png" });

  test("a chosen file becomes the cover and its cached copy, and the chooser is reset", async () => {
    const read: Blob[] = [];
    const state = renderBlock({ coverUrl: web, coverChoices: [web] }, async (file) => {
      read.push(file);
      return local;
    });
    const input = choose(png);
    expect(input.value).toBe("");
    await waitFor(() => expect(state.copy.coverUrl).toBe(local));
    expect(read).toEqual([png]);
    expect(state.copy).toMatchObject({ cachedCoverDataUrl: local, coverChoices: [], coverArchivePending: true });
    expect(screen.getByText("Custom image stored locally; it will be archived when cloud sync is available.")).toBeTruthy();
  });

  test("a refused file shows its message under the actions and keeps the previous cover", async () => {
    const state = renderBlock({ coverUrl: web }, async () => {
      throw new Error("Choose an image file for the book cover.");
    });
    choose(png);
    expect((await screen.findByRole("alert")).textContent).toBe("Choose an image file for the book cover.");
    expect(state.copy.coverUrl).toBe(web);
  });
});
