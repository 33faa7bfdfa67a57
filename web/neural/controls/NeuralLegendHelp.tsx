// What colour, size, flicker and brightness mean in the graph, on request:
// the dialog opens in the stage's popover rail, beside the other popovers.

import { useRef, useState } from "react";
import { createPortal } from "react-dom";
import { usePopoverSlot, useStagePopover } from "./stagePopovers";

const ROWS: readonly [string, string][] = [
  ["颜色（节点/簇）", "能力类别稳定身份色：冰蓝=知识、金=经验、薄荷绿=技能、紫=插件、珊瑚橙=组件、青=工具/设备/模型、玫红=Agent/团队、银白=任务；模型与安全以图例标签区分语义。"],
  ["节点大小", "执行中/排队中节点放大；失败/阻断节点更大且带图形标记；选中最大并加白环。"],
  ["闪烁频率", "节点余辉=刚收到真实事件（200–600ms 后恢复）；持续高频闪烁只出现在活跃信号路径上；静息装饰仅低频呼吸（无业务含义）。"],
  ["连线亮度", "基线暗蓝=已登记真实关系；变亮=该边正在传导真实信号（渐弱恢复）；选中路径高亮为亮蓝白。"],
  ["信号色", "青蓝=检索、青绿=技能/工具执行、蓝白=委派、亮青=模型推理、金色=验证/人工审批、暖橙红=失败/阻断（不爆闪）。"],
  ["状态图形", "○空闲 ◷排队 ◉执行中 ⏸等待/待审批 ✓成功 ✕失败 ⊘取消 ⛔阻断 ？未知（不只靠颜色）。"],
];

function LegendDialog({ onClose }: { onClose(): void }) {
  const root = useRef<HTMLDivElement>(null);
  useStagePopover("popover", root, onClose);
  return (
    <div className="orvn-legend-dialog" role="dialog" aria-label="视觉语义图例" data-testid="legend-dialog" ref={root}>
      <h4>视觉语义（业务含义）</h4>
      <table>
        <tbody>
          {ROWS.map(([heading, text]) => (
            <tr key={heading}>
              <th scope="row">{heading}</th>
              <td>{text}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="orvn-legend-note">装饰神经元与装饰纤维为纯视觉（不可选、不计数、不产生业务事件）；关闭装饰层可核对真实业务子图。</p>
    </div>
  );
}

export function NeuralLegendHelp() {
  const [open, setOpen] = useState(false);
  const slot = usePopoverSlot();
  const dialog = open && <LegendDialog onClose={() => setOpen(false)} />;
  return (
    <div className="orvn-legend-help">
      <button type="button" className="orvn-legend-help-btn" title="视觉语义图例：颜色/大小/闪烁/亮度的业务含义" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        图例说明
      </button>
      {slot && dialog ? createPortal(dialog, slot) : dialog}
    </div>
  );
}
