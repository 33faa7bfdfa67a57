// The diagnostic page: plain DOM, every text set through textContent. It calls
// the shell's call channel directly, without the bridge's own checks.
import { errorText } from "../bridge/errors";
import { DESKHOST_GLOBAL, findDeskhost } from "../bridge/deskhost";
import { describeQuality, drawingQuality } from "../lib/render/drawingQuality";

const SHOWN_LINES = 30;
// Documentation address (RFC 5737) on port 1: the trust gate never trusts it.
const UNTRUSTED_BASE = "http://192.0.2.1:1";

const lines: string[] = [];
let logView: HTMLElement | undefined;

function clock(): string {
  return new Date().toISOString().slice(11, 23);
}

function log(message: string): void {
  lines.push(`${clock()} ${message}`);
  if (logView) logView.textContent = lines.slice(-SHOWN_LINES).join("\n");
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, id: string | null, text: string, style: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (id) node.id = id;
  if (text) node.textContent = text;
  if (style) node.setAttribute("style", style);
  return node;
}

function callObject() {
  const host = findDeskhost();
  if (!host) throw new Error(`无 ${DESKHOST_GLOBAL}`);
  return host;
}

async function settledText(promise: Promise<unknown>): Promise<string> {
  try {
    const value = await promise;
    return typeof value === "string" ? value : (JSON.stringify(value) ?? String(value));
  } catch (err) {
    return errorText(err);
  }
}

async function ipcProbe(): Promise<void> {
  try {
    const host = callObject();
    const settings = (await host.invoke("app_get_config", {})) as Record<string, unknown> | null;
    const identity = JSON.stringify(settings?.identity ?? null).slice(0, 60);
    log(`IPC app_get_config ✓ dataMode=${String(settings?.dataMode)} identity=${identity}`);
    const refusal = await settledText(host.invoke("run_detail", { baseUrl: UNTRUSTED_BASE, tenantId: "t", runKey: "r" }));
    log(`IPC run_detail(未授权origin) → ${refusal.slice(0, 70)}`);
  } catch (err) {
    log(`IPC 失败: ${errorText(err).slice(0, 90)}`);
  }
}

async function artifactProbe(runKeyInput: HTMLInputElement): Promise<void> {
  try {
    const host = callObject();
    const runKey = runKeyInput.value.trim();
    if (!runKey) {
      log("产物探针：先填 run_key");
      return;
    }
    const settings = (await host.invoke("app_get_config", {})) as Record<string, unknown> | null;
    const args = { baseUrl: String(settings?.apiBaseUrl ?? ""), tenantId: String(settings?.tenantId ?? ""), runKey };
    try {
      const detail = (await host.invoke("run_detail", args)) as Record<string, unknown> | null;
      log(`run_detail → ✓ status=${String(detail?.status)}`);
    } catch (err) {
      log(`run_detail → ✗ ${errorText(err).slice(0, 60)}`);
    }
    let firstId = "";
    try {
      const listed = (await host.invoke("run_artifacts", args)) as { artifacts?: { artifact_id?: string }[] } | null;
      const artifacts = listed?.artifacts ?? [];
      firstId = String(artifacts[0]?.artifact_id ?? "");
      log(`run_artifacts ✓ ${artifacts.length} 项（首项 ${firstId.slice(0, 30)}）`);
    } catch (err) {
      log(`run_artifacts ✗ ${errorText(err).slice(0, 60)}`);
    }
    if (!firstId) {
      log("artifact_content 跳过（无产物项——如实）");
      return;
    }
    try {
      const content = (await host.invoke("artifact_content", { ...args, artifactId: firstId })) as { data_b64?: string } | null;
      log(`artifact_content → ✓ ${content?.data_b64 ? "有内容字节" : "空内容"}`);
    } catch (err) {
      log(`artifact_content → ✗ ${errorText(err).slice(0, 60)}`);
    }
  } catch (err) {
    log(`产物探针失败: ${errorText(err).slice(0, 90)}`);
  }
}

function build(root: HTMLElement): void {
  const hasHost = findDeskhost() !== undefined;
  const panel = el("div", "diag-panel", "", "font:14px/1.6 Consolas,monospace;padding:24px;background:#0b0e17;color:#dce6f7;min-height:100vh");
  const env = el("div", "diag-env", "", "white-space:pre-line");
  env.textContent = [
    `DPR(devicePixelRatio): ${window.devicePixelRatio}`,
    `innerW×innerH: ${window.innerWidth}×${window.innerHeight}  screen: ${screen.width}×${screen.height}`,
    `UA: ${navigator.userAgent.slice(0, 80)}`,
    `${DESKHOST_GLOBAL}: ${hasHost}`,
  ].join("\n");
  // which renderer the 3D views found and how they draw on it
  const render = el("div", "diag-render", describeQuality(drawingQuality()), "white-space:pre-line");
  const button = el("button", "diag-btn", "点击我（原生按钮）", "font-size:18px;padding:12px 24px;margin:12px");
  const clicks = el("div", "diag-click-count", "按钮点击: 0", "font-size:20px");
  const input = el("input", "diag-input", "", "font-size:18px;padding:8px;margin:8px");
  input.placeholder = "输入计数器";
  const keys = el("div", "diag-key-count", "输入字符: 0", "");
  const ipc = el("button", "diag-ipc", "IPC 探针（app_get_config）", "font-size:16px;padding:8px 16px;margin:8px");
  const runKey = el("input", "diag-runk", "", "font-size:14px;padding:6px;margin:8px;width:340px");
  runKey.placeholder = "run_key（如 agentloop:goal-…）";
  const artifacts = el("button", "diag-artifacts", "产物三方法真实 invoke（run_detail/run_artifacts/artifact_content）", "font-size:16px;padding:8px 16px;margin:8px");
  const heading = el("h3", null, "诊断日志（最近 30 条）", "");
  logView = el("pre", "diag-log", "（等待事件）", "white-space:pre-wrap;background:#000;padding:12px;border-radius:8px");
  panel.append(env, render, button, clicks, input, keys, ipc, runKey, artifacts, heading, logView);
  root.append(panel);

  let clickCount = 0;
  button.addEventListener("click", () => {
    clickCount += 1;
    clicks.textContent = `按钮点击: ${clickCount}`;
    log(`click #${clickCount}（clientX 路径见下）`);
  });
  button.addEventListener("pointerdown", (e) => {
    log(`pointerdown @ (${e.clientX},${e.clientY}) screen(${e.screenX},${e.screenY})`);
  });
  input.addEventListener("input", () => {
    keys.textContent = `输入字符: ${input.value.length}`;
  });
  let moves = 0;
  panel.addEventListener("mousemove", () => {
    moves += 1;
    if (moves % 50 === 0) log(`mousemove 累计 ${moves}`);
  });
  ipc.addEventListener("click", () => void ipcProbe());
  artifacts.addEventListener("click", () => void artifactProbe(runKey));

  log(`env DPR=${window.devicePixelRatio} inner=${window.innerWidth}x${window.innerHeight} deskhost=${hasHost}`);
  log("diag 页面就绪");
}

window.addEventListener("error", (e) => {
  log(`脚本错误: ${e.message} @${e.filename}:${e.lineno}`);
});
window.addEventListener("unhandledrejection", (e) => {
  log(`未处理Promise: ${errorText(e.reason).slice(0, 80)}`);
});

const root = document.getElementById("root");
if (root) build(root);
