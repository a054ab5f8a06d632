// The desktop update controller: check, download with progress, install and relaunch through the host.
import { isDesktopShell } from "../../data/desktop/desktopShell";
import type { DownloadEvent } from "../../data/desktop/updater";

export type UpdatePhase = "idle" | "checking" | "downloading" | "installing" | "relaunching" | "error";

export interface UpdateProgress {
  phase: UpdatePhase;
  downloaded?: number;
  total?: number;
}

export const idleUpdateProgress: UpdateProgress = { phase: "idle" };

export const noSignedUpdateText = "The server requires a newer Leafmark version, but no signed desktop update is available for this platform yet.";
export const desktopOnlyText = "Desktop updater is only available in the Leafmark desktop app.";
export const updateFailedText = "Leafmark could not apply the desktop update.";

/** Runs the whole desktop update and returns the offered version; `report` receives each new state. */
export async function runDesktopUpdate(report: (progress: UpdateProgress) => void): Promise<string> {
  if (!isDesktopShell()) throw new Error(desktopOnlyText);
  report({ phase: "checking" });
  const [updater, processClient] = await Promise.all([import("../../data/desktop/updater"), import("../../data/desktop/process")]);
  const update = await updater.check({ timeout: 20000 });
  if (!update) throw new Error(noSignedUpdateText);
  let downloaded = 0;
  let total: number | undefined;
  const counts = () => (total === undefined ? { downloaded } : { downloaded, total });
  await update.downloadAndInstall((event: DownloadEvent) => {
    if (event.event === "Started") {
      total = event.data.contentLength ?? undefined;
      report({ phase: "downloading", ...counts() });
    } else if (event.event === "Progress") {
      downloaded += event.data.chunkLength;
      report({ phase: "downloading", ...counts() });
    } else if (event.event === "Finished") {
      report({ phase: "installing", ...counts() });
    }
  });
  report({ phase: "relaunching", ...counts() });
  await processClient.relaunch();
  return update.version;
}

export interface DesktopUpdateSetters {
  setProgress: (progress: UpdateProgress) => void;
  setUpdateError: (message: string | null) => void;
  /** The controller to run; the real one unless a test supplies another. */
  run?: typeof runDesktopUpdate;
}

/** The dialog's update action: a failure leaves phase "error" and a message for the reader. */
export async function startDesktopUpdate({ setProgress, setUpdateError, run = runDesktopUpdate }: DesktopUpdateSetters): Promise<void> {
  setUpdateError(null);
  try {
    await run(setProgress);
  } catch (failure) {
    console.error("Leafmark desktop update failed", failure);
    setProgress({ phase: "error" });
    setUpdateError(failure instanceof Error ? failure.message : updateFailedText);
  }
}

/** The download's share in whole percent, at most 100; undefined when no total is known. */
export function downloadPercent(progress: UpdateProgress): number | undefined {
  if (!progress.total) return undefined;
  return Math.min(100, Math.round(((progress.downloaded ?? 0) / progress.total) * 100));
}

export function updateStatusLine(progress: UpdateProgress): string | null {
  switch (progress.phase) {
    case "checking":
      return "Checking signed update…";
    case "downloading": {
      const percent = downloadPercent(progress);
      return percent === undefined ? "Downloading update…" : `Downloading update… ${percent}%`;
    }
    case "installing":
      return "Installing update…";
    case "relaunching":
      return "Update installed. Relaunching Leafmark…";
    default:
      return null;
  }
}
