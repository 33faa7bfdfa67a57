// The interview service with a project on its board, for the browser checks
// that show the task board: started on a free port with a fresh key, a whole
// interview answered and kicked off, and the desktop runtime's `cao_api` and
// `interview_api` handed to it as the console's proxies hand them (the route
// appended to the base, the key in X-API-Key).
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildDir, startProgram } from "./support.mjs";

const SERVICE = join(buildDir, "services/interview/orvik-interview-service");
const ANSWERS = [
  "做一个咖啡店的网站，可以在线点单",
  "店里的常客和店员",
  "早上上班前排队的时候",
  "现在都在店里排队口头点单",
  "先做点单和取餐提醒",
  "输入饮品和杯型，输出取餐号",
  "两个月内上线，预算五万",
  "不做会员积分",
  "能下单；能收到取餐提醒",
  "高峰期服务器扛不住",
];

/** Resolves with { base, key, call(method, path, body), stop }. */
export async function startService() {
  const key = randomBytes(12).toString("hex");
  // what it keeps across restarts, in a folder of its own
  const state = mkdtempSync(join(tmpdir(), "orvik-board-state-"));
  const started = await startProgram(SERVICE, ["--port", "0", "--key", key, "--board-step-ms", "0", "--state-dir", state], { ready: /^(\d+)\n/ });
  const { match } = started;
  const stop = async () => {
    await started.stop();
    rmSync(state, { recursive: true, force: true });
  };
  const base = `http://127.0.0.1:${match[1]}`;
  const call = async (method, path, body) => {
    const init = { method, headers: { "X-API-Key": key } };
    if (body !== undefined) {
      init.body = JSON.stringify(body);
      init.headers["Content-Type"] = "application/json";
    }
    const reply = await fetch(base + path, init);
    const text = await reply.text();
    if (!reply.ok) throw new Error(`OFFLINE: HTTP ${reply.status} ${text.slice(0, 160)}`);
    return text.trim() === "" ? {} : JSON.parse(text);
  };
  return { base, key, call, stop };
}

/** A project from a whole interview, moved on `steps` steps; resolves with its id. */
export async function kickOff(service, steps) {
  const { session_id: session } = await service.call("POST", "/api/v1/interview/session", { assistant_name: "Velka" });
  for (const text of ANSWERS) await service.call("POST", "/api/v1/interview/turn", { session_id: session, text });
  const { project } = await service.call("POST", `/api/v1/interview/${session}/kickoff`);
  await service.call("POST", `/api/v1/cao/projects/${project.id}/advance`, { steps });
  return project.id;
}

/** The fake shell's `cao_api` and `interview_api` answered by the service (before the page loads). */
export async function proxyTheService(page, service) {
  await page.exposeFunction("__proxy", (family, call) =>
    service.call(call.method ?? "GET", `/api/v1/${family}${call.path}`, call.method && call.method !== "GET" ? (call.body ?? {}) : undefined),
  );
  await page.addInitScript(() => {
    window.addEventListener("DOMContentLoaded", () => {
      window.__fakeShell.answer("cao_api", (args) => window.__proxy("cao", args));
      window.__fakeShell.answer("interview_api", (args) => window.__proxy("interview", args));
    });
  });
}
