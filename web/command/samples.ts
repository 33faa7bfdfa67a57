// Synthetic trial data: twelve rows that only fill the goal and the inputs.

export type SampleId = "J1" | "J2";

export interface Sample {
  goal: string;
  inputs: string;
  note: string;
  audit: string;
}

const SAMPLES = {
  J1: { goal: "汇总全年 12 个月销售数据并生成年度报告", factor: 1, suffix: "", range: "1..12" },
  J2: { goal: "汇总 B 线 12 个月双倍销售数据并生成年度报告", factor: 2, suffix: "B", range: "2..24" },
} as const;

export function sample(id: SampleId): Sample {
  const s = SAMPLES[id];
  const rows = Array.from({ length: 12 }, (_, i) => ({ name: `${i + 1}月${s.suffix}`, value: (i + 1) * s.factor }));
  const total = rows.reduce((sum, r) => sum + r.value, 0);
  return {
    goal: s.goal,
    inputs: JSON.stringify({ rows }),
    note: `已载入合成试用数据（${id}：12 行，数值 ${s.range}，前端显示合计 ${total} 仅供参考——验收判据由服务端从冻结输入独立计算）。接下来：生成预览 → 受信准备 → 确认提交（本载入不执行任何动作）。`,
    audit: `载入合成试用样例 ${id}（12 行，仅填充输入，零准备零提交）`,
  };
}
