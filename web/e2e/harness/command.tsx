// The command tab in the browser preview over a mock bridge whose artifacts
// carry real bytes, so the page's own SHA-256 check runs in the browser. An
// evidence reference puts the run on the card at once.
import { createRoot } from "react-dom/client";
import "../../styles/app.css";
import { AuditStore } from "../../audit/auditStore";
import { createMockBridge } from "../../bridge/mockBridge";
import { CommandTab } from "../../command/CommandTab";
import { PREVIEW_DEMO } from "../../shell/previewDemo";

// "年度报告：全年合计 78\n" and its SHA-256
const BYTES_B64 = "5bm05bqm5oql5ZGK77ya5YWo5bm05ZCI6K6hIDc4Cg==";
const BYTES_SHA256 = "67ebb815beb25d768cc0524dd806886ab2e4d8cbbc363bbb557c8c2e27ae9e2c";

const bridge = createMockBridge(PREVIEW_DEMO, {
  run_detail: () => ({ status: "succeeded", verdict: { verdict: "verified" } }),
  run_artifacts: () => ({
    artifacts: [
      { artifact_id: "art-1", name: "年度报告.md", promoted: true, integrity: "intact", size_bytes: 31, recorded_sha256: BYTES_SHA256, step_verdict: "pass" },
      { artifact_id: "art-2", name: "明细.csv", integrity: "intact", size_bytes: 31, recorded_sha256: "0".repeat(64) },
      { artifact_id: "art-3", name: "草稿.txt", integrity: "unrecorded" },
    ],
  }),
  artifact_content: () => ({ mime: "text/markdown", size: 31, data_b64: BYTES_B64, sha256: "", integrity: "intact" }),
});
const audit = new AuditStore();
(window as unknown as { __audit: AuditStore }).__audit = audit;

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <div className="orvd-app" style={{ height: "100%" }}>
      <main className="orvd-main" style={{ height: "100%" }}>
        <CommandTab bridge={bridge} audit={audit} dataMode="live" tenant="acme" runtime="mock" evidenceSeed={{ runKey: "agentloop:goal-art", evidenceId: "sha256:ev-7" }} />
      </main>
    </div>,
  );
}
