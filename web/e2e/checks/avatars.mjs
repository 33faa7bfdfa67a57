// The built-in persona models in Chromium with WebGL (SwiftShader): three-vrm
// recognises their humanoid bones, expressions and toon materials; blinking
// and an open mouth change the picture; a picture of each persona is kept,
// and its committed preview still matches the model.
// `ORVIK_AVATAR_PREVIEWS=write node e2e/run.mjs avatars` (after a page build)
// writes fresh previews into public/avatars/ instead of comparing them.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert, assertEqual, launchContext, openPage, results, web } from "../support.mjs";

const PERSONAS = { velka: "outfit_top", tovan: "outfit_top", brisna: "outfit" };
const REQUIRED_BONES = [
  "hips", "spine", "head",
  "leftUpperLeg", "leftLowerLeg", "leftFoot", "rightUpperLeg", "rightLowerLeg", "rightFoot",
  "leftUpperArm", "leftLowerArm", "leftHand", "rightUpperArm", "rightLowerArm", "rightHand",
];
const STAGE_EXPRESSIONS = ["aa", "ih", "ou", "ee", "oh", "blink"];
const PREVIEW_SIZE = 256;
/** mean difference per channel (of 255) a committed preview may have from a fresh render */
const PREVIEW_TOLERANCE = 4;

const folder = join(results, "avatars");
const writePreviews = process.env.ORVIK_AVATAR_PREVIEWS === "write";

/** The avatar harness in a browser of its own, with WebGL. */
async function withHarness(base, body) {
  const { context, close } = await launchContext({ webgl: true });
  try {
    const { page, problems } = await openPage(context);
    await page.goto(`${base}/harness/e2e/harness/avatars.html`);
    await page.waitForFunction(() => window.__avatars !== undefined);
    await body(page);
    assertEqual(problems, [], "script errors");
  } finally {
    await close();
  }
}

export const checks = {
  async "each persona loads in three-vrm, blinks and opens its mouth; pictures kept, previews current"(_context, base) {
    mkdirSync(folder, { recursive: true });
    await withHarness(base, async (page) => {
        for (const [id, outfit] of Object.entries(PERSONAS)) {
          const report = await page.evaluate((persona) => window.__avatars.load(persona), id);
          const missing = REQUIRED_BONES.filter((b) => !report.humanBones.includes(b));
          assertEqual(missing, [], `${id}: required humanoid bones missing`);
          assert(report.humanBones.includes("leftEye") && report.humanBones.includes("rightEye") && report.lookAtByBones, `${id}: eyes are not turned by bones`);
          const lacking = STAGE_EXPRESSIONS.filter((e) => !report.expressions.includes(e));
          assertEqual(lacking, [], `${id}: expressions missing`);
          assertEqual(report.mtoonMaterials, report.materials, `${id}: every material a toon material`);
          assert(report.mtoonMaterials.includes(outfit), `${id}: no toon material "${outfit}" for the recolouring (${report.materials})`);
          assertEqual([report.meta.metaVersion, report.meta.name], ["1", id[0].toUpperCase() + id.slice(1)], `${id}: meta`);

          const shot = async (key, options) => {
            await page.evaluate(([k, o]) => {
              window.__avatars.render(o);
              window.__avatars.capture(k);
            }, [key, options]);
          };
          await shot("rest", {});
          await page.locator("#stage").screenshot({ path: join(folder, `${id}.png`) });
          await shot("blink", { expressions: { blink: 1 } });
          await page.locator("#stage").screenshot({ path: join(folder, `${id}-blink.png`) });
          await shot("aa", { expressions: { aa: 1 } });
          await page.locator("#stage").screenshot({ path: join(folder, `${id}-aa.png`) });
          for (const [key, floor] of [["blink", 60], ["aa", 60]]) {
            const n = await page.evaluate(([a, b]) => window.__avatars.changed(a, b), ["rest", key]);
            // the eyes or the mouth, not the whole figure
            assert(n >= floor && n < 20000, `${id}: "${key}" changed ${n} pixels`);
          }
          await shot("full", { view: "full", look: "toon", width: 480, height: 900 });
          await page.locator("#stage").screenshot({ path: join(folder, `${id}-full.png`) });
          await shot("turned", { turn: 0.9 });
          await page.locator("#stage").screenshot({ path: join(folder, `${id}-turned.png`) });

          await shot("preview", { view: "portrait", width: PREVIEW_SIZE, height: PREVIEW_SIZE });
          const picture = Buffer.from((await page.evaluate(() => window.__avatars.picture())).split(",")[1], "base64");
          writeFileSync(join(folder, `${id}-preview.png`), picture);
          if (writePreviews) {
            writeFileSync(join(web, "public/avatars", `${id}.png`), picture);
            continue;
          }
          const difference = await page.evaluate((url) => window.__avatars.differenceFrom(url).catch(() => Infinity), `/avatars/${id}.png`);
          assert(
            difference <= PREVIEW_TOLERANCE,
            `${id}: committed preview /avatars/${id}.png differs from the model by ${difference.toFixed(1)} per channel; refresh it: npm run build && ORVIK_AVATAR_PREVIEWS=write node e2e/run.mjs avatars`,
          );
        }
    });
  },
};
