/** The folders the length limit skips until their functions are split (eslint.config.js). */
export const NOT_YET_SPLIT: readonly string[];
export interface FunctionLength {
  /** as ESLint names it: "Function 'roadSteps'", "Arrow function" */
  name: string;
  /** relative to the root, with forward slashes */
  file: string;
  line: number;
  lines: number;
}
/** Every function of the code the length limit holds and the folders not yet split, longest first. */
export function longestFunctions(root: string): Promise<FunctionLength[]>;
/** The report's lines: the longest function of all, then each folder not yet split with its longest. */
export function report(functions: FunctionLength[], notYetSplit?: readonly string[]): string[];
