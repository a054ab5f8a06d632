// Boots the page: mounts the root view under strict mode.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { APP_VERSION } from "../data/version";

function AppRoot() {
  return (
    <main>
      <h1>Leafmark</h1>
      <p>Version {APP_VERSION}</p>
    </main>
  );
}

createRoot(document.getElementById("root") as HTMLElement).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
