// The Tools view: export and the three imports, library cleanup, backup and restore, the stored
// safety backups and the import history with its undo.
import type { ChangeEvent, ReactNode } from "react";
import { BookDown, BookUp, DatabaseBackup, Download, FileSpreadsheet, FileUp, HeartPulse, Library, RotateCcw, Trash2, Undo2, Upload } from "lucide-react";
import { useDestructiveFlowRunning } from "../../data/store/destructiveFlow";
import type { ChosenFile } from "../../transfer/import/importBatch";
import { backupReasonLabel, type StoredBackup } from "../../transfer/backup/recoveryBackup";
import { formatLocalDateTime } from "../../transfer/backup/recoveryBackupFlows";
import { countOf, grouped } from "../../data/records/countText";
import { libraryOpeningText } from "../frame/libraryOpening";
import { FlowStageLine } from "./flowStageLine";
import { PageHeader } from "../../public/ui/pageHeader";

/** The fields of an import history entry that this view shows. */
export interface ImportHistoryListEntry {
  id: string;
  sourceName: string;
  createdAt: string;
  createdBooks: number;
  updatedBooks: number;
  ambiguousBooks: number;
}

export interface ToolsViewProps<I extends ImportHistoryListEntry = ImportHistoryListEntry> {
  bookCount: number;
  /** Until the whole library is read, nothing here exports or cleans up a part of it. */
  loading?: boolean;
  onExport(): void;
  onImport(file: ChosenFile): void;
  onImportGoodreads(file: ChosenFile): void;
  onImportLibraryThing(file: ChosenFile): void;
  onUndoImport(entry: I): void;
  onOpenCleanup(): void;
  backups: readonly StoredBackup[];
  imports: readonly I[];
  onCreateBackup(): void;
  onRestoreBackupFile(file: ChosenFile): void;
  onRestoreLocalBackup(backup: StoredBackup): void;
  onDownloadBackup(backup: StoredBackup): void;
  onDeleteBackup(backup: StoredBackup): void;
}

/** A button-like label around a hidden file input; it hands over the first file and then clears itself. */
function FileChooser(props: { label: string; accept: string; onFile(file: ChosenFile): void; icon: ReactNode; disabled?: boolean }) {
  const chosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (file) props.onFile(file);
  };
  return (
    <label className="secondary-button file-button" aria-disabled={props.disabled ? "true" : undefined}>
      {props.icon}
      {props.label}
      <input type="file" accept={props.accept} onChange={chosen} disabled={props.disabled} />
    </label>
  );
}

function ToolCard(props: { icon: ReactNode; title: string; text: string; children: ReactNode }) {
  return (
    <article className="tool-card">
      <span className="icon-tile" aria-hidden="true">
        {props.icon}
      </span>
      <h2>{props.title}</h2>
      <p>{props.text}</p>
      <div className="tool-card-actions">{props.children}</div>
    </article>
  );
}

const jsonFiles = "application/json,.json";

/** The three import cards: each opens a file and hands it to its import. */
const importCards = (props: Pick<ToolsViewProps, "onImport" | "onImportGoodreads" | "onImportLibraryThing">) => [
  {
    icon: <BookUp size={19} />,
    title: "Import Leafmark",
    text: "Bring in a Leafmark export. Matching IDs are updated and existing records not present in the file are left alone.",
    label: "Choose Leafmark JSON",
    accept: jsonFiles,
    onFile: props.onImport,
  },
  {
    icon: <FileSpreadsheet size={19} />,
    title: "Import Goodreads",
    text: "Preview a Goodreads CSV before changing anything. Leafmark shows new, matched and ambiguous records, then keeps the import available for safe undo.",
    label: "Choose Goodreads CSV",
    accept: "text/csv,.csv",
    onFile: props.onImportGoodreads,
  },
  {
    icon: <Library size={19} />,
    title: "Import LibraryThing",
    text: "Preview a LibraryThing JSON export with collections, tags, ratings, reading history, editions and series data before applying it.",
    label: "Choose LibraryThing JSON",
    accept: jsonFiles,
    onFile: props.onImportLibraryThing,
  },
];

export function ToolsView<I extends ImportHistoryListEntry>(props: ToolsViewProps<I>) {
  const busy = useDestructiveFlowRunning();
  const noBooks = props.bookCount === 0;
  const waiting = props.loading ? { disabled: true, title: libraryOpeningText } : { disabled: noBooks };
  const opening = props.loading && <p>{libraryOpeningText}</p>;
  return (
    <section className="view tools-view" data-view="tools">
      <PageHeader eyebrow="Library utilities" title="Tools" text="Move your library, keep recovery snapshots, and clean up metadata when you need to." />

      <div className="tool-grid">
        <ToolCard
          icon={<BookDown size={19} />}
          title="Export Leafmark"
          text="Create a portable, merge-friendly JSON copy of your books, shelves, reading sessions and goals. Importing an export adds or updates records instead of replacing the current library."
        >
          <button type="button" className="primary-button" {...waiting} onClick={props.onExport}>
            <Download size={16} aria-hidden="true" /> Export library JSON
          </button>
          {opening}
        </ToolCard>
        {importCards(props).map((card) => (
          <ToolCard key={card.title} icon={card.icon} title={card.title} text={card.text}>
            <FileChooser label={card.label} accept={card.accept} onFile={card.onFile} icon={<Upload size={16} aria-hidden="true" />} />
          </ToolCard>
        ))}
        <ToolCard
          icon={<HeartPulse size={19} />}
          title="Library health & cleanup"
          text="Review your library-health score, find missing metadata and series positions, detect possible duplicates, and work through cleanup one book at a time."
        >
          <button type="button" className="secondary-button" {...waiting} onClick={props.onOpenCleanup}>
            Open health & cleanup
          </button>
          {opening}
        </ToolCard>
        <ToolCard
          icon={<DatabaseBackup size={19} />}
          title="Backup & restore"
          text="Create a recovery snapshot of Leafmark or restore one from a file. Restoring a backup replaces the current local library with the saved state, unlike an export, which merges records into the library you already have."
        >
          <button type="button" className="primary-button" disabled={busy} onClick={props.onCreateBackup}>
            <DatabaseBackup size={16} aria-hidden="true" /> Create backup
          </button>
          <FileChooser
            label="Restore from file"
            accept={jsonFiles}
            onFile={props.onRestoreBackupFile}
            disabled={busy}
            icon={<FileUp size={16} aria-hidden="true" />}
          />
        </ToolCard>
      </div>

      <section className="section panel">
        <div className="section-heading">
          <div>
            <h2>Recent local safety backups</h2>
            <p>Leafmark keeps up to five automatic or pre-change snapshots on this device.</p>
          </div>
        </div>
        <p className="note">
          Backups include your library, shelves, goals, reading history, custom covers and basic view preferences. Passwords, session tokens, server credentials
          and reconstructable remote-cover cache are excluded.
        </p>
        <FlowStageLine flow="restore" />
        {props.backups.length === 0 ? (
          <p className="empty-note">No local safety backups yet. Leafmark will create them automatically before major changes and during normal use.</p>
        ) : (
          <ul className="backup-list">
            {props.backups.map((backup) => (
              <li className="backup-row" key={backup.id}>
                <div>
                  <strong>{backupReasonLabel(backup.reason)}</strong>
                  <small>
                    {formatLocalDateTime(backup.createdAt)} · {countOf(backup.bookCount, "book", "books", grouped)} ·{" "}
                    {countOf(backup.goalCount, "goal", "goals", grouped)}
                  </small>
                </div>
                <div className="backup-row-actions">
                  <button type="button" className="secondary-button compact" onClick={() => props.onDownloadBackup(backup)}>
                    <Download size={15} aria-hidden="true" /> Download
                  </button>
                  <button type="button" className="secondary-button compact" disabled={busy} onClick={() => props.onRestoreLocalBackup(backup)}>
                    <RotateCcw size={15} aria-hidden="true" /> Restore
                  </button>
                  <button
                    type="button"
                    className="icon-button danger"
                    aria-label="Delete backup"
                    title="Delete this local backup"
                    disabled={busy}
                    onClick={() => props.onDeleteBackup(backup)}
                  >
                    <Trash2 size={16} aria-hidden="true" />
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
      </section>

      <section className="section panel">
        <div className="section-heading">
          <div>
            <p className="eyebrow">Import history</p>
            <h2>Recent imports</h2>
            <p>
              Undo only records that have not been edited since the import. Leafmark skips anything you changed afterward instead of overwriting newer work.
            </p>
          </div>
        </div>
        <FlowStageLine flow="import-undo" />
        {props.imports.length === 0 ? (
          <p className="empty-note">No undoable imports yet.</p>
        ) : (
          <ul className="backup-list">
            {props.imports.map((entry) => (
              <li className="backup-row" key={entry.id}>
                <div>
                  <strong>{entry.sourceName}</strong>
                  <small>{importSummary(entry)}</small>
                </div>
                <div className="backup-row-actions">
                  <button type="button" className="secondary-button compact" disabled={busy} onClick={() => props.onUndoImport(entry)}>
                    <Undo2 size={15} aria-hidden="true" /> Undo import
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
      </section>
    </section>
  );
}

/** "{time} · {created} new · {updated} updated", with " · {ambiguous} ambiguous" only when there are any. */
export function importSummary(entry: ImportHistoryListEntry): string {
  const ambiguous = entry.ambiguousBooks ? ` · ${grouped(entry.ambiguousBooks)} ambiguous` : "";
  return `${formatLocalDateTime(entry.createdAt)} · ${grouped(entry.createdBooks)} new · ${grouped(entry.updatedBooks)} updated${ambiguous}`;
}
