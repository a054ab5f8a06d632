import { coverFieldsForSave } from "./coverSave";
import type { ArchiveCover, CoverRecordFields } from "./coverSave";
import { clearCover, coverStateOf, setCoverUrl } from "./coverEditing";
import type { CoverEditable, CoverState } from "./coverEditing";
import { deepFreeze } from "../../test/deepFreeze";

const web = "https://covers.test/front.jpg";
const fetched = "data:image/jpeg;base64,FETCHED";
const local = "data:image/jpeg;base64,LOCAL";
const serverSource = "https://server.test/uploads/local.jpg";

/** A stand-in account server: refuses the addresses it is told to, archives the rest. */
function archiveServer(refused: string[] = []) {
  const calls: string[] = [];
  const archiveCover: ArchiveCover = async (coverUrl) => {
    calls.push(coverUrl);
    if (refused.includes(coverUrl)) throw new Error("Could not fetch that cover.");
    return { assetId: `asset-${calls.length}`, assetToken: `token-${calls.length}`, sourceUrl: coverUrl.startsWith("data:") ? serverSource : coverUrl };
  };
  return { archiveCover, calls };
}

function edited(change: (copy: CoverEditable) => CoverEditable, from: CoverState = coverStateOf()): CoverState {
  return deepFreeze(change({ ...from, metadataSources: {} }));
}

const webCover = edited((copy) => setCoverUrl(copy, ` ${web} `, true));
const localImage = edited((copy) => ({ ...setCoverUrl(copy, local, true), cachedCoverDataUrl: local }));

async function save(
  cover: CoverState,
  { token = null as string | null, refused = [] as string[], fetchable = true, stored = undefined as { coverUrl?: string } | undefined } = {},
) {
  const server = archiveServer(refused);
  const fetches: string[] = [];
  const fields = await coverFieldsForSave(cover, stored, {
    archiveCover: server.archiveCover,
    getAuthToken: () => token,
    fetchCover: async (address) => {
      fetches.push(address);
      return fetchable ? fetched : undefined;
    },
  });
  return { fields, archived: server.calls, fetches };
}

test.each<[string, CoverState, Parameters<typeof save>[1], CoverRecordFields]>([
  [
    "web cover, signed out",
    webCover,
    {},
    {
      coverUrl: web,
      coverSourceUrl: web,
      cachedCoverDataUrl: fetched,
      coverArchivePending: true,
    },
  ],
  [
    "web cover that cannot be fetched, signed out",
    webCover,
    { fetchable: false },
    {
      coverUrl: web,
      coverSourceUrl: web,
      coverArchivePending: true,
    },
  ],
  [
    "web cover, archived",
    webCover,
    { token: "tok" },
    {
      coverUrl: web,
      coverSourceUrl: web,
      coverAssetId: "asset-1",
      coverAssetToken: "token-1",
      cachedCoverDataUrl: fetched,
    },
  ],
  [
    "local image, signed out",
    localImage,
    {},
    {
      coverUrl: local,
      cachedCoverDataUrl: local,
      coverArchivePending: true,
    },
  ],
  [
    "local image, archived",
    localImage,
    { token: "tok" },
    {
      coverSourceUrl: serverSource,
      coverAssetId: "asset-1",
      coverAssetToken: "token-1",
      cachedCoverDataUrl: local,
    },
  ],
  ["no cover", edited(clearCover, { ...localImage, coverAssetId: "a", coverAssetToken: "t" }), { token: "tok" }, {}],
  [
    "web address refused, cached JPEG accepted",
    webCover,
    { token: "tok", refused: [web] },
    {
      coverUrl: web,
      coverSourceUrl: web,
      coverAssetId: "asset-2",
      coverAssetToken: "token-2",
      cachedCoverDataUrl: fetched,
    },
  ],
  [
    "web address and cached JPEG both refused",
    webCover,
    { token: "tok", refused: [web, fetched] },
    {
      coverUrl: web,
      coverSourceUrl: web,
      cachedCoverDataUrl: fetched,
      coverArchivePending: true,
    },
  ],
  [
    "web address refused and nothing cached",
    webCover,
    { token: "tok", refused: [web], fetchable: false },
    {
      coverUrl: web,
      coverSourceUrl: web,
      coverArchivePending: true,
    },
  ],
  [
    "local image refused",
    localImage,
    { token: "tok", refused: [local] },
    {
      coverUrl: local,
      cachedCoverDataUrl: local,
      coverArchivePending: true,
    },
  ],
])("%s", async (_name, cover, options, expected) => {
  const { fields } = await save(cover, options);
  expect(fields).toStrictEqual(expected);
});

test("the archive requests of a refused web cover go to the web address, then to the cached JPEG", async () => {
  const { archived } = await save(webCover, { token: "tok", refused: [web, fetched] });
  expect(archived).toEqual([web, fetched]);
});

describe("the local copy", () => {
  const archivedWeb: CoverState = deepFreeze({
    ...coverStateOf(),
    coverUrl: web,
    coverSourceUrl: web,
    coverAssetId: "a1",
    coverAssetToken: "t1",
    cachedCoverDataUrl: local,
  });

  test.each<[string, CoverState, { coverUrl?: string } | undefined, string[]]>([
    ["a new book fetches its web cover", archivedWeb, undefined, [web]],
    ["a changed web cover is fetched", archivedWeb, { coverUrl: "https://covers.test/old.jpg" }, [web]],
    ["a web cover without a cached copy is fetched", { ...archivedWeb, cachedCoverDataUrl: undefined }, { coverUrl: web }, [web]],
    ["an unchanged web cover with a cached copy is not", archivedWeb, { coverUrl: ` ${web}` }, []],
    ["a new local image keeps its cached copy", localImage, undefined, []],
  ])("%s", async (_name, cover, stored, expected) => {
    const { fetches } = await save(cover, { stored });
    expect(fetches).toEqual(expected);
  });

  test("an archived, not pending web cover is not archived again", async () => {
    const { fields, archived } = await save(archivedWeb, { token: "tok", stored: { coverUrl: web } });
    expect(archived).toEqual([]);
    expect(fields).toStrictEqual({ coverUrl: web, coverSourceUrl: web, coverAssetId: "a1", coverAssetToken: "t1", cachedCoverDataUrl: local });
  });

  test("a pending cover is archived again at the next save with a token", async () => {
    const { fields, archived } = await save({ ...archivedWeb, coverArchivePending: true }, { token: "tok", stored: { coverUrl: web } });
    expect(archived).toEqual([web]);
    expect(fields.coverArchivePending).toBeUndefined();
  });
});

test.each([
  ["without an asset token", { assetId: "a1" }],
  ["with an empty asset id", { assetId: "", assetToken: "t1" }],
])("an archive answer %s counts as a refusal", async (_name, answer) => {
  const fields = await coverFieldsForSave(localImage, undefined, {
    archiveCover: async () => answer as never,
    getAuthToken: () => "tok",
  });
  expect(fields).toStrictEqual({ coverUrl: local, cachedCoverDataUrl: local, coverArchivePending: true });
});
