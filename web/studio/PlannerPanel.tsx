// The studio's right side: a goal in plain words and its read-only assembly
// plan, or why the server could not plan it.
import { AssemblyPlanView } from "./AssemblyPlanView";
import { useGoalPlan, type GoalPlanner } from "./useGoalPlan";

export function PlannerPanel({ demo, ...planner }: GoalPlanner & { demo: boolean }) {
  const { goal, setGoal, plan, planning, planError, planGoal } = useGoalPlan(planner);
  return (
    <section className="cs-planner" aria-label="装配规划">
      <label htmlFor="cs-goal" className="cs-sr">
        自然语言目标
      </label>
      <div className="cs-goal-row">
        <input
          id="cs-goal"
          data-testid="cs-goal-input"
          placeholder="例如：创建一个有会员注册、登录、会员中心的项目"
          value={goal}
          onChange={(e) => setGoal(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") void planGoal();
          }}
        />
        <button type="button" data-testid="cs-plan-btn" disabled={goal.trim() === "" || planning} onClick={() => void planGoal()}>
          {planning ? "规划中…" : "生成方案预览"}
        </button>
      </div>
      <p className="cs-note">只读编排：生成可审查方案，不执行、不生成代码、不自动发布。</p>
      {planError && (
        <div className="cs-alert" role="alert" data-testid="cs-plan-error">
          真实方案预览失败（不回退演示数据）：{planError.slice(0, 160)}
        </div>
      )}
      {plan ? <AssemblyPlanView plan={plan} demo={demo} /> : !planError && <p className="cs-placeholder">输入目标后查看装配方案（四档能力区分 / 缺失建议卡 / 人工确认点）</p>}
    </section>
  );
}
