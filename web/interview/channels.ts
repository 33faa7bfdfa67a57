// The three voice channels the page offers (at most one runs at a time), as
// the page drives them; their implementations are handed to the page.
import type { NativeBridge } from "../bridge/nativeBridge";
import { MICROPHONE_MISSING_TEXT } from "./audio/micCapture";
import type { Pronoun } from "./avatar/personas";

export type CallState = "idle" | "listening" | "speaking" | "interrupting";

export interface PhoneCallOptions {
  transcribe(clip: Blob): Promise<string>;
  submit(text: string): void;
  stopSpeaking(): void;
  onState(state: CallState): void;
  bridge: NativeBridge;
  /** An empty text clears the partial text. */
  onPartial(text: string): void;
}

export interface PhoneCall {
  stop(): void;
  markSpeaking(): void;
  markSpeakingDone(): void;
}

export interface CompanionHandlers {
  onReady?(): void;
  onAssistantText?(text: string, final: boolean): void;
  onUserText?(text: string): void;
  onStatus?(text: string): void;
  onError?(text: string): void;
  onEnded?(): void;
}

export interface Companion {
  handle?: number;
  stop(): void;
}

export interface VoiceChannels {
  startPhoneCall(options: PhoneCallOptions): Promise<PhoneCall>;
  startDuplexVoice(bridge: NativeBridge, handlers: CompanionHandlers, options: { personaName: string; pronoun: Pronoun }): Promise<Companion>;
  startMossLive(bridge: NativeBridge, handlers: CompanionHandlers): Promise<Companion>;
}

const MIC_REFUSED = /NotAllowed|NotFound|denied/i;

/** What a channel's start failure tells the user. */
export function voiceChannelErrorText(message: string, channel: string): string {
  if (message === MICROPHONE_MISSING_TEXT) return message;
  if (MIC_REFUSED.test(message)) return "麦克风没打开或被拒绝——检查系统麦克风权限后重试，或直接打字。";
  if (/OFFLINE/i.test(message)) return "浏览器预览（Mock 桥）下语音不可用——请用安装好的桌面端。";
  if (/timeout|timed out|52000042/i.test(message)) {
    return `${channel}连接超时——多半是网络波动或服务繁忙，稍后重试；反复出现请通过页脚「问题反馈」告诉我们。`;
  }
  return `${channel}暂时打不通——请重试一次；反复出现请通过页脚「问题反馈」联系我们。（${message.slice(0, 80)}）`;
}

/** What a failed start of the hands-free call tells the user. */
export function callErrorText(message: string): string {
  if (/wasm|backend|import module|onnx/i.test(message)) {
    return `语音引擎加载失败（多半是网络波动）——稍后再试，或直接打字，完全不影响整理需求。（详情：${message.slice(0, 80)}）`;
  }
  if (MIC_REFUSED.test(message)) return "麦克风没打开或被拒绝——检查系统麦克风权限后重试，或直接打字。";
  return message;
}
