// The loudness of the speech being played, for the avatar's mouth: audio sent
// into `input` goes on to the speakers and is measured on the way.

export interface LevelMeter {
  /** connect speech sources here instead of to the context's destination */
  readonly input: AudioNode;
  /** root mean square of the latest 1,024 samples, 0..1 */
  level(): number;
  dispose(): void;
}

export function createLevelMeter(ctx: BaseAudioContext, destination: AudioNode = ctx.destination): LevelMeter {
  const analyser = ctx.createAnalyser();
  analyser.fftSize = 1024;
  analyser.connect(destination);
  const samples = new Float32Array(analyser.fftSize);
  return {
    input: analyser,
    level() {
      analyser.getFloatTimeDomainData(samples);
      let sum = 0;
      for (const s of samples) sum += s * s;
      return Math.sqrt(sum / samples.length);
    },
    dispose() {
      analyser.disconnect();
    },
  };
}
