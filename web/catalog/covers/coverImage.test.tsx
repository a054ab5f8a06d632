// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { CoverAssetUrlContext, CoverImage, coverCandidates } from "./coverImage";
import type { CoverAssetUrl, CoverSourceFields } from "./coverImage";

const assetUrl: CoverAssetUrl = (id, token, version) => `https://server.test/covers/${id}/${token}${version === undefined ? "" : `?v=${version}`}`;

const full: CoverSourceFields = {
  cachedCoverDataUrl: "data:image/jpeg;base64,CACHED",
  coverAssetId: "a1",
  coverAssetToken: "t1",
  coverUrl: "https://covers.test/front.jpg",
  coverSourceUrl: "https://covers.test/source.jpg",
  updatedAt: "2024-05-01T10:00:00.000Z",
};

afterEach(cleanup);

describe("coverCandidates", () => {
  test.each<[string, CoverSourceFields, string[]]>([
    [
      "every source in order",
      full,
      [
        "data:image/jpeg;base64,CACHED",
        "https://server.test/covers/a1/t1?v=2024-05-01T10:00:00.000Z",
        "https://covers.test/front.jpg",
        "https://covers.test/source.jpg",
      ],
    ],
    [
      "trimmed, empty and repeated values skipped",
      { cachedCoverDataUrl: "  ", coverUrl: " https://c.test/x.jpg ", coverSourceUrl: "https://c.test/x.jpg" },
      ["https://c.test/x.jpg"],
    ],
    ["an asset id without its token is no source", { coverAssetId: "a1", coverUrl: "https://c.test/x.jpg" }, ["https://c.test/x.jpg"]],
    ["nothing at all", {}, []],
    ["values that are no text", { coverUrl: 42, coverSourceUrl: null } as unknown as CoverSourceFields, []],
  ])("%s", (_name, book, expected) => {
    expect(coverCandidates(book, assetUrl)).toEqual(expected);
  });

  test("without an archive address the archived source is skipped", () => {
    expect(coverCandidates(full)).toHaveLength(3);
  });
});

function shown(): string | null {
  return screen.queryByRole("img")?.getAttribute("src") ?? null;
}

function failShown() {
  act(() => {
    fireEvent.error(screen.getByRole("img"));
  });
}

function renderCover(book: CoverSourceFields, onError?: (address: string) => void) {
  const view = (fields: CoverSourceFields) => (
    <CoverAssetUrlContext.Provider value={assetUrl}>
      <CoverImage book={fields} alt="Cover" className="cover" onError={onError} fallback={<span>No cover</span>} />
    </CoverAssetUrlContext.Provider>
  );
  const result = render(view(book));
  return { rerender: (fields: CoverSourceFields) => result.rerender(view(fields)) };
}

describe("CoverImage", () => {
  test("falls through every source that fails, then shows the fallback", () => {
    const failures: string[] = [];
    renderCover(full, (address) => failures.push(address));
    const seen: string[] = [];
    while (screen.queryByRole("img")) {
      seen.push(shown()!);
      expect(screen.getByRole("img").className).toBe("cover");
      failShown();
    }
    expect(seen).toEqual(coverCandidates(full, assetUrl));
    expect(failures).toEqual(seen);
    expect(screen.getByText("No cover")).toBeTruthy();
  });

  test("a source that loads stays", () => {
    renderCover(full);
    fireEvent.load(screen.getByRole("img"));
    expect(shown()).toBe(full.cachedCoverDataUrl);
  });

  test("a book without sources shows the fallback, and nothing by default", () => {
    renderCover({});
    expect(screen.getByText("No cover")).toBeTruthy();
    cleanup();
    const { container } = render(<CoverImage book={{}} alt="" />);
    expect(container.innerHTML).toBe("");
  });

  test("a change of the list starts again at its first source", () => {
    const book = { coverUrl: "https://c.test/a.jpg", coverSourceUrl: "https://c.test/b.jpg" };
    const { rerender } = renderCover(book);
    failShown();
    failShown();
    expect(screen.getByText("No cover")).toBeTruthy();
    rerender({ ...book, coverUrl: "https://c.test/new.jpg" });
    expect(shown()).toBe("https://c.test/new.jpg");
    rerender(book);
    expect(shown()).toBe("https://c.test/a.jpg");
  });

  test("a change that leaves the list as it was keeps the reached source", () => {
    const book = { coverUrl: "https://c.test/a.jpg", coverSourceUrl: "https://c.test/b.jpg", updatedAt: "2024-01-01T00:00:00.000Z" };
    const { rerender } = renderCover(book);
    failShown();
    rerender({ ...book, updatedAt: "2024-02-01T00:00:00.000Z" });
    expect(shown()).toBe("https://c.test/b.jpg");
  });

  test("an error from an image of the old list never advances the new list", () => {
    const failures: string[] = [];
    const { rerender } = renderCover({ coverUrl: "https://c.test/old.jpg" }, (address) => failures.push(address));
    const oldImage = screen.getByRole("img");
    rerender({ coverUrl: "https://c.test/one.jpg", coverSourceUrl: "https://c.test/two.jpg" });
    act(() => {
      fireEvent.error(oldImage);
    });
    expect(shown()).toBe("https://c.test/one.jpg");
    expect(failures).toEqual([]);
  });
});
