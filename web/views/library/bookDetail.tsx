// The book detail dialog: everything recorded about one book, with previous and next navigation.
import { useEffect, useId, useMemo, type ReactNode } from "react";
import { AlertTriangle, ChevronLeft, ChevronRight, Hash, Star, X } from "lucide-react";
import { isLoanOverdue, isSmartShelf, openLoan, openSession, readingSessionsOf, type Book, type Shelf } from "../../data/records/records";
import { daySpan, todayUtc } from "../../data/records/calendarDates";
import { bookOnShelf } from "../../data/shelves/shelfRules";
import { CoverImage } from "../../catalog/covers/coverImage";
import { detailProviderLabel } from "../../catalog/lookup/providerLabels";
import { CoverPlaceholder, StatusChip } from "./bookCard";
import { formatLongDate } from "../frame/longDate";
import { isRichDescription, sanitizeDescription } from "./descriptionSanitizer";
import { Dialog } from "../../public/ui/dialog";

export interface BookDetailProps {
  book: Book;
  shelves: readonly Shelf[];
  today?: string;
  onEdit(book: Book): void;
  onOpenSeries(series: string): void;
  onPrevious?: () => void;
  onNext?: () => void;
  onClose(): void;
}

const hasText = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";
const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** Facts shown as label and value, in order; "Owned" always. */
export function bookFacts(book: Book): [string, string][] {
  const facts: [string, unknown][] = [
    ["ISBN", book.isbn],
    ["Published", isNumber(book.publicationYear) ? String(book.publicationYear) : undefined],
    ["Publisher", book.publisher],
    ["Format", book.format],
    ["Condition", book.condition],
    ["Pages", isNumber(book.pages) ? book.pages.toLocaleString() : undefined],
    ["Genre", book.genre],
  ];
  const shown = facts.filter((fact): fact is [string, string] => hasText(fact[1]));
  return [...shown, ["Owned", book.owned ? "Yes" : "No"]];
}

export function catalogProviders(book: Book): string[] {
  const refs = Array.isArray(book.metadataSourceRefs) ? book.metadataSourceRefs : [];
  return [...new Set(refs.filter((ref) => ref && typeof ref === "object").map((ref) => detailProviderLabel(ref.provider)))];
}

export function progressPercent(page: unknown, pages: unknown): number | undefined {
  if (!isNumber(page) || page === 0 || !isNumber(pages) || pages === 0) return undefined;
  return Math.min(100, Math.round((page / pages) * 100));
}

function DetailSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="detail-section">
      <h2>{title}</h2>
      {children}
    </section>
  );
}

function Description({ text }: { text: string }) {
  const html = useMemo(() => (isRichDescription(text) ? sanitizeDescription(text) : undefined), [text]);
  if (html !== undefined) return <div className="description rich-text" dangerouslySetInnerHTML={{ __html: html }} />;
  return <p className="description preserve-lines">{text}</p>;
}

function pageLine(page: number, pages: unknown): string {
  return isNumber(pages) && pages > 0 ? `Page ${page} of ${pages}` : `Page ${page}`;
}

function ReadingHistory({ book }: { book: Book }) {
  const sessions = readingSessionsOf(book);
  if (sessions.length === 0) return <p className="muted">No reading sessions recorded yet.</p>;
  return (
    <ol className="reading-timeline">
      {sessions.map((session, index) => {
        const finished = hasText(session.finishedAt);
        const title = !finished ? "Currently reading" : index === 0 ? "First read" : `Reading ${index + 1}`;
        const span = daySpan(session.startedAt, session.finishedAt);
        let line = hasText(session.startedAt) ? `Started ${formatLongDate(session.startedAt)}` : "Start date not recorded";
        if (finished) line += ` · Finished ${formatLongDate(session.finishedAt!)}`;
        if (span !== undefined) line += ` · ${span} ${span === 1 ? "day" : "days"}`;
        return (
          <li key={session.id ?? index}>
            <span className={finished ? "timeline-dot" : "timeline-dot active"} />
            <div>
              <strong>{title}</strong>
              <p>{line}</p>
              {!finished && isNumber(session.progressPages) && session.progressPages > 0 && <p>{pageLine(session.progressPages, book.pages)}</p>}
              {hasText(session.notes) && <small>{session.notes}</small>}
            </div>
          </li>
        );
      })}
    </ol>
  );
}

export function BookDetail({ book, shelves, today = todayUtc(), onEdit, onOpenSeries, onPrevious, onNext, onClose }: BookDetailProps) {
  const titleId = useId();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      const move = event.key === "ArrowLeft" ? onPrevious : event.key === "ArrowRight" ? onNext : undefined;
      if (!move) return;
      event.preventDefault();
      move();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onPrevious, onNext]);

  const session = openSession(book);
  const loan = openLoan(book);
  const overdue = loan ? isLoanOverdue(loan, today) : false;
  const holding = shelves.filter((shelf) => bookOnShelf(shelf, book));
  const manualShelves = holding.filter((shelf) => !isSmartShelf(shelf));
  const smartShelves = holding.filter(isSmartShelf);
  const providers = catalogProviders(book);
  const percent = session ? progressPercent(session.progressPages, book.pages) : undefined;
  const additional = Array.isArray(book.additionalAuthors) ? book.additionalAuthors.filter(hasText) : [];
  const tags = Array.isArray(book.tags) ? book.tags.filter(hasText) : [];
  const seriesText = hasText(book.series) ? (hasText(book.seriesVolume) ? `${book.series} · Book ${book.seriesVolume}` : book.series) : undefined;

  return (
    <Dialog className="modal book-detail-modal" labelledBy={titleId} onDismiss={onClose}>
      <div className="detail-topbar">
        <div className="detail-caption">
          <span className="eyebrow">Book details</span>
          <StatusChip status={book.status} />
        </div>
        <div className="detail-nav" role="group" aria-label="Book navigation">
          <button type="button" className="secondary-button" title="Previous book (Left arrow)" disabled={!onPrevious} onClick={onPrevious}>
            <ChevronLeft size={16} aria-hidden="true" /> Previous
          </button>
          <button type="button" className="secondary-button" title="Next book (Right arrow)" disabled={!onNext} onClick={onNext}>
            Next <ChevronRight size={16} aria-hidden="true" />
          </button>
        </div>
        <button type="button" className="primary-button" onClick={() => onEdit(book)}>
          Edit
        </button>
        <button type="button" className="icon-button" aria-label="Close" onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
      </div>

      <div className="detail-hero">
        <div className="detail-cover">
          <CoverImage book={book} alt={`Cover of ${book.title}`} fallback={<CoverPlaceholder title={book.title} />} />
        </div>
        <div className="detail-summary">
          <h1 id={titleId}>{book.title}</h1>
          <p className="book-author">{book.author}</p>
          {additional.length > 0 && <p className="muted">with {additional.join(", ")}</p>}
          {seriesText && (
            <button type="button" className="series-link" aria-label={`Open ${book.series} series in the library`} onClick={() => onOpenSeries(book.series!)}>
              {seriesText}
            </button>
          )}
          {(book.metadataMatchType === "exact_isbn" || providers.length > 0) && (
            <p className="catalog-line">
              {book.metadataMatchType === "exact_isbn" && <span className="chip">Exact ISBN edition</span>}
              {providers.length > 0 && <span>Catalog data: {providers.join(" + ")}</span>}
            </p>
          )}
          {isNumber(book.rating) && (
            <p className="rating">
              <Star size={16} fill="currentColor" aria-hidden="true" /> {book.rating} / 5
            </p>
          )}
          {session && (
            <div className="progress-card">
              <strong>Currently reading</strong>
              <span>{isNumber(session.progressPages) && session.progressPages > 0 ? pageLine(session.progressPages, book.pages) : "In progress"}</span>
              {percent !== undefined && (
                <>
                  <div className="progress-bar">
                    <span style={{ width: `${percent}%` }} />
                  </div>
                  <small>{percent}% complete</small>
                </>
              )}
            </div>
          )}
          {loan && (
            <div className={overdue ? "loan-card overdue" : "loan-card"}>
              {overdue && <AlertTriangle size={16} aria-hidden="true" />}
              <p>
                Currently on loan to <strong>{loan.borrower}</strong>
              </p>
              <p>
                Loaned {formatLongDate(loan.loanedAt)}
                {loan.dueAt && (
                  <span className={overdue ? "overdue-text" : undefined}>{` · ${overdue ? "Overdue since" : "Due"} ${formatLongDate(loan.dueAt)}`}</span>
                )}
              </p>
            </div>
          )}
          {holding.length > 0 && (
            <div className="detail-shelves">
              {manualShelves.length > 0 && (
                <div>
                  <span className="label">Shelves</span>
                  {manualShelves.map((shelf) => (
                    <span key={shelf.id} className="chip">
                      {shelf.name}
                    </span>
                  ))}
                </div>
              )}
              {smartShelves.length > 0 && (
                <div>
                  <span className="label">Smart shelves</span>
                  {smartShelves.map((shelf) => (
                    <span key={shelf.id} className="chip smart-chip">
                      {shelf.name}
                    </span>
                  ))}
                </div>
              )}
            </div>
          )}
        </div>
      </div>

      <div className="detail-body">
        <dl className="facts">
          {bookFacts(book).map(([label, value]) => (
            <div key={label}>
              <dt>{label}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
        {hasText(book.description) && (
          <DetailSection title="Description">
            <Description text={book.description} />
          </DetailSection>
        )}
        {hasText(book.review) && (
          <DetailSection title="Your review">
            <p className="preserve-lines">{book.review}</p>
          </DetailSection>
        )}
        {hasText(book.notes) && (
          <DetailSection title="Private notes">
            <p className="preserve-lines">{book.notes}</p>
          </DetailSection>
        )}
        {tags.length > 0 && (
          <DetailSection title="Tags">
            <div className="tag-row">
              {tags.map((tag, index) => (
                // Tags may repeat, so the position keeps each key apart.
                <span key={`${index}:${tag}`} className="tag">
                  <Hash size={12} aria-hidden="true" />
                  {tag}
                </span>
              ))}
            </div>
          </DetailSection>
        )}
        <DetailSection title="Reading history">
          <ReadingHistory book={book} />
        </DetailSection>
      </div>
    </Dialog>
  );
}
