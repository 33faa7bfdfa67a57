// The bridge in the built page: the browser-preview mock sits in a chunk of its
// own, which a plain browser fetches and the desktop runtime never does.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { assert, assertEqual, openPage, testPage } from "../support.mjs";

const assets = join(testPage, "assets");

/** The built chunk that holds the mock's answers, found by one of its canned texts. */
function mockChunk() {
  const holders = readdirSync(assets).filter((f) => f.endsWith(".js") && readFileSync(join(assets, f), "utf8").includes("0.0.0-mock"));
  assertEqual(holders.length, 1, "chunks holding the mock's answers");
  const entry = /src="\/assets\/([^"]+\.js)"/.exec(readFileSync(join(testPage, "index.html"), "utf8"))?.[1];
  assert(entry, "entry script in index.html");
  assert(holders[0] !== entry, `the mock is in the entry script ${entry}`);
  return holders[0];
}

/** Loads the page and lists the script files it requested once the frame is up. */
async function requestedScripts(context, base, options) {
  const { page, problems } = await openPage(context, options);
  const scripts = [];
  page.on("request", (req) => {
    const path = new URL(req.url()).pathname;
    if (path.endsWith(".js")) scripts.push(path.replace(/^\/assets\//, ""));
  });
  await page.goto(`${base}/`);
  await page.getByTestId("orvd-app").waitFor();
  await page.getByRole("tab", { name: "能力编排" }).click();
  await page.getByTestId("orvd-page-studio").waitFor();
  assertEqual(problems, [], "policy violations or script errors");
  await page.close();
  return scripts;
}

export const checks = {
  async "the mock is a chunk of its own: fetched in a plain browser, never in the desktop runtime"(context, base) {
    const chunk = mockChunk();
    const preview = await requestedScripts(context, base, {});
    assert(preview.includes(chunk), `plain browser did not fetch ${chunk}: ${preview.join(", ")}`);
    const desktop = await requestedScripts(context, base, { fakeShell: true });
    assert(!desktop.includes(chunk), `desktop runtime fetched the mock chunk ${chunk}`);
    assert(desktop.length > 0, "no script requests seen");
  },
};
