// Turns a chosen file or a web image into the small JPEG data address that a book record keeps.
// Kept free of imports so the browser tests can load it into a real page as it stands.

export const coverMaxWidth = 700;
export const coverMaxHeight = 1050;
export const coverJpegQuality = 0.84;
export const coverMaxFileBytes = 12 * 1024 * 1024;
/** What the file chooser offers; the reader itself takes any declared image type. */
export const coverFileAccept = "image/png,image/jpeg,image/webp,image/gif";

export const coverUnreadableMessage = "The selected cover image could not be read.";
export const coverNoCanvasMessage = "This browser could not prepare the cover image.";
export const coverNotImageMessage = "Choose an image file for the book cover.";
export const coverTooLargeMessage = "Cover images must be smaller than 12 MB.";

/** An http or https address, in any letter case: the only kind of cover fetched or archived by address. */
export function isWebAddress(address: string | undefined): boolean {
  return address !== undefined && /^https?:\/\//i.test(address);
}

/** A `data:` address, such as a prepared local image. */
export function isDataAddress(address: string | undefined): boolean {
  return address !== undefined && /^data:/i.test(address);
}

/** A trimmed address, or undefined when nothing is left (or the value is no text at all). */
export function presentAddress(value: unknown): string | undefined {
  const trimmed = typeof value === "string" ? value.trim() : "";
  return trimmed ? trimmed : undefined;
}

/** The size a cover is drawn at: fitted inside the cover box, never enlarged, never below one pixel. */
export function coverTargetSize(naturalWidth: number, naturalHeight: number): { width: number; height: number } {
  const scale = Math.min(1, coverMaxWidth / naturalWidth, coverMaxHeight / naturalHeight);
  return {
    width: Math.max(1, Math.round(naturalWidth * scale)),
    height: Math.max(1, Math.round(naturalHeight * scale)),
  };
}

/** Decodes the image at an address; an image that will not decode fails with the reader's message. */
export function loadCoverImage(address: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.decoding = "async";
    image.onload = () => {
      if (image.naturalWidth > 0 && image.naturalHeight > 0) resolve(image);
      else reject(new Error(coverUnreadableMessage));
    };
    image.onerror = () => reject(new Error(coverUnreadableMessage));
    image.src = address;
  });
}

/** Scales image data into the cover box and encodes it as a JPEG data address. */
export async function prepareCoverImage(data: Blob): Promise<string> {
  const objectAddress = URL.createObjectURL(data);
  try {
    const image = await loadCoverImage(objectAddress);
    const { width, height } = coverTargetSize(image.naturalWidth, image.naturalHeight);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error(coverNoCanvasMessage);
    context.drawImage(image, 0, 0, width, height);
    return canvas.toDataURL("image/jpeg", coverJpegQuality);
  } finally {
    URL.revokeObjectURL(objectAddress);
  }
}

/** Checks a file the reader chose and prepares it; fails with a message for the reader. */
export async function readCoverFile(file: Blob, prepare: (data: Blob) => Promise<string> = prepareCoverImage): Promise<string> {
  if (!file.type.startsWith("image/")) throw new Error(coverNotImageMessage);
  if (file.size > coverMaxFileBytes) throw new Error(coverTooLargeMessage);
  return prepare(file);
}

/**
 * A prepared copy of a web cover, or undefined; never fails. A copy already in the HTTP cache is
 * used whatever its age, and a server that refuses cross-origin reads simply gives no copy.
 */
export async function fetchCoverAsDataUrl(
  address: string,
  fetchImage: typeof fetch = (input, init) => fetch(input, init),
  prepare: (data: Blob) => Promise<string> = prepareCoverImage,
): Promise<string | undefined> {
  if (!isWebAddress(address)) return undefined;
  try {
    const response = await fetchImage(address, { cache: "force-cache" });
    if (!response.ok) return undefined;
    const body = await response.blob();
    if (!body.type.toLowerCase().startsWith("image/")) return undefined;
    return await prepare(body);
  } catch {
    return undefined;
  }
}
