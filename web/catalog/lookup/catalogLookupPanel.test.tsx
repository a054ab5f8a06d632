// @vitest-environment jsdom
import { StrictMode } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { BookEditor, type BookEditorProps } from "../editor/bookEditor";
import type { Book } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";
import { useStandInServer } from "../../test/standInServer.vitest";

const context = useStandInServer();
afterEach(cleanup);

const clock = () => new Date("2025-06-01T10:00:00.000Z");

function renderEditor(props: Partial<BookEditorProps> = {}) {
  const onSave = vi.fn<(book: Book) => Promise<void>>(async () => undefined);
  render(
    <StrictMode>
      <BookEditor onSave={onSave} onClose={() => undefined} clock={clock} newId={() => "new-1"} {...props} />
    </StrictMode>,
  );
  return { onSave };
}

const valueOf = (label: string) => (screen.getByLabelText(label) as HTMLInputElement).value;
const searchRequests = () => context.server.requests.filter((request) => request.path === "/metadata/search");
const queryBox = () => screen.getByLabelText("Catalog search") as HTMLInputElement;

describe("the lookup panel in the editor", () => {
  test("a scanned ISBN is searched once by itself; choosing the result fills the blank fields and the save keeps its references", async () => {
    const { onSave } = renderEditor({ initialIsbn: "9780441478125", autoLookupIsbn: true });
    const result = await screen.findByRole("button", { name: /The Left Hand of Darkness/ });
    expect(searchRequests().map((request) => request.search)).toEqual(["?isbn=9780441478125"]);
    expect(result.textContent).toContain("Hainish Cycle #4 · 1969 · Ace · 9780441478125");
    expect(result.textContent).toContain("Exact ISBN edition");
    expect(result.textContent).toContain("Open Library");
    expect(screen.getByText(/^Exact ISBN mode/)).toBeTruthy();

    fireEvent.change(screen.getByLabelText("Publisher"), { target: { value: "My Press" } });
    fireEvent.click(result);
    await waitFor(() => expect(valueOf("Title")).toBe("The Left Hand of Darkness"));
    expect(valueOf("Primary author")).toBe("Ursula K. Le Guin");
    expect(valueOf("Publisher")).toBe("My Press");
    expect([valueOf("Series"), valueOf("Volume"), valueOf("Pages"), valueOf("Genre")]).toEqual(["Hainish Cycle", "4", "304", "Science fiction"]);
    expect((screen.getByLabelText("Book description") as HTMLTextAreaElement).value).toBe("<p>A lone human envoy visits the planet Gethen.</p>");

    fireEvent.click(screen.getByRole("button", { name: "Save book" }));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(onSave.mock.calls[0][0]).toMatchObject({
      title: "The Left Hand of Darkness",
      publisher: "My Press",
      metadataSource: "openlibrary",
      metadataWorkId: "OL27448W",
      metadataMatchType: "exact_isbn",
      metadataSourceRefs: [{ provider: "openlibrary", workId: "OL27448W", editionId: "OL7353617M" }],
      coverUrl: "https://covers.example.test/left-hand.jpg",
    });
  });

  test("Enter in the query box searches and does not submit the editor", async () => {
    const { onSave } = renderEditor();
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Dune" } });
    fireEvent.change(screen.getByLabelText("Primary author"), { target: { value: "Frank Herbert" } });
    fireEvent.change(queryBox(), { target: { value: "  piranesi " } });
    fireEvent.keyDown(queryBox(), { key: "Enter" });
    expect(await screen.findByRole("button", { name: /Piranesi/ })).toBeTruthy();
    expect(searchRequests().map((request) => request.search)).toEqual(["?q=piranesi"]);
    expect(onSave).not.toHaveBeenCalled();
  });

  test("a failed search shows its message and keeps the results; an empty exact search explains itself", async () => {
    renderEditor();
    fireEvent.change(queryBox(), { target: { value: "le guin" } });
    fireEvent.click(screen.getByRole("button", { name: "Search" }));
    await screen.findByRole("button", { name: /The Dispossessed/ });

    context.server.answerNext("/metadata/search", { status: 503, body: { error: "Catalogue is resting." } });
    fireEvent.click(screen.getByRole("button", { name: "Search" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Catalogue is resting.");
    expect(screen.getByRole("button", { name: /The Dispossessed/ })).toBeTruthy();

    fireEvent.change(queryBox(), { target: { value: "978-0-00-000000-2" } });
    fireEvent.click(screen.getByRole("button", { name: "Search" }));
    expect(await screen.findByText(/^No configured provider returned that exact ISBN/)).toBeTruthy();
    expect(screen.queryByRole("button", { name: /The Dispossessed/ })).toBeNull();
  });

  test("an empty query keeps Search disabled", () => {
    renderEditor();
    fireEvent.change(queryBox(), { target: { value: "   " } });
    expect((screen.getByRole("button", { name: "Search" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("the editor's catalogue actions", () => {
  test("Fill missing metadata fills only blank fields and says which", async () => {
    renderEditor({ book: makeBook({ title: "Piranesi", author: "Susanna Clarke", genre: "Mystery" }) });
    fireEvent.click(screen.getByRole("button", { name: "Fill missing metadata" }));
    expect((await screen.findByRole("status")).textContent).toBe("Filled ISBN, publication year, description. Existing values were left untouched.");
    expect([valueOf("ISBN"), valueOf("Publication year"), valueOf("Genre")]).toEqual(["9781635575637", "2020", "Mystery"]);
  });

  test("Fill missing metadata with an unknown ISBN fails, Load catalog covers still finds covers by title and author", async () => {
    renderEditor({ book: makeBook({ title: "The Left Hand of Darkness", author: "Ursula K. Le Guin", isbn: "9780000000002" }) });
    fireEvent.click(screen.getByRole("button", { name: "Fill missing metadata" }));
    expect((await screen.findByRole("alert")).textContent).toMatch(/^No exact metadata match was found for this ISBN/);

    fireEvent.click(screen.getByRole("button", { name: "Load catalog covers" }));
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toBe(
        "1 alternate-edition cover loaded by title and author because the current ISBN did not return usable artwork.",
      ),
    );
    expect(screen.queryByRole("alert")).toBeNull();
    expect(document.querySelectorAll(".cover-choice")).toHaveLength(1);
  });

  test.each([
    ["title", { title: " " }],
    ["author", { author: "" }],
  ])("both actions are disabled without a %s", (_field, fields) => {
    renderEditor({ book: makeBook(fields) });
    for (const name of ["Fill missing metadata", "Load catalog covers"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
  });
});
