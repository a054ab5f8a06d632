// The cover part of the book editor's working copy and the hand edits that change it.
import type { Book } from "../../data/records/records";
import { isWebAddress, presentAddress, readCoverFile } from "./coverPipeline";

/** The editor's cover state: the five stored fields, the pending flag, the catalogue choices and the last error. */
export interface CoverState {
  /** Empty when the book has no cover address. */
  coverUrl: string;
  coverAssetId?: string;
  coverAssetToken?: string;
  coverSourceUrl?: string;
  coverArchivePending: boolean;
  cachedCoverDataUrl?: string;
  /** Cover addresses offered by the catalogue, filled by "Load catalog covers" and catalogue applies. */
  coverChoices: string[];
  coverError?: string;
}

/** A working copy the cover edits can change: the cover state and the map of catalogue-filled fields. */
export type CoverEditable = CoverState & { metadataSources: Record<string, string> };

/** A change of the working copy; async edits hand one over so it applies to the copy as it is by then. */
export type CoverChange = <T extends CoverEditable>(copy: T) => T;

export const coverReadFallbackMessage = "Could not read that image.";

/** The cover state a dialog opens with: the book's cover fields, or no cover for a new book. */
export function coverStateOf(book?: Partial<Book>): CoverState {
  return {
    coverUrl: presentAddress(book?.coverUrl) ?? "",
    coverAssetId: presentAddress(book?.coverAssetId),
    coverAssetToken: presentAddress(book?.coverAssetToken),
    coverSourceUrl: presentAddress(book?.coverSourceUrl),
    coverArchivePending: book?.coverArchivePending === true,
    cachedCoverDataUrl: presentAddress(book?.cachedCoverDataUrl),
    coverChoices: [],
  };
}

/** Whether the cover is held on the account server and nothing waits to be archived. */
export function isCoverArchived(cover: CoverState): boolean {
  return Boolean(cover.coverAssetId && cover.coverAssetToken && !cover.coverArchivePending);
}

function withoutCoverFieldSource(sources: Record<string, string>): Record<string, string> {
  if (!Object.hasOwn(sources, "coverUrl")) return sources;
  const { coverUrl: _handEdited, ...rest } = sources;
  return rest;
}

/**
 * Sets the cover address. Typing the address of the current archived cover again keeps the asset;
 * any other address drops the asset and the cached copy and waits to be archived.
 */
export function setCoverUrl<T extends CoverEditable>(copy: T, address: string, byHand: boolean): T {
  const next = address.trim();
  const metadataSources = byHand ? withoutCoverFieldSource(copy.metadataSources) : copy.metadataSources;
  if (next === copy.coverUrl.trim() && isCoverArchived(copy)) {
    return metadataSources === copy.metadataSources ? copy : { ...copy, metadataSources };
  }
  return {
    ...copy,
    coverUrl: next,
    cachedCoverDataUrl: undefined,
    coverAssetId: undefined,
    coverAssetToken: undefined,
    coverSourceUrl: isWebAddress(next) ? next : undefined,
    coverArchivePending: next !== "",
    metadataSources,
  };
}

/** Removes every trace of the cover, the catalogue choices included. */
export function clearCover<T extends CoverEditable>(copy: T): T {
  return {
    ...copy,
    coverUrl: "",
    cachedCoverDataUrl: undefined,
    coverAssetId: undefined,
    coverAssetToken: undefined,
    coverSourceUrl: undefined,
    coverArchivePending: false,
    coverChoices: [],
    metadataSources: withoutCoverFieldSource(copy.metadataSources),
  };
}

/**
 * Takes a local image as the cover: the prepared JPEG becomes both the cover address and the
 * cached copy. On failure the previous cover stays and the error shows under the cover actions.
 */
export async function applyCoverFile(file: Blob, update: (change: CoverChange) => void, read: (file: Blob) => Promise<string> = readCoverFile): Promise<void> {
  update((copy) => ({ ...copy, coverError: undefined }));
  let prepared: string;
  try {
    prepared = await read(file);
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : coverReadFallbackMessage;
    update((copy) => ({ ...copy, coverError: message }));
    return;
  }
  update((copy) => ({ ...setCoverUrl(copy, prepared, true), cachedCoverDataUrl: prepared, coverChoices: [] }));
}
