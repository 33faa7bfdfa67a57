// The music control in the war-room stage: on/off, previous, track name, next
// and volume. The choice is stored on every change; leaving the war room
// stops the music and lets the engine give its audio context back.
import { useEffect, useRef, useState } from "react";
import type { WarRoomModeKey } from "../modes";
import { readChoice, writeChoice, type MusicChoice } from "./choice";
import { warMusic } from "./engine";
import { WAR_TRACKS } from "./tracks";

export function WarRoomMusicWidget({ mode }: { mode: WarRoomModeKey }) {
  const [choice, setChoice] = useState<MusicChoice>(readChoice);
  const [trackName, setTrackName] = useState("");
  const stored = useRef(false);
  const tracks = WAR_TRACKS[mode];

  // before the track effect: a track starts at the volume chosen
  useEffect(() => warMusic().setVolume(choice.vol), [choice.vol]);

  useEffect(() => {
    const engine = warMusic();
    if (!choice.on) {
      engine.stop();
      setTrackName("");
      return;
    }
    const track = tracks[choice.idx % tracks.length];
    setTrackName(track.name);
    void engine.play(track);
    // the volume has its own effect; a change of it alone must not restart the track
  }, [choice.on, choice.idx, tracks]);

  useEffect(() => {
    // the first render shows what was read; only later changes are written back
    if (stored.current) writeChoice(choice);
    stored.current = true;
  }, [choice]);

  useEffect(() => () => warMusic().release(), []);

  const update = (patch: Partial<MusicChoice>) => setChoice((c) => ({ ...c, ...patch }));
  const skip = (by: number) => update({ idx: (((choice.idx + by) % tracks.length) + tracks.length) % tracks.length });

  return (
    <div className="wmusic" data-hud-edge="right">
      <button type="button" className={choice.on ? "wmusic-toggle on" : "wmusic-toggle"} title={choice.on ? "关闭配乐" : "开启配乐"} onClick={() => update({ on: !choice.on })}>
        🎵
      </button>
      {choice.on && (
        <>
          <button type="button" className="wmusic-skip" title="上一首" onClick={() => skip(-1)}>
            ◀
          </button>
          <span className="wmusic-name" title="当前曲目">
            {trackName || "…"}
          </span>
          <button type="button" className="wmusic-skip" title="下一首" onClick={() => skip(1)}>
            ▶
          </button>
          <input
            type="range"
            className="wmusic-vol"
            min={0}
            max={100}
            title="音量"
            value={Math.round(choice.vol * 100)}
            onChange={(e) => update({ vol: Number(e.target.value) / 100 })}
          />
        </>
      )}
    </div>
  );
}
