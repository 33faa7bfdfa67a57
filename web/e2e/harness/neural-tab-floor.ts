// The tab benchmark's floor: the neural data layer alone on the road the tab's
// frames take (the shell's "neural-frame" listener), doing for each frame the
// work the tab's contract names — the signal de-duplicated, applied to the
// snapshot and the view model derived again — with no page around it. It
// counts animation frames too, to show the main thread still gives them.

import { invokeCommand, listenAppEvent } from "../../bridge/deskhost";
import { EVENTS } from "../../bridge/generated/contract";
import type { NeuralFrame } from "../../bridge/replies";
import { toViewModel } from "../../neural/model/adapter";
import { SignalDedupeWindow } from "../../neural/model/dedupe";
import { applySignal } from "../../neural/model/reducers";
import { isNeuralSignal, isNeuralSnapshot, type NeuralSnapshot, type NeuralViewModel } from "../../lib/neural-graph/schema";
import { answerStreamCommands, BENCH_HANDLE, BENCH_TENANT, framePump, type FramePump } from "./framePump";

interface Floor {
  pump: FramePump;
  handled: number;
  animationFrames: number;
  ready: boolean;
  view?: NeuralViewModel;
}

const floor: Floor = { pump: framePump(), handled: 0, animationFrames: 0, ready: false };
(window as unknown as { __bench: Floor }).__bench = floor;

const countFrames = () => {
  floor.animationFrames += 1;
  requestAnimationFrame(countFrames);
};

async function start() {
  answerStreamCommands();
  const reply = await invokeCommand("neural_get_snapshot", { baseUrl: "", tenantId: BENCH_TENANT });
  if (!isNeuralSnapshot(reply)) throw new Error("no snapshot");
  let snapshot: NeuralSnapshot = reply;
  const dedupe = new SignalDedupeWindow(2000);
  listenAppEvent<NeuralFrame>(EVENTS.neuralFrame, (frame) => {
    if (frame.handleId !== BENCH_HANDLE) return;
    floor.handled += 1;
    const data = frame.data;
    if (!isNeuralSignal(data) || !dedupe.admit(data.event_id)) return;
    snapshot = applySignal(snapshot, data, false).model;
    floor.view = toViewModel(snapshot);
  });
  requestAnimationFrame(countFrames);
  floor.ready = true;
}

void start();
