// Mounts the interview's avatar stage and picker on their own, with a speech
// player whose loudness drives the mouth, so browser checks can switch
// personas, speak, play audio and unmount, and read the stage's debug handle.
import { useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import "../../interview/avatar/avatar.css";
import { AvatarPicker } from "../../interview/avatar/AvatarPicker";
import { AvatarStage } from "../../interview/avatar/AvatarStage";
import type { SessionStatus } from "../../interview/avatar/labels";
import { createLevelMeter, type LevelMeter } from "../../interview/audio/levelMeter";
import type { SpeechLine } from "../../interview/avatar/motion";
import { BUILTIN_PERSONAS } from "../../interview/avatar/personas";

interface View {
  avatarId: string;
  speech: SpeechLine[] | null;
  status: SessionStatus;
}

let ctx: AudioContext | null = null;
let meter: LevelMeter | null = null;
let playing: AudioBufferSourceNode | null = null;
const level = () => meter?.level() ?? 0;
// ?rng=<n> makes every draw of blinks and saccades that number
const fixed = new URLSearchParams(location.search).get("rng");
const rng = fixed === null ? undefined : () => Number(fixed);

let setView: (v: View) => void = () => {};
let view: View = { avatarId: "velka", speech: null, status: "listening" };

function Harness() {
  const [v, set] = useState(view);
  setView = (next) => {
    view = next;
    set(next);
  };
  const caption = v.speech?.[0]?.text ?? "";
  return (
    <>
      <AvatarStage status={v.status} speech={v.speech} caption={caption} emotion="joy" avatarId={v.avatarId} avatars={BUILTIN_PERSONAS} audioLevel={level} rng={rng} />
      <div style={{ position: "absolute", left: 500, bottom: 20 }}>
        <AvatarPicker value={v.avatarId} onChange={(id) => setView({ ...view, avatarId: id })} avatars={BUILTIN_PERSONAS} />
      </div>
    </>
  );
}

let root: Root | null = null;
const mount = () => {
  root = createRoot(document.getElementById("root")!);
  root.render(<Harness />);
};

const api = {
  mount,
  unmount() {
    root?.unmount();
    root = null;
  },
  show: (avatarId: string) => setView({ ...view, avatarId }),
  speak: (speech: SpeechLine[] | null, status: SessionStatus = speech ? "speaking" : "listening") => setView({ ...view, speech, status }),
  /** plays a WAV file (base64) through the level meter; resolves to its length in ms */
  async play(base64: string): Promise<number> {
    ctx ??= new AudioContext();
    meter ??= createLevelMeter(ctx);
    await ctx.resume();
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const buffer = await ctx.decodeAudioData(bytes.buffer);
    playing?.stop();
    const source = ctx.createBufferSource();
    playing = source;
    source.buffer = buffer;
    source.connect(meter.input);
    // spoken as the interview speaks its replies: the stage hears it is speaking, for as long as the sound plays
    source.onended = () => {
      if (playing === source) setView({ ...view, status: "listening" });
    };
    setView({ ...view, status: "speaking" });
    source.start();
    return Math.round(buffer.duration * 1000);
  },
  stopAudio() {
    playing?.stop();
    playing = null;
  },
  level,
};

(window as unknown as { __stageHarness: typeof api }).__stageHarness = api;
mount();
