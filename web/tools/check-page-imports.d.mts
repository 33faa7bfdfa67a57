/** Every breach of the page's layer rule under root, one line each; empty when the layers hold. */
export function checkPageImports(root: string): string[];
