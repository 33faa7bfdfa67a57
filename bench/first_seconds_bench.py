#!/usr/bin/env python3
"""Neural frames reaching the page in its first seconds: the console started
again on a home set up for a loopback backend (the start-up splash shows, as
on every start), the neural tab's own subscription reading an event stream
that is always ahead of it, and the frames that reach a page listener in the
3 s after the page's load event, per second; then the same 3 s counted from
5 s after the load, once the page has settled. The floor (bench/startup_floor.cpp)
is a bare web view whose own worker reads the same stream from its load's
end on, queues each frame and answers the page's one standing request with
each batch; its page counts the same windows with the same listener and, in
the settled window, draws the frames ours drew: the neural stage's floor
(bench/floors/neural-stage.js) with ours's counts, canvas and WebGL frame
rate of the same round, in the page ours drew around its stage.
Both windows are timed by the page's own clock. Rounds interleaved, the
first dropped as warm-up.

    python3 bench/first_seconds_bench.py [BUILD_DIR] [RUNS]
"""
import json, pathlib, shutil, socket, subprocess, sys, tempfile, threading, time
from http.server import ThreadingHTTPServer

from bench_runs import figure
from driven_console import Driven
from neural_soak import KEY, SETUP, signal, stream_handler
from startup_bench import Launch, ROOT, desktop_policy, ensure_display, test_env

WINDOW_MS = 3000
SETTLED_MS = 5000  # the later window starts this long after the load
CHUNK = 500  # signals per write
STREAM = 1_000_000  # more signals than either side takes in its windows

# Counts the frames a listener sees in the first window after the page's load
# event and in the settled one, by the page's clock.
COUNTER = """
(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  const load = nav && nav.loadEventEnd > 0 ? nav.loadEventEnd : performance.now();
  const c = (window.__firstSeconds = { load, first: 0, settled: 0, firstAt: null, end: load + %(settled)d + %(window)d, drawn: [] });
  // the frames WebGL draws over the settled window (bench/floors/count_frames.js)
  const drawn = () => c.drawn.push({ frames: window.__glFrames ?? 0, at: performance.now() });
  setTimeout(drawn, load + %(settled)d - performance.now());
  setTimeout(drawn, c.end - performance.now());
  window.__ORVIK_DESKHOST__.listen('neural-frame', ({ payload }) => {
    if (payload.seq == null) return;
    const t = performance.now() - load;
    if (c.firstAt === null) c.firstAt = t;
    if (t <= %(window)d) c.first++;
    else if (t > %(settled)d && t <= %(settled)d + %(window)d) c.settled++;
  });
})();
""" % {"window": WINDOW_MS, "settled": SETTLED_MS}

# null while the windows last; "reloaded" when the page was loaded again under the counter
READ = "const c = window.__firstSeconds; return !c ? 'reloaded' : performance.now() > c.end && c.drawn.length === 2 ? c : null;"

# The floor's page: the same counter, its counts reported once both windows are over.
FLOOR_REPORT = """
const wait = () => {
  const c = window.__firstSeconds;
  if (performance.now() <= c.end || c.drawn.length < 2) return setTimeout(wait, 100);
  window.__ORVIK_DESKHOST__.invoke('test_report', { name: 'first_seconds', value: c });
};
setTimeout(wait, 100);
"""
FLOORS = ROOT / "bench" / "floors"
COUNT_FRAMES = (FLOORS / "count_frames.js").read_text()
SNAPSHOT = (FLOORS / "snapshot.js").read_text()
# what the floor's stage takes of ours: its canvas's size and pixel ratio, the stage's counts
STAGE = """const canvas = [...document.querySelectorAll('canvas')].reduce((a, b) => (b.clientWidth * b.clientHeight > a.clientWidth * a.clientHeight ? b : a));
const [, nodes, edges] = document.querySelector('[data-testid=stage-stats]').textContent.match(/(\\d+) 节点 · (\\d+) 边/);
return `&nodes=${nodes}&edges=${edges}&w=${canvas.clientWidth}&h=${canvas.clientHeight}&dpr=${canvas.width / canvas.clientWidth}`;"""


def settled_rate(counts):
    """WebGL frames a second over the settled window."""
    a, b = counts["drawn"]
    return (b["frames"] - a["frames"]) * 1000 / (b["at"] - a["at"])


def stream_body():
    stamp = "2026-03-01T08:00:00Z"
    return [("".join(signal(i, stamp) for i in range(n, n + CHUNK))).encode() for n in range(1, STREAM, CHUNK)]


class Server(ThreadingHTTPServer):
    address_family = socket.AF_INET6


def make_handler(chunks):
    def send(self):
        try:
            for chunk in chunks:  # as fast as the reader takes them
                self.wfile.write(chunk)
            self.wfile.flush()
            while True:
                time.sleep(1)  # held open until the reader goes
        except (BrokenPipeError, ConnectionResetError):
            return

    return stream_handler(send)


def console_env(home, port):
    env = test_env(home, {})
    env.pop("ORVIK_TEST_SCENARIO", None)
    env["ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS"] = str(port)
    return env


def console_counts(build, home, port):
    """The console's counts; a round whose page was loaded again is run again."""
    for _ in range(3):
        counts = console_round(build, home, port)
        if counts != "reloaded":
            return counts
    raise RuntimeError("the console's page was loaded again in every round")


def console_round(build, home, port):
    console = Driven(build, console_env(home, port))
    try:
        console.request({"op": "wait_load"}, 60)
        console.eval(COUNT_FRAMES + COUNTER)
        deadline = time.monotonic() + 60
        while (counts := console.eval(READ, 30)) is None:
            if time.monotonic() > deadline:
                raise RuntimeError("the console's page never ended its windows")
            time.sleep(0.2)
        if counts != "reloaded":
            # what the floor is to draw in its settled window: this stage, in the page around it
            counts["stage"] = console.eval(STAGE)
            counts["around"] = console.eval(f"return (\n{SNAPSHOT}\n);")
    finally:
        console.stop()
    return counts


def floor_counts(build, folder, url, ours):
    """The floor's counts, its stage drawing ours's (`ours`, this round's) in the settled window."""
    home = tempfile.mkdtemp(prefix="orvik-bench-")
    env = test_env(home, {"name": "idle"})
    env["ORVIK_FLOOR_NEURAL_STREAM"] = url
    (folder / "floors" / "around" / "neural.json").write_text(json.dumps(ours["around"]))
    # drawn from the settled window's start, as ours's stage is once the splash has gone
    env["ORVIK_FLOOR_PAGE"] = (f"/floors/neural-stage.html?software{ours['stage']}&around=neural"
                               f"&after={SETTLED_MS}&fps={settled_rate(ours):.2f}")
    env["ORVIK_FLOOR_AT_LOAD"] = str(folder / "count.js")
    run = Launch([str(build / "desktop" / "startup_floor"), str(folder), desktop_policy()], env)
    try:
        _, line = run.wait_line('"first_seconds"')
    finally:
        run.stop()
        shutil.rmtree(home, ignore_errors=True)
    return json.loads(line)["value"]


def set_up_home(build, home, base, port):
    """A home whose settings and key point the neural tab at the loopback backend."""
    console = Driven(build, console_env(home, port))
    try:
        console.request({"op": "wait_load"}, 60)
        console.eval(SETUP % (json.dumps(KEY), json.dumps(base)))
    finally:
        console.stop()


def main():
    ensure_display()
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "default")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    # on ::1, the one loopback base the console keeps from one start to the next
    server = Server(("::1", 0), make_handler(stream_body()))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_port
    base = f"http://[::1]:{port}"
    home = tempfile.mkdtemp(prefix="orvik-bench-")
    folder = pathlib.Path(tempfile.mkdtemp(prefix="orvik-floor-page-"))
    subprocess.run(["node", "--input-type=module", "-e",
                    "import { buildFloors } from './bench/floors/build.mjs'; await buildFloors(process.argv[1]);",
                    str(folder / "floors")], cwd=ROOT, check=True)
    (folder / "floors" / "around").mkdir()
    (folder / "assets").symlink_to(ROOT / "web" / "dist" / "assets")
    (folder / "count.js").write_text(COUNT_FRAMES + COUNTER + FLOOR_REPORT)
    seconds = WINDOW_MS / 1000
    try:
        set_up_home(build, home, base, port)
        ours, bare = [], []
        for _ in range(runs + 1):  # interleaved; the first is warm-up
            ours.append(console_counts(build, home, port))
            bare.append(floor_counts(build, folder, f"{base}/api/v1/neural/events", ours[-1]))
            print(f"first 3 s: ours {ours[-1]['first'] / seconds:.0f}/s (first frame {ours[-1]['firstAt']:.0f} ms after the load), "
                  f"floor {bare[-1]['first'] / seconds:.0f}/s ({bare[-1]['firstAt']:.0f} ms); "
                  f"settled: ours {ours[-1]['settled'] / seconds:.0f}/s, floor {bare[-1]['settled'] / seconds:.0f}/s "
                  f"(WebGL frames/s: ours {settled_rate(ours[-1]):.1f}, floor {settled_rate(bare[-1]):.1f})",
                  flush=True)
    finally:
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)
    floor_name = "bare web view: own worker reading the stream, queue, long-poll batches; the same stage drawn"
    figure("neural.first_seconds_after_load", "/s", "higher", [c["first"] / seconds for c in ours[1:]],
           [c["first"] / seconds for c in bare[1:]], floor_name)
    figure("neural.settled_after_load", "/s", "higher", [c["settled"] / seconds for c in ours[1:]],
           [c["settled"] / seconds for c in bare[1:]], floor_name)


if __name__ == "__main__":
    main()
