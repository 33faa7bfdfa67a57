#!/usr/bin/env python3
"""Soak: the console (the shipped page in the real window) with one live
neural subscription fed at RATE frames/s for MINUTES, from a loopback event
stream. Every 10 s the resident memory (RSS and PSS) of all the console's
processes is sampled and the page is asked for what it received, so a page
that stops answering shows. At the end: the memory slope after the warm-up
(least squares, MiB/min), frames offered, delivered and lost (every frame of
the subscription must reach the page's listener, in order), and the page's
slowest answer.

    python3 bench/neural_soak.py [BUILD_DIR] [--minutes 10] [--rate 1000] [--warmup 60]
Without a display it re-runs itself under Xvfb and a private session bus.
Not part of the test run: it takes as long as it is told to.
"""
import argparse, json, pathlib, shutil, sys, tempfile, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from driven_console import Driven
from startup_bench import ROOT, ensure_display, rollup_kib, test_env

SAMPLE_SECONDS = 10
KEY = "soak-key-0123456789abcdef"


class Stream:
    """The event stream's pace and what was sent, shared with the handler."""

    def __init__(self, rate, seconds):
        self.rate, self.seconds = rate, seconds
        self.sent = 0
        self.done = threading.Event()


def make_handler(stream):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            if not self.path.startswith("/api/v1/neural/events"):
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            start = time.monotonic()
            total = int(stream.rate * stream.seconds)
            try:
                while stream.sent < total:
                    # every 10 ms what the pace owes by now, as one write
                    due = min(total, int((time.monotonic() - start) * stream.rate))
                    chunk = []
                    for n in range(stream.sent, due):
                        data = json.dumps({"type": "pulse", "seq": n, "node": f"agent-{n % 64}", "edge": f"e-{n % 128}",
                                           "state": "busy", "at": n / stream.rate})
                        chunk.append(f"id: {n}\nevent: pulse\ndata: {data}\n\n")
                    if chunk:
                        self.wfile.write("".join(chunk).encode())
                        self.wfile.flush()
                        stream.sent = due
                    time.sleep(0.01)
            except (BrokenPipeError, ConnectionResetError):
                pass
            finally:
                stream.done.set()
            # held open: the subscription stays live until the console goes
            while True:
                time.sleep(1)

    return Handler


def slope_per_minute(points):
    """Least-squares slope of (seconds, MiB) points, in MiB per minute."""
    n = len(points)
    if n < 2:
        return 0.0
    mx = sum(t for t, _ in points) / n
    my = sum(v for _, v in points) / n
    den = sum((t - mx) ** 2 for t, _ in points)
    return 60 * sum((t - mx) * (v - my) for t, v in points) / den if den else 0.0


LISTEN = """
window.__soak = { count: 0, next: 0, gaps: 0, closed: null };
window.__ORVIK_DESKHOST__.listen('neural-frame', ({ payload }) => {
  const s = window.__soak;
  if (payload.event !== 'pulse') { s.closed = payload.event; return; }
  if (Number(payload.seq) !== s.next) s.gaps++;
  s.next = Number(payload.seq) + 1;
  s.count++;
});
await window.__ORVIK_DESKHOST__.invoke('identity_set_key', { purpose: 'cmdcenter', key: %s });
return await window.__ORVIK_DESKHOST__.invoke('neural_connect_events', { baseUrl: %s, tenantId: 'default' });
"""


def main():
    ensure_display()
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=str(ROOT / "build" / "default"))
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--rate", type=int, default=1000)
    parser.add_argument("--warmup", type=float, default=60.0, help="seconds left out of the slope")
    args = parser.parse_args()
    seconds = args.minutes * 60

    stream = Stream(args.rate, seconds)
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(stream))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_port}"

    home = tempfile.mkdtemp(prefix="orvik-soak-")
    env = test_env(home, {})
    env.pop("ORVIK_TEST_SCENARIO", None)
    env["ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS"] = str(server.server_port)
    console = Driven(pathlib.Path(args.build), env)
    samples, slowest = [], 0.0
    try:
        console.request({"op": "wait_load"}, 60)
        reply = console.eval(LISTEN % (json.dumps(KEY), json.dumps(base)))
        if not (isinstance(reply, dict) and reply.get("wired")):
            raise RuntimeError(f"the subscription was not made: {reply}")
        start = time.monotonic()
        while True:
            elapsed = time.monotonic() - start
            rss, pss = rollup_kib(console.pid, "Rss"), rollup_kib(console.pid, "Pss")
            asked = time.monotonic()
            seen = console.eval("return window.__soak;", 10)
            slowest = max(slowest, time.monotonic() - asked)
            samples.append((elapsed, rss / 1024, pss / 1024, seen["count"]))
            print(f"t={elapsed:6.0f}s  rss {rss / 1024:8.1f} MiB  pss {pss / 1024:8.1f} MiB  "
                  f"frames {seen['count']:>9}  answered in {1000 * (time.monotonic() - asked):.0f} ms", flush=True)
            if stream.done.is_set() and seen["count"] >= stream.sent:
                break
            if elapsed > seconds + 120:
                break
            time.sleep(max(0.0, start + len(samples) * SAMPLE_SECONDS - time.monotonic()))
        final = console.eval("return window.__soak;", 10)
    finally:
        console.stop()
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)

    offered, delivered = stream.sent, final["count"]
    settled = [s for s in samples if s[0] >= args.warmup] or samples
    rss_slope = slope_per_minute([(t, r) for t, r, _, _ in settled])
    pss_slope = slope_per_minute([(t, p) for t, _, p, _ in settled])
    rate = delivered / (samples[-1][0] or 1)
    lost = offered - delivered
    print(f"soak: {args.minutes:g} min at {args.rate}/s: offered {offered}, delivered {delivered}, lost {lost}, "
          f"out of order {final['gaps']}; RSS slope {rss_slope:+.3f} MiB/min, PSS slope {pss_slope:+.3f} MiB/min "
          f"after {args.warmup:g} s; RSS {settled[0][1]:.1f} → {settled[-1][1]:.1f} MiB; slowest page answer {1000 * slowest:.0f} ms")
    common = {"runs": 1, "minutes": args.minutes, "offered_per_s": args.rate}
    print(json.dumps({"name": "soak.frames_delivered", "value": rate, "unit": "/s", "floor": args.rate,
                      "floor_name": "frames offered per second", "ratio": rate / args.rate, "better": "higher",
                      "lost": lost, "out_of_order": final["gaps"], **common}))
    print(json.dumps({"name": "soak.rss_slope", "value": rss_slope, "unit": "MiB/min", "floor": 0,
                      "floor_name": "flat", "ratio": None, "better": "lower", "pss_slope": pss_slope,
                      "rss_first": settled[0][1], "rss_last": settled[-1][1], "slowest_answer_ms": 1000 * slowest,
                      **common}))
    if lost or final["gaps"]:
        sys.exit(f"soak: {lost} frame(s) lost, {final['gaps']} out of order")


if __name__ == "__main__":
    main()
