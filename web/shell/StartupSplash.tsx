import { useEffect, useRef, useState, type CSSProperties } from "react";
import { startFrameLoop, type FrameLoop } from "../lib/render/frameLoop";
import { playStartupChime } from "./chime";
import { buildSplashScene, drawSplashFrame } from "./splashScene";

type Phase = "show" | "fade" | "gone";

export const SPLASH_FADE_MS = 5000;
export const SPLASH_GONE_MS = 5900;

export const SLOGAN: readonly { ch: string; em: boolean }[] = [
  { ch: "把", em: false },
  { ch: "算", em: false },
  { ch: "力", em: false },
  { ch: "，", em: false },
  { ch: "变", em: false },
  { ch: "成", em: false },
  { ch: "生", em: true },
  { ch: "产", em: true },
  { ch: "力", em: true },
];

/** While `covering`, the splash hides the page whole: nothing under it draws. */
function SplashCanvas({ covering }: { covering: boolean }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const loopRef = useRef<FrameLoop>();

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return undefined;
    const scene = buildSplashScene();
    const fit = () => {
      const parent = canvas.parentElement;
      canvas.width = parent?.clientWidth ?? 0;
      canvas.height = parent?.clientHeight ?? 0;
    };
    fit();
    window.addEventListener("resize", fit);
    // the page's one frame scheduler: nothing drawn while the window is hidden
    const loop = startFrameLoop(() => drawSplashFrame(ctx, scene, canvas.width, canvas.height));
    loopRef.current = loop;
    return () => {
      loopRef.current = undefined;
      loop.stop();
      window.removeEventListener("resize", fit);
    };
  }, []);

  useEffect(() => (covering ? loopRef.current?.cover() : undefined), [covering]);

  return <canvas ref={canvasRef} />;
}

/** The full-window start-up splash: shown 5 s, faded in 0.9 s, then removed. Never takes input. */
export function StartupSplash() {
  const [phase, setPhase] = useState<Phase>("show");

  useEffect(() => {
    playStartupChime();
    const fade = setTimeout(() => setPhase("fade"), SPLASH_FADE_MS);
    const gone = setTimeout(() => setPhase("gone"), SPLASH_GONE_MS);
    return () => {
      clearTimeout(fade);
      clearTimeout(gone);
    };
  }, []);

  if (phase === "gone") return null;
  return (
    <div className={phase === "fade" ? "orvd-splash out" : "orvd-splash"} aria-hidden="true" data-testid="orvd-splash">
      <SplashCanvas covering={phase === "show"} />
      <div className="brand">orvik 桌面指挥台</div>
      <div className="slogan">
        {SLOGAN.map(({ ch, em }, i) => (
          <span key={i} className={em ? "em" : undefined} style={{ "--i": i } as CSSProperties}>
            {ch}
          </span>
        ))}
      </div>
      <div className="bar">
        <div className="bar-fill" />
      </div>
      <div className="hint">Tessarin正在唤醒神经网络…</div>
    </div>
  );
}
