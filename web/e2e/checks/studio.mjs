// The capability studio and the blueprint chain in the browser: the server's
// catalog, plan and blueprint road against a fake injected shell, and the
// browser preview's demo catalog with the rule planner.
import { createHash } from "node:crypto";
import { join } from "node:path";
import { assert, assertEqual, openPage, results, splashGone } from "../support.mjs";

const BASE = "https://cmd.example//";
const CTX = { baseUrl: BASE, tenantId: "acme" };
const RUN = "agentloop:bp-2026-0007";
const REPORT = "# 数据汇总报告\n\n| 月份 | 合计 |\n| 一月 | 1 |\n| 二月 | 2 |\n";
const REPORT_SHA = createHash("sha256").update(REPORT).digest("hex");

const brick = (id, kind, name, version, depends = [], extra = {}) => ({
  id,
  kind,
  name,
  version,
  summary: `${name}（服务端目录）`,
  io: { inputs: ["记录"], outputs: ["报告"] },
  depends,
  permissions: [],
  risk: "low",
  cost: { value: 0.2, unit: "元/次", basis: "服务端计价" },
  health: "healthy",
  evidence: "verified",
  lastVerifiedAt: "2026-10-26T06:00:00Z",
  ...extra,
});

const answers = {
  desktop_events_stream: [{ jsonl: "" }],
  capability_catalog: {
    sourceMode: "live",
    observedAt: "2026-10-26T10:00:00Z",
    watermark: "wm-2026-10-26-a",
    liveNotice: "目录来自 cmdcenter（租户 acme），只读",
    bricks: [
      brick("comp-report", "component", "报告装配组件", "2.1.0", [
        { kind: "tool", id: "data.numbers" },
        { kind: "tool", id: "office.summary", versionConstraint: "^1.0" },
      ]),
      brick("data.numbers", "tool", "数据整理", "1.0.0"),
      brick("office.summary", "tool", "办公汇总", "1.2.0", [{ kind: "model", id: "model-gone" }], { risk: "high", permissions: ["读表格"] }),
    ],
  },
  capability_plan_preview: {
    goalText: "汇总数据并生成报告",
    understoodGoalZh: "理解目标：汇总数据并生成报告（服务端）",
    blueprintZh: "报告类蓝图：数据整理 → 办公汇总",
    components: [],
    steps: [
      { order: 1, labelZh: "使用 数据整理（tool）", brickRef: { kind: "tool", id: "data.numbers" }, tier: "verified", risk: "low", usesPermissions: [] },
      { order: 2, labelZh: "缺失：model:model-gone 需补齐", brickRef: null, tier: "missing", risk: "medium", usesPermissions: [] },
    ],
    tiers: { verified: [{ kind: "tool", id: "data.numbers" }], needs_check: [], missing: [{ kind: "model", id: "model-gone" }], to_create: [] },
    missingCards: [],
    estimatedCost: { value: null, unit: "元", basis: "存在未知成本项" },
    risks: ["能力缺失：model:model-gone"],
    humanApprovalPoints: ["办公汇总：涉及权限/高风险（读表格），需人工确认后由受控命令中心执行"],
    isPreviewOnly: true,
    provenance: { sourceMode: "live", planner: "cmdcenter-planner", note: "服务端只读预览" },
  },
  blueprint_grants: { items: [{ grant_id: "grant-acme-report-01", scope: ["run", "office"], remaining_uses: 4 }], count: 1 },
  blueprint_save: {
    blueprint_id: "bp-7f3a",
    revision: 3,
    name: "数据汇总报告（双积木模板）",
    readiness: { draft_valid: true, resolvable: true, preparable: true, blockers: [] },
    resolution: { missing: [] },
  },
  blueprint_list: {
    items: [{ blueprint_id: "bp-7f3a", name: "数据汇总报告（双积木模板）", revision: 3, saved_at: "2026-10-26T10:02:00Z", missing: [], goal: "汇总数据并生成报告" }],
    count: 1,
  },
  blueprint_prepare: {
    prepared_id: "prep-bp-7f3a-0123456789abcdef",
    task_label: "bp-desktop",
    plan: {
      plan_digest: "9f".repeat(32),
      acceptance_mode: "strict",
      authorization: { subject: "subj-acme-desk", grants: ["grant-acme-report-01"] },
      steps: [
        { step_id: "produce", target: { name: "data.numbers", version: "1.0.0", digest: "ab".repeat(32) }, inputs: { records: [] } },
        {
          step_id: "report",
          target: { name: "office.summary", version: "1.2.0", digest: "cd".repeat(32) },
          inputs: { rows: { $from: "produce", key: "rows" } },
          needs: ["produce"],
        },
      ],
    },
    acceptance_spec: { files: [{ path: "report.md", must_contain: ["合计"], min_bytes: 32 }] },
  },
  task_submit: { run_key: RUN, status: "queued", deduplicated: false },
  run_detail: { status: "succeeded", verdict: { verdict: "verified" } },
  run_artifacts: {
    artifacts: [
      { artifact_id: "art-1", name: "report.md", promoted: true, integrity: "intact", size_bytes: Buffer.byteLength(REPORT), recorded_sha256: REPORT_SHA },
      { artifact_id: "art-2", name: "rows.csv", integrity: "changed", size_bytes: 18, recorded_sha256: "1a".repeat(32) },
    ],
  },
  artifact_content: { mime: "text/markdown", size: Buffer.byteLength(REPORT), data_b64: Buffer.from(REPORT).toString("base64"), sha256: REPORT_SHA, integrity: "intact" },
};

const callsOf = (page, command) => page.evaluate((name) => window.__fakeShellCalls.filter((c) => c.command === name).map((c) => c.args), command);
const textOf = (page, id) => page.getByTestId(id).textContent();

/** Elements inside `root` whose content is cut off or that lie beyond the window's right edge. */
const overflowing = (page, root) =>
  page.evaluate(
    (selector) =>
      [...document.querySelectorAll(`${selector} *`)]
        .filter((el) => {
          const box = el.getBoundingClientRect();
          // screen-reader labels are clipped on purpose
          if (box.width <= 1 || box.height <= 1 || el.closest("svg")) return false;
          const style = getComputedStyle(el);
          const clipped = style.overflowX === "hidden" && el.scrollWidth > el.clientWidth + 1;
          return clipped || box.right > document.documentElement.clientWidth + 1;
        })
        .map((el) => `${el.tagName.toLowerCase()}.${el.className} "${(el.textContent ?? "").slice(0, 40)}"`),
    root,
  );

async function openStudio(page, base) {
  await page.goto(`${base}/`);
  await splashGone(page);
  await page.getByRole("tab", { name: "能力编排" }).click();
  await page.getByTestId("capability-studio").waitFor();
}

export const checks = {
  async "injected shell: the server's catalog and plan, then a blueprint saved, prepared, submitted and read back"(context, base) {
    const { page, problems } = await openPage(context, { fakeShell: { answers } });
    await openStudio(page, base);
    assertEqual(await textOf(page, "catalog-mode"), "Live 目录", "mode badge");
    assertEqual(await textOf(page, "catalog-stats"), "3 项积木 · 已验证 100%缺失 1", "statistics");
    assertEqual(await callsOf(page, "capability_catalog"), [{ baseUrl: BASE }], "catalog arguments");
    assert((await page.locator(".cs-livenotice").textContent()).includes("目录来自 cmdcenter"), "live notice");

    await page.getByTestId("cs-goal-input").fill("汇总数据并生成报告");
    await page.getByTestId("cs-goal-input").press("Enter");
    await page.getByTestId("assembly-plan").waitFor();
    assertEqual(await callsOf(page, "capability_plan_preview"), [{ baseUrl: BASE, goalText: "汇总数据并生成报告", catalogWatermark: "wm-2026-10-26-a" }], "plan arguments");
    assert((await textOf(page, "assembly-plan")).includes("服务端规划"), "server plan badge");
    await page.locator('.cs-brick-row[title^="办公汇总"]').click();
    await page.getByTestId("brick-card").waitFor();
    await page.screenshot({ path: join(results, "studio-live.png") });
    assertEqual(await overflowing(page, ".orvd-studio"), [], "cut-off or overflowing elements of the studio at 1440 px");

    // the blueprint chain under it
    await page.getByTestId("bp-grants").waitFor();
    await page.getByTestId("bp-template-btn").click();
    await page.getByTestId("bp-save-btn").click();
    await page.getByTestId("bp-list-note").waitFor();
    assertEqual(await textOf(page, "bp-save-info"), "已保存 bp-7f3a 修订 3（数据汇总报告（双积木模板））——三层就绪：结构 ✅ / 解析 ✅ / 可准备 ✅", "save information");
    const [saved] = await callsOf(page, "blueprint_save");
    assertEqual(
      saved.payload.steps.map((s) => s.step_id),
      ["produce", "report"],
      "saved template steps",
    );
    assertEqual({ ...saved, payload: undefined }, { ...CTX, payload: undefined }, "save context");

    await page.getByTestId("bp-prepare-btn").click();
    await page.getByTestId("bp-prepared").waitFor();
    assert((await textOf(page, "bp-prepared")).includes("report：office.summary@1.2.0 digest cdcdcdcdcdcd…"), "frozen step");
    await page.getByTestId("bp-confirm-check").check();
    await page.getByTestId("bp-prepared").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(results, "studio-blueprint-prepared.png") });

    await page.getByTestId("bp-submit-btn").click();
    await page.getByTestId("bp-run-card").waitFor();
    const [submitted] = await callsOf(page, "task_submit");
    assertEqual(
      { ...submitted, idemKey: /^[0-9a-f-]{36}$/.test(submitted.idemKey) },
      { ...CTX, goalText: "汇总数据并生成报告", idemKey: true, grantRefs: ["grant-acme-report-01"], background: true, preparedId: "prep-bp-7f3a-0123456789abcdef" },
      "task_submit named arguments",
    );
    await page.getByTestId("bp-refresh-btn").click();
    await page.getByTestId("bp-art-read-0").waitFor();
    assertEqual(await page.getByTestId("bp-art-read-1").count(), 0, "read-back of a changed artifact");
    await page.getByTestId("bp-art-read-0").click();
    await page.getByTestId("bp-artifact-note").waitFor();
    assertEqual(
      await textOf(page, "bp-artifact-note"),
      `report.md 读回核对通过（${Buffer.byteLength(REPORT)}B·sha256 ${REPORT_SHA.slice(0, 12)}… = 服务端记录）`,
      "read-back note",
    );

    // a stale revision: the server's refusal shown as it comes
    await page.evaluate(() =>
      window.__fakeShell.answer("blueprint_save", () => {
        throw "CONFLICT: 修订并发冲突（409，重新拉取最新修订再改）";
      }),
    );
    await page.getByTestId("bp-save-btn").click();
    await page.getByTestId("bp-error").waitFor();
    assertEqual(await textOf(page, "bp-error"), "CONFLICT: 修订并发冲突（409，重新拉取最新修订再改）", "stale revision");
    await page.getByTestId("bp-run-card").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(results, "studio-blueprint-run.png") });
    assertEqual(await overflowing(page, ".orvd-bp-panel"), [], "cut-off or overflowing elements of the blueprint chain at 1440 px");

    await page.setViewportSize({ width: 1024, height: 680 });
    await page.getByTestId("capability-studio").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(results, "studio-narrow.png") });
    assertEqual(await overflowing(page, ".orvd-studio"), [], "cut-off or overflowing elements at 1024 px");
    await page.setViewportSize({ width: 1440, height: 900 });
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },

  async "browser preview: the demo catalog, its graph with the loop marked, a rule plan with its missing card"(context, base) {
    const { page, problems } = await openPage(context);
    await openStudio(page, base);
    assertEqual(await textOf(page, "catalog-mode"), "演示目录（合成数据）", "mode badge");
    assert((await textOf(page, "catalog-stats")).includes("缺失 1"), "statistics");
    assertEqual(await page.locator(".cs-node .cs-node-flag", { hasText: "⟳" }).count(), 3, "loop flags");
    assert((await page.locator(".cs-edge-cycle").count()) >= 3, "loop edges");

    await page.getByTestId("cs-goal-input").fill("创建一个有会员注册、登录、会员中心的项目");
    await page.getByTestId("cs-plan-btn").click();
    await page.getByTestId("missing-cards").waitFor();
    assert((await textOf(page, "assembly-plan")).includes("演示规划"), "demo plan badge");
    assert((await textOf(page, "missing-cards")).includes("plug-member-center（建议新建）"), "missing card");
    await page.screenshot({ path: join(results, "studio-preview.png") });

    await page.getByTestId("issues-only-toggle").click();
    await page.getByTestId("dependency-graph").screenshot({ path: join(results, "studio-preview-issues.png") });
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },
};
