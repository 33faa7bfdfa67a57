#!/usr/bin/env python3
"""Neural frames reaching the page in its first seconds: the console started
again on a home set up for a loopback backend (the start-up splash shows, as
on every start), the neural tab's own subscription reading an event stream
that is always ahead of it, and the frames that reach a page listener in the
3 s after the page's load event, per second; then the same 3 s counted from
5 s after the load, once the page has settled. The floor (bench/startup_floor.cpp)
is a bare web view whose own worker reads the same stream from its load's
end on, queues each frame and answers the page's one standing request with
each batch; its page counts the same windows with the same listener.
Both windows are timed by the page's own clock. Rounds interleaved, the
first dropped as warm-up.

    python3 bench/first_seconds_bench.py [BUILD_DIR] [RUNS]
"""
import json, pathlib, shutil, socket, sys, tempfile, threading, time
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
  const c = (window.__firstSeconds = { load, first: 0, settled: 0, firstAt: null, end: load + %(settled)d + %(window)d });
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
READ = "const c = window.__firstSeconds; return !c ? 'reloaded' : performance.now() > c.end ? c : null;"

# The floor's page: the same counter, its counts reported once both windows are over.
FLOOR_INDEX = '<!doctype html><html><head><meta charset="utf-8"><script src="count.js"></script></head><body></body></html>'
FLOOR_REPORT = """
const wait = () => {
  const c = window.__firstSeconds;
  if (performance.now() <= c.end) return setTimeout(wait, 100);
  window.__ORVIK_DESKHOST__.invoke('test_report', { name: 'first_seconds', value: c });
};
addEventListener('load', () => setTimeout(wait, 100));
"""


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
        console.eval(COUNTER)
        deadline = time.monotonic() + 60
        while (counts := console.eval(READ, 30)) is None:
            if time.monotonic() > deadline:
                raise RuntimeError("the console's page never ended its windows")
            time.sleep(0.2)
    finally:
        console.stop()
    return counts


def floor_counts(build, folder, url):
    home = tempfile.mkdtemp(prefix="orvik-bench-")
    env = test_env(home, {"name": "idle"})
    env["ORVIK_FLOOR_NEURAL_STREAM"] = url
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
    (folder / "index.html").write_text(FLOOR_INDEX)
    (folder / "count.js").write_text(COUNTER + FLOOR_REPORT)
    seconds = WINDOW_MS / 1000
    try:
        set_up_home(build, home, base, port)
        ours, bare = [], []
        for _ in range(runs + 1):  # interleaved; the first is warm-up
            ours.append(console_counts(build, home, port))
            bare.append(floor_counts(build, folder, f"{base}/api/v1/neural/events"))
            print(f"first 3 s: ours {ours[-1]['first'] / seconds:.0f}/s (first frame {ours[-1]['firstAt']:.0f} ms after the load), "
                  f"floor {bare[-1]['first'] / seconds:.0f}/s ({bare[-1]['firstAt']:.0f} ms); "
                  f"settled: ours {ours[-1]['settled'] / seconds:.0f}/s, floor {bare[-1]['settled'] / seconds:.0f}/s",
                  flush=True)
    finally:
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)
    floor_name = "bare web view: own worker reading the stream, queue, long-poll batches"
    figure("neural.first_seconds_after_load", "/s", "higher", [c["first"] / seconds for c in ours[1:]],
           [c["first"] / seconds for c in bare[1:]], floor_name)
    figure("neural.settled_after_load", "/s", "higher", [c["settled"] / seconds for c in ours[1:]],
           [c["settled"] / seconds for c in bare[1:]], floor_name)


if __name__ == "__main__":
    main()
