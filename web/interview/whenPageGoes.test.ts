// @vitest-environment jsdom
// A page that goes lets go of its audio contexts and microphone captures:
// the web view keeps them, with their threads, after a reload otherwise.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

class FakeTrack {
  readyState: "live" | "ended" = "live";
  stop = vi.fn(() => {
    this.readyState = "ended";
  });
}

class FakeContext {
  static made: FakeContext[] = [];
  state = "running";
  close = vi.fn(async () => {
    this.state = "closed";
  });
  constructor() {
    FakeContext.made.push(this);
  }
  resume = async () => undefined;
  createMediaStreamSource = () => ({ connect: vi.fn(), disconnect: vi.fn() });
  createScriptProcessor = () => ({ connect: vi.fn(), disconnect: vi.fn(), onaudioprocess: null });
  createGain = () => ({ gain: { value: 1 }, connect: vi.fn(), disconnect: vi.fn() });
  destination = {};
}

const stream = () => {
  const tracks = [new FakeTrack()];
  return { tracks, getTracks: () => tracks };
};

function pageGoes(persisted: boolean) {
  window.dispatchEvent(Object.assign(new Event("pagehide"), { persisted }));
}

beforeEach(() => {
  vi.resetModules();
  FakeContext.made = [];
  vi.stubGlobal("AudioContext", FakeContext);
});
afterEach(() => vi.unstubAllGlobals());

async function holdAll() {
  const opened = [stream(), stream()];
  let next = 0;
  vi.stubGlobal("navigator", { mediaDevices: { getUserMedia: async () => opened[next++] } });
  const mic = await import("./audio/micCapture");
  const audio = await import("./audio/audioContext");
  await mic.openMicrophone();
  await mic.openMicrophone();
  // the first capture was ended by its user; a graph torn down before the page goes is not closed again
  opened[0].tracks[0].stop();
  const tornDown = mic.connectMicGraph(stream() as unknown as MediaStream, () => undefined);
  tornDown.teardown();
  const graph = mic.connectMicGraph(stream() as unknown as MediaStream, () => undefined);
  const playback = audio.getAudioContext();
  return { opened, audio, playback, graph, tornDown };
}

describe("when the page goes", () => {
  it("stops the live captures and closes the playback and microphone contexts", async () => {
    const { opened, audio, playback, graph, tornDown } = await holdAll();
    pageGoes(false);
    expect(opened.map((s) => s.tracks[0].readyState)).toEqual(["ended", "ended"]);
    expect(opened[1].tracks[0].stop).toHaveBeenCalledTimes(1);
    expect((graph.ctx as unknown as FakeContext).close).toHaveBeenCalledTimes(1);
    expect((tornDown.ctx as unknown as FakeContext).close).toHaveBeenCalledTimes(1);
    expect((playback as unknown as FakeContext).close).toHaveBeenCalledTimes(1);
    // a page that stays after all plays on a new context
    expect(audio.getAudioContext()).not.toBe(playback);
  });

  it("keeps everything for a page kept to be shown again", async () => {
    const { opened, playback, graph } = await holdAll();
    pageGoes(true);
    expect(opened[1].tracks[0].stop).not.toHaveBeenCalled();
    expect((graph.ctx as unknown as FakeContext).close).not.toHaveBeenCalled();
    expect((playback as unknown as FakeContext).close).not.toHaveBeenCalled();
  });
});
