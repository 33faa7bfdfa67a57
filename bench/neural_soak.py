#!/usr/bin/env python3
"""Soak: the console (the shipped page in the real window) with the neural
tab live on a loopback event stream of RATE signals/s for MINUTES: the tab's
own subscription, drawn as it comes. Every 10 s the resident memory (RSS and
PSS) of all the console's processes is sampled and the page is asked what it
has received, so a page that stops answering shows. The collectors leave a
saw-tooth, so memory is judged on its lows: the lowest sample of every
window (a sixth of the run, at most five minutes) after the warm-up; the run
fails when they keep rising. At the end: the lows at the start-up, after the
warm-up and at the end, frames offered and delivered, and those lost — every
frame of the subscription from the first the page's listener saw must reach
it, in order — and the page's slowest answer.

    python3 bench/neural_soak.py [BUILD_DIR] [--minutes 30] [--rate 1000] [--warmup 300]
Without a display it re-runs itself under Xvfb and a private session bus.
Not part of the test run: it takes as long as it is told to.
"""
import argparse, json, pathlib, shutil, sys, tempfile, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from console_tree import judge_growth, window_lows
from driven_console import Driven
from startup_bench import ROOT, ensure_display, rollup_kib, test_env

SAMPLE_SECONDS = 10
KEY = "soak-key-0123456789abcdef"


class Stream:
    """One sequence of signals at a steady pace from the first subscription
    on, shared by every connection: a new one joins at the live edge, one
    with Last-Event-ID resumes after it, as the backend does."""

    def __init__(self, rate, seconds):
        self.rate, self.total = rate, int(rate * seconds)
        self.start = None
        self.sent = 0  # the highest sequence handed to any connection, plus one
        self.connections = 0
        self.lock = threading.Lock()
        self.done = threading.Event()

    def join(self, last_event_id):
        with self.lock:
            self.connections += 1
            if self.start is None:
                self.start = time.monotonic()
            return int(last_event_id) + 1 if last_event_id and last_event_id.isdigit() else self.sent

    def due(self):
        return min(self.total, int((time.monotonic() - self.start) * self.rate))

    def handed(self, n):
        with self.lock:
            self.sent = max(self.sent, n)


def node(id, kind, label):
    return {"id": id, "kind": kind, "label": label, "projectId": "p-1", "artifactVersion": None, "state": "running",
            "freshness": "live", "evidence": None}


# The graph the signals move on: a commander, 16 agents, 32 tools.
SNAPSHOT = {
    "schemaVersion": "orvik.neural-view.v1", "mode": "live", "freshness": "live", "workspaceId": "ws-soak",
    "projectId": "p-1", "asOf": "2026-03-01T08:00:00.000Z", "watermark": 1,
    "nodes": [node("commander:cmdcenter", "commander", "总指挥")]
    + [node(f"agent:agent-{i}", "agent", f"Agent {i}") for i in range(16)]
    + [node(f"tool:tool-{i}@1", "tool", f"工具 {i}") for i in range(32)],
    "edges": [{"id": f"e-{i}", "source": "commander:cmdcenter", "target": f"agent:agent-{i}", "kind": "uses", "evidence": None}
              for i in range(16)],
    "pulses": [], "metrics": [], "heatmap": [], "logs": [],
    "controls": {"allowed": [], "targets": [], "disabledReason": None},
}

KINDS = ("dispatch", "act_started", "act_completed", "verify_verdict")


def signal(n, stamp):
    """One V3 signal event of the tenant "default", its id the sequence number."""
    kind = KINDS[n % len(KINDS)]
    data = json.dumps({"schema_version": "orvik.neural-signal.v3", "event_id": f"soak-{n}", "seq": n,
                       "tenant_id": "default", "project": "p-1", "run_key": f"run-{n // 1000}", "trace_id": "tr-soak",
                       "step_id": f"s-{n}", "attempt": 1, "kind": kind, "phase": "started", "status": "ok", "ts": stamp,
                       "source_id": f"agent-{n % 16}", "target_id": f"capability:tool-{n % 32}",
                       "summary": f"soak {n}", "cost_micros": None}, separators=(",", ":"))
    return f"id: {n}\nevent: {kind}\ndata: {data}\n\n"


def answer_snapshot_or_open_stream(handler):
    """Answers the snapshot, or refuses another path, and is then false; or
    starts the event stream's reply and is true."""
    if handler.path.startswith("/api/v1/neural/snapshot"):
        body = json.dumps(SNAPSHOT).encode()
        handler.send_response(200)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)
        return False
    if not handler.path.startswith("/api/v1/neural/events"):
        handler.send_error(404)
        return False
    handler.send_response(200)
    handler.send_header("Content-Type", "text/event-stream")
    handler.send_header("Connection", "close")
    handler.end_headers()
    return True


def stream_handler(send):
    """A handler that answers the snapshot and hands each event stream's
    reply, once started, to `send`."""
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            if answer_snapshot_or_open_stream(self):
                send(self)

    return Handler


def make_handler(stream):
    def send(self):
        n = stream.join(self.headers.get("Last-Event-ID"))
        try:
            while n < stream.total:
                # every 10 ms what the pace owes by now, as one write
                due = stream.due()
                stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
                if due > n:
                    self.wfile.write("".join(signal(i, stamp) for i in range(n, due)).encode())
                    self.wfile.flush()
                    n = due
                    stream.handed(n)
                time.sleep(0.01)
        except (BrokenPipeError, ConnectionResetError):
            return  # the subscription went; a new one resumes
        stream.done.set()
        # held open: the subscription stays live until the console goes
        while True:
            time.sleep(1)

    return stream_handler(send)


SETUP = """
await window.__ORVIK_DESKHOST__.invoke('identity_set_key', { purpose: 'cmdcenter', key: %s });
await window.__ORVIK_DESKHOST__.invoke('app_set_config', { patch: { apiBaseUrl: %s } });
"""

# Every frame from the first one the listener sees, in order: a hole is a
# lost frame. A subscription that ends with a closing frame (the stream's
# ten-minute limit, say) is resumed by the tab after its last id, so the next
# one must go on where it stopped; one ended by the page's reload (no closing
# frame reaches the new page) is followed by one at the live edge.
LISTEN = """
window.__soak = { next: null, handle: null, count: 0, lost: 0, disorder: 0, closings: [], resumed: false, holes: [], handles: 0 };
window.__ORVIK_DESKHOST__.listen('neural-frame', ({ payload }) => {
  const s = window.__soak;
  if (payload.seq == null) { s.closings.push(payload.event); s.resumed = true; return; }
  const seq = Number(payload.seq);
  if (payload.handleId !== s.handle) {
    s.handle = payload.handleId;
    s.handles++;
    if (!s.resumed) s.next = seq;
    s.resumed = false;
  }
  if (seq > s.next) { s.lost += seq - s.next; if (s.holes.length < 10) s.holes.push([s.next, seq, s.count]); }
  if (seq < s.next) s.disorder++;
  s.next = seq + 1;
  s.count++;
});
"""

STATE = """
const logs = [...document.querySelectorAll('[data-testid=logs] .orvn-log-label')].map((e) => e.textContent);
return { ...window.__soak, latest: logs[0] ?? null, status: document.querySelector('[data-testid=neural-status-ok]')?.textContent ?? null };
"""


def number(value):
    return "—" if value is None else f"{value:.1f}"


def main():
    ensure_display()
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=str(ROOT / "build" / "default"))
    parser.add_argument("--minutes", type=float, default=30.0)
    parser.add_argument("--rate", type=int, default=1000)
    parser.add_argument("--warmup", type=float, default=300.0, help="seconds whose memory is not judged")
    parser.add_argument("--growth-floor", type=float, default=16.0, help="MiB a low must grow by to count as growth")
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
        console.eval(SETUP % (json.dumps(KEY), json.dumps(base)))
        console.request({"op": "reload"}, 60)
        console.eval(LISTEN)
        start = time.monotonic()
        while True:
            elapsed = time.monotonic() - start
            rss, pss = rollup_kib(console.pid, "Rss"), rollup_kib(console.pid, "Pss")
            asked = time.monotonic()
            seen = console.eval(STATE, 10)
            slowest = max(slowest, time.monotonic() - asked)
            samples.append((elapsed, rss / 1024, pss / 1024, seen["count"]))
            print(f"t={elapsed:6.0f}s  rss {rss / 1024:8.1f} MiB  pss {pss / 1024:8.1f} MiB  "
                  f"frames {seen['count']:>9}  answered in {1000 * (time.monotonic() - asked):.0f} ms  "
                  f"view: {seen['latest']}", flush=True)
            if "overrun" in seen["closings"]:
                raise RuntimeError(f"the subscription overran after {seen['count']} frames")
            if stream.done.is_set() and seen["next"] is not None and seen["next"] >= stream.sent:
                break
            if elapsed > seconds + 120:
                break
            time.sleep(max(0.0, start + len(samples) * SAMPLE_SECONDS - time.monotonic()))
        final = console.eval(STATE, 10)
    finally:
        console.stop()
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)

    if final["next"] is None:
        sys.exit("soak: the neural tab's subscription never delivered a frame")
    delivered, lost = final["count"], final["lost"]
    offered = delivered + lost
    # a window of a sixth of the run, at least a minute, at most five
    window = max(60.0, min(300.0, seconds / 6))
    common = {"runs": 1, "minutes": round(samples[-1][0] / 60, 1), "offered_per_s": args.rate}
    rate = delivered / (samples[-1][0] or 1)
    memory, growth = [], []
    # RSS counts pages shared between the processes once per process; PSS shares them out
    for name, column in (("pss", 2), ("rss", 1)):
        series = [(s[0], s[column]) for s in samples]
        boot, lows = window_lows(series, window, 0), window_lows(series, window, args.warmup)
        why = judge_growth(lows, args.growth_floor)
        if why:
            growth.append(f"{name.upper()} of all the console's processes grows without bound: {why}")
        memory.append({"name": f"soak.{name}_low", "value": lows[-1] if lows else None, "unit": "MiB",
                       "floor": lows[0] if lows else None, "floor_name": "low of the first window after the warm-up",
                       "ratio": lows[-1] / lows[0] if lows else None, "better": "lower",
                       "boot_mib": round(boot[0], 1) if boot else None, "lows_mib": [round(v, 1) for v in lows],
                       "window_s": window, "warm_up_s": args.warmup, "growth": why, **common})
    lows_text = "; ".join(f"{m['name'][5:8].upper()} lows (MiB) start-up {number(m['boot_mib'])}, after the warm-up "
                          + " → ".join(number(v) for v in m["lows_mib"]) for m in memory)
    print(f"soak: {common['minutes']:g} min at {args.rate}/s: offered {offered}, delivered {delivered}, lost {lost}, "
          f"out of order {final['disorder']}; {lows_text} (windows of {window / 60:g} min after {args.warmup:g} s); "
          f"slowest page answer {1000 * slowest:.0f} ms; "
          f"the view last showed {final['latest']!r} ({final['status']}); {stream.connections} stream connection(s), "
          f"{final['handles']} subscription(s) seen by the page, closings {final['closings']}; holes (expected, got, after): {final['holes']}")
    print(json.dumps({"name": "soak.frames_delivered", "value": rate, "unit": "/s", "floor": args.rate,
                      "floor_name": "frames offered per second", "ratio": rate / args.rate, "better": "higher",
                      "lost": lost, "out_of_order": final["disorder"], "slowest_answer_ms": round(1000 * slowest),
                      "connections": stream.connections, **common}))
    for m in memory:
        print(json.dumps(m))
    if lost or final["disorder"]:
        sys.exit(f"soak: {lost} frame(s) lost, {final['disorder']} out of order")
    if growth:
        sys.exit("soak: " + "; ".join(growth))


if __name__ == "__main__":
    main()
