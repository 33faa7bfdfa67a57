/**
 * True only where the page is built for tests: unit tests and the browser
 * checks' build (mode "test"). The page's test hooks (`window.__warMusic`,
 * `__ivStage`, `__neuralDebug`, `__neuralPerf`) are compiled in there and
 * nowhere else; the shipped page carries none of them
 * (tools/check-shipped-page.mjs).
 */
declare const __TEST_HOOKS__: boolean;
