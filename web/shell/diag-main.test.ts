// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DESKHOST_GLOBAL } from "../bridge/deskhost";

type Answer = (args: Record<string, unknown>) => unknown;

function installShell(answers: Record<string, Answer>) {
  const calls: [string, Record<string, unknown>][] = [];
  Object.defineProperty(globalThis, DESKHOST_GLOBAL, {
    configurable: true,
    value: {
      invoke: async (command: string, args: Record<string, unknown>) => {
        calls.push([command, args]);
        const answer = answers[command];
        if (!answer) throw `Command ${command} not found`;
        return answer(args);
      },
    },
  });
  return calls;
}

async function loadPage() {
  vi.resetModules();
  document.body.innerHTML = '<div id="root"></div>';
  await import("./diag-main");
}

const logLines = () => (document.getElementById("diag-log")?.textContent ?? "").split("\n").map((l) => l.slice(13));
const settle = () => new Promise((r) => setTimeout(r, 0));
const press = async (id: string) => {
  document.getElementById(id)?.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  for (let i = 0; i < 5; i++) await settle();
};

beforeEach(() => {
  delete (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL];
  // jsdom draws nothing: a page without WebGL unless a case gives it a renderer
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});
afterEach(() => {
  delete (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL];
  vi.restoreAllMocks();
});

describe("diagnostic page", () => {
  it.each<[string | null, RegExp]>([
    ["llvmpipe (LLVM 15.0.6, 256 bits)", /^WebGL 渲染器: llvmpipe \(LLVM 15\.0\.6, 256 bits\)\n3D 画质: 软件渲染（每秒至多 20 帧/],
    ["NVIDIA GeForce RTX 3060/PCIe/SSE2", /^WebGL 渲染器: NVIDIA GeForce RTX 3060\/PCIe\/SSE2\n3D 画质: 完整（GPU）$/],
    [null, /^WebGL 渲染器: （无 WebGL）\n3D 画质: 完整（GPU）$/],
  ])("with the renderer %j says which renderer and which 3D quality were chosen", async (renderer, shown) => {
    const lost: string[] = [];
    const gl = renderer && {
      RENDERER: 0x1f01,
      getExtension: (name: string) => (name === "WEBGL_lose_context" ? { loseContext: () => lost.push(name) } : null),
      getParameter: (what: number) => (what === 0x1f01 ? renderer : null),
    };
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(() => gl as never);
    await loadPage();
    expect(document.getElementById("diag-render")?.textContent).toMatch(shown);
    // the probe's own context is given back
    expect(lost).toEqual(renderer ? ["WEBGL_lose_context"] : []);
  });

  it("shows the environment and keeps only the last 30 lines on screen", async () => {
    await loadPage();
    expect(document.getElementById("diag-env")?.textContent).toContain(`${DESKHOST_GLOBAL}: false`);
    expect(logLines()).toEqual([expect.stringMatching(/^env DPR=\d+ inner=\d+x\d+ deskhost=false$/), "diag 页面就绪"]);
    expect(document.getElementById("diag-log")?.textContent).toMatch(/^\d\d:\d\d:\d\d\.\d{3} env /);
    for (let i = 0; i < 40; i++) await press("diag-btn");
    expect(document.getElementById("diag-click-count")?.textContent).toBe("按钮点击: 40");
    const shown = logLines();
    expect(shown).toHaveLength(30);
    expect(shown[29]).toBe("click #40（clientX 路径见下）");
    expect(shown[0]).toBe("click #11（clientX 路径见下）");
  });

  it("probes the call channel: settings, then the refusal of an untrusted base", async () => {
    const calls = installShell({
      app_get_config: () => ({ dataMode: "controlled", apiBaseUrl: "https://cmd.example" }),
      run_detail: () => {
        throw "PERMISSION_DENIED: origin 不在可信白名单";
      },
    });
    await loadPage();
    await press("diag-ipc");
    expect(logLines().slice(-2)).toEqual(["IPC app_get_config ✓ dataMode=controlled identity=null", "IPC run_detail(未授权origin) → PERMISSION_DENIED: origin 不在可信白名单"]);
    expect(calls[1]).toEqual(["run_detail", { baseUrl: "http://192.0.2.1:1", tenantId: "t", runKey: "r" }]);
  });

  it("names the missing call object when there is no shell", async () => {
    await loadPage();
    await press("diag-ipc");
    await press("diag-artifacts");
    expect(logLines().slice(-2)).toEqual([`IPC 失败: 无 ${DESKHOST_GLOBAL}`, `产物探针失败: 无 ${DESKHOST_GLOBAL}`]);
  });

  it("runs the artifact probe only with a run key and skips content without artifacts", async () => {
    const calls = installShell({
      app_get_config: () => ({ apiBaseUrl: "https://cmd.example", tenantId: "acme" }),
      run_detail: () => ({ status: "succeeded" }),
      run_artifacts: () => ({ artifacts: [] }),
    });
    await loadPage();
    await press("diag-artifacts");
    expect(logLines().slice(-1)).toEqual(["产物探针：先填 run_key"]);
    expect(calls).toEqual([]);
    (document.getElementById("diag-runk") as HTMLInputElement).value = "  agentloop:goal-1 ";
    await press("diag-artifacts");
    expect(logLines().slice(-3)).toEqual(["run_detail → ✓ status=succeeded", "run_artifacts ✓ 0 项（首项 ）", "artifact_content 跳过（无产物项——如实）"]);
    expect(calls[1]).toEqual(["run_detail", { baseUrl: "https://cmd.example", tenantId: "acme", runKey: "agentloop:goal-1" }]);
  });

  it("fetches the first artifact's content when there is one", async () => {
    installShell({
      app_get_config: () => ({ apiBaseUrl: "https://cmd.example", tenantId: "acme" }),
      run_detail: () => {
        throw "OFFLINE: HTTP 502";
      },
      run_artifacts: () => ({ artifacts: [{ artifact_id: "art-1" }, { artifact_id: "art-2" }] }),
      artifact_content: (args) => ({ data_b64: args.artifactId === "art-1" ? "aGk=" : "" }),
    });
    await loadPage();
    (document.getElementById("diag-runk") as HTMLInputElement).value = "r1";
    await press("diag-artifacts");
    expect(logLines().slice(-3)).toEqual(["run_detail → ✗ OFFLINE: HTTP 502", "run_artifacts ✓ 2 项（首项 art-1）", "artifact_content → ✓ 有内容字节"]);
  });
});
