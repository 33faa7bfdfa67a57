import type { NativeBridge } from "../../bridge/nativeBridge";
import { field } from "../../bridge/values";
import { bytesToBase64 } from "../audio/pcm";
import { IV_API_PREFIX, ROAD } from "../../lib/interview/road";
import { replyError } from "../../lib/interview/routes";

export type ClipBridge = Pick<NativeBridge, "interview_asr">;

/** The clip's MIME type without its parameters; recorders that name none record WebM. */
export function clipContentType(clip: Blob): string {
  const type = clip.type.split(";")[0].trim();
  return type === "" ? "audio/webm" : type;
}

const textOf = (reply: unknown) => {
  const text = field(reply, "text");
  return typeof text === "string" ? text : "";
};

/** A recorded clip to text: raw bytes to the preview's proxy, base64 through `interview_asr` on the desktop. */
export async function ivTranscribeClip(bridge: ClipBridge, clip: Blob): Promise<string> {
  const bytes = new Uint8Array(await clip.arrayBuffer());
  const contentType = clipContentType(clip);
  if (ROAD === "fetch") {
    const reply = await fetch(`${IV_API_PREFIX}/asr`, { method: "POST", headers: { "Content-Type": contentType }, body: bytes });
    if (!reply.ok) {
      throw await replyError(reply, (s) => (s === 502 ? "offline" : s === 401 || s === 403 ? "denied" : "runtime"));
    }
    return textOf(await reply.json());
  }
  return textOf(await bridge.interview_asr({ audio_base64: bytesToBase64(bytes), content_type: contentType }));
}
