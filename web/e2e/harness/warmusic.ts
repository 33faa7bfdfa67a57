// Renders war-room tracks offline with the real voices and bus, so a check
// can listen to what the sequencer makes without a speaker or a clock.
import { Sequencer, buildBus, noiseBuffer, startNoiseBed } from "../../warroom/music/sequencer";
import { WAR_TRACKS } from "../../warroom/music/tracks";

export interface RenderFigures {
  peak: number;
  rms: number;
  /** RMS of each whole second */
  seconds: number[];
  notes: number;
}

async function renderTrack(id: string, seconds: number, volume: number): Promise<RenderFigures> {
  const track = Object.values(WAR_TRACKS)
    .flat()
    .find((t) => t.id === id);
  if (!track) throw new Error(`no track ${id}`);
  const rate = 44100;
  const ctx = new OfflineAudioContext(1, rate * seconds, rate);
  const bus = buildBus(ctx, volume);
  let noise: AudioBuffer | undefined;
  const getNoise = () => (noise ??= noiseBuffer(ctx));
  if (track.noise) startNoiseBed(bus, getNoise());
  const sequencer = new Sequencer(bus, track, 0.08, getNoise);
  const notes = sequencer.fillUntil(seconds);
  const samples = (await ctx.startRendering()).getChannelData(0);
  let peak = 0;
  let sum = 0;
  const perSecond: number[] = [];
  for (let s = 0; s < seconds; s++) {
    let part = 0;
    for (let i = s * rate; i < (s + 1) * rate; i++) {
      const v = samples[i];
      peak = Math.max(peak, Math.abs(v));
      part += v * v;
    }
    sum += part;
    perSecond.push(Math.sqrt(part / rate));
  }
  return { peak, rms: Math.sqrt(sum / samples.length), seconds: perSecond, notes };
}

Object.assign(window, {
  __renderWarTrack: renderTrack,
  __warTrackIds: Object.values(WAR_TRACKS)
    .flat()
    .map((t) => t.id),
});
