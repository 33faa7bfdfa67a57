import type { BrickRef, CapabilityBrick, CapabilityCatalog } from "./capabilityTypes";

type Row = [
  id: string,
  kind: string,
  name: string,
  version: string,
  summary: string,
  inputs: string[],
  outputs: string[],
  depends: string,
  permissions: string[],
  risk: string,
  cost: [number | null, string, string],
  health: string,
  evidence: string,
  lastVerifiedAt: string | null,
];

// depends: "kind:id constraint" entries separated by ";"
function parseDepends(text: string): BrickRef[] {
  return text
    .split(";")
    .map((s) => s.trim())
    .filter((s) => s !== "")
    .map((entry) => {
      const [ref, constraint] = entry.split(" ");
      const [kind, id] = ref.split(":");
      return constraint ? { kind, id, versionConstraint: constraint } : { kind, id };
    });
}

const SYNTH = "合成演示";

const ROWS: Row[] = [
  ["comp-identity", "component", "身份与会话组件", "1.2.0", "注册/登录/会话管理组合件", ["用户凭据"], ["会话令牌", "会员档案"], "plugin:plug-pay ^0.2; tool:tool-cli", ["读写会员档案"], "medium", [0.1, "元/次", SYNTH], "healthy", "verified", "2026-10-24T09:00:00Z"],
  ["comp-member", "component", "会员中心组件", "1.4.0", "会员权益/租户边界/项目装配（旧版：模板要求 ^2.0）", ["会话令牌"], ["权益视图"], "plugin:plug-member-center", [], "medium", [0.2, "元/次", SYNTH], "healthy", "verified", "2026-10-20T09:00:00Z"],
  ["comp-rag", "component", "检索增强组件", "3.4.1", "知识检索 + 上下文组装 + 引用链", ["查询"], ["带引用的回答"], "knowledge:kb-ops; model:model-ds >=1.0; verifier:verifier-goal", ["只读知识库"], "low", [0.3, "元/次", SYNTH], "healthy", "verified", "2026-10-25T09:00:00Z"],
  ["comp-collector", "component", "采集组件", "0.9.2", "抓取→解析→归档流水线", ["URL 清单"], ["结构化记录"], "plugin:plug-fetch; skill:skill-scrape", ["外网抓取"], "medium", [null, "元/千页", "上游计价未知"], "degraded", "needs_check", null],
  ["plug-ocr", "plugin", "OCR 识别插件", "0.3.2", "图片文字识别能力单元", ["图片"], ["文本"], "model:model-local", [], "low", [0.05, "元/张", SYNTH], "healthy", "verified", "2026-10-23T09:00:00Z"],
  ["plug-fetch", "plugin", "网页抓取插件", "0.7.0", "网页抓取（从未经独立验证——未验证样例）", ["URL"], ["HTML/正文"], "tool:tool-runner", ["外网访问"], "medium", [0.02, "元/页", SYNTH], "healthy", "unverified", null],
  ["plug-pay", "plugin", "支付回调插件", "0.2.1", "支付渠道回调（高风险样例：资金相关）", ["回调事件"], ["入账记录"], "tool:tool-cli", ["资金写操作", "密钥保管"], "high", [null, "元/笔", "渠道费率未知"], "healthy", "needs_check", null],
  ["plug-loop-a", "plugin", "环样例 A", "0.1.0", "演示循环依赖（不应真实存在）", [], [], "skill:skill-loop", [], "low", [0, "元", "合成"], "healthy", "needs_check", null],
  ["plug-loop-b", "plugin", "环样例 B", "0.1.0", "演示循环依赖", [], [], "plugin:plug-loop-a", [], "low", [0, "元", "合成"], "healthy", "needs_check", null],
  ["skill-scrape", "skill", "抓取解析技能", "1.1.0", "正文抽取/去噪/结构化", ["HTML"], ["结构化字段"], "", [], "low", [0, "元", "本地"], "healthy", "verified", "2026-10-22T09:00:00Z"],
  ["skill-review", "skill", "代码评审五步法", "2.0.0", "结构/安全/测试/性能/文档五步评审", ["代码差异"], ["评审报告"], "model:model-ds", [], "low", [0.1, "元/次", SYNTH], "healthy", "verified", "2026-10-21T09:00:00Z"],
  ["skill-loop", "skill", "环样例 C（技能）", "0.1.0", "演示循环依赖", [], [], "plugin:plug-loop-b", [], "low", [0, "元", "合成"], "healthy", "needs_check", null],
  ["kb-ops", "knowledge", "平台运维手册", "doc-7", "部署/备份/告警手册", ["关键词"], ["文档段落"], "", ["只读"], "low", [0, "元", "本地"], "healthy", "verified", "2026-10-19T09:00:00Z"],
  ["exp-sse", "experience", "SSE 断线重连七步法", "note-4a59", "已验证的断线恢复方法", ["故障现象"], ["处置步骤"], "", [], "low", [0, "元", "本地"], "healthy", "verified", "2026-10-18T09:00:00Z"],
  ["tool-cli", "tool", "服务器运维 CLI", "1.9.0", "部署/回滚/巡检命令集", ["命令"], ["执行结果"], "", ["服务器执行"], "medium", [0, "元", "自建"], "healthy", "verified", "2026-10-25T08:00:00Z"],
  ["tool-runner", "tool", "桌面 Runner", "2.2.0", "设备侧执行器（健康降级样例）", ["任务"], ["回执"], "", ["本机执行"], "low", [0, "元", "自建"], "degraded", "verified", "2026-10-17T09:00:00Z"],
  ["model-ds", "model", "DeepSeek 真实模型", "1.0.0", "官方 API 真实推理（费用未知样例）", ["提示词"], ["补全"], "", ["外网 API"], "medium", [null, "元/M tokens", "以官方价目为准（未知）"], "healthy", "verified", "2026-10-26T07:00:00Z"],
  ["model-local", "model", "本地 qwen2.5:7b", "0.7", "本机推理（零边际成本）", ["提示词"], ["补全"], "tool:tool-runner", [], "low", [0, "元", "本地"], "healthy", "verified", "2026-10-16T09:00:00Z"],
  ["agent-scout", "agent", "侦察员 Agent", "3.1.0", "信息检索与情报整理", ["调研问题"], ["情报简报"], "model:model-local; knowledge:kb-ops", [], "low", [0, "元", "本地"], "healthy", "verified", "2026-10-24T12:00:00Z"],
  ["verifier-goal", "verifier", "GoalVerifier 独立验收", "1.0.0", "目标级验收（verified/rejected/unknown/inconclusive）", ["GoalContract"], ["GoalVerdict"], "", ["读验收台账"], "low", [0, "元", "自建"], "healthy", "verified", "2026-10-26T06:00:00Z"],
];

function brickOf(row: Row): CapabilityBrick {
  const [id, kind, name, version, summary, inputs, outputs, depends, permissions, risk, cost, health, evidence, at] = row;
  const brick: CapabilityBrick = {
    id,
    kind,
    name,
    version,
    summary,
    io: { inputs: [...inputs], outputs: [...outputs] },
    depends: parseDepends(depends),
    permissions: [...permissions],
    risk,
    cost: { value: cost[0], unit: cost[1], basis: cost[2] },
    health,
    evidence,
    lastVerifiedAt: at,
  };
  if (id === "comp-identity") {
    brick.evidenceChain = [{ at: "2026-10-24T09:00:00Z", label: "GoalVerifier 独立验收通过（合成）", ref: "syn-comp-identity-v" }];
  }
  return brick;
}

/** A fresh demo catalog of the 20 synthetic bricks. */
export function buildFixtureCatalog(): CapabilityCatalog {
  return { sourceMode: "mock", observedAt: new Date().toISOString(), bricks: ROWS.map(brickOf) };
}
