// The engine behind one persona's canvas: mounted once, its state told as the
// model loads, is ready or its context is lost, and given back on unmount.
import { useEffect, useRef, useState, type MutableRefObject, type RefObject } from "react";
import { convertFileSrc } from "../../bridge/deskhost";
import { CONTEXT_LOST, mountAvatarStage, type StageEngine } from "./engine";
import type { Rng, SpeechLine } from "./motion";
import type { AvatarPersona } from "./personas";

export type StageState = { state: "loading" } | { state: "ready" } | { state: "degraded"; detail: string };

export const OWN_MODEL_NEEDS_DESKTOP = "自带形象需桌面运行时（浏览器预览无法读取本地文件）";

/** Where a persona's model is fetched from, and the id its outfit rules go by. */
function modelSource(persona: AvatarPersona): { url: string; avatarId?: string } {
  if (persona.absPath) return { url: convertFileSrc(persona.absPath) };
  const base = import.meta.env.BASE_URL.replace(/\/$/, "");
  return { url: `${base}/avatars/${persona.file}`, avatarId: persona.id };
}

/** What the canvas shows now, read by the engine once it is in. */
export interface LiveStage {
  speech: readonly SpeechLine[] | null;
  /** the interview's reply is being spoken */
  speaking: boolean;
  audioLevel?: () => number;
}

/** What the engine is mounted with, once for the canvas's life. */
export interface MountWith {
  persona: AvatarPersona;
  rng?: Rng;
  /** the lost context is back: this canvas is done with */
  onRestored: () => void;
}

export function useStageEngine(
  canvasRef: RefObject<HTMLCanvasElement>,
  mountWith: MountWith,
  live: MutableRefObject<LiveStage>,
  onState: (s: StageState) => void,
): { engineRef: MutableRefObject<StageEngine | null>; ready: boolean } {
  const engineRef = useRef<StageEngine | null>(null);
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let gone = false;
    let lost = false;
    let source: { url: string; avatarId?: string };
    try {
      source = modelSource(mountWith.persona);
    } catch {
      onState({ state: "degraded", detail: OWN_MODEL_NEEDS_DESKTOP });
      return;
    }
    onState({ state: "loading" });
    mountAvatarStage(canvasRef.current!, {
      modelUrl: source.url,
      avatarId: source.avatarId,
      rng: mountWith.rng,
      audioLevel: () => live.current.audioLevel?.() ?? 0,
      onContextLost: () => {
        lost = true;
        if (gone) return;
        setReady(false);
        onState({ state: "degraded", detail: CONTEXT_LOST });
      },
      onContextRestored: () => {
        if (!gone) mountWith.onRestored();
      },
    }).then(
      (engine) => {
        if (gone) return engine.dispose();
        engineRef.current = engine;
        engine.setSpeech(live.current.speech);
        engine.setSpeaking(live.current.speaking);
        if (lost) return;
        setReady(true);
        onState({ state: "ready" });
      },
      (err: unknown) => {
        if (!gone) onState({ state: "degraded", detail: err instanceof Error ? err.message : String(err) });
      },
    );
    return () => {
      gone = true;
      engineRef.current?.dispose();
      engineRef.current = null;
    };
  }, [canvasRef, mountWith, live, onState]);
  return { engineRef, ready };
}
