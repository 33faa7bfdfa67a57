#!/usr/bin/env python3
"""Event-delivery benchmark: N small app events emitted from a runtime worker
until the page's listener has all of them, in events/s, next to the same
number of events dispatched inside the page alone (the floor). Prints the
ratio.

    python3 bench/event_delivery_bench.py [BUILD_DIR] [N] [RUNS]
"""
import json, pathlib, shutil, sys, tempfile

from bench_runs import figure
from startup_bench import ROOT, Launch, ensure_display, test_env


def main():
    ensure_display()
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "default")
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    native, in_page = [], []
    for _ in range(runs + 1):  # the first is warm-up
        home = tempfile.mkdtemp(prefix="orvik-bench-")
        run = Launch([str(build / "desktop" / "orvik-desktop-testpage")],
                     test_env(home, {"name": "events", "params": {"count": count}}))
        try:
            _, line = run.wait_line('"event_delivery"')
        finally:
            run.stop()
            shutil.rmtree(home, ignore_errors=True)
        value = json.loads(line)["value"]
        if value["seen"] != count:
            raise RuntimeError(f"page saw {value['seen']} of {count} events")
        native.append(count / (value["nativeMs"] / 1000))
        in_page.append(count / (value["inPageMs"] / 1000))
    figure("events.worker_to_listener", "/s", "higher", native[1:], in_page[1:], "in-page dispatch of the same events")

if __name__ == "__main__":
    main()
