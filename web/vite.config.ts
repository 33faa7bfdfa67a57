import { defineConfig } from "vitest/config";
import { runtimeAssets } from "./runtimeAssets.ts";

export default defineConfig({
  base: "/",
  // IV_STREAM and IV_ASR_STREAM switch the interview's streamed turns and recognition off when "0"
  envPrefix: ["VITE_", "IV_"],
  plugins: [runtimeAssets()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The desktop shell serves these bytes from inside the executable.
    assetsInlineLimit: 0,
  },
  server: { host: "127.0.0.1", port: 5297, strictPort: true },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    environment: "node",
    // Whole components rendered in jsdom can take seconds on a busy machine.
    testTimeout: 30_000,
  },
});
