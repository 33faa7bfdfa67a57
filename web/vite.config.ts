import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import { avatarAssets } from "./tools/avatars/plugin.ts";
import { interviewProxy } from "./tools/interviewProxy.ts";
import { runtimeAssets } from "./tools/runtimeAssets.ts";

// The page's side of the contract, written before anything is built or tested.
execFileSync("python3", ["../contract/generate.py", "ts", "bridge/generated"], {
  cwd: fileURLToPath(new URL(".", import.meta.url)),
  stdio: "inherit",
});

// The browser preview's interview routes: /iv-api on the development server
// goes to the interview service with its key (see tools/interviewProxy.ts).
const interview = interviewProxy(process.env);

export default defineConfig(({ mode }) => ({
  base: "/",
  // the test hooks exist only in the unit tests and the browser checks' build (see testHooks.d.ts)
  define: { __TEST_HOOKS__: JSON.stringify(mode === "test") },
  // IV_STREAM and IV_ASR_STREAM switch the interview's streamed turns and recognition off when "0"
  envPrefix: ["VITE_", "IV_"],
  plugins: [runtimeAssets(), avatarAssets()],
  // the voice detector's model worker is a module: its runtime loads its WebAssembly glue by import()
  worker: { format: "es" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The desktop shell serves these bytes from inside the executable.
    assetsInlineLimit: 0,
  },
  server: {
    host: "127.0.0.1",
    port: 5297,
    strictPort: true,
    proxy: {
      "/iv-api": {
        target: interview.target,
        rewrite: (path) => path.replace(/^\/iv-api/, "/api/v1/interview"),
        headers: interview.key ? { "X-API-Key": interview.key } : {},
      },
    },
  },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    environment: "node",
    // Whole components rendered in jsdom can take seconds on a busy machine.
    testTimeout: 30_000,
  },
}));
