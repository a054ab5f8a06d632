// Boots the page: the installed-app shell first, then the root view under strict mode.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { setupShell } from "../../public/setupShell";
import { AppRoot } from "./appRoot";

setupShell();
createRoot(document.getElementById("root") as HTMLElement).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
