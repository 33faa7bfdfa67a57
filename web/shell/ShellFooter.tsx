// The footer: what the console does and does not do, the running version once
// known, and the feedback button with what it did.
import type { Feedback } from "./useFeedback";

export function ShellFooter({ version, feedback }: { version: string; feedback: Feedback }) {
  return (
    <footer className="orvd-foot">
      <span title="命令仅生成 Intent/Plan Preview · 执行/授权/验收由 A 与 C 完成">本应用只帮你规划和预览，未经你确认不会真正执行操作</span>
      <span>数据真实性与验证状态以徽标为准（动画只是演示）</span>
      {version && (
        <span data-testid="orvd-version" title="当前版本号">
          v{version}
        </span>
      )}
      <button type="button" className="orvd-feedback-btn" data-testid="orvd-feedback" title="复制反馈页链接，在浏览器打开即可提交问题" onClick={() => void feedback.copy()}>
        问题反馈
      </button>
      {feedback.note && <span data-testid="orvd-feedback-note">{feedback.note}</span>}
    </footer>
  );
}
