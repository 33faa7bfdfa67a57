// The command tab in the browser: the whole road against a fake injected
// shell (prepared, submitted, a run card, cancelled, an artifact saved through
// the native save), and the browser preview's own SHA-256 check of artifact
// bytes before the download.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createHash } from "node:crypto";
import { assert, assertEqual, openPage, results, splashGone, web } from "../support.mjs";

const DIGEST = "9f".repeat(32);
const GOAL = "汇总全年 12 个月销售数据并生成年度报告";
const RUN = "agentloop:goal-2026-0042";
const SAVED = "/home/user/下载/年度报告.md";

const answers = {
  desktop_events_stream: [{ jsonl: readFileSync(join(web, "bridge/fixtures/desktop-events.jsonl"), "utf8") }],
  capability_catalog: { bricks: [{ id: "office.summary", version: "1.2.0", digest: DIGEST }] },
  capability_plan_preview: {
    understoodGoalZh: "理解目标：汇总 12 个月销售并生成年度报告",
    blueprintZh: "报告类蓝图：表格汇总 → 报告生成",
    steps: [{ order: 1, labelZh: "使用 办公汇总（tool）", risk: "low", tier: "verified", brickRef: { id: "office.summary" } }],
    missingCards: [],
    estimatedCost: { value: null, unit: "元", basis: "服务端未计价" },
    humanApprovalPoints: [],
    provenance: { sourceMode: "live", planner: "cmdcenter-planner" },
    isPreviewOnly: true,
    executablePlan: { capability: { name: "office.summary", version: "1.2.0" }, runtime: "worker", digest: DIGEST },
  },
  task_prepare: {
    prepared_id: "prep-2026-7f3a9c2e11d04b",
    plan_id: "plan-88",
    target: { name: "office.summary", version: "1.2.0", digest: DIGEST },
    acceptance_spec: { files: [{ must_contain: ["合计"], min_bytes: 64 }] },
    task_label: "年度销售报告",
  },
  task_submit: { run_key: RUN, status: "queued", deduplicated: false },
  neural_get_snapshot: { controls: { targets: [{ id: `task:${RUN}`, version: "v5" }] } },
  task_cancel: { status: "accepted", reason: "user_requested" },
  run_detail: { status: "running", verdict: null },
  run_artifacts: {
    artifacts: [
      { artifact_id: "art-1", name: "年度报告.md", promoted: true, integrity: "intact", size_bytes: 2048, recorded_sha256: DIGEST, step_verdict: "pass" },
      { artifact_id: "art-2", name: "明细.csv", integrity: "changed", size_bytes: 512, recorded_sha256: "1a".repeat(32), current_sha256: "2b".repeat(32) },
    ],
  },
  artifact_save: {
    result: "saved",
    path: SAVED,
    bytes_written: 2048,
    saved_sha256: DIGEST,
    expected_sha256: DIGEST,
    verified_against: "recorded(记录字节)",
    integrity: "intact",
  },
};

const callsOf = (page, command) => page.evaluate((name) => window.__fakeShellCalls.filter((c) => c.command === name).map((c) => c.args), command);

/** Elements of the page whose content is cut off or that lie beyond the window's right edge. */
const overflowing = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".orvd-command *")]
      .filter((el) => {
        const box = el.getBoundingClientRect();
        if (box.width === 0) return false;
        const style = getComputedStyle(el);
        const clipped = style.overflowX !== "visible" && el.scrollWidth > el.clientWidth + 1 && !el.matches(".orvd-command");
        return clipped || box.right > document.documentElement.clientWidth + 1;
      })
      .map((el) => `${el.tagName.toLowerCase()}.${el.className} "${(el.textContent ?? "").slice(0, 40)}"`),
  );

export const checks = {
  async "injected shell: a task prepared, submitted, shown as a run card, cancelled; an artifact saved"(context, base) {
    const { page, problems } = await openPage(context, { fakeShell: { answers } });
    await page.goto(`${base}/`);
    await splashGone(page);
    await page.getByRole("tab", { name: "命令与审批" }).click();
    await page.getByTestId("orvd-verdicts").waitFor();

    await page.getByTestId("orvd-goal").fill(GOAL);
    await page.getByTestId("orvd-goal").press("Enter");
    await page.getByTestId("orvd-prepare-btn").click();
    await page.getByTestId("orvd-prepared-info").waitFor();
    assert((await page.getByTestId("orvd-prepared-info").textContent()).includes("✅ 所选合同与冻结一致"), "digest comparison");
    await page.screenshot({ path: join(results, "command-prepared.png") });

    await page.getByTestId("orvd-submit-btn").click();
    await page.getByTestId("orvd-task-card").waitFor();
    const [submitted] = await callsOf(page, "task_submit");
    assertEqual(
      { ...submitted, idemKey: /^d15-[0-9a-z]+-[0-9a-f]{32}$/.test(submitted.idemKey) },
      { baseUrl: "https://cmd.example//", tenantId: "acme", goalText: GOAL, idemKey: true, background: true, preparedId: "prep-2026-7f3a9c2e11d04b" },
      "task_submit named arguments",
    );

    await page.getByTestId("orvd-cancel-btn").click();
    await page.getByTestId("orvd-task-card").getByText("状态：cancel_requested→accepted user_requested", { exact: false }).waitFor();
    assertEqual(await callsOf(page, "task_cancel"), [{ baseUrl: "https://cmd.example//", tenantId: "acme", runKey: RUN, expectedVersion: "v5" }], "task_cancel named arguments");

    await page.getByTestId("orvd-refresh-btn").click();
    await page.getByTestId("orvd-artifacts").waitFor();
    await page.getByTestId("orvd-art-save-0").click();
    await page.getByTestId("orvd-save-receipt").waitFor();
    assertEqual(
      await page.getByTestId("orvd-save-receipt").textContent(),
      `✅ 已保存落盘：${SAVED}（2048B · sha256 ${DIGEST.slice(0, 16)}… · 读回校验=下载字节 · 基准=recorded(记录字节)）`,
      "save receipt",
    );
    assertEqual(
      await callsOf(page, "artifact_save"),
      [{ baseUrl: "https://cmd.example//", tenantId: "acme", runKey: RUN, artifactId: "art-1", suggestedName: "年度报告.md", expectedRecordedSha256: DIGEST }],
      "artifact_save named arguments",
    );
    await page.getByTestId("orvd-art-changed-1").click();
    await page.getByTestId("orvd-art-changed-confirm-1").waitFor();
    await page.getByTestId("orvd-task-card").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(results, "command-run-card.png") });
    await page.getByTestId("orvd-save-receipt").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(results, "command-artifacts.png") });
    assertEqual(await overflowing(page), [], "cut-off or overflowing elements at 1440 px");

    await page.setViewportSize({ width: 1024, height: 680 });
    await page.getByTestId("orvd-save-receipt").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(results, "command-narrow.png") });
    assertEqual(await overflowing(page), [], "cut-off or overflowing elements at 1024 px");
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },

  async "browser preview: artifact bytes hashed in the page, saved when they match, refused when not"(context, base) {
    const { page, problems } = await openPage(context);
    await page.goto(`${base}/harness/e2e/harness/command.html`);
    await page.getByTestId("orvd-artifacts").waitFor();
    assertEqual(await page.getByTestId("orvd-evidence-locate").textContent(), "⌖ 已定位 run agentloop:goal-art（证据 sha256:ev-7）", "locate chip");

    const [download] = await Promise.all([page.waitForEvent("download"), page.getByTestId("orvd-art-save-0").click()]);
    assertEqual(download.suggestedFilename(), "年度报告.md", "download name");
    const bytes = readFileSync(await download.path());
    assertEqual(createHash("sha256").update(bytes).digest("hex"), "67ebb815beb25d768cc0524dd806886ab2e4d8cbbc363bbb557c8c2e27ae9e2c", "downloaded bytes");
    await page.getByTestId("orvd-save-receipt").waitFor();
    const audit = await page.evaluate(() => window.__audit.all().map((e) => e.summary));
    assert(audit.includes("产物下载已发起 年度报告.md（原验证产物·sha256 67ebb815beb2…·核对通过（intact：本地字节=服务端记录））"), `audit: ${audit.join(" | ")}`);

    let downloads = 0;
    page.on("download", () => downloads++);
    await page.getByTestId("orvd-art-save-1").click();
    await page.getByTestId("orvd-artifacts-error").waitFor();
    assertEqual(
      await page.getByTestId("orvd-artifacts-error").textContent(),
      "核对失败：下载字节 hash 与服务端记录不一致（本地 67ebb815beb2… ≠ 记录 000000000000…）——拒绝保存",
      "refusal",
    );
    assertEqual(downloads, 0, "downloads after the refusal");
    await page.getByTestId("orvd-artifacts").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(results, "command-preview-artifacts.png") });
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },
};
