import { describe, expect, it } from "vitest";
import type { TaskPrepareReply } from "../bridge/replies";
import { acceptanceSummary, checkPreparation, preparationAudit } from "./preparation";

const A = "a1".repeat(32);
const B = "b2".repeat(32);
const of = (chosen: { name: string; version: string; digest?: string }) => ({ chosen, inputs: { rows: [1, 2] }, generation: 4, tenant: "acme" });
const reply = (target: unknown, more: Partial<TaskPrepareReply> = {}): TaskPrepareReply => ({ prepared_id: "prep-0123456789abcdef", target, ...more }) as TaskPrepareReply;

describe("checkPreparation refuses a contract that is not the chosen one", () => {
  it.each<[string, TaskPrepareReply, { name: string; version: string; digest?: string }, string]>([
    ["no preparation id", { target: { name: "a" } }, { name: "a", version: "1" }, '准备响应缺 prepared_id/plan_id：{"target":{"name":"a"}}'],
    ["no target", { prepared_id: "p" }, { name: "a", version: "1" }, "准备响应缺 target（合同字段缺失——拒猜版本）"],
    [
      "another capability",
      reply({ name: "b", version: "2" }),
      { name: "a", version: "1" },
      "服务端冻结 target（b@2）与所选能力（a@1）名称不一致——已阻止。请重新选择能力并确认新合同",
    ],
    [
      "another capability without versions",
      reply({ name: "b" }),
      { name: "a", version: "" },
      "服务端冻结 target（b@?）与所选能力（a@?）名称不一致——已阻止。请重新选择能力并确认新合同",
    ],
    [
      "the same name in another version",
      reply({ name: "a", version: "1.1" }),
      { name: "a", version: "1.0" },
      "同名能力版本已换（所选 a@1.0 → 服务端冻结 @1.1）——已阻止直接执行。请查看新合同并重新确认",
    ],
    [
      "another digest",
      reply({ name: "a", version: "1", digest: B }),
      { name: "a", version: "1", digest: A },
      `能力摘要不一致（所选 ${A.slice(0, 16)}… → 服务端 ${B.slice(0, 16)}…）——已阻止直接执行。请查看新合同并重新确认`,
    ],
  ])("%s", (_what, r, chosen, error) => {
    expect(checkPreparation(r, of(chosen))).toEqual({ error });
  });
});

describe("checkPreparation stores the frozen contract", () => {
  it.each<[string, TaskPrepareReply, { name: string; version: string; digest?: string }, boolean, string]>([
    ["both digests, equal", reply({ name: "a", version: "1", digest: A }), { name: "a", version: "1", digest: A }, true, "1"],
    ["the chosen side without a digest", reply({ name: "a", version: "1", digest: A }), { name: "a", version: "1" }, false, "1"],
    ["the server side without a digest", reply({ name: "a", version: "1" }), { name: "a", version: "1", digest: A }, false, "1"],
    ["no frozen version", reply({ name: "a" }), { name: "a", version: "1" }, false, "（未知）"],
  ])("%s", (_what, r, chosen, verified, version) => {
    const checked = checkPreparation(r, of(chosen));
    expect(checked).toMatchObject({ contract: { preparedId: "prep-0123456789abcdef", capability: "a", version, digestVerified: verified, generation: 4, tenant: "acme" } });
  });

  it("summarises the inputs and the acceptance criteria, and falls back on the plan id", () => {
    const checked = checkPreparation(
      { plan_id: "plan-9", target: { name: "a" }, task_label: "年报", acceptance_spec: { files: [{ must_contain: ["合计", "12"], min_bytes: 64 }, {}] } },
      of({ name: "a", version: "" }),
    );
    expect(checked).toMatchObject({
      contract: { preparedId: "plan-9", inputsSummary: '{"rows":[1,2]}', acceptanceSummary: "须含[合计/12] ≥64B；须含[] ≥0B", taskLabel: "年报" },
    });
    if ("contract" in checked) expect(preparationAudit(checked.contract)).toBe("受信准备 plan-9…（g4·冻结 target a@?·零执行零扣费）");
  });

  it("says when the server sent no acceptance criteria", () => {
    expect(acceptanceSummary(undefined)).toBe("（服务端未回传判据明细）");
    expect(acceptanceSummary({ files: [] })).toBe("（服务端未回传判据明细）");
  });
});
