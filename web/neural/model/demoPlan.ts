// The local rule-based plan preview shown while the view is not live.

import { demoProvenance } from "../../lib/neural-graph/demoData";
import type { PlanPreview } from "./planPreview";

const HIGH_RISK_WORDS = ["删除", "清空", "重置", "上线", "发布", "转账", "授权", "密钥", "生产"];
const GOAL_PREVIEW_CHARS = 40;

export function synthesizePlanPreview(goalText: string, time: string): PlanPreview {
  const highRisk = HIGH_RISK_WORDS.some((word) => goalText.includes(word));
  const chars = Array.from(goalText);
  const shown = chars.slice(0, GOAL_PREVIEW_CHARS).join("") + (chars.length > GOAL_PREVIEW_CHARS ? "…" : "");
  return {
    goalText,
    understoodGoal: `理解目标：${shown}（演示规则理解，非真实规划）`,
    steps: [
      { order: 1, label: "检索知识库相关文档", usesSkills: ["检索"], usesPlugins: [], riskLevel: "low" },
      { order: 2, label: "调用技能生成方案草稿", usesSkills: ["代码评审五步法"], usesPlugins: [], riskLevel: "low" },
      {
        order: 3,
        label: "插件组合执行主流程",
        usesSkills: [],
        usesPlugins: ["OCR 识别", "网页抓取"],
        riskLevel: highRisk ? "high" : "medium",
      },
      { order: 4, label: "GoalVerifier 独立验收", usesSkills: [], usesPlugins: [], riskLevel: "low" },
    ],
    estimatedCost: {
      value: highRisk ? null : 0.8,
      currency: "元",
      basis: "按历史均值估算（合成）；高危目标成本未知",
    },
    risks: highRisk ? ["涉及高危操作词（删除/发布/授权等），必须人工确认", "影响面未评估（演示规则）"] : ["只读操作为主（演示规则）"],
    requireHumanApproval: highRisk ? ["步骤 3：插件组合执行（高风险，需人工批准后由 A 侧命令中心执行）"] : [],
    prov: demoProvenance(time),
  };
}
