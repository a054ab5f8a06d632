// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { BusyLabel } from "./busyLabel";

afterEach(cleanup);

describe("BusyLabel", () => {
  test.each([
    { busy: false, name: "Save book", hidden: "Saving…" },
    { busy: true, name: "Saving…", hidden: "Save book" },
  ])("busy $busy: the button is named $name and the other reading is hidden", ({ busy, name, hidden }) => {
    render(
      <button type="submit">
        <BusyLabel busy={busy} idle="Save book" working="Saving…" />
      </button>,
    );
    expect(screen.getAllByRole("button").map((button) => button.textContent)).toEqual(["Save bookSaving…"]);
    expect(screen.getByRole("button", { name })).toBeTruthy();
    expect(screen.getByText(hidden).getAttribute("aria-hidden")).toBe("true");
    expect(screen.getByText(name).hasAttribute("aria-hidden")).toBe(false);
  });
});
