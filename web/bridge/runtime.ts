import { findDeskhost, invokeCommand } from "./deskhost";
import { createMockBridge, type MockBridge } from "./mockBridge";
import { createNativeBridge, type NativeBridge } from "./nativeBridge";

export type RuntimeId = "deskhost" | "mock";

export interface RuntimeChoice {
  bridge: NativeBridge | MockBridge;
  runtime: RuntimeId;
}

/** The desktop bridge inside the shell, else the browser-preview mock; decided afresh per call. */
export async function chooseRuntime(): Promise<RuntimeChoice> {
  if (findDeskhost()) return { bridge: createNativeBridge(invokeCommand), runtime: "deskhost" };
  return { bridge: createMockBridge(), runtime: "mock" };
}
