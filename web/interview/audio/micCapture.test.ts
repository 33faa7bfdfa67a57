// Opening the microphone: voice processing wished for, never required, and
// a refusal that means no microphone is there told as such.
import { afterEach, describe, expect, it, vi } from "vitest";
import { MICROPHONE_MISSING_TEXT, MicrophoneMissing, openMicrophone } from "./micCapture";

function refusal(name: string, constraint?: string): Error {
  return Object.assign(new Error("Invalid constraint"), { name, ...(constraint === undefined ? {} : { constraint }) });
}

function microphone(answer: () => Promise<unknown>, kinds: MediaDeviceKind[]) {
  const getUserMedia = vi.fn(answer);
  vi.stubGlobal("navigator", { mediaDevices: { getUserMedia, enumerateDevices: async () => kinds.map((kind) => ({ kind })) } });
  return getUserMedia;
}

afterEach(() => vi.unstubAllGlobals());

describe("openMicrophone", () => {
  it("asks for voice processing as wishes only", async () => {
    const stream = { getTracks: () => [] };
    const getUserMedia = microphone(async () => stream, ["audioinput"]);
    await expect(openMicrophone()).resolves.toBe(stream);
    const asked = JSON.stringify(getUserMedia.mock.calls[0]);
    expect(asked).not.toMatch(/exact|min|max/);
    expect(getUserMedia.mock.calls[0]).toEqual([{ audio: { echoCancellation: { ideal: true }, noiseSuppression: { ideal: true }, autoGainControl: { ideal: true } } }]);
  });

  it.each([
    ["NotFoundError, a microphone listed or not", refusal("NotFoundError"), ["audioinput"], true],
    ["WebKit's unnamed over-constraint with no microphone", refusal("OverconstrainedError", ""), ["audiooutput"], true],
    ["an unnamed over-constraint without a constraint field, no device", refusal("OverconstrainedError"), [], true],
    ["an unnamed over-constraint while a microphone is there", refusal("OverconstrainedError", ""), ["audioinput"], false],
    ["a named constraint no microphone meets", refusal("OverconstrainedError", "sampleRate"), [], false],
    ["a refused permission", refusal("NotAllowedError"), [], false],
  ] as const)("%s", async (_, err, kinds, missing) => {
    microphone(async () => Promise.reject(err), [...kinds]);
    const failure = await openMicrophone().then(
      () => undefined,
      (e: unknown) => e,
    );
    if (missing) {
      expect(failure).toBeInstanceOf(MicrophoneMissing);
      expect((failure as Error).message).toBe(MICROPHONE_MISSING_TEXT);
    } else {
      expect(failure).toBe(err);
    }
  });
});
