// Drives the real bridge and shell wrapper in the browser: a listener set up
// before a stream start must also see the events emitted before its reply.
import { chooseRuntime } from "../../bridge/runtime";
import { listenAppEvent } from "../../bridge/deskhost";
import { EVENTS } from "../../bridge/generated/contract";

interface HarnessResult {
  runtime: string;
  order: string[];
  error?: string;
}

async function run(): Promise<HarnessResult> {
  const order: string[] = [];
  const { bridge, runtime } = await chooseRuntime(() => import("../../shell/previewDemo").then((m) => m.PREVIEW_DEMO));
  const stop = listenAppEvent<{ seq: string }>(EVENTS.neuralFrame, (payload) => order.push(`event:${payload.seq}`));
  try {
    const reply = await bridge.neural_connect_events({ baseUrl: "https://cmd.example", tenantId: "t1", streamVersion: "3", lastEventId: "" });
    order.push(`reply:${reply.handleId}`);
  } finally {
    stop();
  }
  return { runtime, order };
}

const w = window as unknown as { __harness?: HarnessResult };
run().then(
  (result) => (w.__harness = result),
  (err: unknown) => (w.__harness = { runtime: "", order: [], error: String(err) }),
);
