/** This page's lib folders used by one tab only, still to be moved into it. */
export const NOT_YET_MOVED: readonly string[];
/** Every breach of the page's layer rule under root, one line each; empty when the layers hold. `notYetMoved`: the lib folders the sharing rule skips. */
export function checkPageImports(root: string, notYetMoved?: readonly string[]): string[];
