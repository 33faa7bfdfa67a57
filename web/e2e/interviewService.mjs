// The project's interview service for browser checks: started on a free
// loopback port with a fresh key in an owner-only file, stopped by the check.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { readDesktopPolicy } from "./csp.mjs";
import { serveFolders } from "./staticServer.mjs";
import { assert, buildDir, launchContext, testPage } from "./support.mjs";

export const interviewServiceBinary = join(buildDir, "services/interview/orvik-interview-service");

/** Resolves with { base, key, stop }; `base` is the service's origin. */
export async function startInterviewService() {
  assert(existsSync(interviewServiceBinary), `${interviewServiceBinary} is not built (cmake --build --preset default)`);
  const folder = mkdtempSync(join(tmpdir(), "orvik-iv-"));
  const key = randomBytes(18).toString("hex");
  const keyFile = join(folder, "service.key");
  writeFileSync(keyFile, key, { mode: 0o600 });
  const child = spawn(interviewServiceBinary, ["--key-file", keyFile, "--host", "127.0.0.1", "--port", "0", "--state-dir", join(folder, "state")], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const port = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const line = out.split("\n")[0];
      if (out.includes("\n")) resolve(Number(line));
    });
    child.on("exit", (code) => reject(new Error(`interview service exited (${code}): ${stderr}`)));
  });
  const stop = async () => {
    if (child.exitCode === null) {
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await exited;
    }
    rmSync(folder, { recursive: true, force: true });
  };
  return { base: `http://127.0.0.1:${port}`, key, stop };
}

/**
 * The browser preview beside the project's own interview service: the built
 * page under the desktop policy, its "/iv-api" routes sent to the service, in
 * Chromium with software WebGL (the 3D views draw as a visitor's browser
 * would). Resolves with the page's `base`, the browser's `context` and
 * `close`, which ends the browser, the server and the service.
 */
export async function previewWithInterviewService() {
  const service = await startInterviewService();
  const { server, base } = await serveFolders({ "/": testPage }, readDesktopPolicy(), {
    "/iv-api/": { target: `${service.base}/api/v1/interview/`, headers: { "X-API-Key": service.key } },
  });
  const { context, close: closeBrowser } = await launchContext({ webgl: true });
  const close = async () => {
    await closeBrowser();
    server.close();
    await service.stop();
  };
  return { base, context, close };
}
