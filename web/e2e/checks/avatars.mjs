// The built-in persona models in Chromium with WebGL (SwiftShader): three-vrm
// recognises their humanoid bones, expressions and toon materials; blinking,
// an open mouth and a shifted gaze change the picture; pictures of each
// persona are kept, and its committed preview still matches the model.
// After a change to the models, refresh the previews (public/avatars/) with
// `npm run avatar-previews`: it builds the page and runs this check writing them.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert, assertEqual, launchContext, openPage, results, web } from "../support.mjs";

/** persona → the toon material the outfit recolouring looks for */
const PERSONAS = { velka: "outfit_top", tovan: "outfit_top", brisna: "outfit" };
const REQUIRED_BONES = [
  "hips",
  "spine",
  "head",
  "leftUpperLeg",
  "leftLowerLeg",
  "leftFoot",
  "rightUpperLeg",
  "rightLowerLeg",
  "rightFoot",
  "leftUpperArm",
  "leftLowerArm",
  "leftHand",
  "rightUpperArm",
  "rightLowerArm",
  "rightHand",
];
const STAGE_EXPRESSIONS = ["aa", "ih", "ou", "ee", "oh", "blink"];
const PREVIEW_SIZE = 128;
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

async function recognised(page, id, outfit) {
  const report = await page.evaluate((persona) => window.__avatars.load(persona), id);
  assertEqual(
    REQUIRED_BONES.filter((b) => !report.humanBones.includes(b)),
    [],
    `${id}: required humanoid bones missing`,
  );
  assert(report.humanBones.includes("leftEye") && report.humanBones.includes("rightEye") && report.lookAtByBones, `${id}: eyes not turned by bones`);
  assertEqual(
    STAGE_EXPRESSIONS.filter((e) => !report.expressions.includes(e)),
    [],
    `${id}: expressions missing`,
  );
  assertEqual(report.mtoonMaterials, report.materials, `${id}: materials that are not toon materials`);
  assert(report.mtoonMaterials.includes(outfit), `${id}: no toon material "${outfit}" (${report.materials})`);
  assertEqual([report.meta.metaVersion, report.meta.name], ["1", id[0].toUpperCase() + id.slice(1)], `${id}: meta`);
}

/** Renders, keeps the pixels under `key` and a picture of them. */
async function shot(page, id, key, options) {
  await page.evaluate(
    ([k, o]) => {
      window.__avatars.render(o);
      window.__avatars.capture(k);
    },
    [key, options],
  );
  await page.locator("#stage").screenshot({ path: join(folder, key === "rest" ? `${id}.png` : `${id}-${key}.png`) });
}

async function moves(page, id) {
  await shot(page, id, "rest", {});
  await shot(page, id, "blink", { expressions: { blink: 1 } });
  await shot(page, id, "aa", { expressions: { aa: 1 } });
  await shot(page, id, "gaze", { gaze: [0.6, 1.5, 1.2] });
  for (const key of ["blink", "aa", "gaze"]) {
    const n = await page.evaluate(([a, b]) => window.__avatars.changed(a, b), ["rest", key]);
    // the eyes or the mouth, not the whole figure
    assert(n >= 40 && n < 20000, `${id}: "${key}" changed ${n} pixels`);
  }
  await shot(page, id, "turned", { turn: 0.9 });
  await shot(page, id, "full-toon", { view: "full", look: "toon", width: 480, height: 900 });
}

async function preview(page, id) {
  await page.evaluate((size) => window.__avatars.render({ view: "portrait", width: size, height: size }), PREVIEW_SIZE);
  const picture = Buffer.from((await page.evaluate(() => window.__avatars.picture())).split(",")[1], "base64");
  writeFileSync(join(folder, `${id}-preview.png`), picture);
  if (writePreviews) return writeFileSync(join(web, "public/avatars", `${id}.png`), picture);
  const difference = await page.evaluate((url) => window.__avatars.differenceFrom(url).catch(() => Infinity), `/avatars/${id}.png`);
  assert(difference <= PREVIEW_TOLERANCE, `${id}: committed preview differs from the model by ${difference.toFixed(1)} per channel; refresh it (see e2e/checks/avatars.mjs)`);
}

export const checks = {
  async "each persona loads in three-vrm, blinks, opens its mouth and looks aside; pictures kept, previews current"(_context, base) {
    mkdirSync(folder, { recursive: true });
    await withHarness(base, async (page) => {
      for (const [id, outfit] of Object.entries(PERSONAS)) {
        await recognised(page, id, outfit);
        await moves(page, id);
        await preview(page, id);
      }
    });
  },
};
