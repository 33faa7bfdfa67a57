import { createRoot } from "react-dom/client";
import "../styles/app.css";
import { AppShell } from "./AppShell";
import { sessionPlace } from "./place";
import { takeViewRestarted } from "./viewRestart";

const DIAG_HASH = "#diag";
const showDiagnostics = () => void import("./diag-main");

if (typeof window !== "undefined" && window.location.hash === DIAG_HASH) {
  showDiagnostics();
} else {
  const element = document.getElementById("root");
  if (element) {
    const root = createRoot(element);
    root.render(<AppShell viewRestarted={takeViewRestarted()} place={sessionPlace()} />);
    // the hash set on an open page replaces the application as it does at load
    const onHash = () => {
      if (window.location.hash !== DIAG_HASH) return;
      window.removeEventListener("hashchange", onHash);
      root.unmount();
      showDiagnostics();
    };
    window.addEventListener("hashchange", onHash);
  }
}
