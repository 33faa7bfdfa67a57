import { findDeskhost, invokeCommand } from "./deskhost";
import type { MockBridge, MockDemo } from "./mockBridge";
import { createNativeBridge, type NativeBridge } from "./nativeBridge";

export type RuntimeId = "deskhost" | "mock";

export interface RuntimeChoice {
  bridge: NativeBridge | MockBridge;
  runtime: RuntimeId;
}

/**
 * The desktop bridge inside the shell, else the browser-preview mock; decided
 * afresh per call. The mock and its demo data are loaded only in a plain
 * browser, so the desktop never fetches either.
 */
export async function chooseRuntime(loadDemo: () => Promise<MockDemo>): Promise<RuntimeChoice> {
  if (findDeskhost()) return { bridge: createNativeBridge(invokeCommand), runtime: "deskhost" };
  const [{ createMockBridge }, demo] = await Promise.all([import("./mockBridge"), loadDemo()]);
  return { bridge: createMockBridge(demo), runtime: "mock" };
}
