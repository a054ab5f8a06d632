import { applyCoverFile, clearCover, coverStateOf, setCoverUrl } from "./coverEditing";
import type { CoverChange, CoverEditable } from "./coverEditing";
import { deepFreeze } from "../../test/deepFreeze";
import { makeBook } from "../../test/fixtures";

const web = "https://covers.test/front.jpg";
const other = "https://covers.test/other.jpg";
const jpeg = "data:image/jpeg;base64,LOCAL";

function copyOf(fields: Partial<CoverEditable> = {}): CoverEditable {
  return deepFreeze({ ...coverStateOf(), metadataSources: { coverUrl: "openlibrary", title: "openlibrary" }, ...fields });
}

const archived = copyOf({
  coverUrl: web,
  coverSourceUrl: web,
  coverAssetId: "a1",
  coverAssetToken: "t1",
  cachedCoverDataUrl: jpeg,
});

test("a dialog opens with the book's cover fields, or with no cover", () => {
  expect(coverStateOf()).toEqual({ coverUrl: "", coverArchivePending: false, coverChoices: [] });
  expect(coverStateOf({ coverUrl: 42 } as never)).toEqual(coverStateOf());
  expect(coverStateOf(makeBook({ coverUrl: web, coverArchivePending: true, coverAssetId: "a1" }))).toMatchObject({
    coverUrl: web,
    coverAssetId: "a1",
    coverArchivePending: true,
    coverChoices: [],
  });
});

describe("setCoverUrl", () => {
  const dropped = { cachedCoverDataUrl: undefined, coverAssetId: undefined, coverAssetToken: undefined };
  test.each<[string, CoverEditable, string, Partial<CoverEditable>]>([
    [
      "the current archived cover typed again keeps the asset",
      archived,
      `  ${web} `,
      {
        coverUrl: web,
        coverAssetId: "a1",
        coverAssetToken: "t1",
        cachedCoverDataUrl: jpeg,
        coverSourceUrl: web,
        coverArchivePending: false,
      },
    ],
    [
      "another web address drops asset and copy and waits",
      archived,
      ` ${other}`,
      {
        ...dropped,
        coverUrl: other,
        coverSourceUrl: other,
        coverArchivePending: true,
      },
    ],
    [
      "the same address of a pending cover is taken anew",
      copyOf({ ...archived, coverArchivePending: true }),
      web,
      {
        ...dropped,
        coverUrl: web,
        coverSourceUrl: web,
        coverArchivePending: true,
      },
    ],
    [
      "a data address has no source address",
      archived,
      jpeg,
      {
        ...dropped,
        coverUrl: jpeg,
        coverSourceUrl: undefined,
        coverArchivePending: true,
      },
    ],
    [
      "an upper-case scheme counts as a web address",
      copyOf(),
      "HTTP://C.TEST/A.JPG",
      {
        coverUrl: "HTTP://C.TEST/A.JPG",
        coverSourceUrl: "HTTP://C.TEST/A.JPG",
        coverArchivePending: true,
      },
    ],
    [
      "an empty address is no cover and nothing pending",
      archived,
      "   ",
      {
        ...dropped,
        coverUrl: "",
        coverSourceUrl: undefined,
        coverArchivePending: false,
      },
    ],
  ])("%s", (_name, copy, address, expected) => {
    expect(setCoverUrl(copy, address, false)).toMatchObject(expected);
  });

  test.each([
    ["a changed address", copyOf()],
    ["the unchanged archived address", archived],
  ])("by hand, %s clears the cover's field source only", (_name, copy) => {
    expect(setCoverUrl(copy, web, true).metadataSources).toEqual({ title: "openlibrary" });
    expect(setCoverUrl(copy, web, false).metadataSources).toBe(copy.metadataSources);
  });
});

test("clearCover removes every cover field, the choices and the field source", () => {
  const cleared = clearCover(copyOf({ ...archived, coverArchivePending: true, coverChoices: [web, other] }));
  expect(cleared).toEqual({ ...coverStateOf(), metadataSources: { title: "openlibrary" } });
});

describe("applyCoverFile", () => {
  async function apply(start: CoverEditable, read: (file: Blob) => Promise<string>) {
    let copy = start;
    const seen: (string | undefined)[] = [];
    await applyCoverFile(
      new Blob(["x"], { type: "image/png" }),
      (change: CoverChange) => {
        copy = change(copy);
        seen.push(copy.coverError);
      },
      read,
    );
    return { copy, seen };
  }
  const start = copyOf({ ...archived, coverChoices: [other], coverError: "old" });

  test("a prepared image becomes the cover and the cached copy", async () => {
    const { copy, seen } = await apply(start, async () => jpeg);
    expect(copy).toMatchObject({
      coverUrl: jpeg,
      cachedCoverDataUrl: jpeg,
      coverAssetId: undefined,
      coverSourceUrl: undefined,
      coverArchivePending: true,
      coverChoices: [],
      coverError: undefined,
      metadataSources: { title: "openlibrary" },
    });
    expect(seen[0]).toBeUndefined();
  });

  test.each([
    ["its own message", new Error("Cover images must be smaller than 12 MB."), "Cover images must be smaller than 12 MB."],
    ["the fallback without one", "broken", "Could not read that image."],
  ])("a failure shows %s and keeps the previous cover", async (_name, failure, message) => {
    const { copy, seen } = await apply(start, async () => {
      throw failure;
    });
    expect(seen).toEqual([undefined, message]);
    expect({ ...copy, coverError: "old" }).toEqual(start);
  });
});
