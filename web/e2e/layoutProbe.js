// The page's layout as a user sees it, measured inside the page, so that the
// browser checks (Chromium) and the window tests (WebKitGTK) run the very same
// code. Evaluated as an expression: `(source)(options)` returns
//
//   { viewport, faults: [text…], texts: [{ key, text, box, color, size, weight }…], masks: [box…] }
//
// Faults:
// - scroll: the document itself scrolls: something reaches past the frame,
//   which stays put while each tab scrolls inside its own area.
// - cut: a piece of content (a line of text, an image, canvas, svg or form
//   control) reaches past the window or past an ancestor that clips it
//   (overflow hidden or clip) in an axis that does not scroll, or lies before
//   the start of one that scrolls, where no scrolling brings it; text cut by
//   its own ellipsis or line clamp is meant.
// - overlap: two pieces of content cover each other. An element marked
//   `data-layer` (e.g. "backdrop" for a canvas drawn under a HUD, "overlay"
//   for a drawer, dialog or sticky head) lies on a layer of its own over or
//   under the rest of its parent: what is in it may overlap what is beside it
//   in that parent, and nothing else; two overlays never cover each other.
// - squashed: a canvas drawn at another aspect ratio than it is shown at.
// - wrapped: a button whose label breaks over two lines or more.
// - truncated: a text marked `data-whole` (a name, which says nothing in
//   part) cut short, by its own ellipsis or otherwise; a select's chosen
//   option wider than the select shows it.
// - small: an element named in `least` ([{ selector, width?, height? }])
//   shown smaller than that, or not shown at all.
// - glyph: a character no installed font has (drawn as the missing-glyph box).
// - themed: a select left to the engine's own look, which differs between
//   engines (and in WebKitGTK follows the desktop theme: white on white).
//
// `texts` and `masks` are what the two engines' results are compared by:
// every text element's box and colours (and whether it is `near` the far end
// of something it scrolls in, and whether it is an entry of a live log), and
// the boxes of canvases and videos, whose pixels move and are left out of an
// image comparison.
(async function layoutProbe(options) {
  const { root: rootSelector = "body", glyphs = true, settle = true, least = [] } = options ?? {};
  // first the layout stands still: the transitions the last change set off
  // have ended (a busy software renderer may take a second for a frame: for
  // at most fifteen seconds), then the same boxes three frames running (or
  // three seconds gone: some views move for ever, and start transitions of
  // their own as they do)
  if (settle) {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const boxes = () =>
      [...document.querySelectorAll(`${rootSelector} *`)]
        .slice(0, 5000)
        .map((e) => {
          const r = e.getBoundingClientRect();
          return `${Math.round(r.x)},${Math.round(r.y)},${Math.round(r.width)},${Math.round(r.height)}`;
        })
        .join(";");
    const running = (a) => a.playState === "running";
    // a transition may start a frame after the change that set it off
    await frame();
    const setOff = document.getAnimations().filter((a) => typeof CSSTransition !== "undefined" && a instanceof CSSTransition && running(a));
    for (const given = performance.now() + 15000; setOff.some(running) && performance.now() < given; ) await frame();
    const until = performance.now() + 3000;
    let last = boxes();
    for (let same = 0; same < 3 && performance.now() < until; ) {
      await frame();
      const now = boxes();
      same = now === last ? same + 1 : 0;
      last = now;
    }
    // a view that moves for ever (a caption following speech) may set off a
    // transition as it is read: its colours are read where it is going, not
    // wherever the frame happened to catch it
    for (const a of document.getAnimations()) if (typeof CSSTransition !== "undefined" && a instanceof CSSTransition && running(a)) a.finish();
  }
  const doc = document.documentElement;
  const viewport = { x: 0, y: 0, width: doc.clientWidth, height: doc.clientHeight };
  const faults = [];
  const scrolling = document.scrollingElement ?? doc;
  const REPLACED = new Set(["IMG", "CANVAS", "SVG", "VIDEO", "IFRAME", "INPUT", "SELECT", "TEXTAREA", "BUTTON", "PROGRESS", "METER"]);
  const MASKED = new Set(["CANVAS", "VIDEO", "IFRAME"]);
  const SKIPPED = new Set(["SCRIPT", "STYLE", "NOSCRIPT", "TEMPLATE", "HEAD", "TITLE"]);
  const round = (b) => ({ x: Math.round(b.x), y: Math.round(b.y), width: Math.round(b.width), height: Math.round(b.height) });
  const fmt = (b) => `(${Math.round(b.x)}, ${Math.round(b.y)}, ${Math.round(b.width)} × ${Math.round(b.height)})`;
  const intersect = (a, b) => {
    const x = Math.max(a.x, b.x);
    const y = Math.max(a.y, b.y);
    const right = Math.min(a.x + a.width, b.x + b.width);
    const bottom = Math.min(a.y + a.height, b.y + b.height);
    return { x, y, width: Math.max(0, right - x), height: Math.max(0, bottom - y) };
  };
  const name = (el) => {
    const tag = el.tagName.toLowerCase();
    const id = el.id ? `#${el.id}` : "";
    const test = el.dataset?.testid ? `[data-testid=${el.dataset.testid}]` : "";
    const cls = typeof el.className === "string" && el.className.trim() ? "." + el.className.trim().split(/\s+/).slice(0, 3).join(".") : "";
    return tag + id + test + cls;
  };
  const path = (el) => {
    const parts = [];
    for (let e = el; e && e !== document.body && parts.length < 4; e = e.parentElement) parts.unshift(name(e));
    return parts.join(" > ");
  };
  const snippet = (text) => {
    const t = text.replace(/\s+/g, " ").trim();
    return t.length > 40 ? `${t.slice(0, 40)}…` : t;
  };

  // What a piece of content is clipped by, walking up its containing blocks
  // to the window. In each axis, what lies past the first ancestor that
  // scrolls is reached by scrolling (`reachable`): only the clips below it cut.
  const positioned = (s) => s.position !== "static" || s.transform !== "none" || s.filter !== "none" || s.contain.includes("paint");
  const axisBox = (box, axis) => (axis === "x" ? { x: box.x, y: -1e9, width: box.width, height: 2e9 } : { x: -1e9, y: box.y, width: 2e9, height: box.height });
  // A text's own element clips it too; an element's box starts at its parent.
  function clipsOf(el, self) {
    const clips = [];
    const reachable = { x: false, y: false };
    let needsPositioned = false;
    let fixed = false;
    if (!self) {
      const own = getComputedStyle(el);
      fixed = own.position === "fixed";
      needsPositioned = own.position === "absolute";
    }
    for (let a = self ? el : el.parentElement; a && !fixed; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (needsPositioned && !positioned(s)) continue;
      const box = a.getBoundingClientRect();
      const inner = { x: box.x + a.clientLeft, y: box.y + a.clientTop, width: a.clientWidth, height: a.clientHeight };
      for (const axis of ["x", "y"]) {
        const overflow = axis === "x" ? s.overflowX : s.overflowY;
        if (overflow === "visible") continue;
        const scrolls = overflow === "auto" || overflow === "scroll";
        const meant = axis === "x" ? s.textOverflow === "ellipsis" : s.webkitLineClamp !== undefined && s.webkitLineClamp !== "none" && s.webkitLineClamp !== "";
        // where its content starts: nothing before it is ever scrolled into view
        const start = axis === "x" ? inner.x - a.scrollLeft : inner.y - a.scrollTop;
        // only the first scroller in an axis brings its content into view: what lies before a later one's start lies in the first
        clips.push({ by: a, axis, scrolls, cuts: !scrolls && !meant && !reachable[axis], box: inner, start, reaches: scrolls && !reachable[axis] });
        if (scrolls) reachable[axis] = true;
      }
      fixed = s.position === "fixed";
      needsPositioned = s.position === "absolute";
    }
    for (const axis of ["x", "y"]) clips.push({ by: null, axis, cuts: !reachable[axis], box: viewport });
    return clips;
  }

  // The pieces of content: one per text node (its line boxes) and one per
  // replaced element (its box), each with the part of it left visible.
  const pieces = [];
  const scrollers = new Set();
  function hiddenBy(style) {
    return style.visibility === "hidden" || style.visibility === "collapse";
  }
  function walk(el, opacity) {
    if (SKIPPED.has(el.tagName)) return;
    const style = getComputedStyle(el);
    if (style.display === "none") return;
    const alpha = opacity * Number(style.opacity);
    if (alpha < 0.02) return;
    // visually hidden for screen readers only: clipped away on purpose
    if ((style.position === "absolute" || style.position === "fixed") && style.clip !== "auto" && style.clip !== "") return;
    const tag = el.tagName.toUpperCase();
    if (REPLACED.has(tag)) {
      if (!hiddenBy(style)) {
        const r = el.getBoundingClientRect();
        if (r.width > 0 && r.height > 0) pieces.push({ el, kind: tag.toLowerCase(), rects: [r], style });
      }
      return;
    }
    for (const child of el.childNodes) {
      if (child.nodeType === Node.TEXT_NODE) {
        if (hiddenBy(style) || !child.textContent.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(child);
        const size = parseFloat(style.fontSize) || 0;
        // the em box of each line: fonts with tall ascents overhang a tight line height
        const rects = [...range.getClientRects()]
          .filter((r) => r.width > 0.5 && r.height > 0.5)
          .map((r) => {
            const h = Math.min(r.height, size || r.height);
            return new DOMRect(r.x, r.y + (r.height - h) / 2, r.width, h);
          });
        if (rects.length > 0) pieces.push({ el, kind: "text", text: child.textContent, rects, style });
      } else if (child.nodeType === Node.ELEMENT_NODE) {
        walk(child, alpha);
      }
    }
    const scrolls = [style.overflowX, style.overflowY].some((o) => o === "auto" || o === "scroll");
    if (scrolls && !hiddenBy(style)) scrollers.add(el);
  }
  const root = document.querySelector(rootSelector) ?? document.body;
  walk(root, 1);

  // scroll: the document reaches past the window; named by what reaches furthest unclipped
  if (scrolling.scrollWidth > viewport.width + 1 || scrolling.scrollHeight > viewport.height + 1) {
    let furthest = null;
    for (const el of [...document.body.querySelectorAll("*")].slice(0, 20000)) {
      let shown = el.getBoundingClientRect();
      if (shown.width <= 0 && shown.height <= 0) continue;
      for (const clip of clipsOf(el, false)) if (clip.by) shown = intersect(shown, axisBox(clip.box, clip.axis));
      const beyond = Math.max(shown.x + shown.width - viewport.width, shown.y + shown.height - viewport.height);
      if (shown.width > 0 && shown.height > 0 && beyond > 1 && (!furthest || beyond > furthest.beyond)) furthest = { el, beyond, box: shown };
    }
    const what = furthest ? `: ${path(furthest.el)} ${fmt(furthest.box)} reaches past it` : "";
    faults.push(`scroll: the document scrolls, ${scrolling.scrollWidth} × ${scrolling.scrollHeight} in the window ${fmt(viewport)}${what}`);
  }

  // cut: content past a clipping ancestor or the window
  // Whether a piece ends within NEAR px of the far edge of a box it scrolls in:
  // a few pixels more or less of layout and it shows or it does not.
  const NEAR = 40;
  function nearScrollEnd(el, rect, self) {
    return clipsOf(el, self).some(
      (c) => c.scrolls && (c.axis === "y" ? rect.y + rect.height > c.box.y + c.box.height - NEAR : rect.x + rect.width > c.box.x + c.box.width - NEAR),
    );
  }
  function visiblePart(el, rect, report, self = false) {
    let shown = rect;
    for (const clip of clipsOf(el, self)) {
      const past = clip.axis === "x" ? rect.x < clip.box.x - 1 || rect.x + rect.width > clip.box.x + clip.box.width + 1 : rect.y < clip.box.y - 1 || rect.y + rect.height > clip.box.y + clip.box.height + 1;
      const before = clip.reaches && (clip.axis === "x" ? rect.x : rect.y) < clip.start - 1;
      if (report && past && clip.cuts) report(clip.by ? `${name(clip.by)} ${fmt(clip.box)}` : `the window ${fmt(viewport)}`);
      else if (report && before) report(`the start of the scrolling ${name(clip.by)} ${fmt(clip.box)}`);
      shown = intersect(shown, axisBox(clip.box, clip.axis));
    }
    return shown;
  }
  // one fault per piece, naming what cuts it first
  for (const piece of pieces) {
    piece.shown = [];
    let first = null;
    for (const rect of piece.rects) {
      const shown = visiblePart(piece.el, rect, (by) => (first ??= { by, rect }), piece.kind === "text");
      if (shown.width > 0.5 && shown.height > 0.5) piece.shown.push(shown);
    }
    if (first) {
      const gone = piece.shown.length === 0 ? " (none of it shows)" : "";
      faults.push(`cut: ${piece.kind === "text" ? `"${snippet(piece.text)}" in ` : ""}${path(piece.el)} ${fmt(first.rect)} by ${first.by}${gone}`);
    }
  }
  for (const el of scrollers) {
    const r = el.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) continue;
    let first = null;
    visiblePart(el, r, (by) => (first ??= by));
    if (first) faults.push(`cut: the scrolling ${path(el)} ${fmt(r)} by ${first}`);
  }

  // overlap: two pieces covering each other, unless one lies on a layer of its own beside the other
  const layers = (el) => {
    const found = [];
    for (let e = el; e; e = e.parentElement) if (e.dataset && e.dataset.layer !== undefined && e.parentElement) found.push(e);
    return found;
  };
  const apart = (layer, el) => !layer.contains(el) && layer.parentElement.contains(el);
  const over = (layer) => layer.dataset.layer !== "backdrop";
  // a layer over its parent excuses what it covers there, but not another layer over it
  const layeredApart = (a, b) => layers(a).some((l) => apart(l, b) && !(over(l) && layers(b).some((m) => over(m) && apart(m, a))));
  const shownPieces = pieces.filter((p) => p.shown.length > 0);
  for (const p of shownPieces) {
    p.bounds = p.shown.reduce((u, r) => {
      const x = Math.min(u.x, r.x);
      const y = Math.min(u.y, r.y);
      return { x, y, width: Math.max(u.x + u.width, r.x + r.width) - x, height: Math.max(u.y + u.height, r.y + r.height) - y };
    });
  }
  shownPieces.sort((a, b) => a.bounds.x - b.bounds.x);
  const seenOverlap = new Set();
  for (let i = 0; i < shownPieces.length; i++) {
    const a = shownPieces[i];
    for (let j = i + 1; j < shownPieces.length; j++) {
      const b = shownPieces[j];
      if (b.bounds.x >= a.bounds.x + a.bounds.width - 1) break;
      if (a.el === b.el) continue;
      const ib = intersect(a.bounds, b.bounds);
      if (ib.width <= 1 || ib.height <= 1) continue;
      let hit = null;
      for (const ra of a.shown) {
        for (const rb of b.shown) {
          const o = intersect(ra, rb);
          if (o.width > 1 && o.height > 1) hit = o;
        }
      }
      if (!hit || layeredApart(a.el, b.el) || layeredApart(b.el, a.el)) continue;
      const what = (p) => (p.kind === "text" ? `"${snippet(p.text)}" in ${path(p.el)}` : path(p.el));
      const key = `${path(a.el)}|${path(b.el)}`;
      if (seenOverlap.has(key)) continue;
      seenOverlap.add(key);
      faults.push(`overlap: ${what(a)} ${fmt(a.bounds)} and ${what(b)} ${fmt(b.bounds)} cover ${fmt(hit)}`);
    }
  }

  // wrapped: a button's label on more than one line (its line boxes, told apart by their middles)
  for (const p of shownPieces) {
    if (p.kind !== "button") continue;
    const range = document.createRange();
    range.selectNodeContents(p.el);
    const middles = [];
    for (const r of range.getClientRects()) {
      if (r.width <= 0.5 || r.height <= 0.5) continue;
      const middle = r.y + r.height / 2;
      if (!middles.some((m) => Math.abs(m - middle) < r.height / 2)) middles.push(middle);
    }
    if (middles.length > 1) faults.push(`wrapped: "${snippet(p.el.textContent)}" in ${path(p.el)} ${fmt(p.rects[0])} takes ${middles.length} lines`);
  }

  // truncated: a whole-or-nothing text shown in part
  for (const el of root.querySelectorAll("[data-whole]")) {
    const r = el.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1) {
      faults.push(`truncated: "${snippet(el.textContent)}" in ${path(el)} ${fmt(r)} shows ${el.clientWidth} × ${el.clientHeight} of ${el.scrollWidth} × ${el.scrollHeight}`);
    }
  }

  // truncated: the chosen option of a select wider than the room the select gives its text
  const measure = document.createElement("canvas").getContext("2d");
  for (const p of shownPieces) {
    if (p.kind !== "select" || !measure) continue;
    const chosen = p.el.selectedOptions?.[0]?.textContent ?? "";
    const s = p.style;
    measure.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    const wide = measure.measureText(chosen).width;
    const room = p.el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    if (wide > room + 1) faults.push(`truncated: the choice "${snippet(chosen)}" in ${path(p.el)} ${fmt(p.rects[0])} is ${Math.round(wide)} px wide in ${Math.round(room)} px`);
  }

  // small: an element below the size it needs to be of use
  for (const { selector, width = 0, height = 0 } of least) {
    const el = document.querySelector(selector);
    const r = el?.getBoundingClientRect();
    if (!r || r.width < width || r.height < height || (r.width === 0 && r.height === 0)) {
      faults.push(`small: ${selector} is ${r ? `${Math.round(r.width)} × ${Math.round(r.height)}` : "not there"}, at least ${width} × ${height}`);
    }
  }

  // squashed: a canvas shown at another aspect ratio than it is drawn at
  for (const p of shownPieces) {
    if (p.kind !== "canvas" || p.el.width === 0 || p.el.height === 0) continue;
    const r = p.rects[0];
    const ratio = r.width / r.height / (p.el.width / p.el.height);
    if (Math.abs(ratio - 1) > 0.04) faults.push(`squashed: ${path(p.el)} ${fmt(r)} drawn at ${p.el.width} × ${p.el.height}`);
  }

  // themed: a select drawn by the engine itself
  for (const p of shownPieces) {
    if (p.kind !== "select") continue;
    const s = p.style;
    const look = s.appearance ?? s.webkitAppearance;
    if (look && look !== "none") faults.push(`themed: ${path(p.el)} is drawn by the engine (appearance ${look})`);
  }

  // glyph: characters drawn as the missing-glyph box
  if (glyphs) {
    const canvas = document.createElement("canvas");
    const px = 24;
    canvas.width = px * 2;
    canvas.height = px * 2;
    const g = canvas.getContext("2d", { willReadFrequently: true });
    const drawn = (family, ch) => {
      g.clearRect(0, 0, canvas.width, canvas.height);
      g.font = `${px}px ${family}`;
      g.fillStyle = "#000";
      g.textBaseline = "middle";
      g.fillText(ch, 4, px);
      const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
      let hash = 0;
      let ink = 0;
      for (let i = 3; i < data.length; i += 4) {
        hash = (hash * 31 + data[i]) | 0;
        ink += data[i];
      }
      return `${hash}:${ink}:${Math.round(g.measureText(ch).width * 10)}`;
    };
    const missing = new Map();
    const boxes = new Map();
    const checked = new Set();
    // eslint-disable-next-line no-misleading-character-class -- marks and variation selectors stand alone on purpose: they draw nothing
    const invisible = /[\s\u200b-\u200f\u2028-\u202f\u2060-\u206f\ufe00-\ufe0f\ufeff\p{M}\u{1f3fb}-\u{1f3ff}\u{e0020}-\u{e007f}]/u;
    for (const p of shownPieces) {
      if (p.kind !== "text") continue;
      const family = p.style.fontFamily;
      if (!boxes.has(family)) boxes.set(family, [drawn(family, "\u{10fffd}"), drawn(family, "\u{e01ef}\u{10fffd}")]);
      for (const ch of p.text) {
        if (invisible.test(ch)) continue;
        const key = `${family}|${ch}`;
        if (checked.has(key)) continue;
        checked.add(key);
        if (boxes.get(family).includes(drawn(family, ch))) {
          const at = missing.get(ch) ?? [];
          at.push(path(p.el));
          missing.set(ch, at);
        }
      }
    }
    for (const [ch, at] of missing) {
      const code = ch.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
      faults.push(`glyph: "${ch}" (U+${code}) has no installed font, in ${at.slice(0, 3).join(", ")}`);
    }
  }

  const texts = shownPieces
    .filter((p) => p.kind === "text" || p.kind === "button" || p.kind === "select" || p.kind === "input")
    .map((p) => ({
      key: path(p.el),
      text: snippet(p.kind === "text" ? p.text : p.el.value ?? p.el.textContent ?? ""),
      box: round(p.bounds),
      color: p.style.color,
      background: p.style.backgroundColor,
      size: p.style.fontSize,
      weight: p.style.fontWeight,
      near: nearScrollEnd(p.el, p.bounds, p.kind === "text"),
      live: p.el.closest('[role="log"]') !== null,
    }));
  const masks = shownPieces.filter((p) => MASKED.has(p.kind.toUpperCase())).map((p) => round(p.bounds));
  return { viewport, faults, texts, masks };
})
