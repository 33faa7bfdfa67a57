// What every browser check shares: assertions, the results folder and a page
// that collects policy violations and uncaught errors.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { APP_VERSION } from "../tools/app-version.mjs";
import { fakeShellScript } from "./fakeShell.mjs";

export const web = fileURLToPath(new URL("..", import.meta.url));
/** Screenshots and other files a check keeps with the test output. */
export const results = join(web, "test-results");
/** The page the checks load: the shipped page built with its test hooks (e2e/run.mjs builds it). */
export const testPage = join(results, "page");

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  assert(a === e, `${what}: expected ${e}, got ${a}`);
}

/**
 * A fresh page whose `problems` collect policy violations, console errors and
 * uncaught script errors. `fakeShell` installs the injected desktop interface
 * before any page script runs; pass an object to hand it options (see fakeShell.mjs).
 */
export async function openPage(context, { fakeShell = false } = {}) {
  const page = await context.newPage();
  const problems = [];
  page.on("console", (msg) => {
    // the browser's own favicon request is not the page's
    if (msg.type() === "error" && !msg.location().url?.endsWith("/favicon.ico")) problems.push(`console error: ${msg.text()} (${msg.location().url ?? ""})`);
  });
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  if (fakeShell) {
    await page.addInitScript({ content: fakeShellScript({ version: APP_VERSION, ...(fakeShell === true ? {} : fakeShell) }) });
  }
  return { page, problems };
}

/**
 * Waits out the start-up splash: first seen, then gone. React may render
 * first after the load event, so a splash not yet in the page is not one
 * that has left.
 */
export async function splashGone(page, timeout = 20_000) {
  const splash = page.getByTestId("orvd-splash");
  await splash.waitFor({ state: "attached", timeout });
  await splash.waitFor({ state: "detached", timeout });
}

/**
 * WebGL in headless chromium without a GPU, for checks and benchmarks of the
 * 3D views (`launchContext({ webgl: true })`): chromium's own fallback, as a
 * person's browser on such a machine runs, WebGL on SwiftShader and the page
 * rastered and composited in software. Forcing SwiftShader in as the GPU
 * (--use-angle=swiftshader) would raster the whole page on it as well, which
 * no browser chooses by itself and which costs every change of a panel a
 * burst over all cores.
 */
const SOFTWARE_WEBGL = [];

/** That fallback's own note, each time its software compositor reads a WebGL frame back: how it composites, no warning of the page's. */
export const isCompositorReadback = (warning) => /GL Driver Message .*GPU stall due to ReadPixels/.test(warning);

/**
 * Debian's chromium with a fresh profile, flags for this machine's closed
 * network (playwright adds the sandbox switch itself). `args` adds flags (a
 * fake microphone, say); `webgl` trades the disabled GPU for software WebGL;
 * `options` goes to playwright's launch.
 */
export async function launchContext({ args = [], webgl = false, ...options } = {}) {
  const executablePath = execFileSync("sh", ["-c", "command -v chromium || true"], { encoding: "utf8" }).trim();
  assert(executablePath, "chromium not found on PATH");
  const profile = mkdtempSync(join(tmpdir(), "orvik-e2e-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: [
      "--headless",
      ...(webgl ? SOFTWARE_WEBGL : ["--disable-gpu"]),
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...args,
    ],
    viewport: { width: 1440, height: 900 },
    locale: "zh-CN",
    permissions: ["clipboard-read", "clipboard-write"],
    ...options,
  });
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

/** Runs `run(context)` in a browser of its own with software WebGL (the shared one has the GPU off). */
export async function withWebGL(run) {
  const { context, close } = await launchContext({ webgl: true });
  try {
    await run(context);
  } finally {
    await close();
  }
}

/** The native build whose programs (the interview service, the local agent) checks may start. */
export const buildDir = process.env.ORVIK_BUILD_DIR ?? join(web, "../build/default");

/**
 * Starts one of the project's programs (in `cwd` when given) and waits for
 * the stdout line that `ready` matches (at most `waitMs`). Resolves with the match and `stop`,
 * which ends the program's whole process group and waits for it.
 */
export function startProgram(file, args, { env = {}, ready, waitMs = 20_000, cwd } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"], detached: true, cwd });
    let out = "";
    let err = "";
    const ended = new Promise((done) => child.once("exit", done));
    const stop = async () => {
      if (child.exitCode === null && child.signalCode === null) {
        try {
          process.kill(-child.pid, "SIGTERM");
        } catch {
          // already gone
        }
      }
      await ended;
    };
    const timer = setTimeout(() => {
      void stop();
      reject(new Error(`${file} did not get ready in ${waitMs} ms: ${out}${err}`));
    }, waitMs);
    child.stderr.on("data", (d) => (err += d));
    child.stdout.on("data", (d) => {
      out += d;
      const match = ready.exec(out);
      if (match) {
        clearTimeout(timer);
        // what it printed since, for a check that fails to say
        resolve({ match, stop, output: () => `${out}${err}`.slice(-4000) });
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${file} ended (${code}) before it was ready: ${out}${err}`));
    });
  });
}

/**
 * Chromium's own log lines of the page's health probe of the local agent
 * when none answers it: the port refused it, or an agent of the user's own
 * that does not let this check's origin read it. A page cannot silence them.
 */
export const isUnansweredAgentProbe = (problem) =>
  /Failed to load resource: net::ERR_(CONNECTION_REFUSED|FAILED) \(http:\/\/127\.0\.0\.1:8860\/healthz\)$/.test(problem) ||
  (problem.includes("Access to fetch at 'http://127.0.0.1:8860/healthz'") && problem.includes("blocked by CORS policy"));

/**
 * The hold on the local agent's fixed ports 8860-8870 in this network
 * namespace, taken as every test that uses them takes it: an exclusive flock
 * on one file per namespace. The holder ends when released, or when this
 * process goes (its stdin closes).
 */
export function holdAgentPorts() {
  const net = readlinkSync("/proc/self/ns/net").replace(/\D/g, "");
  return new Promise((resolve, reject) => {
    const holder = spawn("flock", ["-x", `/tmp/orvik-agent-ports-${net}.lock`, "-c", "echo locked; read _"], { stdio: ["pipe", "pipe", "inherit"] });
    holder.once("error", reject);
    holder.stdout.once("data", () =>
      resolve(async () => {
        const gone = new Promise((done) => holder.once("exit", done));
        holder.stdin.end();
        await gone;
      }),
    );
  });
}
