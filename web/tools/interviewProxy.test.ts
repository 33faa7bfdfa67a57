import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { interviewProxy } from "./interviewProxy";

const folders: string[] = [];
afterEach(() => folders.splice(0).forEach((f) => rmSync(f, { recursive: true, force: true })));

/** A home with the key file scripts/start.sh --interview writes under `state` (relative to the home). */
function home(state: string, key: string | undefined) {
  const folder = mkdtempSync(join(tmpdir(), "orvik-ivproxy-"));
  folders.push(folder);
  if (key !== undefined) {
    mkdirSync(join(folder, state, "orvik"), { recursive: true });
    writeFileSync(join(folder, state, "orvik/interview-service.key"), `${key}\n`);
  }
  return folder;
}

describe("the preview's interview proxy", () => {
  it("goes, by default, where scripts/start.sh --interview runs the service, with the key it wrote", () => {
    const h = home(".local/state", "0123abcd");
    expect(interviewProxy({ HOME: h })).toEqual({
      target: "http://[::1]:8377",
      keyFile: join(h, ".local/state/orvik/interview-service.key"),
      key: "0123abcd",
    });
  });

  it("finds the key under XDG_STATE_HOME as the script does", () => {
    const h = home("state", "feed");
    expect(interviewProxy({ HOME: "/nowhere", XDG_STATE_HOME: join(h, "state") }).key).toBe("feed");
  });

  it("takes the service and key file the environment names, and no key while the file is not there", () => {
    const h = home("x", "k-1");
    const keyFile = join(h, "x/orvik/interview-service.key");
    expect(interviewProxy({ ORVIK_IV_SERVICE: "http://127.0.0.1:9", ORVIK_IV_KEY_FILE: keyFile })).toMatchObject({ target: "http://127.0.0.1:9", key: "k-1" });
    expect(interviewProxy({ HOME: home("y", undefined) }).key).toBe("");
  });
});
