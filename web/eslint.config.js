// The page's lint: TypeScript's recommended rules and React's hooks rules over
// the page's own code, and a limit on a function's length over the code that
// ships or builds it; warnings fail the run (`npm run lint`, which then prints
// the longest function, tools/longest-functions.mjs).
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

/**
 * The code held to the length limit: what ships and what builds or checks it
 * (tools/ too: the avatars built into every page, the lint's own checks).
 * Tests, benchmarks and the browser checks read as tables of cases, so not they.
 */
export const PRODUCT_CODE = { files: ["**/*.{ts,tsx,js,mjs,mts}"], ignores: ["**/*.test.*", "**/*.bench.*", "e2e/**"] };
/** A function's length in lines as ESLint counts them: blank lines and comments too. */
export const MAX_FUNCTION_LINES = 80;
/**
 * Folders whose functions are still being split under the limit: the limit
 * skips them, the report of the longest still counts them. This list only
 * shrinks; a folder leaves it once its functions are split (one a line, so
 * each leaves on a line of its own).
 */
// prettier-ignore
export const NOT_YET_SPLIT = [
];

/** What is built, fetched or generated: never linted. */
export const NOT_LINTED = ["dist/", "node_modules/", "public/", "test-results/", "bridge/generated/", ".contract-check-*/"];

export default tseslint.config(
  { ignores: NOT_LINTED },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    rules: {
      // a leading underscore names what is unused on purpose (a stub's parameters, a dropped key)
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", destructuredArrayIgnorePattern: "^_" }],
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    files: ["**/*.{js,mjs,mts}", "*.config.ts"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: PRODUCT_CODE.files,
    ignores: [...PRODUCT_CODE.ignores, ...NOT_YET_SPLIT.map((folder) => `${folder}/**`)],
    rules: { "max-lines-per-function": ["error", { max: MAX_FUNCTION_LINES }] },
  },
  {
    // evaluated in the page as one expression, whose value the driver reads
    files: ["e2e/layoutProbe.js", "e2e/restProbe.js"],
    rules: { "@typescript-eslint/no-unused-expressions": "off" },
  },
);
