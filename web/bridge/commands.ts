// The commands the page may invoke, as the contract (contract/contract.json,
// generated into ./generated) describes them: how many values each method
// takes, its argument rules, the named arguments they become and the replies.
// The desktop bridge, the argument check and the browser-preview mock derive
// from these.
import { ARITY, COMMAND_NAMES as NAMES, NAMED_ARGS, type CommandName, type Replies } from "./generated/contract";
import { RULES } from "./generated/rules";
import { buildNamedArgs } from "./namedArgs";
import type { Args, Rule } from "./rules";
import type { Rec } from "./values";

export type { CommandName };

/** One command as the bridge checks it. */
export interface Command {
  /** Length of the value list the method hands to its rules and its named arguments. */
  readonly arity: 0 | 1 | 2;
  /** Tried in order; the first failing rule's text refuses the call. */
  readonly rules: readonly Rule[];
}

/** What a command's promise fulfils with. */
export type ReplyOf<K extends CommandName> = Replies[K];

export const COMMAND_NAMES: readonly CommandName[] = NAMES;

export const ALLOWED_COMMANDS: ReadonlySet<string> = new Set(COMMAND_NAMES);

/** The description of an allowed name, nothing for any other (inherited names included). */
export function commandOf(name: string): Command | undefined {
  if (!ALLOWED_COMMANDS.has(name)) return undefined;
  const known = name as CommandName;
  return { arity: ARITY[known], rules: RULES[known] };
}

/** The fixed-length value list of one method call. */
export function argumentList(name: CommandName, given: Args): unknown[] {
  const arity = ARITY[name];
  return arity === 0 ? [] : arity === 1 ? [given[0]] : [given[0], given[1]];
}

/** The named-argument object a method's value list becomes; empty for a command without arguments. */
export function toCommandArgs(name: string, args: Args): Rec {
  return ALLOWED_COMMANDS.has(name) ? buildNamedArgs(NAMED_ARGS[name as CommandName], args) : {};
}
