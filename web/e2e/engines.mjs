// The same views in both engines: what the browser check tab-layout keeps
// for Chromium (test-results/layout/chromium/<tab>-<size>.{json,png}) and the
// window test Layout for WebKitGTK (test-results/window/layout-<tab>-<size>.*),
// compared tab by tab and size by size (e2e/layoutTabs.json). scripts/test.sh
// runs it after both; `node e2e/engines.mjs` fails, naming each, on
// - a text one engine shows and the other does not, in a tab whose content
//   stands still ("still": every other tab moves by itself);
// - a text in another place or size (more than a few pixels) or in another
//   colour or on another background;
// - a patch of a still tab's screenshot in another colour (16 px cells,
//   canvases left out): a control drawn in the engine's own look, a box in
//   place of a glyph, a label cut or turned another way.
// The cells that differ are drawn into test-results/engines/<tab>-<size>.png
// (WebKitGTK left, Chromium right, differing cells framed in magenta).
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { readPng } from "./png.mjs";
import { results, web } from "./support.mjs";

const tabs = JSON.parse(readFileSync(join(web, "e2e/layoutTabs.json"), "utf8"));
const CHROMIUM = join(results, "layout/chromium");
const WEBKIT = join(results, "window");
const OUT = join(results, "engines");

/**
 * How far a text may move or grow between the engines. The fonts are the
 * same, but WebKitGTK advances glyphs by whole pixels (11.5 px text is as
 * wide as 12 px text there), so a line may be some percent longer and what
 * follows it on the line or below it that much further on.
 */
const slack = (value, share) => 6 + share * Math.abs(value);
const SHARES = { x: 0.06, y: 0.04, width: 0.08 };
/** A text may wrap onto more lines in one engine, up to this many times as high. */
const WRAP = 3;
/** A cell's mean colour may differ this much in a channel (0 … 255): shifted and antialiased text stays below it, a box of another colour does not. */
const CELL = 16;
const CELL_SLACK = 110;

const digitless = (text) => text.replace(/\d+/g, "#");

function byKey(texts) {
  const map = new Map();
  for (const t of texts) {
    const list = map.get(t.key) ?? [];
    list.push(t);
    map.set(t.key, list);
  }
  return map;
}

const fmt = (b) => `(${b.x}, ${b.y}, ${b.width} × ${b.height})`;

/**
 * The texts compared, element by element: the same texts in both (digits
 * aside: times, counts and ports differ from run to run), each in the same
 * place and size and in the same colours. A text at the far end of a list
 * that scrolls may show in one engine and not in the other. In a tab that
 * moves by itself what is shown differs from moment to moment: there only
 * the colours count, and the place of the texts its element shows once
 * (a live log's entries aside).
 */
function compareTexts(webkit, chromium, still) {
  const faults = [];
  const w = byKey(webkit.texts);
  const c = byKey(chromium.texts);
  for (const key of new Set([...w.keys(), ...c.keys()])) {
    const left = [...(c.get(key) ?? [])];
    const unmatched = [];
    // an entry of a live log stands where the entries before it put it, and
    // in a moving tab those differ from moment to moment
    const once = (w.get(key) ?? []).length === 1 && left.length === 1 && !left[0].live;
    for (const x of w.get(key) ?? []) {
      const at = left.findIndex((y) => digitless(y.text) === digitless(x.text));
      if (at < 0) {
        unmatched.push(x);
        continue;
      }
      const [y] = left.splice(at, 1);
      const moved =
        (still || once) &&
        (Object.entries(SHARES).some(([k, share]) => Math.abs(x.box[k] - y.box[k]) > slack(Math.max(x.box[k], y.box[k]), share)) ||
          Math.max(x.box.height, y.box.height) > WRAP * Math.min(x.box.height, y.box.height) + 2);
      if (moved) faults.push(`"${x.text}" in ${key}: at ${fmt(x.box)} in WebKitGTK, ${fmt(y.box)} in Chromium`);
      for (const k of ["color", "background", "size", "weight"]) {
        if (x[k] !== y[k]) faults.push(`"${x.text}" in ${key}: ${k} ${x[k]} in WebKitGTK, ${y[k]} in Chromium`);
      }
    }
    if (!still) continue;
    for (const [engine, extra] of [
      ["WebKitGTK", unmatched],
      ["Chromium", left],
    ]) {
      const shown = extra.filter((t) => !t.near);
      if (shown.length > 0) faults.push(`only ${engine} shows ${shown.map((t) => `"${t.text}"`).join(", ")} in ${key}`);
    }
  }
  return faults;
}

/** The mean colour of every CELL × CELL patch, [r, g, b] per cell, row by row. */
function cells(image, columns, rows) {
  const out = new Float64Array(columns * rows * 3);
  for (let cy = 0; cy < rows; cy++) {
    for (let cx = 0; cx < columns; cx++) {
      for (let y = cy * CELL; y < (cy + 1) * CELL; y++) {
        for (let x = cx * CELL; x < (cx + 1) * CELL; x++) {
          const p = (y * image.width + x) * 3;
          for (let k = 0; k < 3; k++) out[(cy * columns + cx) * 3 + k] += image.rgb[p + k];
        }
      }
    }
  }
  return out.map((v) => v / (CELL * CELL));
}

/** The cells of two screenshots whose colour differs, canvases and videos of either left out. */
function compareImages(webkitPng, chromiumPng, masks) {
  const a = readPng(webkitPng);
  const b = readPng(chromiumPng);
  if (a.width !== b.width || a.height !== b.height) return { faults: [`screenshots of ${a.width} × ${a.height} and ${b.width} × ${b.height}`], differing: [], a, b };
  const columns = Math.floor(a.width / CELL);
  const rows = Math.floor(a.height / CELL);
  const ca = cells(a, columns, rows);
  const cb = cells(b, columns, rows);
  const masked = (cx, cy) => masks.some((m) => cx * CELL < m.x + m.width && m.x < (cx + 1) * CELL && cy * CELL < m.y + m.height && m.y < (cy + 1) * CELL);
  const differing = [];
  for (let cy = 0; cy < rows; cy++) {
    for (let cx = 0; cx < columns; cx++) {
      if (masked(cx, cy)) continue;
      const i = (cy * columns + cx) * 3;
      const d = Math.max(...[0, 1, 2].map((k) => Math.abs(ca[i + k] - cb[i + k])));
      if (d > CELL_SLACK) differing.push({ x: cx * CELL, y: cy * CELL, d: Math.round(d) });
    }
  }
  const faults = differing.map((c) => `the patch at (${c.x}, ${c.y}) differs by ${c.d} in colour`);
  return { faults, differing, a, b };
}

/** WebKitGTK's screenshot beside Chromium's, the differing cells framed, as PNG. */
function writeDifference(path, a, b, differing) {
  const width = a.width + 8 + b.width;
  const height = Math.max(a.height, b.height);
  const raw = Buffer.alloc((width * 3 + 1) * height);
  const put = (x, y, r, g, bl) => {
    const o = y * (width * 3 + 1) + 1 + x * 3;
    raw[o] = r;
    raw[o + 1] = g;
    raw[o + 2] = bl;
  };
  for (const [image, left] of [
    [a, 0],
    [b, a.width + 8],
  ]) {
    for (let y = 0; y < image.height; y++) {
      for (let x = 0; x < image.width; x++) {
        const p = (y * image.width + x) * 3;
        put(left + x, y, image.rgb[p], image.rgb[p + 1], image.rgb[p + 2]);
      }
    }
    for (const c of differing) {
      for (let k = 0; k < CELL; k++) {
        for (const [x, y] of [
          [c.x + k, c.y],
          [c.x + k, c.y + CELL - 1],
          [c.x, c.y + k],
          [c.x + CELL - 1, c.y + k],
        ]) {
          if (x < image.width && y < image.height) put(left + x, y, 255, 0, 255);
        }
      }
    }
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type, "latin1"), body]);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(typed));
    return Buffer.concat([head, typed, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  writeFileSync(path, png);
}

function main() {
  rmSync(OUT, { recursive: true, force: true });
  mkdirSync(OUT, { recursive: true });
  const faults = [];
  for (const tab of tabs.tabs) {
    for (const { width, height } of tab.sizes ?? tabs.sizes) {
      const name = `${tab.id}-${width}x${height}`;
      const files = { webkit: join(WEBKIT, `layout-${name}`), chromium: join(CHROMIUM, name) };
      const missing = Object.entries(files).filter(([, f]) => !existsSync(`${f}.json`) || !existsSync(`${f}.png`));
      if (missing.length > 0) {
        faults.push(`${name}: no ${missing.map(([engine]) => engine).join(" and no ")} results (run the browser check tab-layout and the window test Layout first)`);
        continue;
      }
      const webkit = JSON.parse(readFileSync(`${files.webkit}.json`, "utf8"));
      const chromium = JSON.parse(readFileSync(`${files.chromium}.json`, "utf8"));
      const found = compareTexts(webkit, chromium, tab.still);
      if (tab.still) {
        const images = compareImages(`${files.webkit}.png`, `${files.chromium}.png`, [...webkit.masks, ...chromium.masks]);
        found.push(...images.faults);
        if (images.differing.length > 0) writeDifference(join(OUT, `${name}.png`), images.a, images.b, images.differing);
      }
      console.log(`${found.length === 0 ? "same " : "DIFF "} ${name}${found.length ? `: ${found.length}` : ""}`);
      faults.push(...found.map((f) => `${name}: ${f}`));
    }
  }
  writeFileSync(join(OUT, "differences.txt"), faults.join("\n") + (faults.length ? "\n" : ""));
  if (faults.length > 0) {
    console.log(`${faults.length} difference(s) between WebKitGTK and Chromium (${join(OUT, "differences.txt")}):\n  ${faults.slice(0, 60).join("\n  ")}`);
    process.exit(1);
  }
  console.log("every view is the same in WebKitGTK and Chromium");
}

main();
