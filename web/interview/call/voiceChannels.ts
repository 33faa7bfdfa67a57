// The interview page's three voice channels.
import type { VoiceChannels } from "../channels";
import { startDuplexVoice } from "./duplexVoice";
import { startMossLive } from "./mossLive";
import { startPhoneCall } from "./phoneCall";

export const VOICE_CHANNELS: VoiceChannels = {
  startPhoneCall: (options) => startPhoneCall(options),
  startDuplexVoice: (bridge, handlers, options) => startDuplexVoice(bridge, handlers, options),
  startMossLive: (bridge, handlers) => startMossLive(bridge, handlers),
};
