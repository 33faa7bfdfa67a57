// The hands-free call in Chromium on the real detector (Silero v5 through
// onnxruntime-web's WebAssembly) with a fake microphone playing espeak-ng
// speech: speaking over the avatar stops its speech at once (barge-in), and
// once the detector hears the utterance end its samples go to recognition as
// a 16 kHz mono WAV clip, whose text becomes the next message.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, assertEqual, launchContext, openPage } from "../support.mjs";
import { speechWav } from "../speechWav.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const checks = {
  "hands-free: barge-in stops the avatar, and the utterance goes out as a 16 kHz WAV after its end": async (_, base) => {
    const folder = mkdtempSync(join(tmpdir(), "orvik-mic-"));
    const mic = join(folder, "mic.wav");
    // silence while the call starts and the avatar begins, the words, then silence long enough to end the utterance
    writeFileSync(mic, speechWav("I would like a small tool that keeps track of our team's tasks.", { leadMs: 3000, tailMs: 4000 }));
    const avatarSpeech = speechWav(["This is the avatar speaking at length.", "It goes on and on, so that the user has to interrupt it."], { gapMs: 300, tailMs: 6000 }).toString(
      "base64",
    );
    const { context, close } = await launchContext({
      args: ["--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream", `--use-file-for-fake-audio-capture=${mic}`, "--autoplay-policy=no-user-gesture-required"],
    });
    try {
      const { page, problems } = await openPage(context, { fakeShell: { answers: { interview_asr: { text: " 我想做个小工具 " } } } });
      await page.goto(`${base}/harness/e2e/harness/phone-call.html`);
      await page.waitForFunction(() => window.__call !== undefined, null, { timeout: 60000 });
      const started = await page.evaluate(() => window.__call.report);
      assert(!started.error, `the call did not start: ${started.error}`);
      const length = await page.evaluate((b64) => window.__call.speak(b64), avatarSpeech);

      await page.waitForFunction(() => window.__call.report.submitted.length > 0, null, { timeout: 30000 });
      const report = await page.evaluate(() => window.__call.report);
      assertEqual(report.states.slice(0, 4), ["listening", "speaking", "interrupting", "listening"], "call states");
      assert(report.stoppedSpeechAtMs !== null && report.stoppedSpeechAtMs < length - 1000, `the avatar's speech was not cut short (${report.stoppedSpeechAtMs} of ${length} ms)`);
      assertEqual(report.submitted, ["我想做个小工具"], "submitted text");

      const uploads = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.command === "interview_asr").map((c) => c.args));
      assertEqual(
        uploads.map((u) => u.contentType),
        ["audio/wav"],
        "uploaded clips",
      );
      const wav = Buffer.from(uploads[0].audioBase64, "base64");
      const header = {
        riff: wav.toString("ascii", 0, 4),
        wave: wav.toString("ascii", 8, 12),
        format: wav.readUInt16LE(20),
        channels: wav.readUInt16LE(22),
        rate: wav.readUInt32LE(24),
        bits: wav.readUInt16LE(34),
        data: wav.readUInt32LE(40),
      };
      assertEqual({ ...header, data: header.data === wav.length - 44 }, { riff: "RIFF", wave: "WAVE", format: 1, channels: 1, rate: 16000, bits: 16, data: true }, "clip header");
      // the utterance is about three seconds of speech
      const seconds = header.data / 2 / 16000;
      assert(seconds > 1.5 && seconds < 8, `utterance of ${seconds.toFixed(2)} s`);
      // the streaming road was tried first and fell back: the fake shell knows no such command
      assert(await page.evaluate(() => window.__fakeShell.calls.some((c) => c.command === "iv_asr_stream_start")), "no streaming attempt");

      await page.evaluate(() => window.__call.hangUp());
      await sleep(200);
      assertEqual((await page.evaluate(() => window.__call.report.states)).at(-1), "idle", "state after hanging up");
      assertEqual(problems, [], "script errors");
    } finally {
      await close();
      rmSync(folder, { recursive: true, force: true });
    }
  },
};
