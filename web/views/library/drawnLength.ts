// How many books of the library's page are drawn: when the page starts showing another list (a shelf, a
// search, a sort, the other layout, the page opened again), the books a window can show are drawn at once
// and the rest of the page a portion a frame after, so the change is on screen at the cost of what is on
// screen. Once the page is drawn whole, more books for the same list (Show more, a new book) draw at once.
import { useEffect, useState } from "react";
import type { LibraryLayout } from "../../data/store/viewPreferences";
import { screenfulOfBooks } from "./screenfulOfBooks";

/** Never fewer than this at once, so a short page draws whole in its first frame. */
const fewestAtOnce = 24;

/** Books drawn in one frame: a window's worth at least. */
export function drawnPerFrame(layout: LibraryLayout, width: number, height: number): number {
  return Math.max(fewestAtOnce, screenfulOfBooks(layout, width, height));
}

const sameInputs = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((input, i) => Object.is(input, b[i]));

/** `drawnFor` holds what picks the list; a change of any of them starts the drawing again. */
export function useDrawnLength(shownLength: number, drawnFor: readonly unknown[], perFrame: number): number {
  const [drawing, setDrawing] = useState({ drawnFor, length: perFrame, whole: false });
  let current = drawing;
  if (!sameInputs(current.drawnFor, drawnFor)) current = { drawnFor, length: perFrame, whole: false };
  if (!current.whole && current.length >= shownLength) current = { ...current, whole: true };
  // Kept during the render, so the render that first shows another list already draws only its first portion.
  if (current !== drawing) setDrawing(current);

  useEffect(() => {
    if (current.whole) return;
    // The next portion waits for the frame that shows this one.
    const frame = requestAnimationFrame(() => setDrawing((now) => (now === current ? { ...current, length: current.length + perFrame } : now)));
    return () => cancelAnimationFrame(frame);
  }, [current, perFrame]);

  return current.whole ? shownLength : current.length;
}
