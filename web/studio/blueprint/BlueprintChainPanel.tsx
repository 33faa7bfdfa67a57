// The server's blueprint road under the studio (real data modes only): save,
// list and restore, the trusted preparation of a frozen multi-step plan, an
// explicit confirmation, the submission that references that plan whole, and
// the run card with its artifacts read back and checked.
import type { AuditStore } from "../../audit/auditStore";
import type { NativeBridge } from "../../bridge/nativeBridge";
import { BlueprintLibraryView } from "./BlueprintLibraryView";
import { BlueprintRunCard } from "./BlueprintRunCard";
import { GrantChoice } from "./GrantChoice";
import { PreparedPlan } from "./PreparedPlan";
import { useBlueprintChain } from "./useBlueprintChain";

export interface BlueprintChainPanelProps {
  bridge: NativeBridge;
  audit: AuditStore;
}

export function BlueprintChainPanel({ bridge, audit }: BlueprintChainPanelProps) {
  const chain = useBlueprintChain(bridge, audit);
  const busy = chain.busy !== "";
  return (
    <section className="orvd-panel orvd-bp-panel" data-testid="bp-section">
      <h3>服务器蓝图链（真实链 · 保存 → 受信准备 → 确认 → 提交）</h3>
      <p className="orvd-bp-faint">
        正式链路：蓝图草稿保存到服务器（cmdcenter 身份，主体由宿主 profile 注入）→ 受信准备（服务端冻结多步骤计划：钉版/绑定/权限/验收）→ 显式确认 → 提交执行（复用 task_submit
        整包引用 prepared_id）。本区块零本地伪造：任何一步被拒都如实显示。
      </p>
      <BlueprintLibraryView chain={chain} />
      <GrantChoice chain={chain} />
      {chain.selectedId && (
        <div className="orvd-bp-actions">
          <button type="button" className="orvd-btn" data-testid="bp-prepare-btn" disabled={busy} onClick={() => void chain.prepare()}>
            正式准备（服务端冻结计划，零执行零扣费）
          </button>
        </div>
      )}
      {chain.prepareError && (
        <div className="orvd-bp-alert" role="alert" data-testid="bp-prepare-error">
          {chain.prepareError.slice(0, 260)}
        </div>
      )}
      <PreparedPlan chain={chain} />
      {chain.runError && (
        <div className="orvd-bp-alert" role="alert" data-testid="bp-run-error">
          {chain.runError.slice(0, 220)}
        </div>
      )}
      <BlueprintRunCard chain={chain} />
    </section>
  );
}
