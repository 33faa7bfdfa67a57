import { checkBridgeArgs } from "./checks";
import { ALLOWED_COMMANDS } from "./commands";
import { BridgeError } from "./errors";

/** The allowed list, then the argument check; shared by the native and the mock bridge. */
export async function guardCall(name: string, args: readonly unknown[]): Promise<void> {
  if (!ALLOWED_COMMANDS.has(name)) throw new BridgeError("METHOD_UNKNOWN", `方法不在白名单：${name}`);
  const failure = checkBridgeArgs(name, args);
  if (failure !== undefined) throw new BridgeError("ARGS_INVALID", failure);
}
