import { argumentList, COMMAND_NAMES, toCommandArgs, type CommandName, type ReplyOf } from "./commands";
import { guardCall } from "./guard";

/** One command call through the shell's call channel. */
export type CallFunction = (command: string, namedArgs: Record<string, unknown>) => Promise<unknown>;

/** A method takes its values unchecked by type: the bridge's own rules check them. */
export type BridgeMethod<Reply> = (...args: unknown[]) => Promise<Reply>;

export type NativeBridge = { [K in CommandName]: BridgeMethod<ReplyOf<K>> };

/** The page-side bridge: every method checks, builds the named arguments and makes one call. */
export function createNativeBridge(call: CallFunction): NativeBridge {
  const bridge: Partial<Record<CommandName, BridgeMethod<unknown>>> = {};
  for (const name of COMMAND_NAMES) {
    bridge[name] = async (...given: unknown[]) => {
      const args = argumentList(name, given);
      await guardCall(name, args);
      return call(name, toCommandArgs(name, args));
    };
  }
  // the shell's reply is the command's JSON value, which the table types
  return bridge as NativeBridge;
}
