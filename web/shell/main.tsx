import { createRoot } from "react-dom/client";
import "../styles/app.css";
import "../styles/neural.css";
import "../styles/command.css";
import "../styles/studio.css";
import "../styles/desktop.css";
import "../styles/interview.css";
import "../styles/avatar.css";
import "../styles/localagent.css";
import "../styles/taskboard.css";
import "../styles/warroom.css";
import { AppShell } from "./AppShell";
import { sessionPlace } from "./place";
import { takeViewRestarted } from "./viewRestart";

if (typeof window !== "undefined" && window.location.hash === "#diag") {
  void import("./diag-main");
} else {
  const root = document.getElementById("root");
  if (root) createRoot(root).render(<AppShell viewRestarted={takeViewRestarted()} place={sessionPlace()} />);
}
