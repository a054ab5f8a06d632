import { coverMaxFileBytes, coverTargetSize, fetchCoverAsDataUrl, isWebAddress, readCoverFile } from "./coverPipeline";

const prepared = "data:image/jpeg;base64,PREPARED";
const prepare = async () => prepared;

test.each([
  [1400, 2100, 700, 1050],
  [2000, 1000, 700, 350],
  [300, 450, 300, 450],
  [5000, 2, 700, 1],
  [2, 5000, 1, 1050],
])("%i × %i is drawn at %i × %i", (width, height, targetWidth, targetHeight) => {
  expect(coverTargetSize(width, height)).toEqual({ width: targetWidth, height: targetHeight });
});

test.each([
  ["http://c.test/a.jpg", true],
  ["HTTPS://c.test/a.jpg", true],
  ["data:image/png;base64,AAAA", false],
  ["ftp://c.test/a.jpg", false],
  ["c.test/a.jpg", false],
])("%s is a web address: %s", (address, expected) => {
  expect(isWebAddress(address)).toBe(expected);
});

describe("readCoverFile", () => {
  const file = (bytes: number, type = "image/png") => new Blob([new Uint8Array(bytes)], { type });

  test("a file of exactly 12 MiB is prepared", async () => {
    expect(coverMaxFileBytes).toBe(12_582_912);
    await expect(readCoverFile(file(12_582_912), prepare)).resolves.toBe(prepared);
  });

  test.each([
    ["one byte over 12 MiB", file(12_582_913), "Cover images must be smaller than 12 MB."],
    ["a file that is no image", file(10, "text/plain"), "Choose an image file for the book cover."],
    ["a file without a declared type", file(10, ""), "Choose an image file for the book cover."],
  ])("%s is refused", async (_name, chosen, message) => {
    await expect(readCoverFile(chosen, prepare)).rejects.toThrow(message);
  });

  test("a failure to prepare reaches the reader", async () => {
    const broken = async () => {
      throw new Error("The selected cover image could not be read.");
    };
    await expect(readCoverFile(file(10, "image/webp"), broken)).rejects.toThrow("The selected cover image could not be read.");
  });
});

describe("fetchCoverAsDataUrl", () => {
  const requests: [string, RequestInit | undefined][] = [];
  const serve =
    (response: Response | Error): typeof fetch =>
    async (input, init) => {
      requests.push([String(input), init]);
      if (response instanceof Error) throw response;
      return response.clone();
    };
  const image = () => new Response(new Uint8Array([1, 2, 3]), { headers: { "content-type": "image/jpeg" } });

  beforeEach(() => {
    requests.length = 0;
  });

  test("an image is fetched from the HTTP cache whatever its age and prepared", async () => {
    await expect(fetchCoverAsDataUrl("https://c.test/a.jpg", serve(image()), prepare)).resolves.toBe(prepared);
    expect(requests).toEqual([["https://c.test/a.jpg", { cache: "force-cache" }]]);
  });

  test.each<[string, string, Response | Error]>([
    ["a data address", "data:image/png;base64,AAAA", image()],
    ["a relative address", "/covers/a.jpg", image()],
    ["an unsuccessful answer", "https://c.test/a.jpg", new Response("gone", { status: 404, headers: { "content-type": "image/jpeg" } })],
    ["a body that is no image", "https://c.test/a.jpg", new Response("<html>", { headers: { "content-type": "text/html" } })],
    ["a refused request", "https://c.test/a.jpg", new TypeError("Failed to fetch")],
  ])("%s gives no copy", async (_name, address, response) => {
    await expect(fetchCoverAsDataUrl(address, serve(response), prepare)).resolves.toBeUndefined();
  });

  test("only web addresses are requested", async () => {
    await fetchCoverAsDataUrl("data:image/png;base64,AAAA", serve(image()), prepare);
    expect(requests).toEqual([]);
  });

  test("an image that will not prepare gives no copy", async () => {
    const broken = async () => {
      throw new Error("The selected cover image could not be read.");
    };
    await expect(fetchCoverAsDataUrl("https://c.test/a.jpg", serve(image()), broken)).resolves.toBeUndefined();
  });
});
