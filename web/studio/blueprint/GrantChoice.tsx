// The tenant's grants a blueprint submission references, each one a box to
// leave out; or why they could not be listed.
import { shown } from "../../bridge/values";
import { grantLabel } from "./blueprintTexts";
import type { BlueprintChain } from "./useBlueprintChain";

export function GrantChoice({ chain }: { chain: BlueprintChain }) {
  return (
    <>
      {chain.grantsError && (
        <div className="orvd-tone-red orvd-bp-grants-err" data-testid="bp-grants-err">
          授权列表加载失败：{chain.grantsError.slice(0, 120)}（提交可能因缺授权被拒）
        </div>
      )}
      {chain.grants.length > 0 && (
        <div className="orvd-bp-grants" data-testid="bp-grants">
          可用授权（提交时自动引用；撤权/用尽由服务端如实裁决）：
          {chain.grants.map((g, i) => {
            const id = shown(g.grant_id);
            return (
              <label key={`${id}:${i}`} className="orvd-bp-grant">
                <input
                  type="checkbox"
                  data-testid={`bp-grant-${id}`}
                  disabled={id === ""}
                  checked={id !== "" && chain.chosenGrants.includes(id)}
                  onChange={(e) => chain.toggleGrant(id, e.target.checked)}
                />
                {grantLabel(g)}
              </label>
            );
          })}
        </div>
      )}
    </>
  );
}
