#!/usr/bin/env python3
"""Event-delivery benchmark: N small app events emitted from a runtime worker
until the page's listener has all of them and the reply is in, in events/s,
next to the floor (bench/startup_floor.cpp) running the same test page: a
bare web view whose own worker thread writes the same events with the JSON
library into a queue of its own, woken once per batch on the main loop,
while the page keeps one request for events waiting across the same
boundary (a script message answered with text) and runs each batch's
listeners; the call's reply carries what still waits, as the console's
does. Both are timed by the UI process's monotonic clock (nanoseconds)
between the page's report before the call and its report after, so the
clock's resolution is far below what it times. Rounds interleaved, the
first dropped as warm-up.

    python3 bench/event_delivery_bench.py [BUILD_DIR] [N] [RUNS]
"""
import json, pathlib, shutil, sys, tempfile

from bench_runs import figure
from startup_bench import PAGE, ROOT, Launch, desktop_policy, ensure_display, test_env


def delivery_seconds(argv, count):
    home = tempfile.mkdtemp(prefix="orvik-bench-")
    run = Launch(argv, test_env(home, {"name": "events", "params": {"count": count}}))
    try:
        _, go = run.wait_line('"events_go"')
        _, done = run.wait_line('"event_delivery"')
    finally:
        run.stop()
        shutil.rmtree(home, ignore_errors=True)
    done = json.loads(done)
    if done["value"]["seen"] != count:
        raise RuntimeError(f"{argv[0]}: the page saw {done['value']['seen']} of {count} events")
    return (done["at_ns"] - json.loads(go)["at_ns"]) / 1e9


def main():
    ensure_display()
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "default")
    # enough events that a round is some tenths of a second, well above the noise of a shared machine
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    console = [str(build / "desktop" / "orvik-desktop-testpage")]
    floor = [str(build / "desktop" / "startup_floor"), str(PAGE), desktop_policy()]
    ours, bare = [], []
    for _ in range(runs + 1):  # interleaved; the first is warm-up
        ours.append(count / delivery_seconds(console, count))
        bare.append(count / delivery_seconds(floor, count))
    figure("events.worker_to_listener", "/s", "higher", ours[1:], bare[1:],
           "bare web view: own worker, queue, long-poll batches")

if __name__ == "__main__":
    main()
