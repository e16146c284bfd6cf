// The page's entry: plugs run control and the local-history load into the page's start, starts the
// frame's loading and timers, and renders the frame into #root.
import { render } from "preact";
import { Frame } from "./frame/Frame.tsx";
import { startPage } from "./state/page-start.ts";
import "./state/run/run-control.ts";
import "./saved-copies/load-local-history.ts";
import "./styles.css";
import "./dark-theme.css";

const root = document.getElementById("root");
if (root) {
  const stopPage = startPage();
  window.addEventListener("pagehide", stopPage, { once: true });
  render(<Frame />, root);
}
