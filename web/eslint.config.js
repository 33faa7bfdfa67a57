// The page's lint: TypeScript's recommended rules and React's hooks rules over
// the page's own code; warnings fail the run (`npm run lint`).
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "public/", "test-results/", "bridge/generated/", ".contract-check-*/"] },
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
    // evaluated in the page as one expression, whose value the driver reads
    files: ["e2e/layoutProbe.js", "e2e/restProbe.js"],
    rules: { "@typescript-eslint/no-unused-expressions": "off" },
  },
);
