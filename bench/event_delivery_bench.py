#!/usr/bin/env python3
"""Event-delivery benchmark: N small app events emitted from a runtime worker
until the page's listener has all of them, in events/s, next to the same
number of events dispatched inside the page alone (the floor). Prints the
ratio.

    python3 bench/event_delivery_bench.py [BUILD_DIR] [N] [RUNS]
"""
import json, pathlib, shutil, statistics, sys, tempfile

from startup_bench import ROOT, Launch, ensure_display, test_env


def main():
    ensure_display()
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "default")
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    native, in_page = [], []
    for _ in range(runs):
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
    n, p = statistics.median(native), statistics.median(in_page)
    print(f"{count} events, median of {runs} runs")
    print(f"worker -> page listener: {n:,.0f} events/s")
    print(f"in-page dispatch (floor): {p:,.0f} events/s")
    print(f"ratio floor/native: {p / n:.1f}x")


if __name__ == "__main__":
    main()
