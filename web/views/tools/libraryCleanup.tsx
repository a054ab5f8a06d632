// The library health and cleanup dialog: the health score, the books with missing metadata and the
// duplicate groups, with merging and declaring records separate.
import { useMemo, useState, type CSSProperties } from "react";
import { BookOpen } from "lucide-react";
import type { Book } from "../../data/records/records";
import { isMissing } from "../../data/records/records";
import { useDestructiveFlowRunning } from "../../data/store/destructiveFlow";
import { CoverImage } from "../../catalog/covers/coverImage";
import { findDuplicateGroups, type DuplicateGroup } from "../../transfer/cleanup/duplicateGroups";
import { buildLibraryHealth, incompleteBooksOf, metadataIssueNames, type IncompleteBook, type MetadataIssue } from "../../transfer/cleanup/libraryHealth";
import { DuplicateCompare, type MergeOutcome } from "./libraryCleanupCompare";
import { failureText } from "../../data/records/failureText";
import { Dialog } from "../../public/ui/dialog";

export type CleanupTab = "health" | "metadata" | "duplicates";
type IssueFilter = "all" | MetadataIssue;

export interface LibraryCleanupProps {
  books: readonly Book[];
  onMerge(keeper: Book, others: Book[]): Promise<unknown>;
  onMarkSeparate(books: Book[]): Promise<unknown>;
  onOpen(book: Book): void;
  onEdit(book: Book): void;
  onClose(): void;
}

export const metadataPageSize = 100;

const quoted = (title: string) => `“${title}”`;

/** The merge confirmation. */
export function mergeQuestion(keeper: Book, others: readonly Book[]): string {
  const names = others.map((other) => quoted(other.title)).join(", ");
  const plural = others.length > 1 ? "s" : "";
  return `Merge ${names} into ${quoted(keeper.title)}? Reading sessions, shelves, tags and source IDs will be combined. The other record${plural} will be deleted.`;
}

export function healthHeading(score: number): string {
  if (score >= 95) return "Your library is in excellent shape";
  if (score >= 80) return "Your library is in good shape";
  if (score >= 60) return "There is useful cleanup to do";
  return "Your library has plenty of metadata to improve";
}

/** The filtered metadata list: by issue, then by the search text over title, author and issue names. */
export function filterIncomplete(entries: readonly IncompleteBook[], filter: IssueFilter, search: string): IncompleteBook[] {
  const needle = search.trim().toLowerCase();
  return entries.filter(
    (entry) =>
      (filter === "all" || entry.issues.includes(filter)) &&
      (needle === "" || [entry.book.title, entry.book.author, ...entry.issues].join(" ").toLowerCase().includes(needle)),
  );
}

/** A compact row of a book: cover, title, author and its edition details (`miniBookRow`). */
export function MiniBookRow({ book }: { book: Book }) {
  const details = [book.isbn, book.publicationYear, book.format].filter((value) => !isMissing(value)).join(" · ");
  return (
    <div className="mini-book-row">
      <CoverImage book={book} alt="" fallback={<BookOpen aria-hidden="true" />} />
      <div>
        <strong>{book.title}</strong>
        <span>{book.author}</span>
        <small>{details || "No edition details"}</small>
      </div>
    </div>
  );
}

/** The cleanup dialog (`libraryCleanup`). */
export function LibraryCleanup({ books, onMerge, onMarkSeparate, onOpen, onEdit, onClose }: LibraryCleanupProps) {
  const [tab, setTab] = useState<CleanupTab>("health");
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<IssueFilter>("all");
  const [shownRows, setShownRows] = useState(metadataPageSize);
  const [mergingId, setMergingId] = useState<string | undefined>();
  const [separating, setSeparating] = useState(false);
  const [comparedId, setComparedId] = useState<string | undefined>();
  const flowRunning = useDestructiveFlowRunning();

  const groups = useMemo(() => findDuplicateGroups(books), [books]);
  const health = useMemo(() => buildLibraryHealth(books, groups.length), [books, groups]);
  const incomplete = useMemo(() => incompleteBooksOf(books), [books]);
  const filtered = useMemo(() => filterIncomplete(incomplete, filter, search), [incomplete, filter, search]);
  const compared = comparedId === undefined ? undefined : groups.find((group) => group.id === comparedId);
  const writing = mergingId !== undefined || separating;

  const close = () => {
    if (!writing) onClose();
  };
  const changeSearch = (text: string) => {
    setSearch(text);
    setShownRows(metadataPageSize);
  };
  const changeFilter = (next: IssueFilter) => {
    setFilter(next);
    setShownRows(metadataPageSize);
  };
  const repairNext = () => {
    const next = filtered[0] ?? incomplete[0];
    if (next) onEdit(next.book);
  };

  const mergeInto = async (keeper: Book, others: Book[]): Promise<MergeOutcome> => {
    if (!window.confirm(mergeQuestion(keeper, others))) return "declined";
    setMergingId(keeper.id);
    try {
      await onMerge(keeper, others);
      return "merged";
    } catch (failure) {
      window.alert(failureText(failure, "Could not merge these records."));
      return "failed";
    } finally {
      setMergingId(undefined);
    }
  };

  const markSeparate = async (group: Book[]): Promise<boolean> => {
    setSeparating(true);
    try {
      await onMarkSeparate(group);
      return true;
    } catch (failure) {
      window.alert(failureText(failure, "Could not mark these records as separate."));
      return false;
    } finally {
      setSeparating(false);
    }
  };

  const tabs: [CleanupTab, string, string][] = [
    ["health", "Library health ", `${health.score}%`],
    ["metadata", "Metadata ", health.incompleteBooks.toLocaleString()],
    ["duplicates", "Duplicates ", groups.length.toLocaleString()],
  ];

  return (
    <>
      <Dialog
        className="modal cleanup-modal"
        labelledBy="library-cleanup-title"
        eyebrow="Library intelligence"
        title="Library health &amp; cleanup"
        onDismiss={close}
        busy={writing}
      >
        <div className="tabs" role="tablist">
          {tabs.map(([id, label, badge]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? "active" : undefined} onClick={() => setTab(id)}>
              {label}
              <span className="count-badge">{badge}</span>
            </button>
          ))}
        </div>
        {tab === "health" && (
          <HealthTab
            health={health}
            bookCount={books.length}
            onRepairNext={repairNext}
            onShowIssue={(issue) => {
              changeFilter(issue);
              setTab("metadata");
            }}
          />
        )}
        {tab === "duplicates" && (
          <DuplicatesTab
            groups={groups}
            mergingId={mergingId}
            disabled={writing || flowRunning}
            onCompare={(group) => setComparedId(group.id)}
            onOpen={onOpen}
            onMerge={(keeper, group) =>
              void mergeInto(
                keeper,
                group.books.filter((book) => book.id !== keeper.id),
              )
            }
          />
        )}
        {tab === "metadata" && (
          <section role="tabpanel">
            <p className="modal-intro">
              Review missing catalog information one book at a time. Edit / repair now includes targeted “Fill missing metadata” and “Load catalog covers”
              actions, so you can repair blank fields without replacing metadata that is already correct. Exact ISBN matches remain edition-specific.
            </p>
            <div className="cleanup-filters">
              <input
                type="search"
                value={search}
                placeholder="Search books or missing fields…"
                aria-label="Search books or missing fields"
                onChange={(event) => changeSearch(event.target.value)}
              />
              <select value={filter} aria-label="Missing field" onChange={(event) => changeFilter(event.target.value as IssueFilter)}>
                <option value="all">All missing fields</option>
                {metadataIssueNames.map((issue) => (
                  <option key={issue} value={issue}>
                    {issue}
                  </option>
                ))}
              </select>
              <button type="button" className="secondary-button" disabled={filtered.length === 0} onClick={repairNext}>
                Repair next
              </button>
            </div>
            <MetadataList
              entries={filtered}
              anyIncomplete={incomplete.length > 0}
              shownRows={shownRows}
              onShowMore={() => setShownRows((n) => n + metadataPageSize)}
              onOpen={onOpen}
              onEdit={onEdit}
            />
          </section>
        )}
      </Dialog>
      {compared && (
        <DuplicateCompare group={compared} onClose={() => setComparedId(undefined)} onOpen={onOpen} onMerge={mergeInto} onMarkSeparate={markSeparate} />
      )}
    </>
  );
}

interface HealthTabProps {
  health: ReturnType<typeof buildLibraryHealth>;
  bookCount: number;
  onRepairNext(): void;
  onShowIssue(issue: MetadataIssue): void;
}

function HealthTab({ health, bookCount, onRepairNext, onShowIssue }: HealthTabProps) {
  const ring = { "--health": `${health.score * 3.6}deg` } as CSSProperties;
  return (
    <section role="tabpanel">
      <div className="health-panel">
        <div className="health-ring" style={ring}>
          <div>
            <strong>{health.score}%</strong>
            <span>health</span>
          </div>
        </div>
        <div>
          <h3>{healthHeading(health.score)}</h3>
          <p>
            The score checks covers, descriptions, ISBNs, page counts and publication years for every book, plus series position when a book belongs to a
            series. It never judges ratings, reviews, notes or other personal choices.
          </p>
          <button type="button" className="primary-button" disabled={health.incompleteBooks === 0} onClick={onRepairNext}>
            Repair next book
          </button>
        </div>
      </div>
      <div className="health-figures">
        <div>
          <span>Incomplete books</span>
          <strong>{health.incompleteBooks.toLocaleString()}</strong>
        </div>
        <div>
          <span>Possible duplicate groups</span>
          <strong>{health.duplicateGroups.toLocaleString()}</strong>
        </div>
        <div>
          <span>Checks passed</span>
          <strong>{health.passedChecks.toLocaleString()}</strong>
          <small>of {health.totalChecks.toLocaleString()}</small>
        </div>
      </div>
      <p className="eyebrow">Where to focus</p>
      <h3>Missing metadata</h3>
      {health.issueCounts.length === 0 ? (
        <div className="empty-line">
          <strong>Nothing missing</strong>
          <p>Every applicable core metadata check currently passes.</p>
        </div>
      ) : (
        <div className="issue-bars">
          {health.issueCounts.map(({ issue, count }) => {
            const share = bookCount === 0 ? 0 : Math.round((count / bookCount) * 100);
            return (
              <button key={issue} type="button" className="issue-bar" onClick={() => onShowIssue(issue)}>
                <strong>{issue}</strong>
                <span>
                  {count.toLocaleString()}
                  {count === 1 ? " book" : " books"}
                </span>
                <span className="progress">
                  <span className="progress-fill" style={{ width: `${Math.min(share, 100)}%` }} />
                </span>
                <small>{share}% missing</small>
              </button>
            );
          })}
        </div>
      )}
    </section>
  );
}

interface DuplicatesTabProps {
  groups: DuplicateGroup[];
  mergingId?: string;
  disabled: boolean;
  onCompare(group: DuplicateGroup): void;
  onOpen(book: Book): void;
  onMerge(keeper: Book, group: DuplicateGroup): void;
}

function DuplicatesTab({ groups, mergingId, disabled, onCompare, onOpen, onMerge }: DuplicatesTabProps) {
  return (
    <section role="tabpanel">
      <p className="modal-intro">
        Leafmark ranks duplicate candidates using source IDs, ISBNs and normalized title + author. Different ISBNs are highlighted as likely intentional
        editions. Nothing is merged or hidden until you decide.
      </p>
      {groups.length === 0 ? (
        <div className="empty-state">
          <h3>No unresolved duplicate candidates</h3>
          <p>Your library doesn't currently have any duplicate groups that still need a decision.</p>
        </div>
      ) : (
        groups.map((group) => (
          <article key={group.id} className={`duplicate-group duplicate-${group.confidence}`}>
            <div className="duplicate-group-head">
              <div>
                <strong>
                  {group.books.length} possible copies <em>{group.confidence} confidence</em>
                </strong>
                <small>Matched by {group.reason}</small>
                {group.editionConflict && <p>Different ISBNs detected — these may be separate editions that should stay separate.</p>}
              </div>
              <button type="button" className="secondary-button compact" onClick={() => onCompare(group)}>
                Compare / reconcile
              </button>
            </div>
            <ul className="duplicate-books">
              {group.books.map((book, index) => (
                <li key={book.id}>
                  <MiniBookRow book={book} />
                  <button type="button" className="secondary-button compact" onClick={() => onOpen(book)}>
                    View
                  </button>
                  <button type="button" className="primary-button compact" disabled={disabled} onClick={() => onMerge(book, group)}>
                    {mergingId === book.id ? "Merging…" : index === 0 ? "Merge into best record" : "Keep this & merge"}
                  </button>
                </li>
              ))}
            </ul>
          </article>
        ))
      )}
    </section>
  );
}

interface MetadataListProps {
  entries: IncompleteBook[];
  anyIncomplete: boolean;
  shownRows: number;
  onShowMore(): void;
  onOpen(book: Book): void;
  onEdit(book: Book): void;
}

function MetadataList({ entries, anyIncomplete, shownRows, onShowMore, onOpen, onEdit }: MetadataListProps) {
  if (!anyIncomplete) {
    return (
      <div className="empty-state">
        <h3>Metadata looks complete</h3>
        <p>Every book has the core catalog fields Leafmark checks here.</p>
      </div>
    );
  }
  if (entries.length === 0) {
    return (
      <div className="empty-state">
        <h3>No matching cleanup items</h3>
        <p>Try another field filter or search.</p>
      </div>
    );
  }
  const shown = entries.slice(0, shownRows);
  return (
    <>
      <ul className="cleanup-list">
        {shown.map(({ book, issues }) => (
          <li key={book.id} className="cleanup-row">
            <MiniBookRow book={book} />
            <div className="chip-row">
              {issues.map((issue) => (
                <span key={issue} className="chip issue-chip">
                  {issue}
                </span>
              ))}
            </div>
            <div className="cleanup-row-actions">
              <button type="button" className="secondary-button compact" onClick={() => onOpen(book)}>
                View
              </button>
              <button type="button" className="primary-button compact" onClick={() => onEdit(book)}>
                Edit / repair
              </button>
            </div>
          </li>
        ))}
      </ul>
      {shown.length < entries.length && (
        <div className="modal-actions">
          <p>
            Showing {shown.length.toLocaleString()} of {entries.length.toLocaleString()} cleanup items
          </p>
          <button type="button" className="secondary-button" onClick={onShowMore}>
            Show 100 more
          </button>
        </div>
      )}
    </>
  );
}
