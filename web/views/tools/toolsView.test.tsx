// @vitest-environment jsdom
import { expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";
import { reportFlowStage } from "../../data/store/flowProgress";
import { ToolsView, type ImportHistoryListEntry, type ToolsViewProps } from "./toolsView";
import type { StoredBackup } from "../../transfer/backup/recoveryBackup";
import { formatLocalDateTime } from "../../transfer/backup/recoveryBackupFlows";

const backup: StoredBackup = {
  id: "stored-1",
  slot: 0,
  appVersion: "1.0.3",
  createdAt: "2024-05-01T12:00:00.000Z",
  reason: "before-restore",
  bookCount: 1234,
  shelfCount: 0,
  goalCount: 1,
};
const entry: ImportHistoryListEntry = {
  id: "h1",
  sourceName: "Goodreads",
  createdAt: "2024-05-02T09:30:00.000Z",
  createdBooks: 3,
  updatedBooks: 2,
  ambiguousBooks: 1,
};

function renderTools(overrides: Partial<ToolsViewProps> = {}) {
  const props: ToolsViewProps = {
    bookCount: 2,
    onExport: vi.fn(),
    onImport: vi.fn(),
    onImportGoodreads: vi.fn(),
    onImportLibraryThing: vi.fn(),
    onUndoImport: vi.fn(),
    onOpenCleanup: vi.fn(),
    backups: [backup],
    imports: [entry],
    onCreateBackup: vi.fn(),
    onRestoreBackupFile: vi.fn(),
    onRestoreLocalBackup: vi.fn(),
    onDownloadBackup: vi.fn(),
    onDeleteBackup: vi.fn(),
    ...overrides,
  };
  render(<ToolsView {...props} />);
  return props;
}

test("the header, the six cards and the main buttons call their handlers", () => {
  const props = renderTools();
  expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Tools");
  expect(screen.getByText("Library utilities")).toBeTruthy();
  expect(screen.getAllByRole("heading", { level: 2 }).map((heading) => heading.textContent)).toEqual([
    "Export Leafmark",
    "Import Leafmark",
    "Import Goodreads",
    "Import LibraryThing",
    "Library health & cleanup",
    "Backup & restore",
    "Recent local safety backups",
    "Recent imports",
  ]);
  fireEvent.click(screen.getByRole("button", { name: "Export library JSON" }));
  fireEvent.click(screen.getByRole("button", { name: "Open health & cleanup" }));
  fireEvent.click(screen.getByRole("button", { name: "Create backup" }));
  expect([props.onExport, props.onOpenCleanup, props.onCreateBackup].map((handler) => vi.mocked(handler).mock.calls.length)).toEqual([1, 1, 1]);
});

test("export and cleanup wait for a first book", () => {
  renderTools({ bookCount: 0 });
  expect((screen.getByRole("button", { name: "Export library JSON" }) as HTMLButtonElement).disabled).toBe(true);
  expect((screen.getByRole("button", { name: "Open health & cleanup" }) as HTMLButtonElement).disabled).toBe(true);
  expect((screen.getByRole("button", { name: "Create backup" }) as HTMLButtonElement).disabled).toBe(false);
});

test.each([
  ["Choose Leafmark JSON", "onImport", "application/json,.json"],
  ["Choose Goodreads CSV", "onImportGoodreads", "text/csv,.csv"],
  ["Choose LibraryThing JSON", "onImportLibraryThing", "application/json,.json"],
  ["Restore from file", "onRestoreBackupFile", "application/json,.json"],
] as const)("the chooser %s hands over the first file and clears itself", (label, handler, accept) => {
  const props = renderTools();
  const input = screen.getByLabelText(label) as HTMLInputElement;
  expect(input.accept).toBe(accept);
  const file = new File(["{}"], "library.json", { type: "application/json" });
  fireEvent.change(input, { target: { files: [file] } });
  expect(vi.mocked(props[handler]).mock.calls).toEqual([[file]]);
  expect(input.value).toBe("");
});

test("a stored backup shows its label, time and counts, with download, restore and delete", () => {
  const props = renderTools();
  const row = screen.getByText("Before restore").closest("li")!;
  expect(row.textContent).toContain(`${formatLocalDateTime(backup.createdAt)} · ${(1234).toLocaleString()} books · 1 goal`);
  fireEvent.click(within(row).getByRole("button", { name: "Download" }));
  fireEvent.click(within(row).getByRole("button", { name: "Restore" }));
  const remove = within(row).getByRole("button", { name: "Delete backup" });
  expect(remove.getAttribute("title")).toBe("Delete this local backup");
  fireEvent.click(remove);
  expect(vi.mocked(props.onDownloadBackup).mock.calls).toEqual([[backup]]);
  expect(vi.mocked(props.onRestoreLocalBackup).mock.calls).toEqual([[backup]]);
  expect(vi.mocked(props.onDeleteBackup).mock.calls).toEqual([[backup]]);
});

test("an import entry shows its summary and offers its undo", () => {
  const props = renderTools({ imports: [entry, { ...entry, id: "h2", sourceName: "Leafmark", ambiguousBooks: 0 }] });
  const rows = screen.getByText("Recent imports").closest("section")!.querySelectorAll("li");
  expect(rows[0].textContent).toContain(`${formatLocalDateTime(entry.createdAt)} · 3 new · 2 updated · 1 ambiguous`);
  expect(rows[1].textContent).toContain("3 new · 2 updated");
  expect(rows[1].textContent).not.toContain("ambiguous");
  fireEvent.click(within(rows[1]).getByRole("button", { name: "Undo import" }));
  expect(vi.mocked(props.onUndoImport).mock.calls[0][0]).toMatchObject({ id: "h2" });
});

test("empty lists show their empty texts", () => {
  renderTools({ backups: [], imports: [] });
  expect(screen.getByText("No local safety backups yet. Leafmark will create them automatically before major changes and during normal use.")).toBeTruthy();
  expect(screen.getByText("No undoable imports yet.")).toBeTruthy();
});

test("restore, delete and undo are disabled while another destructive flow runs", async () => {
  let finish: () => void = () => {};
  const flow = runDestructiveFlow("merge", () => new Promise<void>((resolve) => (finish = resolve)));
  renderTools();
  const disabled = () =>
    ["Restore", "Delete backup", "Undo import", "Create backup"].map((name) => (screen.getByRole("button", { name }) as HTMLButtonElement).disabled);
  expect(disabled()).toEqual([true, true, true, true]);
  expect((screen.getByLabelText("Restore from file") as HTMLInputElement).disabled).toBe(true);
  await act(async () => {
    finish();
    await flow;
  });
  expect(disabled()).toEqual([false, false, false, false]);
});

test.each([
  ["restore", "Recent local safety backups"],
  ["import-undo", "Recent imports"],
])("a running %s says in its own section how many records are written of the total", (flow, heading) => {
  renderTools();
  const section = () => screen.getByText(heading).closest("section")!;
  expect(within(section()).queryByRole("status")).toBeNull();
  act(() => reportFlowStage({ flow, stage: "writing", written: 500, total: 1468 }));
  expect(within(section()).getByRole("status").textContent).toBe(`Writing records: 500 of ${(1468).toLocaleString()}…`);
  expect(screen.getAllByRole("status")).toHaveLength(1);
  act(() => reportFlowStage(undefined));
  expect(within(section()).queryByRole("status")).toBeNull();
});
