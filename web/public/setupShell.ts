// The boot step of the installable web app: marks an installed window and registers the service
// worker (never inside the desktop host).
import { isDesktopShell } from "../data/desktop/desktopShell";

export function isStandalone(): boolean {
  if (typeof window === "undefined") return false;
  const standaloneQuery = typeof window.matchMedia === "function" && window.matchMedia("(display-mode: standalone)").matches;
  return standaloneQuery || (window.navigator as Navigator & { standalone?: boolean }).standalone === true;
}

/** How long after the window's load the worker waits at most for the first screen (a library that never loads). */
export const workerRegistrationLatestMs = 10_000;

/**
 * Marks an installed window, then registers the worker once the window has loaded and `firstScreenShown`
 * has settled: installing it fetches and stores every file of the build, which held up reading and
 * drawing the first books when it ran beside them.
 */
export function setupShell(firstScreenShown: Promise<unknown> = Promise.resolve()): void {
  if (typeof window === "undefined") return;
  document.documentElement.classList.toggle("standalone-webapp", isStandalone());
  if (!("serviceWorker" in navigator) || isDesktopShell()) return;
  window.addEventListener(
    "load",
    () => {
      const latest = new Promise((resolve) => setTimeout(resolve, workerRegistrationLatestMs));
      void Promise.race([firstScreenShown.catch(() => undefined), latest]).then(() =>
        navigator.serviceWorker.register("/sw.js", { scope: "/" }).catch((error) => {
          console.warn("Leafmark service worker registration failed", error);
        }),
      );
    },
    { once: true },
  );
}
