// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DESKHOST_GLOBAL } from "../../bridge/deskhost";
import { AvatarStage, type AvatarStageProps } from "./AvatarStage";
import { OWN_MODEL_NEEDS_DESKTOP } from "./useStageEngine";
import type { StageEngine } from "./engine";
import { BUILTIN_PERSONAS, withExtraPersonas } from "./personas";

/** Every mount the stage asks for, answered by the test. */
interface Mount {
  canvas: HTMLCanvasElement;
  options: { modelUrl?: string; avatarId?: string };
  engine: StageEngine & { setSpeech: ReturnType<typeof vi.fn>; setSpeaking: ReturnType<typeof vi.fn>; wake: ReturnType<typeof vi.fn>; dispose: ReturnType<typeof vi.fn> };
  resolve: () => Promise<void>;
  reject: (err: Error) => Promise<void>;
}
const mounts: Mount[] = [];

vi.mock("./engine", () => ({
  mountAvatarStage: (canvas: HTMLCanvasElement, options: Mount["options"]) =>
    new Promise<StageEngine>((resolve, reject) => {
      const engine = { setSpeech: vi.fn(), setSpeaking: vi.fn(), wake: vi.fn(), dispose: vi.fn() };
      mounts.push({
        canvas,
        options,
        engine,
        resolve: () => act(async () => resolve(engine)),
        reject: (err) => act(async () => reject(err)),
      });
    }),
}));

const props = (over: Partial<AvatarStageProps> = {}): AvatarStageProps => ({
  status: "listening",
  speech: null,
  caption: "",
  emotion: null,
  avatarId: null,
  avatars: [],
  ...over,
});

const stage = () => screen.getByTestId("iv-stage");
const EXTRA = withExtraPersonas([{ id: "extra:mine", name: "我的形象", path: "/home/u/.config/orvik/avatars-extra/mine.vrm" }]);

beforeEach(() => {
  mounts.length = 0;
});
afterEach(() => {
  cleanup();
  delete (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL];
});

describe("avatar stage", () => {
  it("loads the first built-in persona by default and is ready once its engine arrives", async () => {
    render(<AvatarStage {...props()} />);
    expect(mounts).toHaveLength(1);
    expect(mounts[0].options).toMatchObject({ modelUrl: "/avatars/velka.vrm", avatarId: "velka" });
    expect(stage().dataset.stage).toBe("loading");
    expect(screen.getByRole("status").textContent).toBe("数字人正在登台…");
    expect(mounts[0].canvas.getAttribute("aria-hidden")).toBe("true");
    await mounts[0].resolve();
    expect(stage().dataset.stage).toBe("ready");
    expect(screen.queryByRole("status")).toBeNull();
    expect(mounts[0].canvas.getAttribute("aria-hidden")).toBe("false");
  });

  it("degrades to text mode with the failure's message", async () => {
    render(<AvatarStage {...props()} />);
    await mounts[0].reject(new Error("stage: 模型不是有效 VRM"));
    expect(stage().dataset.stage).toBe("degraded");
    const fallback = screen.getByTestId("iv-stage-fallback");
    expect(fallback.textContent).toContain("数字人未就绪：纯文字模式");
    expect(fallback.textContent).toContain("形象加载失败，不影响访谈——下面的对话照常进行。");
    expect(fallback.textContent).toContain("stage: 模型不是有效 VRM");
  });

  it("starts again on a new canvas for another persona and disposes the old engine", async () => {
    const view = render(<AvatarStage {...props({ avatars: BUILTIN_PERSONAS })} />);
    await mounts[0].resolve();
    view.rerender(<AvatarStage {...props({ avatars: BUILTIN_PERSONAS, avatarId: "tovan" })} />);
    expect(mounts[0].engine.dispose).toHaveBeenCalledTimes(1);
    expect(mounts[1].options).toMatchObject({ modelUrl: "/avatars/tovan.vrm", avatarId: "tovan" });
    expect(mounts[1].canvas).not.toBe(mounts[0].canvas);
    expect(stage().dataset.stage).toBe("loading");
  });

  it("disposes at once an engine that arrives after the persona changed or the stage went away", async () => {
    const view = render(<AvatarStage {...props()} />);
    view.rerender(<AvatarStage {...props({ avatarId: "brisna" })} />);
    await mounts[0].resolve();
    expect(mounts[0].engine.dispose).toHaveBeenCalledTimes(1);
    expect(stage().dataset.stage).toBe("loading");
    view.unmount();
    await mounts[1].resolve();
    expect(mounts[1].engine.dispose).toHaveBeenCalledTimes(1);
  });

  it("disposes its engine when it goes away", async () => {
    const view = render(<AvatarStage {...props()} />);
    await mounts[0].resolve();
    view.unmount();
    expect(mounts[0].engine.dispose).toHaveBeenCalledTimes(1);
  });

  it("leaves exactly one engine running under StrictMode's double effects", async () => {
    render(
      <StrictMode>
        <AvatarStage {...props()} />
      </StrictMode>,
    );
    for (const m of mounts) await m.resolve();
    const live = mounts.filter((m) => m.engine.dispose.mock.calls.length === 0);
    expect(live).toHaveLength(1);
    expect(stage().dataset.stage).toBe("ready");
  });

  it("hands the spoken lines to the engine, the ones set before it arrived first", async () => {
    const lines = [{ startMs: 0, endMs: 900, text: "你好" }];
    const view = render(<AvatarStage {...props({ speech: lines })} />);
    await mounts[0].resolve();
    expect(mounts[0].engine.setSpeech).toHaveBeenLastCalledWith(lines);
    view.rerender(<AvatarStage {...props({ speech: null })} />);
    expect(mounts[0].engine.setSpeech).toHaveBeenLastCalledWith(null);
  });

  it("tells the engine while the reply is spoken and wakes it whenever speech is about to sound", async () => {
    const listeners = new Set<() => void>();
    const soundStarts = (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    };
    const { rerender, unmount } = render(<AvatarStage {...props({ status: "speaking", soundStarts })} />);
    await mounts[0].resolve();
    expect(mounts[0].engine.setSpeaking).toHaveBeenLastCalledWith(true);
    rerender(<AvatarStage {...props({ status: "listening", soundStarts })} />);
    expect(mounts[0].engine.setSpeaking).toHaveBeenLastCalledWith(false);
    for (const listener of listeners) listener();
    expect(mounts[0].engine.wake).toHaveBeenCalledTimes(1);
    unmount();
    expect(listeners.size).toBe(0);
  });

  it("cannot load a user's own model outside the desktop shell", () => {
    render(<AvatarStage {...props({ avatars: EXTRA, avatarId: "extra:mine" })} />);
    expect(mounts).toHaveLength(0);
    expect(stage().dataset.stage).toBe("degraded");
    expect(screen.getByTestId("iv-stage-fallback").textContent).toContain(OWN_MODEL_NEEDS_DESKTOP);
  });

  it("loads a user's own model through the shell's asset URL, without outfit rules", () => {
    (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL] = {
      invoke: vi.fn(),
      listen: vi.fn(),
      appVersion: vi.fn(),
      convertFileSrc: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
    };
    render(<AvatarStage {...props({ avatars: EXTRA, avatarId: "extra:mine" })} />);
    expect(mounts[0].options.modelUrl).toBe(`asset://localhost/${encodeURIComponent("/home/u/.config/orvik/avatars-extra/mine.vrm")}`);
    expect(mounts[0].options.avatarId).toBeUndefined();
  });

  it.each([
    ["speaking with a caption", "speaking", "第一句", "iv-caption on", "第一句"],
    ["speaking without a caption", "speaking", "", "iv-caption", ""],
    ["listening keeps the caption away", "listening", "第一句", "iv-caption", ""],
  ] as const)("caption: %s", (_, status, caption, className, text) => {
    const { container } = render(<AvatarStage {...props({ status, caption })} />);
    const line = container.querySelector(".iv-caption")!;
    expect(line.className).toBe(className);
    expect(line.textContent).toBe(text);
  });

  it.each([
    ["speaking", "joy", "说话中", "开心"],
    ["thinking", "wistful", "思考中", "wistful"],
    ["idle", "joy", "未开始", null],
    ["listening", null, "倾听中", null],
  ] as const)("chips while %s with emotion %s", (status, emotion, label, emotionText) => {
    const { container } = render(<AvatarStage {...props({ status, emotion })} />);
    const chip = screen.getByTestId("iv-stage-status");
    expect([chip.className, chip.textContent]).toEqual([`iv-chip iv-chip-${status}`, label]);
    expect(container.querySelector(".iv-chip-emotion")?.textContent ?? null).toBe(emotionText);
    expect(stage().className).toBe(`iv-stage st-${status}`);
  });
});
