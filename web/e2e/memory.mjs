// What a page still holds after a full garbage collection, for checks that
// repeat an action and fail when what it leaves keeps growing: the JS heap,
// DOM nodes and listeners, and the WebGL and audio contexts still reachable.

/** Init script: remembers every WebGL context the page makes, weakly, so a check can count those still reachable. */
export function trackWebGL() {
  const made = [];
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    const gl = get.call(this, kind, ...rest);
    if (gl && /webgl/.test(kind) && !made.some((ref) => ref.deref() === gl)) made.push(new WeakRef(gl));
    return gl;
  };
  window.__webglReachable = () => made.filter((ref) => ref.deref() !== undefined).length;
}

/** Init script: remembers every audio context the page makes, weakly, so a check can count those still reachable. */
export function trackAudioContexts() {
  const made = [];
  const Made = window.AudioContext;
  window.AudioContext = class extends Made {
    constructor(...args) {
      super(...args);
      made.push(new WeakRef(this));
    }
  };
  window.__audioReachable = () => made.filter((ref) => ref.deref() !== undefined).length;
}

const sessions = new WeakMap();

/** Collects garbage in `page`, then reads what is left (the contexts of the kinds a tracking init script counts). */
export async function afterCollection(page) {
  let cdp = sessions.get(page);
  if (!cdp) {
    cdp = await page.context().newCDPSession(page);
    sessions.set(page, cdp);
  }
  // twice: a first pass may only free what keeps the rest
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  const { nodes, jsEventListeners } = await cdp.send("Memory.getDOMCounters");
  const { contexts, audioContexts } = await page.evaluate(() => ({ contexts: window.__webglReachable?.() ?? 0, audioContexts: window.__audioReachable?.() ?? 0 }));
  return { heapMiB: usedSize / 2 ** 20, nodes, listeners: jsEventListeners, contexts, audioContexts };
}

/** `to` grew from `from` by no more than `bounds` (per field). */
export function grewWithin(from, to, bounds) {
  return Object.entries(bounds)
    .filter(([field, bound]) => to[field] - from[field] > bound)
    .map(([field, bound]) => `${field} ${from[field].toFixed?.(2) ?? from[field]} → ${to[field].toFixed?.(2) ?? to[field]} (more than ${bound})`);
}
