import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";
import { avatarAssets } from "./interview/avatars/plugin.ts";
import { runtimeAssets } from "./runtimeAssets.ts";

// The browser preview's interview routes: /iv-api on the development server
// goes to the interview service (ORVIK_IV_SERVICE, else the one that
// scripts/start.sh --interview starts) with the key in ORVIK_IV_KEY_FILE.
const interviewService = process.env.ORVIK_IV_SERVICE ?? "http://127.0.0.1:8377";
const interviewKey = process.env.ORVIK_IV_KEY_FILE ? readFileSync(process.env.ORVIK_IV_KEY_FILE, "utf8").trim() : "";

export default defineConfig({
  base: "/",
  // IV_STREAM and IV_ASR_STREAM switch the interview's streamed turns and recognition off when "0"
  envPrefix: ["VITE_", "IV_"],
  plugins: [runtimeAssets(), avatarAssets()],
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
        target: interviewService,
        rewrite: (path) => path.replace(/^\/iv-api/, "/api/v1/interview"),
        headers: interviewKey ? { "X-API-Key": interviewKey } : {},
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
});
