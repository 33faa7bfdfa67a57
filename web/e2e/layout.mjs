// Checking a view's layout at window widths: resize, measure boxes and grid
// tracks, assert that pieces stay inside, apart and clickable, and keep a
// screenshot of every size. Shared by the views' browser checks; `probeLayout`
// runs the page-side check both engines share.
//
//   await atSizes(page, "neural", [...aroundBreakpoints(1360, 1100), { width: 1024, height: 680 }], async ({ width }) => {
//     const body = await layoutOf(page, ".orvn-body");
//     assertColumns(body, width <= 1100 ? 1 : 3, `body at ${width}`);
//     await assertNoHorizontalOverflow(page, `page at ${width}`);
//   });
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { assert, results, web } from "./support.mjs";

const DEFAULT_HEIGHT = 900;

/** Both sides of each max-width breakpoint: 1100 → 1100 (rule on) and 1101 (rule off). */
export function aroundBreakpoints(...widths) {
  return widths.flatMap((w) => [w, w + 1]);
}

/**
 * Runs `check({ width, height })` with the viewport at each size (a width, or
 * { width, height }; the height is 900 unless given), after layout has
 * settled, and keeps `<name>-<width>x<height>.png` in the results folder.
 * The viewport is put back afterwards, also when a check throws.
 */
export async function atSizes(page, name, sizes, check) {
  const before = page.viewportSize();
  try {
    for (const size of sizes) {
      const { width, height = DEFAULT_HEIGHT } = typeof size === "number" ? { width: size } : size;
      await page.setViewportSize({ width, height });
      // two frames: the resize observers have run and the new layout is painted
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await check({ width, height });
      await page.screenshot({ path: join(results, `${name}-${width}x${height}.png`) });
    }
  } finally {
    if (before) await page.setViewportSize(before);
  }
}

/**
 * The layout of every element matching `selector`, in document order:
 * { box: {x, y, width, height}, visible, display, position, zIndex,
 *   pointerEvents, overflow, columns, rows } with `columns` and `rows` the
 * used grid track sizes in px ([] when the element is not a grid).
 */
export async function layoutsOf(page, selector) {
  return page.$$eval(selector, (elements) =>
    elements.map((el) => {
      const r = el.getBoundingClientRect();
      const s = getComputedStyle(el);
      const tracks = (value) =>
        value && value !== "none"
          ? value
              .split(" ")
              .filter((t) => t.endsWith("px"))
              .map(parseFloat)
          : [];
      const grid = s.display === "grid" || s.display === "inline-grid";
      return {
        box: { x: r.x, y: r.y, width: r.width, height: r.height },
        visible: r.width > 0 && r.height > 0 && s.visibility !== "hidden" && s.display !== "none" && Number(s.opacity) > 0,
        display: s.display,
        position: s.position,
        zIndex: s.zIndex,
        pointerEvents: s.pointerEvents,
        overflow: s.overflow,
        columns: grid ? tracks(s.gridTemplateColumns) : [],
        rows: grid ? tracks(s.gridTemplateRows) : [],
      };
    }),
  );
}

/** The layout of the first element matching `selector`; throws when there is none. */
export async function layoutOf(page, selector) {
  const [first] = await layoutsOf(page, selector);
  assert(first, `no element matches ${selector}`);
  return first;
}

export function assertColumns(layout, count, what) {
  assert(layout.columns.length === count, `${what}: expected ${count} grid columns, got ${layout.columns.length} (${layout.columns.join(", ")})`);
}

const fmt = (b) => `(${Math.round(b.x)}, ${Math.round(b.y)}, ${Math.round(b.width)} × ${Math.round(b.height)})`;

/** `inner` lies within `outer`, give or take `slack` px (boxes or layouts). */
export function assertInside(inner, outer, what, slack = 1) {
  const a = inner.box ?? inner;
  const b = outer.box ?? outer;
  const inside = a.x >= b.x - slack && a.y >= b.y - slack && a.x + a.width <= b.x + b.width + slack && a.y + a.height <= b.y + b.height + slack;
  assert(inside, `${what}: ${fmt(a)} is not inside ${fmt(b)}`);
}

/** No two of the named boxes overlap (by more than `slack` px): `[{ name, box }]`. */
export function assertApart(named, what, slack = 0) {
  for (let i = 0; i < named.length; i++) {
    for (let j = i + 1; j < named.length; j++) {
      const a = named[i].box.box ?? named[i].box;
      const b = named[j].box.box ?? named[j].box;
      const dx = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
      const dy = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
      assert(dx <= slack || dy <= slack, `${what}: ${named[i].name} ${fmt(a)} overlaps ${named[j].name} ${fmt(b)}`);
    }
  }
}

/** The page does not scroll sideways. */
export async function assertNoHorizontalOverflow(page, what) {
  const { scroll, client } = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
  assert(scroll <= client, `${what}: the page is ${scroll} px wide in a ${client} px window`);
}

/** The element is on top at its centre, so a click there reaches it. */
export async function assertClickable(page, selector, what) {
  const hit = await page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return { ok: top !== null && (top === el || el.contains(top)), top: top ? `${top.tagName.toLowerCase()}.${[...top.classList].join(".")}` : "nothing" };
  });
  assert(hit.ok, `${what}: ${selector} is covered by ${hit.top}`);
}

const probeSource = readFileSync(join(web, "e2e/layoutProbe.js"), "utf8");

/** The tabs and window sizes every engine's layout check goes through (e2e/layoutTabs.json). */
export const layoutTabs = JSON.parse(readFileSync(join(web, "e2e/layoutTabs.json"), "utf8"));

/**
 * The page's layout measured in the page (e2e/layoutProbe.js, the code the
 * window tests run in WebKitGTK): { viewport, faults, texts, masks }.
 */
export async function probeLayout(page, options = {}) {
  return page.evaluate(`(${probeSource})(${JSON.stringify(options)})`);
}
