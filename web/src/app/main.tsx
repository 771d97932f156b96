import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "../styles/index.css";
import { DesktopUpdateProvider } from "../app-screens/updates/updateStore";
import { installInterfaceValidityTexts } from "../shared/formValidity";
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
// Field messages in the interface's language also after a change of language.
installInterfaceValidityTexts(document, navigator.language);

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
