// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { HOST_MARKER_NAME, type HostMarker } from "../../data/desktop/desktopShell";
import { startDesktopUpdate, updateFailedText, noSignedUpdateText, type UpdateProgress } from "./updateFlow";
import { UpdateRequiredDialog } from "./updateRequiredDialog";

type Reply = (args: Record<string, unknown>, send: (channelId: number, index: number, body: object) => void) => Promise<unknown>;

/** A stand-in for the host's marker object: answers commands from a table and delivers channel messages. */
function installFakeHost(replies: Record<string, Reply>) {
  const channels = new Map<number, (json: string) => void>();
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  let nextId = 1;
  const send = (channelId: number, index: number, body: object) => channels.get(channelId)?.(JSON.stringify({ index, ...body }));
  const marker: HostMarker = {
    async invoke(command, json) {
      const args = JSON.parse(json) as Record<string, unknown>;
      calls.push({ command, args });
      const reply = replies[command];
      if (!reply) throw `no command ${command}`;
      const result = await reply(args, send);
      return result === undefined ? "" : JSON.stringify(result);
    },
    registerChannel(onMessage) {
      channels.set(nextId, onMessage);
      return nextId++;
    },
    unregisterChannel(id) {
      channels.delete(id);
    },
  };
  (window as unknown as Record<string, unknown>)[HOST_MARKER_NAME] = marker;
  return { calls, channels };
}

const offered = { rid: 7, currentVersion: "1.0.3", version: "1.1.0", date: null, body: null, rawJson: {} };
const channelIdOf = (args: Record<string, unknown>) => Number(String(args.onEvent).replace("__CHANNEL__:", ""));

afterEach(() => {
  cleanup();
  delete (window as unknown as Record<string, unknown>)[HOST_MARKER_NAME];
  vi.restoreAllMocks();
});

describe("startDesktopUpdate", () => {
  test("checks, reports messages in index order even when they arrive out of order, then relaunches", async () => {
    const host = installFakeHost({
      "plugin:updater|check": async () => offered,
      "plugin:updater|download_and_install": async (args, send) => {
        const id = channelIdOf(args);
        send(id, 1, { message: { event: "Progress", data: { chunkLength: 60 } } });
        send(id, 0, { message: { event: "Started", data: { contentLength: 100 } } });
        send(id, 3, { message: { event: "Finished" } });
        send(id, 2, { message: { event: "Progress", data: { chunkLength: 40 } } });
        send(id, 4, { end: true });
        return null;
      },
      "plugin:process|restart": async () => null,
    });
    const states: UpdateProgress[] = [];
    const errors: Array<string | null> = [];
    await startDesktopUpdate({ setProgress: (p) => states.push(p), setUpdateError: (e) => errors.push(e) });
    expect(states).toEqual([
      { phase: "checking" },
      { phase: "downloading", downloaded: 0, total: 100 },
      { phase: "downloading", downloaded: 60, total: 100 },
      { phase: "downloading", downloaded: 100, total: 100 },
      { phase: "installing", downloaded: 100, total: 100 },
      { phase: "relaunching", downloaded: 100, total: 100 },
    ]);
    expect(errors).toEqual([null]);
    expect(host.calls.map((c) => c.command)).toEqual(["plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart"]);
    expect(host.calls[0].args).toEqual({ timeout: 20000 });
    expect(Object.keys(host.calls[1].args).sort()).toEqual(["onEvent", "rid"]);
    expect(host.channels.size).toBe(0);
  });

  test.each([
    ["no update offered", async () => null, noSignedUpdateText],
    ["a host error text", async () => Promise.reject("Could not fetch a valid release JSON from the remote"), updateFailedText],
  ])("%s ends in the error phase with a message", async (_name, check, message) => {
    installFakeHost({ "plugin:updater|check": check });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const states: UpdateProgress[] = [];
    let error: string | null = "old";
    await startDesktopUpdate({ setProgress: (p) => states.push(p), setUpdateError: (e) => (error = e) });
    expect(states.at(-1)).toEqual({ phase: "error" });
    expect(error).toBe(message);
  });

  test("outside the desktop host it refuses to start", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let error: string | null = null;
    await startDesktopUpdate({ setProgress: () => {}, setUpdateError: (e) => (error = e) });
    expect(error).toBe("Desktop updater is only available in the Leafmark desktop app.");
  });
});

describe("UpdateRequiredDialog", () => {
  test.each<[UpdateProgress, string | null, string]>([
    [{ phase: "idle" }, null, "Update Leafmark"],
    [{ phase: "checking" }, "Checking signed update…", "Updating…"],
    [{ phase: "downloading", downloaded: 0, total: 0 }, "Downloading update…", "Updating…"],
    [{ phase: "downloading", downloaded: 5 }, "Downloading update…", "Updating…"],
    [{ phase: "downloading", downloaded: 333, total: 1000 }, "Downloading update… 33%", "Updating…"],
    [{ phase: "downloading", downloaded: 1500, total: 1000 }, "Downloading update… 100%", "Updating…"],
    [{ phase: "installing", downloaded: 1, total: 1 }, "Installing update…", "Updating…"],
    [{ phase: "relaunching" }, "Update installed. Relaunching Leafmark…", "Updating…"],
    [{ phase: "error" }, null, "Retry update"],
  ])("desktop phase %o shows its status and button", (progress, status, label) => {
    render(<UpdateRequiredDialog requiredVersion="2.0.0" desktop progress={progress} updateError={null} onUpdate={() => {}} />);
    const dialog = screen.getByRole("dialog", { name: "Leafmark has been updated" });
    expect(dialog.className).toContain("update-required-modal");
    expect(dialog.parentElement!.className).toBe("modal-backdrop update-required-backdrop");
    expect(dialog.querySelector(".update-status")?.textContent ?? null).toBe(status);
    const button = screen.getByRole("button");
    expect(button.textContent).toBe(label);
    expect((button as HTMLButtonElement).disabled).toBe(!["idle", "error"].includes(progress.phase));
    expect(screen.getByText("Current server version: 2.0.0")).toBeTruthy();
  });

  test("a failed desktop update shows the error and retry clears it first", async () => {
    installFakeHost({ "plugin:updater|check": async () => null });
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<UpdateRequiredDialog requiredVersion="newer" />);
    expect(screen.queryByText(/Current server version/)).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Update Leafmark" })));
    // The updater's code loads on demand: the first run's outcome can come after the click's own work.
    await waitFor(() => expect(document.querySelector(".update-error")?.textContent).toBe(noSignedUpdateText));
    const retry = screen.getByRole("button", { name: "Retry update" });
    let resolveCheck: (value: null) => void = () => {};
    installFakeHost({ "plugin:updater|check": () => new Promise((resolve) => (resolveCheck = resolve)) });
    await act(async () => fireEvent.click(retry));
    expect(document.querySelector(".update-error")).toBeNull();
    expect(screen.getByText("Checking signed update…")).toBeTruthy();
    await act(async () => resolveCheck(null));
    expect(await screen.findByRole("button", { name: "Retry update" })).toBeTruthy();
  });

  test("in a browser it offers only the reload, keeping other query parameters", () => {
    const replace = vi.fn();
    const original = window.location;
    Object.defineProperty(window, "location", { configurable: true, value: { href: "http://localhost/?view=stats", replace } });
    try {
      render(<UpdateRequiredDialog requiredVersion="newer" />);
      expect(screen.getByText("Refresh Leafmark to load the current version before continuing.")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Refresh Leafmark" }));
      const address = new URL(replace.mock.calls[0][0] as string);
      expect(address.searchParams.get("view")).toBe("stats");
      expect(address.searchParams.get("leafmark-refresh")).toMatch(/^\d+$/);
    } finally {
      Object.defineProperty(window, "location", { configurable: true, value: original });
    }
  });
});
