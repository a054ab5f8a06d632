// The boot step of the installable web app: marks an installed window and registers the service
// worker (never inside the desktop host).
import { isDesktopShell } from "../data/desktop/desktopShell";

export function isStandalone(): boolean {
  if (typeof window === "undefined") return false;
  const standaloneQuery = typeof window.matchMedia === "function" && window.matchMedia("(display-mode: standalone)").matches;
  return standaloneQuery || (window.navigator as Navigator & { standalone?: boolean }).standalone === true;
}

export function setupShell(): void {
  if (typeof window === "undefined") return;
  document.documentElement.classList.toggle("standalone-webapp", isStandalone());
  if (!("serviceWorker" in navigator) || isDesktopShell()) return;
  window.addEventListener(
    "load",
    () => {
      navigator.serviceWorker.register("/sw.js", { scope: "/" }).catch((error) => {
        console.warn("Leafmark service worker registration failed", error);
      });
    },
    { once: true },
  );
}
