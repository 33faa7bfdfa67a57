import { describe, expect, it } from "vitest";
import type { PlanPreviewReply } from "../bridge/replies";
import { catalogOptions, settleCapability, type CapabilityOption } from "./capabilityChoice";

const D = "ab".repeat(32);
const catalog: CapabilityOption[] = [
  { id: "office.summary", version: "1.0.0" },
  { id: "sheet.merge", version: "2.1.0", digest: D },
];
const step = (id?: string) => ({ order: 1, labelZh: "s", brickRef: id === undefined ? null : { id } });
const candidate = (name: string, version: string, executable = true) => ({ executable, capability: { name, version }, digest: D });

describe("settleCapability", () => {
  it.each<[string, PlanPreviewReply, { capability: unknown; note: string }]>([
    [
      "an executable plan on the worker channel with a digest",
      { executablePlan: { capability: { name: "sheet.merge", version: "2.1.0" }, runtime: "worker", digest: D } },
      {
        capability: { name: "sheet.merge", version: "2.1.0", digest: D },
        note: `可执行计划唯一命中：sheet.merge@2.1.0（WPS worker 通道） digest ${D.slice(0, 12)}…——经服务端受信准备冻结后确认提交；授权与通道可用性在准备/执行时复核`,
      },
    ],
    [
      "an executable plan in process without a digest",
      { executablePlan: { capability: { name: "a", version: "1" }, runtime: "inproc" } },
      {
        capability: { name: "a", version: "1" },
        note: "可执行计划唯一命中：a@1（进程内通道）（服务端未回传 digest——受信准备后以冻结 target 为准）——经服务端受信准备冻结后确认提交；授权与通道可用性在准备/执行时复核",
      },
    ],
    [
      "an executable plan without a channel name",
      { executablePlan: { capability: { name: "a", version: "1" }, runtime: "" } },
      {
        capability: { name: "a", version: "1" },
        note: "可执行计划唯一命中：a@1（服务端未回传 digest——受信准备后以冻结 target 为准）——经服务端受信准备冻结后确认提交；授权与通道可用性在准备/执行时复核",
      },
    ],
    [
      "an unknown channel",
      { executablePlan: { capability: { name: "a", version: "1" }, runtime: "gpu" } },
      { capability: null, note: "可执行计划 runtime 未知或畸形（gpu）——已阻止执行；请显式选择能力或稍后重试" },
    ],
    [
      "a channel that is no text",
      { executablePlan: { capability: { name: "a", version: "1" }, runtime: { kind: "worker-with-a-long-name" } } },
      { capability: null, note: '可执行计划 runtime 未知或畸形（{"kind":"worker-with）——已阻止执行；请显式选择能力或稍后重试' },
    ],
    [
      "several executable candidates",
      { selectionRequired: true, candidates: [candidate("a", "1"), candidate("b", "2"), candidate("c", "")] },
      { capability: null, note: "命中 2 个可执行候选——请从下方「选择可执行能力」显式选择一项（将生成新的确认修订）" },
    ],
    [
      "a selection without an executable candidate",
      { selectionRequired: true, candidates: [candidate("a", "1", false)] },
      { capability: null, note: "需显式选择但候选均不可执行（未钉版/无版本）——目标当前不可执行，请调整目标" },
    ],
    [
      "an executable plan without a version",
      { executablePlan: { capability: { name: "a", version: "" }, runtime: "worker" } },
      { capability: null, note: "目标当前不可执行（无可执行计划命中）——候选均未钉版或与目标不相关；可从下方显式选择已登记能力或调整目标" },
    ],
    ["an older reply with one step of a catalog brick", { steps: [step("sheet.merge")] }, { capability: { name: "sheet.merge", version: "2.1.0", digest: D }, note: "" }],
    [
      "an older reply of several steps",
      { steps: [step("office.summary"), step("sheet.merge")] },
      { capability: null, note: "计划含 2 步且无可执行单能力——不能直接执行。请从下方「从已登记能力开始」显式选择服务端已登记能力（将生成新的确认修订），或调整目标为单一能力" },
    ],
    [
      "an older reply with one step the catalog lacks",
      { steps: [step("mail.send")] },
      { capability: null, note: "能力 mail.send 在目录无已登记版本（版本未知）——不带能力引用提交，服务端按文本目标处理或如实报缺口" },
    ],
    ["an older reply with a step of no capability", { steps: [step()] }, { capability: null, note: "目录无命中可执行能力——提交为纯文本目标（无能力引用，服务端如实裁决）" }],
    ["an older reply without steps", {}, { capability: null, note: "目录无命中可执行能力——提交为纯文本目标（无能力引用，服务端如实裁决）" }],
  ])("%s", (_what, reply, expected) => {
    const settled = settleCapability(reply, catalog);
    expect({ capability: settled.capability, note: settled.note }).toEqual(expected);
  });

  it("offers a newer reply's executable candidates, an older reply's versioned catalog", () => {
    const newer = settleCapability({ selectionRequired: true, candidates: [candidate("a", "1"), candidate("b", "", true), { executable: true }] }, catalog);
    expect(newer).toMatchObject({ options: [{ id: "a", version: "1", digest: D }], selectionRequired: true });
    expect(settleCapability({ steps: [] }, catalog)).toMatchObject({ options: catalog, selectionRequired: false });
  });
});

describe("catalogOptions", () => {
  it("keeps the bricks with an id and a version", () => {
    expect(catalogOptions([{ id: "a", version: "1", digest: "" }, { id: "b" }, { version: "2" }, null, { id: "c", version: "3", digest: D }])).toEqual([
      { id: "a", version: "1" },
      { id: "c", version: "3", digest: D },
    ]);
    expect(catalogOptions(undefined)).toEqual([]);
  });
});
