// How each voice channel starts: whatever else runs hangs up first, a start
// that ends after the page went stops at once, and a failure becomes the line
// the page shows. The duplex companion falls back to the realtime one when it
// cannot connect.
import type { MutableRefObject } from "react";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { Assistant, Pronoun } from "./avatar/personas";
import { callErrorText, voiceChannelErrorText, type VoiceChannels } from "./channels";
import { companionHandlers, type CompanionLine, type PhoneLine } from "./channelLines";

// The realtime companion is always Quenna, whoever is on the stage.
const MOSS_PRONOUN: Pronoun = "她";

export interface ChannelStarts {
  bridge: NativeBridge;
  channels: VoiceChannels | undefined;
  assistant: Assistant;
  mossConfigured: boolean;
  mounted: MutableRefObject<boolean>;
  phone: PhoneLine;
  moss: CompanionLine;
  duplex: CompanionLine;
  transcribe(clip: Blob): Promise<string>;
  /** what the call heard, for the page to send */
  submit(heard: string): void;
  stopSpeaking(): void;
}

/** Starts the realtime companion; whether it runs. */
export async function startMoss({ bridge, channels, mounted, phone, moss, duplex }: ChannelStarts): Promise<boolean> {
  if (!channels) return false;
  moss.setLine("");
  phone.hangUp();
  duplex.hangUp();
  try {
    const companion = await channels.startMossLive(bridge, companionHandlers(moss.setLine, "已接通，直接开口说话就行（随时打断她）。", moss.ended, MOSS_PRONOUN));
    if (!mounted.current) {
      companion.stop();
      return false;
    }
    moss.took(companion);
    return true;
  } catch (err) {
    if (mounted.current) moss.setLine(voiceChannelErrorText(errorText(err), "moss 通道"));
    return false;
  }
}

export async function startDuplex(starts: ChannelStarts): Promise<void> {
  const { bridge, channels, assistant, mounted, phone, moss, duplex } = starts;
  if (!channels) return;
  duplex.setLine("");
  phone.hangUp();
  moss.hangUp();
  try {
    const handlers = companionHandlers(duplex.setLine, "已接通豆包实时语音，直接开口说话（随时打断）。", duplex.ended, assistant.pronoun);
    const companion = await channels.startDuplexVoice(bridge, handlers, { personaName: assistant.name, pronoun: assistant.pronoun });
    if (!mounted.current) return companion.stop();
    duplex.took(companion);
  } catch (err) {
    if (!mounted.current) return;
    const message = errorText(err);
    if (starts.mossConfigured && !moss.ref.current) {
      duplex.setLine(`豆包实时语音暂时打不通——自动切换 moss 兜底…（原因：${message.slice(0, 60)}）`);
      if (await startMoss(starts)) duplex.setLine("");
    } else {
      duplex.setLine(voiceChannelErrorText(message, "豆包实时语音"));
    }
  }
}

export async function startCall({ bridge, channels, mounted, phone, moss, duplex, transcribe, submit, stopSpeaking }: ChannelStarts): Promise<void> {
  if (!channels) return;
  phone.setError("");
  duplex.hangUp();
  moss.hangUp();
  try {
    const started = await channels.startPhoneCall({
      transcribe,
      submit,
      stopSpeaking,
      onState: (state) => phone.setCall((c) => (c ? { ...c, state } : c)),
      bridge,
      onPartial: (partial) => phone.setCall((c) => (c ? { ...c, partial } : c)),
    });
    if (!mounted.current) return started.stop();
    phone.ref.current = started;
    phone.setCall(() => ({ state: "listening", partial: "" }));
  } catch (err) {
    if (mounted.current) phone.setError(callErrorText(errorText(err)));
  }
}
