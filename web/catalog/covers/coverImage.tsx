// Shows a book's cover from the first of its sources that loads, else the caller's fallback.
import { createContext, useContext, useLayoutEffect, useRef, useState } from "react";
import type { ImgHTMLAttributes, ReactNode } from "react";
import type { Book } from "../../data/records/records";
import { presentAddress } from "./coverPipeline";

/** The address of a cover archived on the account server, versioned by the book's `updatedAt`. */
export type CoverAssetUrl = (assetId: string, assetToken: string, version?: string) => string;

/** The fields a cover is found through; any record that carries them can be shown. */
export type CoverSourceFields = Partial<Pick<Book, "cachedCoverDataUrl" | "coverAssetId" | "coverAssetToken" | "coverUrl" | "coverSourceUrl" | "updatedAt">>;

/**
 * Where archived covers are served from. The frame provides the API client's `coverAssetUrl`;
 * without a provider the archived source is skipped.
 */
export const CoverAssetUrlContext = createContext<CoverAssetUrl | undefined>(undefined);

/** The addresses to try for a book, in order: device copy, archived copy, cover address, source address. */
export function coverCandidates(book: CoverSourceFields, coverAssetUrl?: CoverAssetUrl): string[] {
  const assetId = presentAddress(book.coverAssetId);
  const assetToken = presentAddress(book.coverAssetToken);
  const archived = assetId && assetToken && coverAssetUrl ? coverAssetUrl(assetId, assetToken, book.updatedAt) : undefined;
  const sources: string[] = [];
  for (const source of [book.cachedCoverDataUrl, archived, book.coverUrl, book.coverSourceUrl]) {
    const address = presentAddress(source);
    if (address && !sources.includes(address)) sources.push(address);
  }
  return sources;
}

export interface CoverImageProps extends Omit<ImgHTMLAttributes<HTMLImageElement>, "src" | "onError"> {
  book: CoverSourceFields;
  /** Shown when no source is left; nothing by default. */
  fallback?: ReactNode;
  /** Called with each address that fails to load. */
  onError?: (address: string) => void;
}

/** The display component of a book's cover (`coverImage`). */
export function CoverImage({ book, fallback = null, onError, ...imageProps }: CoverImageProps) {
  const coverAssetUrl = useContext(CoverAssetUrlContext);
  const sources = coverCandidates(book, coverAssetUrl);
  const listKey = JSON.stringify(sources);
  const [position, setPosition] = useState({ listKey, index: 0 });
  const shownKey = useRef(listKey);
  useLayoutEffect(() => {
    shownKey.current = listKey;
  }, [listKey]);

  // A list that differs from the previous one starts again at its first entry.
  if (position.listKey !== listKey) setPosition({ listKey, index: 0 });
  const index = position.listKey === listKey ? position.index : 0;
  const source = sources[index];
  if (source === undefined) return <>{fallback}</>;

  const failed = () => {
    if (shownKey.current !== listKey) return;
    onError?.(source);
    // Only a failure of the entry now shown, in the list now shown, moves on.
    setPosition((last) => (last.listKey === listKey && last.index === index ? { listKey, index: index + 1 } : last));
  };
  // A fresh element per source, so a late error of a replaced image cannot reach the new one.
  return <img key={`${listKey}#${index}`} {...imageProps} src={source} onError={failed} />;
}
