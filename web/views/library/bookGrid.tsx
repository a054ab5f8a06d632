// The cover grid: only the rows of cards near the window are in the page, the rest stand as spaces of
// their height, so scrolling and a change of list cost what is on screen, not the page's length.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import type { Book } from "../../data/records/records";
import type { NamesByBook } from "./librarySort";
import { BookCard } from "./bookCard";
import { gridSegments, type GridSegment } from "./gridWindow";
import { MeasuredRows, rowKey } from "./measuredRows";

export interface BookGridProps {
  books: readonly Book[];
  /** The length of the list the cards belong to, told to readers: the page may draw its books a portion at a time. */
  listLength: number;
  namesByBook: NamesByBook;
  selectable: boolean;
  selectedIds: ReadonlySet<string>;
  onOpen(book: Book): void;
  onEdit(book: Book): void;
  onDelete(book: Book): void;
  onSelect(bookId: string, selected: boolean): void;
}

/** A row's height before any is drawn: a cover of the narrowest column and a short body. */
const firstGuess = 340;

/** The grid as laid out: its columns and row gap, and the window's edges from the grid's top. */
interface GridView {
  width: number;
  columns: number;
  gap: number;
  viewTop: number;
  viewBottom: number;
}

const noEmptyNames: readonly string[] = [];
const tabbable = (card: Element) =>
  [...card.querySelectorAll<HTMLElement>("button, input")].filter((element) => element.tabIndex >= 0 && !element.hasAttribute("disabled"));

function viewOf(grid: HTMLElement): GridView | undefined {
  const box = grid.getBoundingClientRect();
  // A grid that is not laid out (hidden, or no layout at all) draws every card.
  if (box.width <= 0) return undefined;
  const style = getComputedStyle(grid);
  const columns = style.gridTemplateColumns.split(" ").filter((track) => track !== "").length;
  const gap = Number.parseFloat(style.rowGap) || 0;
  return { width: box.width, columns: Math.max(1, columns), gap, viewTop: -box.top, viewBottom: window.innerHeight - box.top };
}

/** The cards in the page, by position, from the grid's segments. */
const mountedOf = (segments: readonly GridSegment[]) =>
  segments.flatMap((segment) => (segment.kind === "cards" ? Array.from({ length: segment.end - segment.first }, (_, i) => segment.first + i) : []));

const sameSegments = (a: readonly GridSegment[], b: readonly GridSegment[]) =>
  a.length === b.length &&
  a.every((segment, i) => {
    const other = b[i];
    return segment.kind === "cards"
      ? other.kind === "cards" && other.first === segment.first && other.end === segment.end
      : other.kind === "space" && other.height === segment.height;
  });

export function BookGrid({ books, listLength, namesByBook, selectable, selectedIds, onOpen, onEdit, onDelete, onSelect }: BookGridProps) {
  const gridRef = useRef<HTMLDivElement>(null);
  const rows = useRef(new MeasuredRows(firstGuess)).current;
  const [view, setView] = useState<GridView>();
  const [keptId, setKeptId] = useState<string>();
  const [focusWanted, setFocusWanted] = useState<{ index: number; edge: "first" | "last" }>();
  const tabbing = useRef(false);
  /** A card on screen and where it was, so a change of the spaces above it does not move what the reader sees. */
  const anchor = useRef<{ books: readonly Book[]; id: string; top: number; scrollY: number }>(undefined);

  const columns = view?.columns ?? 1;
  const keys = useMemo(() => {
    const out: string[] = [];
    for (let first = 0; first < books.length; first += columns) out.push(rowKey(books.slice(first, first + columns).map((book) => book.id)));
    return out;
  }, [books, columns]);
  const keptIndex = keptId === undefined ? -1 : books.findIndex((book) => book.id === keptId);
  const keptCard = focusWanted?.index ?? (keptIndex >= 0 ? keptIndex : undefined);

  const segmentsFor = useCallback(
    (at: GridView) =>
      gridSegments({
        count: books.length,
        columns: at.columns,
        gap: at.gap,
        rowHeight: (row) => rows.height(keys[row]),
        viewTop: at.viewTop,
        viewBottom: at.viewBottom,
        margin: (at.viewBottom - at.viewTop) / 2,
        keptCard,
      }),
    [books.length, keys, rows, keptCard],
  );
  const segments: GridSegment[] = view ? segmentsFor(view) : [{ kind: "cards", first: 0, end: books.length }];
  const mounted = mountedOf(segments);

  // The window moves: the rows it meets change only now and then, and only then does the grid draw again.
  const rendered = useRef(segments);
  rendered.current = segments;
  useEffect(() => {
    const grid = gridRef.current;
    if (!grid) return;
    const follow = () => {
      const now = viewOf(grid);
      setView((before) => {
        if (!now || !before) return now;
        if (now.width !== before.width || now.columns !== before.columns) return now;
        return sameSegments(segmentsFor(now), rendered.current) ? before : now;
      });
    };
    const resized = typeof ResizeObserver === "function" ? new ResizeObserver(follow) : undefined;
    window.addEventListener("scroll", follow, { passive: true });
    window.addEventListener("resize", follow);
    // The grid's first frame is drawn as it came, whole, like any list; the window is taken from the next one.
    let frame = requestAnimationFrame(
      () =>
        (frame = requestAnimationFrame(() => {
          resized?.observe(grid);
          follow();
        })),
    );
    return () => {
      cancelAnimationFrame(frame);
      resized?.disconnect();
      window.removeEventListener("scroll", follow);
      window.removeEventListener("resize", follow);
    };
  }, [segmentsFor]);

  // Tab moves the focus while its key is down: a focus given later (a dialog giving it back, a click) is not tabbing.
  useEffect(() => {
    const down = (event: globalThis.KeyboardEvent) => (tabbing.current = event.key === "Tab");
    const other = () => (tabbing.current = false);
    document.addEventListener("keydown", down, true);
    document.addEventListener("keyup", other, true);
    document.addEventListener("pointerdown", other, true);
    return () => {
      document.removeEventListener("keydown", down, true);
      document.removeEventListener("keyup", other, true);
      document.removeEventListener("pointerdown", other, true);
    };
  }, []);

  // After each drawing: the drawn rows' heights, the card on screen kept in place, a card asked for focused.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- runs after every drawing; it sets state only when the rows to draw changed or a focus was asked for, so it settles
  useLayoutEffect(() => {
    const grid = gridRef.current;
    if (!grid || !view) return;
    const cards = [...grid.children].filter((child) => child.classList.contains("book-card"));
    rows.drawnAt(view.width);
    cards.forEach((card, position) => {
      const index = mounted[position];
      if (index % view.columns === 0) rows.measured(keys[index / view.columns], card.getBoundingClientRect().height);
    });
    const before = anchor.current;
    const anchorCard = before && before.books === books ? cards.find((_, position) => books[mounted[position]].id === before.id) : undefined;
    if (before && anchorCard) {
      const moved = anchorCard.getBoundingClientRect().top - (before.top - (window.scrollY - before.scrollY));
      if (Math.abs(moved) >= 0.5) window.scrollBy(0, moved);
    }
    const onScreen = cards.findIndex((card) => card.getBoundingClientRect().bottom > 0);
    anchor.current =
      onScreen < 0 ? undefined : { books, id: books[mounted[onScreen]].id, top: cards[onScreen].getBoundingClientRect().top, scrollY: window.scrollY };
    const wantedCard = focusWanted && cards[mounted.indexOf(focusWanted.index)];
    if (focusWanted && wantedCard) {
      setFocusWanted(undefined);
      const targets = tabbable(wantedCard);
      (focusWanted.edge === "first" ? targets[0] : targets[targets.length - 1])?.focus();
    }
    // A card taken out of the list with the focus in it holds no row in the page.
    if (keptId !== undefined && !grid.contains(document.activeElement)) setKeptId(undefined);
    // The rows to draw for the window as it is now, with the heights just measured.
    const now = viewOf(grid);
    if (now && (now.columns !== view.columns || !sameSegments(segmentsFor(now), segments))) setView(now);
  });

  const indexOfCard = (element: Element | null): number => {
    const card = element?.closest(".book-card");
    if (!card || !gridRef.current) return -1;
    const position = [...gridRef.current.children].filter((child) => child.classList.contains("book-card")).indexOf(card);
    return position < 0 ? -1 : mounted[position];
  };
  const isMounted = (index: number) => mounted.includes(index);
  const focusCard = (index: number, edge: "first" | "last") => setFocusWanted({ index, edge });

  // Tab walks the cards in order: a card out of the page is brought in, scrolled to and focused.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Tab" || !view) return;
    const index = indexOfCard(event.target as Element);
    const card = (event.target as Element).closest(".book-card");
    if (index < 0 || !card) return;
    const targets = tabbable(card);
    const next = event.shiftKey ? index - 1 : index + 1;
    const atEdge = event.shiftKey ? targets[0] === event.target : targets[targets.length - 1] === event.target;
    if (!atEdge || next < 0 || next >= books.length || isMounted(next)) return;
    event.preventDefault();
    focusCard(next, event.shiftKey ? "last" : "first");
  };
  const onFocus = (event: FocusEvent<HTMLDivElement>) => {
    const index = indexOfCard(event.target);
    if (index >= 0) setKeptId(books[index].id);
    const from = event.relatedTarget;
    const grid = gridRef.current;
    if (!tabbing.current || !view || !grid || !from || grid.contains(from)) return;
    // Tabbing in from above starts at the first card, from below at the last, wherever the window is.
    const fromAbove = (grid.compareDocumentPosition(from) & Node.DOCUMENT_POSITION_PRECEDING) !== 0;
    const edge = fromAbove ? 0 : books.length - 1;
    if (!isMounted(edge)) focusCard(edge, fromAbove ? "first" : "last");
  };
  const onBlur = (event: FocusEvent<HTMLDivElement>) => {
    if (!gridRef.current?.contains(event.relatedTarget)) setKeptId(undefined);
  };

  return (
    <div className="book-grid" ref={gridRef} onKeyDown={onKeyDown} onFocus={onFocus} onBlur={onBlur}>
      {segments.flatMap((segment, i) =>
        segment.kind === "space"
          ? [<div key={`space-${i}`} className="book-grid-space" style={{ height: segment.height }} aria-hidden="true" />]
          : books
              .slice(segment.first, segment.end)
              .map((book, i) => (
                <BookCard
                  key={book.id}
                  book={book}
                  position={segment.first + i + 1}
                  setSize={listLength}
                  shelfNames={namesByBook.get(book.id) ?? noEmptyNames}
                  selectable={selectable}
                  selected={selectedIds.has(book.id)}
                  onOpen={onOpen}
                  onEdit={onEdit}
                  onDelete={onDelete}
                  onSelect={onSelect}
                />
              )),
      )}
    </div>
  );
}
