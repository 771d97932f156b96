import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "../styles/index.css";
import { DesktopUpdateProvider } from "../app-screens/updates/updateStore";
import { LocaleProvider } from "../shared/locale";
import { applyStoredAppearance } from "./root/appearance";
import { DesktopApp } from "./root/DesktopApp";
import { DesktopAuthProvider } from "../shared/session/DesktopAuthProvider";
import { syncStatusStore } from "../shared/syncStatus";
import { WorkspaceProvider } from "../workspace/workspaceStore";

// The first frame already has the chosen appearance.
applyStoredAppearance();
// The title bar's online flag follows the browser for the page's whole life.
syncStatusStore.watchConnectivity(window);

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <LocaleProvider>
        <DesktopAuthProvider>
          <WorkspaceProvider>
            <DesktopUpdateProvider>
              <DesktopApp />
            </DesktopUpdateProvider>
          </WorkspaceProvider>
        </DesktopAuthProvider>
      </LocaleProvider>
    </StrictMode>,
  );
}
