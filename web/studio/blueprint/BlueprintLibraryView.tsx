// The blueprint editor and the tenant's saved blueprints: the template and
// list buttons, the JSON editor and its save, what the save and the list
// said, and the list with a restore button per blueprint.
import { filled, shown } from "../../bridge/values";
import { EDITOR_PLACEHOLDER } from "./blueprintTexts";
import type { BlueprintChain } from "./useBlueprintChain";

export function BlueprintLibraryView({ chain }: { chain: BlueprintChain }) {
  const busy = chain.busy !== "";
  return (
    <>
      <div className="orvd-bp-actions">
        <button type="button" className="orvd-btn" data-testid="bp-template-btn" onClick={chain.fillTemplate}>
          填入双积木模板（data.numbers → office.summary）
        </button>
        <button type="button" className="orvd-btn" data-testid="bp-list-btn" onClick={() => void chain.refreshList()}>
          刷新蓝图列表
        </button>
      </div>
      <textarea
        className="orvd-bp-json"
        data-testid="bp-json"
        rows={8}
        placeholder={EDITOR_PLACEHOLDER}
        aria-label="蓝图 JSON"
        value={chain.editor}
        onChange={(e) => chain.setEditor(e.target.value)}
      />
      <div className="orvd-bp-actions">
        <button type="button" className="orvd-btn orvd-btn-primary" data-testid="bp-save-btn" disabled={busy || chain.editor.trim() === ""} onClick={() => void chain.save()}>
          {busy ? "处理中…" : "保存到服务器（零执行）"}
        </button>
        {chain.selectedId && <span data-testid="bp-selected">当前蓝图：{chain.selectedId}</span>}
      </div>
      {chain.saveInfo && (
        <div className="orvd-bp-note" role="status" data-testid="bp-save-info">
          {chain.saveInfo}
        </div>
      )}
      {chain.error && (
        <div className="orvd-bp-alert" role="alert" data-testid="bp-error">
          {chain.error.slice(0, 220)}
        </div>
      )}
      {chain.listNote && (
        <div className="orvd-bp-faint" data-testid="bp-list-note">
          {chain.listNote}
        </div>
      )}
      {chain.list.length > 0 && (
        <ul className="orvd-bp-list" data-testid="bp-list">
          {chain.list.map((item, i) => {
            const missing = Array.isArray(item.missing) ? item.missing.map(shown) : [];
            return (
              <li key={i}>
                <b>{shown(item.name)}</b> 修订 {shown(item.revision)} · {shown(item.saved_at)}
                {missing.length > 0 && <span className="orvd-tone-red"> 缺能力：{missing.join("、")}</span>}
                <div className="orvd-bp-faint">{[...shown(item.goal)].slice(0, 80).join("")}</div>
                <button
                  type="button"
                  className="orvd-btn orvd-btn-small"
                  data-testid={`bp-restore-${i}`}
                  disabled={busy || !filled(item.blueprint_id)}
                  onClick={() => void chain.restore(shown(item.blueprint_id))}
                >
                  恢复此蓝图
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </>
  );
}
