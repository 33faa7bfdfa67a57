// What a tab on screen draws while nothing on it changes, measured inside the
// page, so that the browser checks (Chromium) and the window tests
// (WebKitGTK) run the very same code. Evaluated as an expression:
// `(source)(options)` returns
//
//   { animations: [text…], frames, seconds }
//
// - animations: the CSS animations and transitions still running once those
//   that end by themselves have ended (a busy software renderer may take a
//   while: for at most `settleMs`), each as "<element>: <name>";
// - frames: the animation frames the page asked for while the probe watched
//   `watch` refreshes of its own go by (a few seconds), over `seconds`, once
//   the drawing that ends by itself has ended too (a figure settling after
//   it came on stage: `quiet` refreshes without a frame asked for, within
//   `settleMs`).
// A resting view asks for no frame at all, a breathing one at most at the
// frame scheduler's ambient rate (and a blink now and then at the full rate).
(async function restProbe(options) {
  const { settleMs = 20000, watch = 180, quiet = 30 } = options ?? {};
  const own = window.requestAnimationFrame.bind(window);
  const refresh = () => new Promise((r) => own(() => r()));
  const describe = (a) => {
    const el = a.effect?.target;
    const where = el ? `${el.tagName.toLowerCase()}${el.className && typeof el.className === "string" ? "." + el.className.trim().replace(/\s+/g, ".") : ""}` : "?";
    return `${where}: ${a.animationName ?? a.transitionProperty ?? a.id ?? "animation"}`;
  };
  const running = () => document.getAnimations().filter((a) => a.playState === "running");
  for (const until = performance.now() + settleMs; running().length > 0 && performance.now() < until;) await refresh();

  let frames = 0;
  window.requestAnimationFrame = (cb) => {
    frames++;
    return own(cb);
  };
  try {
    for (const until = performance.now() + settleMs; performance.now() < until; ) {
      frames = 0;
      for (let i = 0; i < quiet; i++) await refresh();
      if (frames === 0) break;
    }
    await refresh();
    // what was asked for before the watch began is not counted against its time
    frames = 0;
    const from = performance.now();
    for (let i = 0; i < watch; i++) await refresh();
    return { animations: running().map(describe), frames, seconds: (performance.now() - from) / 1000 };
  } finally {
    window.requestAnimationFrame = own;
  }
})
