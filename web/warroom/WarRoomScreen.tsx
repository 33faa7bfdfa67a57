// The war room: a display wall of the agent graph in twelve modes over the
// demo or replay stream, with the HUD and generated music. It never shows the
// backend's data; in the real data modes it says it shows the demo stream.
import "./warroom.css";
import { useCallback, useEffect, useRef, useState } from "react";
import { createNeuralSource } from "../lib/neural-graph/sources";
import { WarRoomHud } from "./hud/WarRoomHud";
import { WAR_3D_MODES, WAR_ROOM_MODES, type WarRoomModeKey, type WarSnapshot } from "./modes";
import { WarRoomMusicWidget } from "./music/WarRoomMusicWidget";
import { usePainter2d } from "./usePainter2d";
import { useScene3d, type SceneCanvas } from "./useScene3d";

export const DEMO_STREAM_NOTE = "远程生产数据源接入中（当前展示 Mock 演示流）";
const NO_WEBGL_HINT = "当前环境不支持 3D 渲染（WebGL 不可用），请切换到 2D 模式（离子回路/雷达/矩阵雨/蜂巢/瀑布）";

const LEGEND = [
  ["#3fb950", "成功"],
  ["#58a6ff", "执行中"],
  ["#d29922", "排队"],
  ["#c9a7ff", "等待"],
  ["#f85149", "失败"],
  ["#f0883e", "阻断"],
] as const;

type Status = "loading" | "ok" | "error";

/** The demo source that plays for a data mode: the recording in "replay", the mock stream in every other. */
const shownModeOf = (dataMode: string) => (dataMode === "replay" ? "replay" : "mock");

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function WarRoomScreen({ dataMode }: { dataMode: string }) {
  const [mode, setMode] = useState<WarRoomModeKey>("flat");
  const [snapshot, setSnapshot] = useState<WarSnapshot | undefined>(undefined);
  const [status, setStatus] = useState<Status>("loading");
  const [note, setNote] = useState("");
  const [noWebgl, setNoWebgl] = useState(false);
  const latest = useRef<WarSnapshot | undefined>(undefined);
  const canvas3d = useRef<SceneCanvas | null>(null);
  const canvas2d = useRef<HTMLCanvasElement | null>(null);
  const is3d = WAR_3D_MODES.has(mode);

  useEffect(() => {
    setNote(dataMode === "controlled" || dataMode === "live" ? DEMO_STREAM_NOTE : "");
    let source;
    try {
      source = createNeuralSource(shownModeOf(dataMode));
    } catch (err) {
      setStatus("error");
      setNote(messageOf(err));
      return;
    }
    let mounted = true;
    source.start({
      onSnapshot(view) {
        if (!mounted) return;
        latest.current = view;
        setSnapshot(view);
        setStatus("ok");
      },
      onError(err) {
        if (!mounted) return;
        setStatus("error");
        setNote(messageOf(err));
      },
    });
    return () => {
      mounted = false;
      source.stop();
    };
  }, [dataMode]);

  const onWebgl = useCallback((available: boolean) => setNoWebgl(!available), []);
  useScene3d(canvas3d, is3d ? mode : undefined, latest, snapshot, onWebgl);
  usePainter2d(canvas2d, is3d ? undefined : mode, latest, snapshot);
  useEffect(() => {
    // the no-WebGL hint belongs to the 3D modes only
    if (!is3d) setNoWebgl(false);
  }, [is3d]);

  // the HUD labels what it shows: the war room never shows the backend's data, whatever the shell's mode
  const shownMode = shownModeOf(dataMode);
  const info = WAR_ROOM_MODES.find((m) => m.key === mode) ?? WAR_ROOM_MODES[0];
  const hasNodes = (snapshot?.nodes.length ?? 0) > 0;

  return (
    <div className="warroom" data-testid="orvd-page-warroom">
      <div className="warroom-bar">
        {WAR_ROOM_MODES.map((m) => (
          <button key={m.key} type="button" className={m.key === mode ? "warroom-mode on" : "warroom-mode"} onClick={() => setMode(m.key)}>
            {m.icon} {m.name} <span className={`warroom-dim ${m.dim === "3D" ? "d3" : "d2"}`}>{m.dim}</span>
          </button>
        ))}
      </div>
      <div className="warroom-stage" data-dim={info.dim}>
        {/* the 2D painters paint the whole stage under the HUD; the 3D scene only where the HUD leaves it free */}
        {is3d ? <canvas key={mode} ref={canvas3d} /> : <canvas key="2d" ref={canvas2d} data-layer="backdrop" />}
        {status === "loading" && (
          <div className="warroom-hint" data-layer="overlay">
            正在加载作战大屏数据…
          </div>
        )}
        {status === "error" && (
          <div className="warroom-hint warn" data-layer="overlay">
            {note}
          </div>
        )}
        {status === "ok" && !hasNodes && (
          <div className="warroom-hint" data-layer="overlay">
            暂无节点数据（等待任务或切换数据模式）
          </div>
        )}
        {status === "ok" && note && (
          <div className="warroom-note" data-hud-edge="top">
            {note}
          </div>
        )}
        {noWebgl && (
          <div className="warroom-hint" data-layer="overlay">
            {NO_WEBGL_HINT}
          </div>
        )}
        {status === "ok" && hasNodes && !noWebgl && snapshot && <WarRoomHud mode={mode} data={snapshot} dataMode={shownMode} />}
        <WarRoomMusicWidget mode={mode} />
        {is3d && status === "ok" && !noWebgl && (
          <div className="warroom-tip" data-layer="overlay" style={{ bottom: 150 }}>
            🖱 拖拽旋转 · 滚轮缩放 · 自动巡游中
          </div>
        )}
      </div>
      <div className="warroom-legend">
        <span className="warroom-mode-title">
          {info.icon} {info.name}（{info.dim}）
        </span>
        {LEGEND.map(([colour, word]) => (
          <span key={word}>
            <i className="dot" style={{ background: colour }} />
            {word}
          </span>
        ))}
      </div>
    </div>
  );
}
