// Whether the page runs inside the desktop host: the host places its marker object on the window
// before any page script runs.

export const HOST_MARKER_NAME = "__LEAFMARK_HOST__";

/** What the host's marker offers the page: commands as JSON text in, JSON text out, and channels. */
export interface HostMarker {
  invoke(command: string, argumentsJson: string): Promise<string>;
  /**
   * Several commands in one message: the host checks, runs and answers each as its own, and the answer
   * lists their answers in order as JSON text, each {"ok": result} or {"error": text}.
   */
  invokeBatch?(calls: readonly (readonly [command: string, argumentsJson: string])[]): Promise<string>;
  registerChannel(onMessage: (messageJson: string) => void): number;
  unregisterChannel(id: number): void;
}

export function hostMarker(): HostMarker | undefined {
  if (typeof window === "undefined") return undefined;
  const marker = (window as unknown as Record<string, unknown>)[HOST_MARKER_NAME];
  return marker && typeof marker === "object" ? (marker as HostMarker) : undefined;
}

export function isDesktopShell(): boolean {
  return hostMarker() !== undefined;
}
