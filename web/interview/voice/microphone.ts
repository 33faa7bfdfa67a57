// Opening the microphone for dictation, with the texts a refusal shows.
import { errorText } from "../../bridge/errors";
import { IviError } from "../../lib/interview/errors";
import { MICROPHONE_MISSING_TEXT, openMicrophone } from "../audio/micCapture";

export const NO_MICROPHONE_TEXT = "这个环境没有麦克风能力（浏览器权限或非桌面运行时）";

export function hasMicrophoneAccess(): boolean {
  return typeof navigator !== "undefined" && typeof navigator.mediaDevices?.getUserMedia === "function";
}

/** A refusal's text by the browser's error name. */
export function microphoneRefusalText(err: unknown): string {
  const name = typeof err === "object" && err !== null && typeof (err as { name?: unknown }).name === "string" ? (err as { name: string }).name : "";
  if (name === "NotAllowedError") return "麦克风权限被拒绝，请在系统设置里允许后重试";
  if (name === "NotFoundError") return MICROPHONE_MISSING_TEXT;
  return `麦克风打开失败（${name || "unknown"}）——直接打字也完全可以`;
}

/** The microphone, or an IviError of kind "denied" that says why not. */
export async function openDictationMicrophone(): Promise<MediaStream> {
  if (!hasMicrophoneAccess()) throw new IviError("denied", NO_MICROPHONE_TEXT);
  try {
    return await openMicrophone();
  } catch (err) {
    throw new IviError("denied", microphoneRefusalText(err));
  }
}

/** A failure that is not an IviError becomes one of kind "runtime" with its text. */
export function asRuntimeError(err: unknown, prefix = ""): IviError {
  if (err instanceof IviError && prefix === "") return err;
  return new IviError("runtime", prefix + errorText(err));
}
