// The book editor's cover block: the preview, the catalogue cover choices, the address box and the cover actions.
import { useEffect, useRef, useState } from "react";
import type { ChangeEvent, ReactNode } from "react";
import { applyCoverFile, clearCover, setCoverUrl } from "./coverEditing";
import type { CoverChange, CoverState } from "./coverEditing";
import { CoverImage } from "./coverImage";
import { coverFileAccept, isDataAddress, presentAddress, readCoverFile } from "./coverPipeline";
import { Field } from "../../public/ui/field";

export const coverActionsHint =
  "Load catalog covers shows exact-ISBN artwork first, then alternate editions found by title + author. Choosing a cover does not change the book's ISBN or other metadata.";

/** Whether the block shows a preview (and "Clear cover"). */
export function hasCoverPreview(cover: CoverState): boolean {
  return [cover.coverUrl, cover.coverAssetId, cover.cachedCoverDataUrl, cover.coverSourceUrl].some((value) => presentAddress(value));
}

/** The preview's line on where the cover is kept. */
export function coverStatusText(cover: CoverState): string {
  if (presentAddress(cover.coverAssetId)) return "Stored in your Leafmark cover archive and cached locally when available.";
  if (isDataAddress(cover.coverUrl)) return "Custom image stored locally; it will be archived when cloud sync is available.";
  if (presentAddress(cover.cachedCoverDataUrl)) {
    return "Catalog cover cached locally; Leafmark will archive the selected image when signed in.";
  }
  return "Catalog/URL cover.";
}

/** A catalogue cover choice whose image is requested only once the button has scrolled into view. */
function CoverChoice({ address, selected, onPick }: { address: string; selected: boolean; onPick: () => void }) {
  const button = useRef<HTMLButtonElement>(null);
  const [inView, setInView] = useState(false);
  useEffect(() => {
    const element = button.current;
    if (!element || typeof IntersectionObserver === "undefined") {
      setInView(true);
      return;
    }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        setInView(true);
        observer.disconnect();
      }
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <button ref={button} type="button" className={selected ? "cover-choice selected" : "cover-choice"} onClick={onPick}>
      {inView ? <img src={address} alt="Alternate cover option" decoding="async" /> : <span className="cover-choice-slot" />}
    </button>
  );
}

export interface CoverBlockProps {
  cover: CoverState;
  /** The stored book's `updatedAt`, the version of its archived cover's address. */
  updatedAt?: string;
  onChange: (change: CoverChange) => void;
  /** The "Load catalog covers" button of the catalogue tools, shown first among the cover actions. */
  catalogCoversAction?: ReactNode;
  /** Reads a chosen file into a prepared cover; replaceable where images cannot be decoded. */
  readFile?: (file: Blob) => Promise<string>;
}

export function CoverBlock({ cover, updatedAt, onChange, catalogCoversAction, readFile = readCoverFile }: CoverBlockProps) {
  const fileInput = useRef<HTMLInputElement>(null);
  const preview = hasCoverPreview(cover);
  const customImage = isDataAddress(cover.coverUrl);

  const chooseFile = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Reset so that choosing the same file again still reports a change.
    event.target.value = "";
    if (file) void applyCoverFile(file, onChange, readFile);
  };

  return (
    <div className="cover-editor">
      {preview && (
        <div className="cover-preview">
          <CoverImage
            book={{
              cachedCoverDataUrl: cover.cachedCoverDataUrl,
              coverAssetId: cover.coverAssetId,
              coverAssetToken: cover.coverAssetToken,
              coverUrl: cover.coverUrl,
              coverSourceUrl: cover.coverSourceUrl,
              updatedAt,
            }}
            alt="Selected book cover"
          />
          <div className="cover-preview-text">
            <strong>Selected cover</strong>
            <p className="hint">{coverStatusText(cover)}</p>
          </div>
        </div>
      )}
      {cover.coverChoices.length > 0 && (
        <section className="cover-choices">
          <h4>Catalog covers</h4>
          <p className="hint">Choose the edition artwork you want Leafmark to display.</p>
          <div className="cover-choice-grid">
            {cover.coverChoices.map((address) => (
              <CoverChoice
                key={address}
                address={address}
                selected={address === cover.coverUrl}
                onPick={() => onChange((copy) => setCoverUrl(copy, address, true))}
              />
            ))}
          </div>
        </section>
      )}
      <Field label="Cover URL">
        {(id) => (
          <input
            id={id}
            type="text"
            inputMode="url"
            value={customImage ? "" : cover.coverUrl}
            placeholder={customImage ? "Custom cover selected" : "https://…"}
            onChange={(event) => {
              const typed = event.target.value;
              onChange((copy) => setCoverUrl(copy, typed, true));
            }}
          />
        )}
      </Field>
      <div className="cover-actions">
        {catalogCoversAction}
        <button type="button" className="secondary" onClick={() => fileInput.current?.click()}>
          Choose local cover
        </button>
        <input ref={fileInput} type="file" accept={coverFileAccept} hidden aria-label="Choose local cover" onChange={chooseFile} />
        {preview && (
          <button type="button" className="secondary" onClick={() => onChange(clearCover)}>
            Clear cover
          </button>
        )}
      </div>
      <p className="hint">{coverActionsHint}</p>
      {cover.coverError && (
        <p className="inline-error" role="alert">
          {cover.coverError}
        </p>
      )}
    </div>
  );
}
