// A floor's frames at a capped rate, as the page's scheduler gives them: at
// most `fps` a second on the grid of its step, a frame more than a refresh
// away waited for on a timer rather than on every refresh. Without a cap
// every refresh draws; a cap of 0 draws one frame and no more.
const REFRESH_MS = 1000 / 60;

export function drawAt(fps, draw) {
  if (fps === undefined) {
    const each = (now) => {
      requestAnimationFrame(each);
      draw(now);
    };
    return requestAnimationFrame(each);
  }
  const step = fps > 0 ? 1000 / fps : Infinity;
  let next = performance.now();
  const refresh = (now) => {
    // the grid goes by the clock, not by the refresh's time, which lags it on a busy machine
    const at = performance.now();
    // a refresh may come a little early; one more than a step late starts the grid afresh
    if (at < next - 0.1 * step) return requestAnimationFrame(refresh);
    draw(now);
    next = at - next > step ? at + step : next + step;
    wait();
  };
  const wait = () => {
    if (next === Infinity) return;
    const ahead = next - performance.now();
    if (ahead > REFRESH_MS) setTimeout(() => requestAnimationFrame(refresh), ahead - REFRESH_MS / 2);
    else requestAnimationFrame(refresh);
  };
  wait();
}

/** The cap a floor's page was given (`?fps=`), or none. */
export function capOf(query) {
  return query.has("fps") ? Number(query.get("fps")) : undefined;
}
