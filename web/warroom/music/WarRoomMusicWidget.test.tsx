// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WarRoomModeKey } from "../modes";
import { type FakeAudioContext, fakeMusicEnvironment } from "../test-support/fakeAudio";
import { MUSIC_STORAGE_KEY } from "./choice";
import { WarRoomMusic } from "./engine";
import { WarRoomMusicWidget } from "./WarRoomMusicWidget";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | undefined;
let host: HTMLDivElement;
let contexts: FakeAudioContext[];
let music: WarRoomMusic;

async function mount(mode: WarRoomModeKey) {
  await act(async () => root?.render(<WarRoomMusicWidget mode={mode} />));
  await act(async () => vi.advanceTimersByTimeAsync(30));
}

const $ = (selector: string) => host.querySelector(selector) as HTMLElement | null;
const click = async (selector: string) => {
  await act(async () => $(selector)?.click());
  await act(async () => vi.advanceTimersByTimeAsync(30));
};
const stored = () => JSON.parse(localStorage.getItem(MUSIC_STORAGE_KEY) ?? "null");

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  contexts = [];
  music = new WarRoomMusic(fakeMusicEnvironment(contexts, undefined, Math.random));
  (globalThis as { __warMusic?: WarRoomMusic }).__warMusic = music;
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = undefined;
  host.remove();
  vi.useRealTimers();
  delete (globalThis as { __warMusic?: unknown }).__warMusic;
});

describe("WarRoomMusicWidget", () => {
  it("starts off with only the toggle and stores nothing until changed", async () => {
    await mount("flat");
    expect($(".wmusic-toggle")?.title).toBe("开启配乐");
    expect($(".wmusic-name")).toBeNull();
    expect(music.status.playing).toBe(false);
    expect(localStorage.getItem(MUSIC_STORAGE_KEY)).toBeNull();
    await click(".wmusic-toggle");
    expect($(".wmusic-toggle")?.className).toBe("wmusic-toggle on");
    expect($(".wmusic-name")?.textContent).toBe("楼板之间");
    expect(music.status).toMatchObject({ playing: true, trackId: "flat-1" });
    expect(stored()).toEqual({ on: true, idx: 0, vol: 0.32 });
  });

  it("a stored {on, idx 7, vol 2} plays track 7 mod 3 at full volume; a skip brings the index back", async () => {
    localStorage.setItem(MUSIC_STORAGE_KEY, JSON.stringify({ on: true, idx: 7, vol: 2 }));
    await mount("forge");
    expect($(".wmusic-name")?.textContent).toBe("锻造节奏");
    expect(music.currentTrackId).toBe("forge-2");
    expect(($(".wmusic-vol") as HTMLInputElement).value).toBe("100");
    await click('[title="下一首"]');
    expect($(".wmusic-name")?.textContent).toBe("黑洞引力");
    expect(stored()).toEqual({ on: true, idx: 2, vol: 1 });
    await click('[title="下一首"]');
    await click('[title="上一首"]');
    await click('[title="上一首"]');
    expect(stored().idx).toBe(1);
  });

  it("a new mode plays its own track at the same index", async () => {
    localStorage.setItem(MUSIC_STORAGE_KEY, JSON.stringify({ on: true, idx: 2, vol: 0.5 }));
    await mount("flat");
    expect(music.currentTrackId).toBe("flat-3");
    await mount("waterfall");
    expect(music.currentTrackId).toBe("waterfall-3");
    expect($(".wmusic-name")?.textContent).toBe("清流");
  });

  it("the volume slider changes the loudness without restarting the track", async () => {
    localStorage.setItem(MUSIC_STORAGE_KEY, JSON.stringify({ on: true, idx: 0, vol: 0.32 }));
    await mount("grid");
    contexts[0].currentTime = 2;
    await act(async () => vi.advanceTimersByTimeAsync(30));
    const step = music.status.step;
    const slider = $(".wmusic-vol") as HTMLInputElement;
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
      set?.call(slider, "70");
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(music.status.step).toBe(step); // no restart from step 0
    expect(contexts).toHaveLength(1);
    expect(stored()).toEqual({ on: true, idx: 0, vol: 0.7 });
    expect(slider.value).toBe("70");
  });

  it("switching off stops the music; leaving the war room stops it and gives the context back", async () => {
    await mount("radar");
    await click(".wmusic-toggle");
    expect(music.status.playing).toBe(true);
    await click(".wmusic-toggle");
    expect(music.status.playing).toBe(false);
    expect($(".wmusic-name")).toBeNull();
    await click(".wmusic-toggle");
    await act(async () => root?.unmount());
    root = undefined;
    expect(music.status.playing).toBe(false);
    await act(async () => vi.advanceTimersByTimeAsync(10000));
    expect(contexts[0].state).toBe("closed");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a broken storage entry leaves the music off", async () => {
    localStorage.setItem(MUSIC_STORAGE_KEY, '{"on":"yes","idx":"x"');
    await mount("hive");
    expect(music.status.playing).toBe(false);
    expect($(".wmusic-toggle")?.title).toBe("开启配乐");
  });
});
