// The interview tab with a fake microphone in Chromium, against the project's
// interview service: the browser preview reaches it through the page origin's
// /iv-api proxy, the desktop runtime through a fake shell whose interview_api
// forwards there. Speech is made with espeak-ng at test time (speechWav).
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { readDesktopPolicy } from "../csp.mjs";
import { startInterviewService } from "../interviewService.mjs";
import { assertApart, assertClickable, atSizes, layoutOf, layoutsOf, probeLayout } from "../layout.mjs";
import { afterCollection, grewWithin, trackAudioContexts } from "../memory.mjs";
import { silenceWav, speechWav } from "../speechWav.mjs";
import { serveFolders } from "../staticServer.mjs";
import { assert, assertEqual, launchContext, openPage, results, splashGone, testPage } from "../support.mjs";

const SPOKEN = "hello world. please book a meeting room for tomorrow morning.";
const TEN_ANSWERS = [
  "我想做一个咖啡店用的线上点单网站，让顾客在手机上提前点好咖啡，到店以后直接取走，不用再排长队。",
  "主要是附近写字楼里上班的常客，还有店里负责做咖啡和收银的几个店员。",
  "工作日早上八点到九点半上班之前，大家赶时间，店门口排队最长的时候。",
  "现在都是到了店里再排队，跟店员口头点单，高峰的时候要等十几分钟。",
  "第一期先做线上点单和取餐提醒，支付先用现有的收款码，后面再接入。",
  "顾客输入饮品、杯型和甜度，最后拿到一个取餐号和大概的出杯时间。",
  "两个月之内要上线，预算大概五万块钱，最好用店里现有的那台电脑。",
  "这次不做会员积分，也不做外卖配送，更不做多门店的连锁管理。",
  "顾客能在手机上下单并且付款，做好以后能马上收到取餐提醒。",
  "我最担心早高峰同时下单的人太多，服务器扛不住，大家反而更慢。",
];
const shots = join(results, "interview");

/** A speech clip with silence after it (the detector needs a pause to end an utterance), and a silent one, at the fake microphone's 48 kHz. */
function makeClips(folder) {
  const speech = join(folder, "speech.wav");
  const silence = join(folder, "silence.wav");
  writeFileSync(speech, speechWav(SPOKEN, { wordsPerMinute: 140, rate: 48000, leadMs: 500, tailMs: 3000 }));
  writeFileSync(silence, silenceWav(4000));
  return { speech, silence };
}

/**
 * Everything one check needs: the interview service, the built page and its
 * harness pages behind one server with the /iv-api proxy, and a Chromium
 * whose microphone plays `clip` (no microphone permission when `clip` is null;
 * with `absent`, permission but no microphone device at all; the first
 * `brokenModelLoads` fetches of the voice detector's model get a cut copy).
 */
async function withRig(clipName, body, { absent = false, brokenModelLoads = 0 } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "orvik-iv-e2e-"));
  const service = await startInterviewService();
  const uploads = [];
  const requested = [];
  const model = brokenModelLoads > 0 ? await serveCutModel(brokenModelLoads) : undefined;
  const { server, base } = await serveFolders({ "/": testPage, "/harness/": join(results, "harness") }, readDesktopPolicy(), {
    "/iv-api/": { target: `${service.base}/api/v1/interview/`, headers: { "X-API-Key": service.key } },
    ...(model ? { "/vad/silero_vad_v5.onnx": { target: `${model.base}/` } } : {}),
  });
  // ahead of the proxy, which rewrites the URL
  server.prependListener("request", (req) => {
    requested.push(req.url ?? "");
    if (req.url?.startsWith("/iv-api/asr")) uploads.push(req.headers["content-type"]);
  });
  const clips = makeClips(folder);
  const args = absent ? [] : ["--use-fake-device-for-media-stream"];
  if (clipName) args.push(`--use-file-for-fake-audio-capture=${clips[clipName]}`);
  const permissions = clipName || absent ? ["clipboard-read", "clipboard-write", "microphone"] : ["clipboard-read", "clipboard-write"];
  const { context, close } = await launchContext({ args, permissions });
  try {
    await body({ context, base, uploads, requested, service });
  } finally {
    await close();
    server.close();
    model?.server.close();
    await service.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

/** The voice detector's model cut short for its first `broken` fetches, whole after them. */
function serveCutModel(broken) {
  const whole = readFileSync(join(testPage, "vad/silero_vad_v5.onnx"));
  let served = 0;
  const server = createServer((_, res) => {
    const body = served++ < broken ? whole.subarray(0, 4096) : whole;
    res.writeHead(200, { "Content-Type": "application/octet-stream" }).end(body);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, base: `http://127.0.0.1:${server.address().port}` })));
}

/** Forwards the shell's interview commands to the page origin's proxy; streaming recognition opens but hears nothing back. */
function forwardingShell() {
  const shell = window.__fakeShell;
  shell.answer("interview_api", async ({ method, path, body }) => {
    const init = { method };
    if (body !== undefined) {
      init.body = JSON.stringify(body);
      init.headers = { "Content-Type": "application/json" };
    }
    const reply = await fetch(`/iv-api${path}`, init);
    const text = await reply.text();
    if (!reply.ok) throw `OFFLINE: HTTP ${reply.status} ${text}`;
    return text ? JSON.parse(text) : {};
  });
  shell.answer("avatar_extra_list", () => []);
  shell.answer("moss_live_status", () => ({ configured: false, active: 0, model: "moss-live-1.0" }));
  shell.answer("iv_asr_stream_start", () => 1);
  shell.answer("iv_asr_stream_audio", () => true);
  shell.answer("iv_asr_stream_stop", () => true);
  shell.answer("iv_asr_stream_close", () => true);
}

async function openInterview(context, base, { fakeShell = false } = {}) {
  const { page, problems } = await openPage(context, { fakeShell });
  await page.addInitScript(countRecorderStarts);
  await page.goto(`${base}/`);
  await splashGone(page);
  if (fakeShell) await page.evaluate(forwardingShell);
  await page.getByRole("tab", { name: "需求访谈" }).click();
  await page.getByTestId("iv-start").click();
  await page.locator(".iv-msg-ai").first().waitFor({ timeout: 20000 });
  await page.getByTestId("iv-status-chip").filter({ hasText: "倾听中" }).waitFor({ timeout: 20000 });
  return { page, problems };
}

/**
 * Holds the mic button for `ms`, then lets go. With `from`, a page function,
 * the time counts from when it first holds: a busy machine opens the
 * microphone late, and the fake one plays its clip from the opening.
 */
async function holdMic(page, ms, { from } = {}) {
  const box = await page.getByTestId("iv-mic").boundingBox();
  assert(box, "no microphone button");
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  if (from) await page.waitForFunction(from, undefined, { timeout: 20000 });
  await page.waitForTimeout(ms);
  await page.mouse.up();
}

/** Counts the page's recorder starts in `window.__recorderStarts`. */
function countRecorderStarts() {
  const start = MediaRecorder.prototype.start;
  window.__recorderStarts = 0;
  MediaRecorder.prototype.start = function (...args) {
    window.__recorderStarts++;
    return start.apply(this, args);
  };
}

async function shot(page, name) {
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, `${name}.png`) });
}

const expectNoProblems = (problems) => assert(problems.length === 0, `page problems:\n${problems.join("\n")}`);

export const checks = {
  async "browser preview: push-to-talk records the fake microphone, uploads the clip and fills the input"() {
    await withRig("speech", async ({ context, base, uploads }) => {
      const { page, problems } = await openInterview(context, base);
      await page.locator(".iv-input").fill("会议");
      await holdMic(page, 5000, { from: () => window.__recorderStarts > 0 });
      await page.getByTestId("iv-mic").filter({ hasText: "按住说" }).waitFor({ timeout: 25000 });
      const drafted = await page.locator(".iv-input").inputValue();
      const voiceError = await page.getByTestId("iv-voice-error").allTextContents();
      assert(voiceError.length === 0, `voice error: ${voiceError.join()}`);
      // the streaming channel is not there in the preview, so the press took the clip road
      assert(uploads.length === 1 && /^audio\/webm/.test(uploads[0]), `uploads: ${JSON.stringify(uploads)}`);
      assert(/^会议 \S/.test(drafted), `the dictated text joins the draft after one blank: ${JSON.stringify(drafted)}`);
      // the service heard speech in the clip; which words it made of them depends on how the fake
      // microphone kept up (the service's own tests hold the words of a clip)
      assert(/^会议 [a-z']+( [a-z']+)+$/i.test(drafted), `recognised: ${JSON.stringify(drafted)}`);
      const sent = await page.locator(".iv-msg-user").count();
      assert(sent === 0, "dictation is never sent by itself");
      await shot(page, "push-to-talk");
      expectNoProblems(problems);
    });
  },

  async "desktop runtime: streaming dictation of a silent microphone gives the loudness text"() {
    await withRig("silence", async ({ context, base }) => {
      const { page, problems } = await openInterview(context, base, { fakeShell: true });
      await holdMic(page, 1500, { from: () => window.__fakeShell.calls.some((c) => c.command === "iv_asr_stream_audio") });
      const note = page.getByTestId("iv-voice-error");
      await note.waitFor({ timeout: 15000 });
      const text = await note.textContent();
      assert(text?.includes("麦克风在采集但没有声音——检查系统音量/麦克风开关"), `voice error: ${text}`);
      const calls = await page.evaluate(() => window.__fakeShell.calls.map((c) => c.command));
      assert(calls.includes("iv_asr_stream_audio") && calls.includes("iv_asr_stream_close"), `calls: ${calls.join()}`);
      assert(!calls.includes("interview_asr"), "a silent press uploads nothing");
      await shot(page, "silent-microphone");
      expectNoProblems(problems);
    });
  },

  async "a refused microphone gives its text and leaves the button usable"() {
    await withRig(null, async ({ context, base }) => {
      const { page, problems } = await openInterview(context, base);
      await holdMic(page, 600);
      const note = page.getByTestId("iv-voice-error");
      await note.waitFor({ timeout: 15000 });
      const text = await note.textContent();
      assert(text?.includes("麦克风权限被拒绝，请在系统设置里允许后重试"), `voice error: ${text}`);
      await page.getByTestId("iv-mic").filter({ hasText: "按住说" }).waitFor();
      await shot(page, "microphone-refused");
      expectNoProblems(problems);
    });
  },

  async "without any microphone, push-to-talk and the call say none was found and typing goes on"() {
    await withRig(
      null,
      async ({ context, base }) => {
        const { page, problems } = await openInterview(context, base);
        const missing = "没有找到可用的麦克风——直接打字也完全可以";
        await holdMic(page, 600);
        const note = page.getByTestId("iv-voice-error");
        await note.waitFor({ timeout: 15000 });
        assert((await note.locator("span").textContent()) === missing, `voice error: ${await note.textContent()}`);
        await page.getByTestId("iv-phone-start").click();
        const refused = page.locator(".iv-phonebar[role=alert] span", { hasText: "打不通" });
        await refused.waitFor({ timeout: 30000 });
        assert((await refused.textContent()) === `📞 打不通：${missing}`, `call: ${await refused.textContent()}`);
        await shot(page, "no-microphone");
        await page.locator(".iv-input").fill("做一个咖啡店的网站");
        await page.locator(".iv-send").click();
        await page.locator(".iv-card[data-slot=goal] .iv-card-text", { hasText: "做一个咖啡店的网站" }).waitFor({ timeout: 20000 });
        expectNoProblems(problems);
      },
      { absent: true },
    );
  },

  async "after the plan and with an error the bars fit beside the stage and the transcript, each action within reach, nothing cut or broken"() {
    await withRig(null, async ({ context, base, service }) => {
      const { page, problems } = await openInterview(context, base);
      // where the call's button stands before the plan's hand-offs come: the bars they add must not move it
      // from under a pointer on its way to it (a click meant for the call then hands the plan to the agent)
      let callButton = null;
      for (const [i, answer] of TEN_ANSWERS.entries()) {
        if ((await page.getByTestId("iv-execbar").count()) === 0) callButton = await layoutOf(page, "[data-testid=iv-phone-start]");
        await page.locator(".iv-input").fill(answer);
        await page.locator(".iv-send").click();
        await page.waitForFunction((n) => document.querySelectorAll(".iv-msg-ai").length > n, i + 1, { timeout: 20000 });
      }
      await page.getByTestId("iv-plan").waitFor({ timeout: 20000 });
      const after = await layoutOf(page, "[data-testid=iv-phone-start]");
      assert(callButton !== null, "the hand-offs were there before the first answer");
      assert(
        Math.abs(after.box.x - callButton.box.x) <= 1 && Math.abs(after.box.y - callButton.box.y) <= 1,
        `the call's button moved as the plan's hand-offs came: from (${callButton.box.x}, ${callButton.box.y}) to (${after.box.x}, ${after.box.y})`,
      );
      const sizes = [
        { width: 1440, height: 900 },
        { width: 1024, height: 700 },
        { width: 1920, height: 1080 },
      ];
      // what the page-side layout check finds, the transcript of use as a conversation (a few bubbles)
      const faultless = async (at) => {
        const { faults } = await probeLayout(page, { least: [{ selector: "[data-testid=iv-transcript]", height: 160 }] });
        assertEqual(faults, [], `layout faults at ${at}`);
      };
      await atSizes(page, "interview/after-plan", sizes, async ({ width, height }) => {
        const at = `${width}×${height}`;
        const pieces = [
          { name: "stage", box: await layoutOf(page, "[data-testid=iv-stage]") },
          { name: "transcript", box: await layoutOf(page, "[data-testid=iv-transcript]") },
          ...(await layoutsOf(page, ".iv-bars > *")).map((box, i) => ({ name: `bar ${i}`, box })),
          { name: "voice bar", box: await layoutOf(page, "[data-testid=iv-voicebar]") },
          { name: "input bar", box: await layoutOf(page, "[data-testid=iv-inputbar]") },
        ];
        assertApart(pieces, `after the plan at ${at}`, 1);
        for (const id of ["iv-golocalorvik", "iv-kickoff", "iv-phone-start", "iv-sd-entry-start"]) {
          await page.getByTestId(id).scrollIntoViewIfNeeded();
          await assertClickable(page, `[data-testid=${id}]`, `${id} at ${at}`);
        }
        await faultless(at);
      });
      // the service gone: the next answer fails, and the error with its retry takes its room in the input bar
      await service.stop();
      await page.locator(".iv-input").fill("还有一点：高峰期要能排队取号。");
      await page.locator(".iv-send").click();
      await page.locator(".iv-inputbar .iv-alert-err").waitFor({ timeout: 20000 });
      await atSizes(page, "interview/after-plan-error", sizes, async ({ width, height }) => faultless(`${width}×${height} with an error`));
      expectNoProblems(problems.filter((p) => !/Failed to load resource|iv-api/.test(p)));
    });
  },

  async "twenty hang-ups and calls again leave no detector behind, and each hang-up releases the microphone"(_, base) {
    // the fake microphone's own tone: what it hears does not matter here
    const { context, close } = await launchContext({ args: ["--use-fake-device-for-media-stream"], permissions: ["microphone"] });
    try {
      const { page, problems } = await openPage(context);
      await page.addInitScript(trackAudioContexts);
      await page.addInitScript(() => {
        const tracks = [];
        const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
        navigator.mediaDevices.getUserMedia = async (...args) => {
          const stream = await open(...args);
          tracks.push(...stream.getTracks());
          return stream;
        };
        window.__liveTracks = () => tracks.filter((t) => t.readyState === "live").length;
      });
      await page.goto(`${base}/harness/e2e/harness/vad.html`);
      await page.waitForFunction(() => window.__vad.log.state !== "starting", null, { timeout: 30000 });
      const again = async () => {
        await page.evaluate(() => window.__vad.again());
        const state = await page.evaluate(() => ({ ...window.__vad.log, live: window.__liveTracks() }));
        assert(state.state === "listening" && state.live === 1, `detector after calling again: ${JSON.stringify(state)}`);
      };
      // the first starts compile what every later one reuses
      for (let i = 0; i < 3; i++) await again();
      const from = await afterCollection(page);
      for (let i = 0; i < 20; i++) await again();
      const to = await afterCollection(page);
      // the one listening now, and at most the one before it that the collection could not end
      assert(to.audioContexts <= 2, `${to.audioContexts} audio contexts still reachable after twenty calls`);
      assertEqual(grewWithin(from, to, { listeners: 2, heapMiB: 2 }), [], "what twenty calls left after collection");
      // the detector made for the first call still hears
      const frames = await page.evaluate(() => window.__vad.log.frames);
      await page.waitForFunction((n) => window.__vad.log.frames > n + 10, frames, { timeout: 10000 });
      await page.evaluate(() => window.__vad.stop());
      assertEqual(await page.evaluate(() => window.__liveTracks()), 0, "microphone tracks live after hanging up");
      expectNoProblems(problems);
    } finally {
      await close();
    }
  },

  async "the voice detector runs from the page's own assets and hears an utterance end"() {
    await withRig("speech", async ({ context, base, requested }) => {
      const { page, problems } = await openPage(context);
      const fetched = [];
      page.on("response", (r) => fetched.push([new URL(r.url()).pathname, r.headers()["content-type"] ?? ""]));
      await page.goto(`${base}/harness/e2e/harness/vad.html`);
      await page.waitForFunction(() => window.__vad.log.state !== "starting", null, { timeout: 30000 });
      const state = await page.evaluate(() => window.__vad.log);
      assert(state.state === "listening", `detector: ${JSON.stringify(state)}`);
      await page.waitForFunction(() => window.__vad.log.events.some((e) => e.kind === "end"), null, { timeout: 30000 });
      const log = await page.evaluate(() => window.__vad.log);
      const end = log.events.find((e) => e.kind === "end");
      assert(log.events[0].kind === "start", `events: ${JSON.stringify(log.events)}`);
      // the spoken sentence lasts about three seconds at 16 kHz
      assert(end.samples > 16000 && end.samples < 16000 * 8, `utterance of ${end.samples} samples`);
      await shot(page, "voice-detector");
      await page.evaluate(() => window.__vad.stop());
      const types = Object.fromEntries(fetched.filter(([p]) => p.startsWith("/vad/")));
      assert(types["/vad/silero_vad_v5.onnx"] === "application/octet-stream", `model: ${JSON.stringify(types)}`);
      assert(types["/vad/ort/ort-wasm-simd-threaded.wasm"] === "application/wasm", `runtime: ${JSON.stringify(types)}`);
      // the worklet's own fetch is the audio worklet scope's, seen only by the server
      assert(requested.includes("/vad/vad.worklet.bundle.min.js"), `requests: ${requested.join()}`);
      const elsewhere = fetched.filter(([p]) => p.includes("ort-wasm") && !p.startsWith("/vad/ort/"));
      assert(elsewhere.length === 0, `runtime files from elsewhere: ${JSON.stringify(elsewhere)}`);
      expectNoProblems(problems);
    });
  },

  async "a voice detector whose model will not load gets one fresh worker before the start is refused"() {
    const cases = [
      { brokenModelLoads: 1, state: "listening", fetches: 2 },
      { brokenModelLoads: 2, state: "failed", fetches: 2 },
    ];
    for (const want of cases) {
      await withRig(
        "speech",
        async ({ context, base, requested }) => {
          const { page } = await openPage(context);
          await page.goto(`${base}/harness/e2e/harness/vad.html`);
          await page.waitForFunction(() => window.__vad.log.state !== "starting", null, { timeout: 30000 });
          const log = await page.evaluate(() => window.__vad.log);
          const fetches = requested.filter((p) => p === "/vad/silero_vad_v5.onnx").length;
          assertEqual({ state: log.state, fetches }, { state: want.state, fetches: want.fetches }, `${want.brokenModelLoads} cut model(s): ${log.error}`);
          if (want.state === "failed") return assert(/session/i.test(log.error), `refusal: ${log.error}`);
          // the fresh worker's model hears the utterance
          await page.waitForFunction(() => window.__vad.log.events.some((e) => e.kind === "end"), null, { timeout: 30000 });
          await page.evaluate(() => window.__vad.stop());
        },
        { brokenModelLoads: want.brokenModelLoads },
      );
    }
  },
};
