// The neural tab in Chromium with software WebGL: the browser preview's demo
// data in "Mock" (drawn, panels filled, a node's details on a click, labelled
// as demo data), and the desktop runtime against an injected shell that
// streams frames (live data drawn, the banner saying so, the stream resumed
// after its end from the highest sequence seen); the tab benchmark's two pages
// take the frames they are pumped.
import { join } from "node:path";
import { assertApart, assertInside } from "../layout.mjs";
import { assert, assertEqual, openPage, results, splashGone, withWebGL } from "../support.mjs";

const text = (page, testId) => page.getByTestId(testId).textContent();

async function waitDrawn(page) {
  await page.locator('.orvn-stage[data-stage="webgl"]').waitFor();
  await page.waitForFunction(() => (window.__neuralPerf?.renderFrame ?? 0) > 5, null, { timeout: 20000 });
}

/** A snapshot of the backend, three nodes of three regions and their edges. */
const SNAPSHOT = {
  schemaVersion: "orvik.neural-view.v1",
  mode: "live",
  freshness: "live",
  workspaceId: "ws-prod",
  projectId: "p-1",
  asOf: "2026-03-01T08:00:00.000Z",
  watermark: 3,
  nodes: [
    { id: "commander:cmdcenter", kind: "commander", label: "总指挥·生产", projectId: null, artifactVersion: null, state: "running", freshness: "live", evidence: null },
    { id: "agent:agentloop", kind: "agent", label: "Agent·生产执行", projectId: "p-1", artifactVersion: null, state: "running", freshness: "live", evidence: null },
    { id: "tool:search@1", kind: "tool", label: "工具·检索", projectId: "p-1", artifactVersion: "1.0", state: "idle", freshness: "live", evidence: null },
    { id: "task:run-9", kind: "task", label: "任务·生产对账", projectId: "p-1", artifactVersion: null, state: "running", freshness: "live", evidence: null },
  ],
  edges: [
    { id: "e-ca", source: "commander:cmdcenter", target: "agent:agentloop", kind: "delegates", evidence: null },
    { id: "e-at", source: "agent:agentloop", target: "tool:search@1", kind: "uses", evidence: null },
    { id: "e-ak", source: "agent:agentloop", target: "task:run-9", kind: "uses", evidence: null },
  ],
  pulses: [],
  metrics: [{ id: "m-run", label: "执行中任务", value: 1, unit: "项", basis: "服务端", coverage: 1, confirmedAt: "2026-03-01T08:00:00.000Z" }],
  heatmap: [],
  logs: [],
  controls: { allowed: ["submit_goal", "pause"], targets: [{ id: "task:run-9", version: "7" }], disabledReason: null },
};

export const checks = {
  async "browser preview: Mock draws the demo data, fills the panels, shows a node's details on a click"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems } = await openPage(context);
      await page.goto(`${base}/`);
      await splashGone(page);
      // the preview's bridge has no backend: the default mode says so and shows nothing
      await page.getByTestId("neural-status").filter({ hasText: "空态 本地受控接口未接通（空态）" }).waitFor();
      assert((await text(page, "neural-empty")).startsWith("该模式下无可展示数据：本地受控接口未接通"), "empty state");

      await page.locator(".orvd-modebar button", { hasText: "Mock" }).click();
      await waitDrawn(page);
      assertEqual(await text(page, "neural-status-demo"), "Mock 演示数据（非实时业务）", "chip in Mock");
      assertEqual(await text(page, "data-mode-badge"), "Mock 演示", "the shell's mode badge");
      assert((await text(page, "mode-banner")).includes("演示数据 · 不触发真实执行"), "mode banner");
      assertEqual(await page.locator(".orvn-demo-stream").count(), 1, "demo-stream badge in place of a freshness badge");
      assert((await text(page, "core-status")).includes("演示数据"), "core strip marks demo data");
      assertEqual((await page.locator(".orvn-region .orvn-node-row").count()) > 10, true, "region rows");
      assert((await page.getByTestId("heatmap").locator(".orvn-heat-cell").count()) > 20, "heatmap cells");
      assert((await page.getByTestId("logs").locator(".orvn-log").count()) >= 3, "report log entries");
      assertEqual(await page.locator(".orvn-verdict").count(), 3, "verdicts");
      assertEqual(await text(page, "stage-stats"), "WebGL 渲染 · 19 节点 · 20 边", "stage stats");

      // a node's row in the regions, then a node on the stage itself
      await page.locator(".orvn-region-list .orvn-node-row", { hasText: "Agent·工程师" }).click();
      await page.getByTestId("detail-drawer").waitFor();
      assert((await text(page, "detail-drawer")).includes("agent-build"), "drawer names the picked node");
      await page.getByTestId("detail-drawer").getByRole("button", { name: "关闭详情" }).click();
      await page.getByTestId("detail-drawer").waitFor({ state: "detached" });
      await setScenery(page, false);
      const picked = await pickNodeOnStage(page);
      assert(picked, "no click on the stage picked a node");
      await setScenery(page, true);
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(results, "neural-tab-mock.png") });

      // a goal in the dock gives the local preview, never sent
      await page.locator("#orvn-goal-input").fill("调研竞品并产出对比清单");
      await page.locator("#orvn-goal-input").press("Enter");
      await page.getByTestId("plan-preview").waitFor();
      assert((await text(page, "plan-preview")).includes("本预览来源：合成演示规则"), "preview source");
      assertEqual(await page.getByTestId("plan-preview").getByRole("button", { name: "仅预览（不外发）" }).isDisabled(), true, "confirm disabled");
      await page.screenshot({ path: join(results, "neural-tab-mock-plan.png") });
      await page.getByTestId("plan-preview").getByRole("button", { name: "关闭预览" }).click();
      assertEqual(problems, [], "console errors");
      await page.close();
    });
  },

  async "browser preview: the legend help, the plan preview and the drawer stay on the stage, apart, and Escape closes the popover opened last"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems } = await openPage(context);
      await page.setViewportSize({ width: 1024, height: 700 });
      await page.goto(`${base}/`);
      await splashGone(page);
      await page.locator(".orvd-modebar button", { hasText: "Mock" }).click();
      await waitDrawn(page);
      await page.locator(".orvn-region-list .orvn-node-row", { hasText: "Agent·工程师" }).click();
      await page.locator(".orvn-legend-help-btn").click();
      await page.locator("#orvn-goal-input").fill("调研竞品并产出对比清单");
      await page.locator("#orvn-goal-input").press("Enter");
      await page.getByTestId("plan-preview").waitFor();
      // the drawer slides in
      await page.waitForFunction(() =>
        document
          .querySelector("[data-testid=detail-drawer]")
          .getAnimations()
          .every((a) => a.playState === "finished"),
      );
      const boxes = await page.evaluate(() => {
        const box = (el) => {
          const r = el.getBoundingClientRect();
          return { x: r.x, y: r.y, width: r.width, height: r.height };
        };
        const q = (s) => document.querySelector(s);
        return { stage: box(q(".orvn-stage")), popovers: ["detail-drawer", "legend-dialog", "plan-preview"].map((id) => ({ name: id, box: box(q(`[data-testid=${id}]`)) })) };
      });
      for (const { name, box } of boxes.popovers) assertInside(box, boxes.stage, `${name} on the stage`);
      assertApart(boxes.popovers, "the stage's popovers");
      await page.screenshot({ path: join(results, "neural-tab-popovers-1024x700.png") });
      const open = () => page.evaluate(() => ["detail-drawer", "legend-dialog", "plan-preview"].filter((id) => document.querySelector(`[data-testid=${id}]`)));
      await page.keyboard.press("Escape");
      assertEqual(await open(), ["detail-drawer", "legend-dialog"], "after one Escape");
      await page.keyboard.press("Escape");
      assertEqual(await open(), ["detail-drawer"], "after two");
      await page.keyboard.press("Escape");
      assertEqual(await open(), [], "after three");
      assertEqual(problems, [], "console errors");
      await page.close();
    });
  },

  async "browser preview: with motion paused the stage draws only on change, and in full motion it draws again"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems } = await openPage(context);
      // every picture WebGL draws on the page begins with a clear of its canvas
      await page.addInitScript(() => {
        window.__clears = 0;
        const clear = WebGL2RenderingContext.prototype.clear;
        WebGL2RenderingContext.prototype.clear = function (mask) {
          window.__clears++;
          return clear.call(this, mask);
        };
      });
      await page.goto(`${base}/`);
      await splashGone(page);
      await page.locator(".orvd-modebar button", { hasText: "Mock" }).click();
      await waitDrawn(page);
      const drawnOver = async (ms) => {
        const before = await page.evaluate(() => window.__clears);
        await page.waitForTimeout(ms);
        return (await page.evaluate(() => window.__clears)) - before;
      };
      // software WebGL on a busy machine may draw only a frame or two a second
      assert((await drawnOver(3000)) >= 2, "full motion draws frame after frame");
      const motion = page.getByTestId("orvd-motion");
      await motion.click();
      await motion.click();
      assertEqual(await motion.textContent(), "动效·暂停", "motion button");
      // what was lit fades at once; after that only Mock's ticks (one every 1.6 s) change the picture
      await page.waitForTimeout(1000);
      const still = await drawnOver(4000);
      assert(still <= 4, `paused, the stage drew ${still} pictures in 4 s`);
      // a change of the picture draws it
      await setScenery(page, false);
      await page.waitForFunction((n) => window.__clears > n, await page.evaluate(() => window.__clears), { timeout: 15000 });
      await setScenery(page, true);
      await motion.click();
      assertEqual(await motion.textContent(), "动效·全动", "motion button");
      assert((await drawnOver(3000)) >= 2, "back in full motion the stage draws frame after frame");
      assertEqual(problems, [], "console errors");
      await page.close();
    });
  },

  async "injected shell: streamed frames drawn live, the banner says live, a stream end resumes from the highest sequence"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems } = await openPage(context, {
        fakeShell: { config: { apiBaseUrl: "https://cmd.example", tenantId: "acme", dataMode: "live" }, answers: { neural_get_snapshot: SNAPSHOT } },
      });
      await page.addInitScript(() => {
        window.__handles = 0;
        const shell = () => window.__fakeShell;
        const ready = setInterval(() => {
          if (!shell()) return;
          clearInterval(ready);
          shell().answer("neural_connect_events", () => ({ wired: true, handleId: `sse-${++window.__handles}` }));
          shell().answer("neural_replay_frames", (args) => ({ handleId: args.handleId, frames: [], overflowed: false }));
          shell().answer("neural_disconnect_events", () => ({ cancelled: true }));
        }, 0);
      });
      await page.goto(`${base}/`);
      await splashGone(page);
      await waitDrawn(page);
      await page.getByTestId("neural-status-ok").waitFor();
      assertEqual(await text(page, "neural-status-ok"), "已连接（远程生产接口·租户 acme）·传输已连", "chip before frames");

      // V3 signals along the snapshot's edges, as the native reader emits them
      await page.evaluate(() => {
        const emit = (i, kind, source, target) =>
          window.__fakeShell.emit("neural-frame", {
            handleId: "sse-1",
            event: kind,
            seq: String(40 + i),
            cursor: String(40 + i),
            frames: i,
            dropped: 0,
            data: {
              schema_version: "orvik.neural-signal.v3",
              event_id: `live-${i}`,
              seq: 40 + i,
              tenant_id: "acme",
              project: "p-1",
              run_key: "run-9",
              trace_id: "tr-9",
              step_id: `s-${i}`,
              attempt: 1,
              kind,
              phase: "started",
              status: "ok",
              ts: new Date().toISOString(),
              source_id: source,
              target_id: target,
              summary: `生产事件 ${i}`,
              cost_micros: null,
            },
          });
        emit(1, "dispatch", "cmdcenter", "agentloop");
        emit(2, "act_started", "agentloop", "capability:search");
        emit(3, "verify_verdict", "agentloop", "task:run-9");
      });
      await page.getByTestId("neural-status-ok").filter({ hasText: "·实时数据可用" }).waitFor();
      assertEqual(await text(page, "neural-status-ok"), "已连接（远程生产接口·租户 acme）·实时数据可用", "chip with live data");
      assert((await text(page, "mode-banner")).includes("实时 · ws-prod"), "mode banner says live");
      assertEqual(await page.locator(".orvn-demo-stream").count(), 0, "no demo-stream badge");
      assertEqual(await page.locator(".orvn-corestrip .orvn-mode-demo").count(), 0, "no demo mark on the core strip");
      await page.getByTestId("logs").locator(".orvn-log", { hasText: "生产事件 3" }).waitFor();
      assertEqual(await page.getByTestId("logs").locator(".orvn-log").count(), 3, "log entries");
      await page.waitForFunction(() => (window.__neuralPerf?.consumed ?? 0) >= 3, null, { timeout: 10000 });
      await page.screenshot({ path: join(results, "neural-tab-live.png") });

      await page.evaluate(() => window.__fakeShell.emit("neural-frame", { handleId: "sse-1", event: "disconnected", seq: null, cursor: "43", frames: 3, dropped: 0, data: {} }));
      await page.getByTestId("neural-status-ok").filter({ hasText: "·订阅重连中" }).waitFor();
      await page.waitForFunction(() => window.__fakeShell.calls.filter((c) => c.command === "neural_connect_events").length === 2, null, {
        timeout: 10000,
      });
      await page.getByTestId("neural-status-ok").filter({ hasText: "·实时数据可用" }).waitFor();
      const connects = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.command === "neural_connect_events").map((c) => c.args));
      assertEqual(
        connects,
        [
          { baseUrl: "https://cmd.example", tenantId: "acme", streamVersion: "3" },
          { baseUrl: "https://cmd.example", tenantId: "acme", lastEventId: "43", streamVersion: "3" },
        ],
        "connects",
      );

      // leaving the tab ends the subscription and the listener
      await page.getByRole("tab", { name: "能力编排" }).click();
      const after = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.command === "neural_disconnect_events").map((c) => c.args.handleId));
      assertEqual(after, ["sse-1", "sse-2"], "disconnects");
      assertEqual(problems, [], "console errors");
      await page.close();
    });
  },

  async "benchmark pages: pumped frames reach the tab's stage and logs, and every one reaches the floor's data layer"(_context, base) {
    await withWebGL(async (context) => {
      // Pumps at 200/s until `count` frames went out, however slowly a loaded machine runs the pump.
      const pumpUntil = async (page, count) => {
        await page.evaluate(() => window.__bench.pump.start(200));
        await page.waitForFunction((n) => window.__bench.pump.emitted >= n, count, { timeout: 60000 });
        return page.evaluate(() => {
          window.__bench.pump.stop();
          return window.__bench.pump.emitted;
        });
      };
      const tab = await openPage(context, { fakeShell: {} });
      await tab.page.goto(`${base}/harness/e2e/harness/neural-tab.html`);
      await tab.page.getByTestId("neural-status-ok").filter({ hasText: "·传输已连" }).waitFor({ timeout: 20000 });
      const sent = await pumpUntil(tab.page, 51);
      assert(sent > 50, `the pump sent ${sent} frames`);
      await tab.page.getByTestId("neural-status-ok").filter({ hasText: "·实时数据可用" }).waitFor();
      await tab.page.waitForFunction(() => (window.__neuralPerf?.consumed ?? 0) > 0, null, { timeout: 20000 });
      assert((await tab.page.getByTestId("logs").locator(".orvn-log").count()) > 0, "no log entries from pumped frames");
      await tab.page.screenshot({ path: join(results, "neural-tab-bench.png") });
      assertEqual(tab.problems, [], "tab page problems");
      await tab.page.close();

      const floor = await openPage(context, { fakeShell: {} });
      await floor.page.goto(`${base}/harness/e2e/harness/neural-tab-floor.html`);
      await floor.page.waitForFunction(() => window.__bench?.ready === true);
      const emitted = await pumpUntil(floor.page, 51);
      const taken = await floor.page.evaluate(() => ({ handled: window.__bench.handled, logs: window.__bench.view?.logs.length ?? 0 }));
      assertEqual(taken.handled, emitted, "frames the floor handled");
      assert(taken.logs > 0, "the floor's view model has no log entries");
      assertEqual(floor.problems, [], "floor page problems");
      await floor.page.close();
    });
  },
};

/** The hemisphere shells and the decorative field on or off (off, only business nodes take clicks and pixels). */
async function setScenery(page, on) {
  await page.evaluate((visible) => {
    window.__neuralDebug = { shell: visible, decor: visible };
    window.dispatchEvent(new Event("neural-debug-change"));
  }, on);
}

/**
 * Clicks outwards from the stage's centre, where the commander sits, until a
 * click picks a node (an edge's pick is closed and the search goes on).
 */
async function pickNodeOnStage(page) {
  const host = await page.getByTestId("stage-host").boundingBox();
  const cx = host.x + host.width / 2;
  const cy = host.y + host.height / 2;
  for (let r = 0; r <= 60; r += 6) {
    for (let a = 0; a < 8; a++) {
      const x = cx + r * Math.cos((a * Math.PI) / 4);
      const y = cy + r * Math.sin((a * Math.PI) / 4);
      await page.mouse.click(x, y);
      const drawer = page.getByTestId("detail-drawer");
      if ((await drawer.count()) === 0) continue;
      if ((await drawer.textContent()).includes("节点 ID")) return true;
      await drawer.getByRole("button", { name: "关闭详情" }).click();
      if (r === 0) break;
    }
  }
  return false;
}
