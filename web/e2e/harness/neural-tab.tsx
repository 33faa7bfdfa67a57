// The neural tab as the shell mounts it on the desktop runtime ("live", the
// injected shell's bridge), fed by the benchmark's frame pump; the other side
// of neural-tab-floor.

import { createRoot } from "react-dom/client";
import "../../styles/app.css";
import { AuditStore } from "../../audit/auditStore";
import { invokeCommand } from "../../bridge/deskhost";
import { createNativeBridge } from "../../bridge/nativeBridge";
import { NeuralTab } from "../../neural/tab/NeuralTab";
import { answerStreamCommands, BENCH_TENANT, framePump, type FramePump } from "./framePump";

const bench: { pump: FramePump } = { pump: framePump() };
(window as unknown as { __bench: typeof bench }).__bench = bench;

answerStreamCommands();
const ignore = () => undefined;
createRoot(document.getElementById("root")!).render(
  <div className="orvd-app runtime-deskhost">
    <main className="orvd-main">
      <NeuralTab
        bridge={createNativeBridge(invokeCommand)}
        audit={new AuditStore()}
        dataMode="live"
        onModeChange={ignore}
        tenant={BENCH_TENANT}
        onTenantChange={ignore}
        runtime="deskhost"
        onGoCommandTab={ignore}
      />
    </main>
  </div>,
);
