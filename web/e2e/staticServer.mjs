// Serves built folders on 127.0.0.1 with the desktop build's policy header on every reply.
import { readFile, stat } from "node:fs/promises";
import { createServer, request as httpRequest } from "node:http";
import { extname, join, normalize, sep } from "node:path";

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".onnx": "application/octet-stream",
  ".png": "image/png",
  ".vrm": "model/gltf-binary",
  ".json": "application/json",
};

/** Passes a request on to `target` (an http URL prefix) with extra headers, as a development proxy does. */
function forward(req, res, target, headers) {
  const url = new URL(target + (req.url ?? "").slice(1));
  const out = httpRequest(url, { method: req.method, headers: { ...req.headers, host: url.host, ...headers } }, (reply) => {
    res.writeHead(reply.statusCode ?? 502, reply.headers);
    reply.pipe(res);
  });
  out.on("error", () => res.writeHead(502).end());
  req.pipe(out);
}

/**
 * mounts: URL prefix ("/" or "/harness/") → folder. proxies: URL prefix →
 * { target, headers }, the prefix replaced by the target. Resolves with the
 * server and its base URL.
 */
export function serveFolders(mounts, policy, proxies = {}) {
  const server = createServer(async (req, res) => {
    const proxied = Object.keys(proxies).find((p) => (req.url ?? "").startsWith(p));
    if (proxied !== undefined) {
      req.url = "/" + (req.url ?? "").slice(proxied.length);
      return forward(req, res, proxies[proxied].target, proxies[proxied].headers ?? {});
    }
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname);
    const prefix = Object.keys(mounts)
      .filter((p) => path.startsWith(p))
      .sort((a, b) => b.length - a.length)[0];
    res.setHeader("Content-Security-Policy", policy);
    if (prefix === undefined) return void res.writeHead(404).end();
    const root = mounts[prefix];
    let file = normalize(join(root, path.slice(prefix.length)));
    if (file !== root && !file.startsWith(root.endsWith(sep) ? root : root + sep)) return void res.writeHead(403).end();
    try {
      if ((await stat(file)).isDirectory()) file = join(file, "index.html");
      const body = await readFile(file);
      res.writeHead(200, { "Content-Type": MIME[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, base: `http://127.0.0.1:${server.address().port}` }));
  });
}
