// The desktop bridge over a scripted stand-in for the shell's call channel,
// with the "neural-frame" listeners a test emits frames to. Answers may
// throw a text, which rejects the call with it, as the native side does.

import { createNativeBridge } from "../../bridge/nativeBridge";
import type { NeuralFrame } from "../../bridge/replies";

export type Answer = (args: Record<string, unknown>) => unknown;

export interface ShellCall {
  command: string;
  args: Record<string, unknown>;
  at: number;
}

export function fakeNeuralShell(answers: Record<string, Answer> = {}) {
  const calls: ShellCall[] = [];
  const listeners = new Set<(payload: unknown) => void>();
  const table: Record<string, Answer> = {
    app_get_config: () => ({ apiBaseUrl: "https://cmd.example", tenantId: "acme", dataMode: "live" }),
    neural_disconnect_events: () => ({ cancelled: true }),
    neural_replay_frames: (args) => ({ handleId: args.handleId, frames: [], overflowed: false }),
    ...answers,
  };
  const bridge = createNativeBridge(async (command, args) => {
    calls.push({ command, args, at: Date.now() });
    const answer = table[command];
    if (!answer) throw `Command ${command} not found`;
    return answer(args);
  });
  return {
    bridge,
    calls,
    answer(command: string, fn: Answer) {
      table[command] = fn;
    },
    named: (command: string) => calls.filter((c) => c.command === command),
    listenFrames(handler: (payload: unknown) => void) {
      listeners.add(handler);
      return () => {
        listeners.delete(handler);
      };
    },
    emit(frame: Partial<NeuralFrame>) {
      for (const handler of [...listeners]) handler(frame);
    },
    listening: () => listeners.size,
  };
}

export type FakeNeuralShell = ReturnType<typeof fakeNeuralShell>;

/** A frame of handle `handleId` as the native reader emits it. */
export function frame(handleId: string, event: string, data: unknown, extra: Partial<NeuralFrame> = {}): NeuralFrame {
  return { handleId, event, data, seq: null, cursor: null, frames: 0, dropped: 0, ...extra };
}
