// Boots the page: the library's first read, the installed-app shell, then the root view under strict mode.
import "./earlyLibraryLoad";
import { StrictMode, startTransition } from "react";
import { createRoot } from "react-dom/client";
import { setupShell } from "../../public/setupShell";
import { AppRoot } from "./appRoot";
import { preloadDeferredParts } from "./lazyViews";

let firstScreenShown: () => void = () => undefined;
const shown = new Promise<void>((resolve) => (firstScreenShown = resolve));

// The other views load once the library's first screen is drawn, so opening one later does not wait and
// their scripts do not hold up the books while the store is read; the installed app's worker starts then too.
function afterLibraryShown(): void {
  const work = () => {
    preloadDeferredParts();
    firstScreenShown();
  };
  if ("requestIdleCallback" in window) window.requestIdleCallback(work, { timeout: 3000 });
  else setTimeout(work, 1000);
}

setupShell(shown);
const root = createRoot(document.getElementById("root") as HTMLElement);
// Drawn in slices, so the library's first answers are taken in while the first screen is still drawn.
startTransition(() =>
  root.render(
    <StrictMode>
      <AppRoot onLibraryLoaded={afterLibraryShown} />
    </StrictMode>,
  ),
);
