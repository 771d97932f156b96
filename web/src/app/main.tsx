import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "../styles/index.css";
import { App } from "./App";
import { nativeBridge } from "./bridge";
import { restoreVisibleRestart } from "./visibleRestart";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

// Once the page has loaded, a start after a visible restart shows the window again.
function afterLoad(run: () => void) {
  if (document.readyState === "complete") run();
  else window.addEventListener("load", run, { once: true });
}
afterLoad(() => {
  restoreVisibleRestart(nativeBridge(), window.localStorage).catch(() => {});
});
