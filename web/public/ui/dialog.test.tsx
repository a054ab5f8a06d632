// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { StrictMode, useState } from "react";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Dialog } from "./dialog";

afterEach(cleanup);

/** A page with an opener button; the dialog holds three buttons, or an auto-focused field. */
function Page({ autoFocusField = false, busy = false }: { autoFocusField?: boolean; busy?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && (
        <Dialog className="modal" labelledBy="test-heading" onDismiss={() => setOpen(false)} busy={busy}>
          <h2 id="test-heading">Test dialog</h2>
          <button type="button">First</button>
          {autoFocusField && <input aria-label="Name" autoFocus />}
          <button type="button" disabled>
            Disabled
          </button>
          <button type="button" onClick={() => setOpen(false)}>
            Last
          </button>
        </Dialog>
      )}
    </>
  );
}

const openFrom = (name: string) => {
  const opener = screen.getByRole("button", { name });
  opener.focus();
  fireEvent.click(opener);
  return opener;
};

describe("the dialog shell", () => {
  test("is a modal dialog named by its heading", () => {
    render(<Page />);
    openFrom("Open");
    const dialog = screen.getByRole("dialog", { name: "Test dialog" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.parentElement!.className).toBe("modal-backdrop");
  });

  test("takes the focus on opening, keeps it inside with Tab and gives it back to the opener on closing", () => {
    render(<Page />);
    const opener = openFrom("Open");
    const first = screen.getByRole("button", { name: "First" });
    const last = screen.getByRole("button", { name: "Last" });
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(last, { key: "Tab" });
    expect(document.activeElement).toBe(first);
    fireEvent.click(last);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  test.each([[false], [true]])("a field that focuses itself keeps the focus (strict mode: %s)", (strict) => {
    render(
      strict ? (
        <StrictMode>
          <Page autoFocusField />
        </StrictMode>
      ) : (
        <Page autoFocusField />
      ),
    );
    openFrom("Open");
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Name" }));
  });

  test("Escape and a press on the backdrop close it; a press inside does not; neither while busy", () => {
    const { rerender } = render(<Page />);
    openFrom("Open");
    fireEvent.mouseDown(screen.getByRole("button", { name: "First" }));
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(screen.queryByRole("dialog")).not.toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    openFrom("Open");
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement!);
    expect(screen.queryByRole("dialog")).toBeNull();

    rerender(<Page busy />);
    openFrom("Open");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement!);
    expect(screen.queryByRole("dialog")).not.toBeNull();
  });

  test("Escape closes only the dialog on top", () => {
    const closeUnder = vi.fn();
    const closeTop = vi.fn();
    render(
      <>
        <Dialog className="modal" labelledBy="under" onDismiss={closeUnder}>
          <h2 id="under">Under</h2>
        </Dialog>
        <Dialog className="modal" labelledBy="top" onDismiss={closeTop}>
          <h2 id="top">Top</h2>
        </Dialog>
      </>,
    );
    fireEvent.keyDown(window, { key: "Escape" });
    expect(closeTop).toHaveBeenCalledTimes(1);
    expect(closeUnder).not.toHaveBeenCalled();
  });

  test("a dialog that replaces the one it was opened from gives the focus back to the first opener", () => {
    function Chain() {
      const [open, setOpen] = useState<"none" | "first" | "second">("none");
      return (
        <>
          <button type="button" onClick={() => setOpen("first")}>
            Open first
          </button>
          {open === "first" && (
            <Dialog className="modal" labelledBy="first-heading" onDismiss={() => setOpen("none")}>
              <h2 id="first-heading">First</h2>
              <button type="button" onClick={() => setOpen("second")}>
                Go on
              </button>
            </Dialog>
          )}
          {open === "second" && (
            <Dialog className="modal" labelledBy="second-heading" onDismiss={() => setOpen("none")}>
              <h2 id="second-heading">Second</h2>
              <button type="button">Stay</button>
            </Dialog>
          )}
        </>
      );
    }
    render(<Chain />);
    const opener = openFrom("Open first");
    openFrom("Go on");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Stay" }));
    act(() => {
      fireEvent.keyDown(window, { key: "Escape" });
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  test("draws its header: the eyebrow, the title that names it, and a Close button that does nothing while busy", () => {
    const closed = vi.fn();
    const dismissed = vi.fn();
    const { rerender } = render(
      <Dialog className="modal" labelledBy="header-heading" eyebrow="Shelves" title="Manage shelves" onDismiss={dismissed} onClose={closed}>
        <p>Body</p>
      </Dialog>,
    );
    const dialog = screen.getByRole("dialog", { name: "Manage shelves" });
    expect(dialog.querySelector(".modal-header .eyebrow")!.textContent).toBe("Shelves");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(closed).toHaveBeenCalledTimes(1);
    expect(dismissed).not.toHaveBeenCalled();
    rerender(
      <Dialog className="modal" labelledBy="header-heading" eyebrow="Shelves" title="Manage shelves" onDismiss={dismissed} busy>
        <p>Body</p>
      </Dialog>,
    );
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Close" }).disabled).toBe(true);
  });
});
