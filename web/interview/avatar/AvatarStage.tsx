// The interview's speaking avatar: one canvas per persona, a cover while the
// model loads or when it cannot be shown (the interview then goes on as text),
// the status and emotion chips and the caption of the line being spoken. A
// lost WebGL context shows the text mode until the browser restores it; then
// the persona comes back on a new canvas.
import { useCallback, useEffect, useRef, useState } from "react";
import { onSpeechSound, speechLevel } from "../audio/audioContext";
import { emotionLabel, STATUS_LABELS, type SessionStatus } from "./labels";
import type { Rng, SpeechLine } from "./motion";
import { builtinPersona, findPersona, type AvatarPersona } from "./personas";
import { useStageEngine, type LiveStage, type StageState } from "./useStageEngine";

export interface AvatarStageProps {
  status: SessionStatus;
  speech: readonly SpeechLine[] | null;
  caption: string;
  emotion?: string | null;
  avatarId?: string | null;
  avatars: readonly AvatarPersona[];
  /** the level of the speech audio playing now (0..1), read every frame; the interview's own speech when not given */
  audioLevel?: () => number;
  /** subscribes a call for each time speech is about to sound (the figure wakes); the interview's own speech when not given */
  soundStarts?: (listener: () => void) => () => void;
  /** numbers in 0..1 for blinks and saccades; the browser's random numbers when not given */
  rng?: Rng;
}

function PersonaCanvas({
  persona,
  speech,
  speaking,
  audioLevel,
  soundStarts,
  rng,
  onState,
  onRestored,
}: LiveStage & {
  persona: AvatarPersona;
  soundStarts: (listener: () => void) => () => void;
  rng?: Rng;
  onState: (s: StageState) => void;
  /** the lost context is back: this canvas is done with */
  onRestored: () => void;
}) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const live = useRef<LiveStage>({ speech, speaking, audioLevel });
  live.current = { speech, speaking, audioLevel };
  // one canvas and one engine per persona; the parent keys this component by it
  const [mountWith] = useState(() => ({ persona, rng, onRestored }));
  const { engineRef, ready } = useStageEngine(canvasRef, mountWith, live, onState);

  useEffect(() => {
    engineRef.current?.setSpeech(speech);
  }, [engineRef, speech]);
  useEffect(() => {
    engineRef.current?.setSpeaking(speaking);
  }, [engineRef, speaking]);
  // speech queued to sound wakes the figure, whoever plays it
  useEffect(() => soundStarts(() => engineRef.current?.wake()), [engineRef, soundStarts]);

  return <canvas ref={canvasRef} className="iv-stage-canvas" aria-hidden={!ready} data-layer="backdrop" />;
}

export function AvatarStage({ status, speech, caption, emotion, avatarId, avatars, audioLevel = speechLevel, soundStarts = onSpeechSound, rng }: AvatarStageProps) {
  const persona = avatars.length > 0 ? findPersona(avatars, avatarId) : builtinPersona(avatarId);
  const [stage, setStage] = useState<StageState>({ state: "loading" });
  // a canvas whose context was lost and restored is replaced by a new one
  const [canvasRound, setCanvasRound] = useState(0);
  const nextCanvas = useCallback(() => setCanvasRound((n) => n + 1), []);
  const key = `${persona.id}|${persona.file}|${persona.absPath ?? ""}|${canvasRound}`;
  const captionOn = status === "speaking" && caption !== "";

  return (
    <div className={`iv-stage st-${status}`} data-testid="iv-stage" data-stage={stage.state}>
      <PersonaCanvas
        key={key}
        persona={persona}
        speech={speech}
        speaking={status === "speaking"}
        audioLevel={audioLevel}
        soundStarts={soundStarts}
        rng={rng}
        onState={setStage}
        onRestored={nextCanvas}
      />
      {stage.state !== "ready" && (
        <div className="iv-stage-cover" role="status">
          {stage.state === "loading" && <span className="iv-stage-loading">数字人正在登台…</span>}
          {stage.state === "degraded" && (
            <div className="iv-stage-fallback" data-testid="iv-stage-fallback">
              <strong>数字人未就绪：纯文字模式</strong>
              <p>形象加载失败，不影响访谈——下面的对话照常进行。</p>
              {stage.detail && <p className="iv-stage-detail">{stage.detail}</p>}
            </div>
          )}
        </div>
      )}
      <div className="iv-chips">
        <span className={`iv-chip iv-chip-${status}`} data-testid="iv-stage-status">
          {STATUS_LABELS[status]}
        </span>
        {emotion && status !== "idle" && <span className="iv-chip iv-chip-emotion">{emotionLabel(emotion)}</span>}
      </div>
      <div className={captionOn ? "iv-caption on" : "iv-caption"} aria-live="polite">
        {captionOn ? caption : ""}
      </div>
    </div>
  );
}
