// The cover steps of saving a book: keep a local JPEG of a web cover and archive the cover when signed in.
import type { Book } from "../../data/records/records";
import type { CoverState } from "./coverEditing";
import { fetchCoverAsDataUrl, isDataAddress, isWebAddress, presentAddress } from "./coverPipeline";

/** The account server's answer to an archive request, as the page relies on it. */
export interface ArchivedCover {
  assetId: string;
  assetToken: string;
  sourceUrl?: string;
}

/** POST "/covers/archive" with the cover address (an http(s) or data address); the API client's `archiveCover`. */
export type ArchiveCover = (coverUrl: string) => Promise<ArchivedCover>;

export interface CoverSaveServices {
  archiveCover: ArchiveCover;
  /** The stored account token, if any (the API client's `getAuthToken`). */
  getAuthToken: () => string | null | undefined;
  /** A prepared copy of a web cover, or undefined. */
  fetchCover?: (address: string) => Promise<string | undefined>;
}

export type CoverRecordFields = Pick<Book, "coverUrl" | "coverAssetId" | "coverAssetToken" | "coverSourceUrl" | "coverArchivePending" | "cachedCoverDataUrl">;

/** An archive answer without its asset id and token is no archived copy; a refusal never stops the save. */
async function tryArchive(archiveCover: ArchiveCover, address: string): Promise<ArchivedCover | undefined> {
  try {
    const answer: Partial<Record<keyof ArchivedCover, unknown>> = await archiveCover(address);
    const { assetId, assetToken, sourceUrl } = answer ?? {};
    if (typeof assetId !== "string" || !assetId || typeof assetToken !== "string" || !assetToken) return undefined;
    return { assetId, assetToken, sourceUrl: typeof sourceUrl === "string" && sourceUrl ? sourceUrl : undefined };
  } catch {
    return undefined;
  }
}

/**
 * The six cover fields of the record a save builds, from the working copy's cover state and the
 * stored book (undefined for a new book). Works on copies: the working copy is left as it was, so a
 * failed save fetches and archives again on the next attempt.
 */
export async function coverFieldsForSave(
  cover: CoverState,
  stored: Pick<Book, "coverUrl"> | undefined,
  services: CoverSaveServices,
): Promise<CoverRecordFields> {
  const { archiveCover, getAuthToken, fetchCover = (address: string) => fetchCoverAsDataUrl(address) } = services;
  let coverUrl = presentAddress(cover.coverUrl);
  let cachedCoverDataUrl = presentAddress(cover.cachedCoverDataUrl);
  let coverAssetId = presentAddress(cover.coverAssetId);
  let coverAssetToken = presentAddress(cover.coverAssetToken);
  let coverSourceUrl = presentAddress(cover.coverSourceUrl);
  let pending = cover.coverArchivePending;

  if (isWebAddress(coverUrl) && (!stored || presentAddress(stored.coverUrl) !== coverUrl || !cachedCoverDataUrl)) {
    cachedCoverDataUrl = presentAddress(await fetchCover(coverUrl!));
  }

  if (coverUrl && (!coverAssetId || pending) && getAuthToken()) {
    const archived = await tryArchive(archiveCover, coverUrl);
    if (archived) {
      ({ assetId: coverAssetId, assetToken: coverAssetToken } = archived);
      coverSourceUrl = isWebAddress(coverUrl) ? coverUrl : archived.sourceUrl;
      pending = false;
      // The server now holds a local image; the record keeps it as the asset and the cached copy.
      if (isDataAddress(coverUrl)) coverUrl = undefined;
    } else if (isWebAddress(coverUrl) && isDataAddress(cachedCoverDataUrl)) {
      // The server could not reach the web address; offer it the copy this device already fetched.
      const retried = await tryArchive(archiveCover, cachedCoverDataUrl!);
      if (retried) {
        ({ assetId: coverAssetId, assetToken: coverAssetToken } = retried);
        coverSourceUrl = coverUrl;
        pending = false;
      } else {
        pending = true;
      }
    } else {
      pending = true;
    }
  }

  const fields: CoverRecordFields = {};
  if (coverUrl) fields.coverUrl = coverUrl;
  if (coverAssetId) fields.coverAssetId = coverAssetId;
  if (coverAssetToken) fields.coverAssetToken = coverAssetToken;
  if (coverSourceUrl) fields.coverSourceUrl = coverSourceUrl;
  if (pending) fields.coverArchivePending = true;
  if (cachedCoverDataUrl) fields.cachedCoverDataUrl = cachedCoverDataUrl;
  return fields;
}
