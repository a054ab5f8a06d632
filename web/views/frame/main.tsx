// Boots the page: the installed-app shell first, then the root view under strict mode.
import { StrictMode, startTransition } from "react";
import { createRoot } from "react-dom/client";
import { setupShell } from "../../public/setupShell";
import { AppRoot } from "./appRoot";
import { preloadDeferredParts } from "./lazyViews";
import { startPageLibraryLoad } from "../../data/store/libraryState";
import { loadLibraryLayout } from "../../data/store/viewPreferences";
import { screenfulOfBooks } from "../library/screenfulOfBooks";

// The other views load once the library's first screen is drawn, so opening one later does not wait and
// their scripts do not hold up the books while the store is read.
function preloadWhenIdle(): void {
  if ("requestIdleCallback" in window) window.requestIdleCallback(preloadDeferredParts, { timeout: 3000 });
  else setTimeout(preloadDeferredParts, 1000);
}

setupShell();
// The first paint shows only the books the window has room for: each card more is drawn for nothing.
startPageLibraryLoad(screenfulOfBooks(loadLibraryLayout(), window.innerWidth, window.innerHeight));
const root = createRoot(document.getElementById("root") as HTMLElement);
// Drawn in slices, so the library's first answers are taken in while the first screen is still drawn.
startTransition(() =>
  root.render(
    <StrictMode>
      <AppRoot onLibraryLoaded={preloadWhenIdle} />
    </StrictMode>,
  ),
);
