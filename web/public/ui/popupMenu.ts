// The keyboard and pointer behaviour of a button that opens a small menu or panel under it: the focus moves
// in when it opens, the arrow keys (and Home and End) move it between the entries, Escape closes it and gives
// the focus back to the button, and a press or a focus outside closes it.
import { useEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";

export interface PopupMenu {
  open: boolean;
  /** Closes it; `refocus` puts the focus back on the button (after a choice made by keyboard or pointer). */
  close(refocus?: boolean): void;
  /** Holds the button and the panel: a press outside it closes the panel. */
  rootProps: { ref: RefObject<HTMLDivElement | null>; onKeyDown(event: KeyboardEvent): void; onBlur(event: { relatedTarget: EventTarget | null }): void };
  triggerProps: {
    ref: RefObject<HTMLButtonElement | null>;
    "aria-expanded": boolean;
    onClick(): void;
    onKeyDown(event: KeyboardEvent): void;
  };
  panelProps: { ref: RefObject<HTMLDivElement | null> };
}

const entriesOf = (panel: HTMLElement | null, selector: string): HTMLElement[] =>
  [...(panel?.querySelectorAll<HTMLElement>(selector) ?? [])].filter((entry) => !entry.matches(":disabled"));

/**
 * A popup opened by its button. `entrySelector` names the panel's entries that the focus moves between
 * (disabled ones are passed over).
 */
export function usePopupMenu(entrySelector: string): PopupMenu {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  // Which entry takes the focus when the panel opens: ArrowUp on the button opens it on the last one.
  const openAt = useRef<"first" | "last">("first");

  useEffect(() => {
    if (!open) return;
    const list = entriesOf(panel.current, entrySelector);
    (openAt.current === "last" ? list.at(-1) : list[0])?.focus();
    const closeOutside = (event: Event) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", closeOutside);
    return () => document.removeEventListener("pointerdown", closeOutside);
  }, [open, entrySelector]);

  const close = (refocus = false) => {
    setOpen(false);
    if (refocus) trigger.current?.focus();
  };

  const openOn = (at: "first" | "last") => {
    openAt.current = at;
    setOpen(true);
  };

  const moveFocus = (key: string) => {
    const list = entriesOf(panel.current, entrySelector);
    if (list.length === 0) return;
    const at = list.indexOf(document.activeElement as HTMLElement);
    // From outside the entries (the button), ArrowUp goes to the last one; moves wrap around.
    const next = key === "Home" ? 0 : key === "End" ? -1 : key === "ArrowDown" ? at + 1 : at < 0 ? -1 : at - 1;
    list[(next + list.length) % list.length].focus();
  };

  return {
    open,
    close,
    rootProps: {
      ref: root,
      onKeyDown: (event) => {
        if (!open) return;
        if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          close(true);
        } else if (["ArrowDown", "ArrowUp", "Home", "End"].includes(event.key)) {
          event.preventDefault();
          moveFocus(event.key);
        }
      },
      // Tabbing past the panel (or any other way the focus leaves it) closes it.
      onBlur: ({ relatedTarget }) => {
        if (relatedTarget instanceof Node && !root.current?.contains(relatedTarget)) setOpen(false);
      },
    },
    triggerProps: {
      ref: trigger,
      "aria-expanded": open,
      onClick: () => (open ? close() : openOn("first")),
      onKeyDown: (event) => {
        if (open || (event.key !== "ArrowDown" && event.key !== "ArrowUp")) return;
        event.preventDefault();
        openOn(event.key === "ArrowUp" ? "last" : "first");
      },
    },
    panelProps: { ref: panel },
  };
}
