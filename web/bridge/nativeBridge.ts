import { argumentList, COMMAND_NAMES, type CommandName } from "./commands";
import { toCommandArgs } from "./commandArgs";
import { guardCall } from "./guard";

/** One command call through the shell's call channel. */
export type CallFunction = (command: string, namedArgs: Record<string, unknown>) => Promise<unknown>;

/** Results are the commands' JSON values, as each page reads them. */
export type BridgeMethod = (...args: any[]) => Promise<any>;

export type NativeBridge = Record<CommandName, BridgeMethod>;

/** The page-side bridge: every method checks, builds the named arguments and makes one call. */
export function createNativeBridge(call: CallFunction): NativeBridge {
  const bridge = {} as NativeBridge;
  for (const name of COMMAND_NAMES) {
    bridge[name] = async (...given: unknown[]) => {
      const args = argumentList(name, given);
      await guardCall(name, args);
      return call(name, toCommandArgs(name, args));
    };
  }
  return bridge;
}
