// What shows before the frame runs: the start, or why it failed with a retry.
export function BootScreen({ error, retry }: { error: string; retry: () => void }) {
  if (!error) return <div className="orvd-boot">正在启动桌面指挥台…</div>;
  return (
    <div className="orvd-boot" data-testid="orvd-boot-error">
      启动失败：{error}
      <button type="button" style={{ marginLeft: 12 }} onClick={retry}>
        重试
      </button>
    </div>
  );
}
