// The lookup panel at the top of the book editor: searches the catalogue by ISBN or by title and
// author, lists the results and hands the chosen one, completed by its details, to the editor.
import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from "react";
import { BookOpen, LoaderCircle, Search } from "lucide-react";
import { catalogProviderLabels } from "./providerLabels";
import { distinctTexts, type CatalogCandidate } from "./catalogCandidate";
import { completeCandidate, searchCandidates } from "./catalogLookup";
import { isIsbnQuery } from "../../data/records/isbn";
import { failureText } from "../../data/records/failureText";
import { useMountedRef } from "../../public/ui/hooks";

export interface CatalogLookupPanelProps {
  initialQuery?: string;
  autoSearch?: boolean;
  /** Receives the chosen record completed by its details. */
  onApply: (candidate: CatalogCandidate) => void | Promise<void>;
}

const providerLabel = (provider: string) => catalogProviderLabels[provider] ?? provider;

/** The providers behind a result: its source references' distinct labels, else its own source. */
export function candidateSourceLine(candidate: CatalogCandidate): string {
  const refs = candidate.sourceRefs ?? [];
  if (refs.length === 0) return candidate.source ? providerLabel(candidate.source) : "";
  return distinctTexts(refs.map((ref) => providerLabel(ref.provider))).join(" + ");
}

/** Series (with " #" and the volume), year, publisher and ISBN, as far as present. */
export function candidateFactsLine(candidate: CatalogCandidate): string {
  const series = candidate.series?.trim() ? (candidate.seriesVolume?.trim() ? `${candidate.series} #${candidate.seriesVolume}` : candidate.series) : undefined;
  const year = candidate.publicationYear === undefined ? undefined : String(candidate.publicationYear);
  return [series, year, candidate.publisher, candidate.isbn].filter((part) => part && part.trim() !== "").join(" · ");
}

// The stylesheet gives a result row its grid but no stacking of the lines inside a button, whose text is
// centred by default; these keep each line on its own row, read from the start.
const stackedLines: CSSProperties = { display: "flex", flexDirection: "column", gap: 2, minWidth: 0, textAlign: "left", color: "inherit" };
const stackedEnd: CSSProperties = { ...stackedLines, alignItems: "flex-end", textAlign: "right" };

function CandidateButton({ candidate, onPick }: { candidate: CatalogCandidate; onPick: () => void }) {
  const facts = candidateFactsLine(candidate);
  const sources = candidateSourceLine(candidate);
  return (
    <button type="button" className="candidate" onClick={onPick}>
      {candidate.coverUrl ? (
        <img src={candidate.coverUrl} alt="" loading="lazy" />
      ) : (
        <span className="cover" aria-hidden="true">
          <BookOpen />
        </span>
      )}
      <span style={stackedLines}>
        <strong>{candidate.title}</strong>
        <small>{candidate.author}</small>
        {facts && <small>{facts}</small>}
      </span>
      <span style={stackedEnd}>
        {candidate.exactEdition === true && <span className="chip">Exact ISBN edition</span>}
        {sources && <small>{sources}</small>}
      </span>
    </button>
  );
}

export function CatalogLookupPanel({ initialQuery = "", autoSearch = false, onApply }: CatalogLookupPanelProps): ReactNode {
  const [query, setQuery] = useState(initialQuery);
  const [results, setResults] = useState<CatalogCandidate[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const [exactMode, setExactMode] = useState(false);
  const autoSearched = useRef(false);
  const mounted = useMountedRef();

  const search = async (text: string) => {
    const trimmed = text.trim();
    if (!trimmed) return;
    setBusy(true);
    setError(undefined);
    const isbnMode = isIsbnQuery(trimmed);
    setExactMode(isbnMode);
    try {
      const found = await searchCandidates(trimmed, isbnMode);
      if (mounted.current) setResults(found);
    } catch (failure) {
      if (mounted.current) setError(failureText(failure, "Lookup failed."));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  // The ref survives strict mode's second effect run, so a scanned ISBN is searched only once.
  useEffect(() => {
    if (autoSearched.current || !autoSearch || initialQuery.trim() === "") return;
    autoSearched.current = true;
    void search(initialQuery);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only the first showing searches by itself; later prop changes do not
  }, []);

  const apply = async (candidate: CatalogCandidate) => {
    setBusy(true);
    setError(undefined);
    try {
      await onApply(await completeCandidate(candidate));
    } catch (failure) {
      if (mounted.current) setError(failureText(failure, "Could not load book details."));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const searchOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    // Enter here searches; the editor sees the prevented default and does not submit.
    event.preventDefault();
    if (!busy) void search(query);
  };

  const idle = !busy;
  return (
    <section className="lookup-panel" aria-label="Look up book details">
      <div className="editor-section-header">
        <div>
          <h3>Look up book details</h3>
          <p>
            Leafmark combines Open Library, Google Books and Hardcover when configured. ISBN searches stay tied to that exact edition; choosing a result fills
            blank catalog fields and leaves existing values alone.
          </p>
        </div>
      </div>
      <div className="lookup-row">
        <input
          type="search"
          aria-label="Catalog search"
          placeholder="ISBN, title, or title + author"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={searchOnEnter}
        />
        <button type="button" className="button secondary" disabled={busy || query.trim() === ""} onClick={() => void search(query)}>
          {busy ? <LoaderCircle className="spin" aria-hidden="true" /> : <Search aria-hidden="true" />}
          Search
        </button>
      </div>
      {exactMode && idle && results.length > 0 && (
        <p className="field-hint">Exact ISBN mode — edition-specific publisher, date, pages, format and identifiers are preserved.</p>
      )}
      {exactMode && idle && query.trim() !== "" && results.length === 0 && (
        <p className="field-hint">No configured provider returned that exact ISBN. Leafmark will not substitute a different edition for an ISBN lookup.</p>
      )}
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      {results.length > 0 && (
        <div className="candidate-list">
          {results.map((candidate, index) => (
            <CandidateButton key={index} candidate={candidate} onPick={() => void apply(candidate)} />
          ))}
        </div>
      )}
    </section>
  );
}
