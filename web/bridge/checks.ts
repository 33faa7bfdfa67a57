import { commandOf } from "./commands";
import type { Args } from "./rules";

/** The bridge's own argument check: nothing when the call passes, else the first failing rule's text. */
export function checkBridgeArgs(name: string, args: Args): string | undefined {
  const command = commandOf(name);
  if (!command) return `未知方法 ${name}`;
  for (const check of command.rules) {
    const failure = check(args);
    if (failure !== undefined) return failure;
  }
  return undefined;
}
