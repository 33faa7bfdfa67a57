// The desktop road's clip upload: through `interview_asr`, the clip as base64.
import "../../lib/interview/test-support/fakeHost";
import { describe, expect, it, vi } from "vitest";
import { ROAD } from "../../lib/interview/road";
import { ivTranscribeClip } from "./clip";

describe("desktop clip upload", () => {
  it("calls interview_asr with the clip's base64", async () => {
    expect(ROAD).toBe("bridge");
    const bridge = { interview_asr: vi.fn(async () => ({ text: "hi" })) };
    await expect(ivTranscribeClip(bridge, new Blob(["abc"]))).resolves.toBe("hi");
    expect(bridge.interview_asr).toHaveBeenCalledWith({ audio_base64: "YWJj", content_type: "audio/webm" });
  });
});
