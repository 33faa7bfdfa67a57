/** The names no shipped page may carry. */
export const TEST_HOOK_NAMES: readonly string[];
/** Every test hook found under folder, one line each; empty when the page carries none. */
export function checkShippedPage(folder: string): string[];
