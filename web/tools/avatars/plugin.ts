// Generates the built-in persona models at build time (and serves them in
// development) as /avatars/<id>.vrm; their preview pictures are committed
// under public/avatars/ (rendered in the browser, see e2e/checks/avatars.mjs).
import type { Plugin } from "vite";
import { buildAvatar } from "./avatar.ts";
import { PERSONAS } from "./personas.ts";

/** Served path (without the leading "/") → model bytes. */
export function avatarFiles(): ReadonlyMap<string, Uint8Array> {
  return new Map(PERSONAS.map((p) => [`avatars/${p.id}.vrm`, buildAvatar(p)]));
}

export function avatarAssets(): Plugin {
  // built on first use, so a dev server or a test run that never asks pays nothing
  let files: ReadonlyMap<string, Uint8Array> | undefined;
  const all = () => (files ??= avatarFiles());
  return {
    name: "orvik-avatar-models",
    generateBundle() {
      for (const [fileName, source] of all()) this.emitFile({ type: "asset", fileName, source });
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const path = (req.url ?? "").split("?")[0].replace(/^\//, "");
        const source = path.startsWith("avatars/") && path.endsWith(".vrm") ? all().get(path) : undefined;
        if (!source) return next();
        res.setHeader("Content-Type", "model/gltf-binary");
        res.end(source);
      });
    },
  };
}
