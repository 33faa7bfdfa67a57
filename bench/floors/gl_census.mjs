// What a page asks of WebGL per frame, counted the same way on a side and on
// its floor: draw calls, the points, line vertices and triangles they draw,
// and the bytes handed to buffers and textures. The counting hooks slow
// drawing down, so a census runs in a page of its own, never in a measured one.

/** Installed before the page's scripts: wraps the drawing and upload calls of WebGL 2 (three.js draws with WebGL 2 only). */
export const CENSUS_HOOKS = () => {
  const counts = { frames: 0, draws: 0, points: 0, lineVertices: 0, triangles: 0, bufferBytes: 0, bufferCalls: 0, textureCalls: 0 };
  const bytesOf = (data, srcOffset = 0, length = 0) => {
    if (typeof data === "number") return data;
    if (!data || data.byteLength === undefined) return 0;
    const element = data.BYTES_PER_ELEMENT ?? 1;
    return length ? length * element : data.byteLength - srcOffset * element;
  };
  const primitives = (mode, vertices, instances = 1) => {
    counts.draws += 1;
    if (mode === 0) counts.points += vertices * instances;
    else if (mode === 1) counts.lineVertices += vertices * instances;
    else if (mode === 2 || mode === 3) counts.lineVertices += 2 * Math.max(0, vertices - 1) * instances;
    else if (mode === 4) counts.triangles += Math.floor(vertices / 3) * instances;
    else counts.triangles += Math.max(0, vertices - 2) * instances;
  };
  const proto = WebGL2RenderingContext.prototype;
  const wrap = (name, count) => {
    const original = proto[name];
    proto[name] = function (...args) {
      count(...args);
      return original.apply(this, args);
    };
  };
  wrap("drawArrays", (mode, first, n) => primitives(mode, n));
  wrap("drawElements", (mode, n) => primitives(mode, n));
  wrap("drawArraysInstanced", (mode, first, n, instances) => primitives(mode, n, instances));
  wrap("drawElementsInstanced", (mode, n, type, offset, instances) => primitives(mode, n, instances));
  wrap("bufferData", (target, data) => {
    counts.bufferCalls += 1;
    counts.bufferBytes += bytesOf(data);
  });
  wrap("bufferSubData", (target, offset, data, srcOffset, length) => {
    counts.bufferCalls += 1;
    counts.bufferBytes += bytesOf(data, srcOffset, length);
  });
  for (const name of ["texImage2D", "texSubImage2D", "texImage3D", "texSubImage3D", "texStorage2D"]) wrap(name, () => (counts.textureCalls += 1));
  // a frame is an animation frame that drew
  const nextFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    nextFrame((time) => {
      const before = counts.draws;
      try {
        callback(time);
      } finally {
        if (counts.draws > before) counts.frames += 1;
      }
    });
  window.__glCensus = counts;
};

/** Per frame over `ms` of a loaded page: every count divided by the frames drawn. */
export async function censusPerFrame(page, ms) {
  const read = () => page.evaluate(() => ({ ...window.__glCensus }));
  const a = await read();
  await page.waitForTimeout(ms);
  const b = await read();
  const n = Math.max(1, b.frames - a.frames);
  return Object.fromEntries(
    Object.keys(b)
      .filter((k) => k !== "frames")
      .map((k) => [k, (b[k] - a[k]) / n]),
  );
}

const KEYS = ["draws", "points", "lineVertices", "triangles", "bufferCalls", "bufferBytes", "textureCalls"];

/** The two censuses side by side, one line each. */
export function censusLines(names, censuses) {
  const cell = (v) => (v >= 100 ? v.toFixed(0) : v.toFixed(1)).padStart(9);
  return [
    `census per frame   ${KEYS.map((k) => k.padStart(12)).join("")}`,
    ...names.map((name, i) => `${name.padEnd(18)} ${KEYS.map((k) => cell(censuses[i][k]).padStart(12)).join("")}`),
  ];
}
