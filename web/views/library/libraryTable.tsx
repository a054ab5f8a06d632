// The library's table layout with sortable headers, and the column picker.
import { useId, type CSSProperties } from "react";
import { usePopupMenu } from "../../public/ui/popupMenu";
import { ArrowDown, ArrowUp, ArrowUpDown, CheckSquare } from "lucide-react";
import { completionDates, statusLabelOf, type Book } from "../../data/records/records";
import type { ColumnKey, NamesByBook, SortDirection } from "./librarySort";
import { tableColumns } from "./libraryPreferences";

const dash = "—";

function cellText(book: Book, key: Exclude<ColumnKey, "title">, namesByBook: NamesByBook): string {
  switch (key) {
    case "author":
      return book.author;
    case "series":
      return book.series ? (book.seriesVolume ? `${book.series} #${book.seriesVolume}` : book.series) : dash;
    case "status":
      return typeof book.status === "string" ? statusLabelOf(book.status) : dash;
    case "shelves":
      return (namesByBook.get(book.id) ?? []).join(", ") || dash;
    case "rating":
      return typeof book.rating === "number" && Number.isFinite(book.rating) ? `${book.rating} ★` : dash;
    case "format":
      return book.format || dash;
    case "pages":
      return typeof book.pages === "number" && Number.isFinite(book.pages) ? book.pages.toLocaleString() : dash;
    case "reads": {
      const reads = completionDates(book).length;
      return reads > 0 ? String(reads) : dash;
    }
    case "lastRead":
      return completionDates(book).at(-1) ?? dash;
    case "owned":
      return book.owned ? "Yes" : "No";
  }
}

function SortIndicator({ active, direction }: { active: boolean; direction: SortDirection }) {
  const Icon = !active ? ArrowUpDown : direction === "asc" ? ArrowUp : ArrowDown;
  return <Icon size={14} aria-hidden="true" className="sort-indicator" />;
}

/** One line per cell: a text cut short by the column shows whole on hover. */
function BodyCell({ columnKey, text }: { columnKey: ColumnKey; text: string }) {
  return (
    <td className={`column-${columnKey}`} title={text === dash ? undefined : text}>
      {text}
    </td>
  );
}

export interface LibraryTableProps {
  books: readonly Book[];
  visibleColumns: readonly ColumnKey[];
  sort: { key: ColumnKey; direction: SortDirection };
  namesByBook: NamesByBook;
  selectionMode: boolean;
  selectedIds: ReadonlySet<string>;
  onSort(key: ColumnKey): void;
  onOpen(book: Book): void;
  onDelete(book: Book): void;
  onSelect(bookId: string, selected: boolean): void;
}

/** Fixed widths of the columns beside Title, which takes the rest; each holds its header and its arrow. */
const columnWidths: Record<Exclude<ColumnKey, "title">, number> = {
  author: 140,
  series: 120,
  status: 116,
  shelves: 120,
  rating: 80,
  format: 100,
  pages: 72,
  reads: 76,
  lastRead: 104,
  owned: 80,
};
const selectColumnWidth = 44;
const actionsColumnWidth = 72;
const titleMinWidth = 220;

export function LibraryTable(props: LibraryTableProps) {
  const columns = tableColumns.filter((column) => props.visibleColumns.includes(column.key));
  const fixedWidth = columns.reduce((sum, column) => sum + (column.key === "title" ? 0 : columnWidths[column.key]), actionsColumnWidth);
  const minWidth = fixedWidth + titleMinWidth + (props.selectionMode ? selectColumnWidth : 0);
  return (
    <div className="library-table-wrap">
      <table className="library-table" style={{ "--table-min-width": `${minWidth}px` } as CSSProperties}>
        <colgroup>
          {props.selectionMode && <col style={{ width: selectColumnWidth }} />}
          {columns.map((column) => (
            <col key={column.key} style={column.key === "title" ? undefined : { width: columnWidths[column.key] }} />
          ))}
          <col style={{ width: actionsColumnWidth }} />
        </colgroup>
        <thead>
          <tr>
            {props.selectionMode && (
              <th className="select-column">
                <CheckSquare size={14} aria-hidden="true" />
              </th>
            )}
            {columns.map((column) => (
              <th
                key={column.key}
                className={`column-${column.key}`}
                aria-sort={props.sort.key !== column.key ? undefined : props.sort.direction === "asc" ? "ascending" : "descending"}
              >
                <button type="button" className={props.sort.key === column.key ? "active" : undefined} onClick={() => props.onSort(column.key)}>
                  <span className="sort-label">{column.label}</span>
                  <SortIndicator active={props.sort.key === column.key} direction={props.sort.direction} />
                </button>
              </th>
            ))}
            <th className="column-actions" />
          </tr>
        </thead>
        <tbody>
          {props.books.map((book) => {
            const selected = props.selectedIds.has(book.id);
            return (
              <tr key={book.id} className={selected ? "selected-row" : undefined}>
                {props.selectionMode && (
                  <td className="select-column">
                    <input
                      type="checkbox"
                      aria-label={`Select ${book.title}`}
                      checked={selected}
                      onChange={(event) => props.onSelect(book.id, event.target.checked)}
                    />
                  </td>
                )}
                {columns.map((column) =>
                  column.key === "title" ? (
                    <td key="title" className="column-title">
                      <button type="button" className="table-title-link" title={book.title} onClick={() => props.onOpen(book)}>
                        {book.title}
                      </button>
                    </td>
                  ) : (
                    <BodyCell key={column.key} columnKey={column.key} text={cellText(book, column.key, props.namesByBook)} />
                  ),
                )}
                <td className="row-actions column-actions">
                  <button type="button" className="text-button danger" onClick={() => props.onDelete(book)}>
                    Remove
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

export function ColumnPicker({
  visibleColumns,
  onToggle,
  onShowAll,
}: {
  visibleColumns: readonly ColumnKey[];
  onToggle(key: ColumnKey): void;
  onShowAll(): void;
}) {
  const panelId = useId();
  const { open, rootProps, triggerProps, panelProps } = usePopupMenu("button, input");
  return (
    <div className="column-picker" {...rootProps}>
      <button type="button" className="secondary-button" aria-controls={open ? panelId : undefined} {...triggerProps}>
        Hide / Show columns
      </button>
      {open && (
        <div className="column-picker-panel" id={panelId} {...panelProps}>
          <div className="column-picker-head">
            <strong>Table columns</strong>
            <button type="button" className="text-button" onClick={onShowAll}>
              Show all
            </button>
          </div>
          {tableColumns.map((column) => {
            const locked = column.key === "title";
            return (
              <label key={column.key} className={locked ? "locked" : undefined}>
                <input type="checkbox" checked={locked || visibleColumns.includes(column.key)} disabled={locked} onChange={() => onToggle(column.key)} />
                {column.label}
                {locked && <small>Always shown</small>}
              </label>
            );
          })}
        </div>
      )}
    </div>
  );
}
