// The war room: a display wall of the agent graph in twelve modes over the
// demo or replay stream, with the HUD and generated music. It never shows the
// backend's data; in the real data modes it says it shows the demo stream.
import "./warroom.css";
import { useCallback, useEffect, useRef, useState } from "react";
import { WarRoomHud } from "./hud/WarRoomHud";
import { ModeBar } from "./ModeBar";
import { ModeLegend } from "./ModeLegend";
import { WAR_3D_MODES, WAR_ROOM_MODES, type WarRoomModeKey } from "./modes";
import { WarRoomMusicWidget } from "./music/WarRoomMusicWidget";
import { StageHints } from "./StageHints";
import { usePainter2d } from "./usePainter2d";
import { useScene3d, type SceneCanvas } from "./useScene3d";
import { shownModeOf, useWarSource } from "./useWarSource";

export function WarRoomScreen({ dataMode }: { dataMode: string }) {
  const [mode, setMode] = useState<WarRoomModeKey>("flat");
  const [noWebgl, setNoWebgl] = useState(false);
  const { snapshot, latest, status, note } = useWarSource(dataMode);
  const canvas3d = useRef<SceneCanvas | null>(null);
  const canvas2d = useRef<HTMLCanvasElement | null>(null);
  const is3d = WAR_3D_MODES.has(mode);

  const onWebgl = useCallback((available: boolean) => setNoWebgl(!available), []);
  useScene3d(canvas3d, is3d ? mode : undefined, latest, snapshot, onWebgl);
  usePainter2d(canvas2d, is3d ? undefined : mode, latest, snapshot);
  useEffect(() => {
    // the no-WebGL hint belongs to the 3D modes only
    if (!is3d) setNoWebgl(false);
  }, [is3d]);

  const info = WAR_ROOM_MODES.find((m) => m.key === mode) ?? WAR_ROOM_MODES[0];
  const hasNodes = (snapshot?.nodes.length ?? 0) > 0;

  return (
    <div className="warroom" data-testid="orvd-page-warroom">
      <ModeBar mode={mode} choose={setMode} />
      <div className="warroom-stage" data-dim={info.dim}>
        {/* the 2D painters paint the whole stage under the HUD; the 3D scene only where the HUD leaves it free */}
        {is3d ? <canvas key={mode} ref={canvas3d} /> : <canvas key="2d" ref={canvas2d} data-layer="backdrop" />}
        <StageHints status={status} note={note} hasNodes={hasNodes} noWebgl={noWebgl} />
        {/* the HUD labels what it shows: the war room never shows the backend's data, whatever the shell's mode */}
        {status === "ok" && hasNodes && !noWebgl && snapshot && <WarRoomHud mode={mode} data={snapshot} dataMode={shownModeOf(dataMode)} />}
        <WarRoomMusicWidget mode={mode} />
        {is3d && status === "ok" && !noWebgl && (
          <div className="warroom-tip" data-layer="overlay" style={{ bottom: 150 }}>
            🖱 拖拽旋转 · 滚轮缩放 · 自动巡游中
          </div>
        )}
      </div>
      <ModeLegend info={info} />
    </div>
  );
}
