#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the page's first
DOMContentLoaded, the peak resident memory and the idle memory (PSS of all
its processes once the page has settled), for the console (window-test
build, same embedded page) next to a bare WebKitGTK window loading the same
page (the floor). Rounds interleaved, the first dropped as warm-up; prints
the figures in the form of bench_runs.h.

    python3 bench/startup_bench.py [BUILD_DIR] [RUNS]
Without a display it re-runs itself under Xvfb and a private session bus.
"""
import json, os, pathlib, shutil, signal, statistics, subprocess, sys, tempfile, time

from bench_runs import figure

SETTLE_SECONDS = 2.0

ROOT = pathlib.Path(__file__).resolve().parent.parent
PAGE = ROOT / "desktop" / "tests" / "window" / "page"


def ensure_display():
    if os.environ.get("DISPLAY") or os.environ.get("ORVIK_BENCH_WRAPPED"):
        return
    env = dict(os.environ, ORVIK_BENCH_WRAPPED="1")
    cmd = ["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", sys.executable] + sys.argv
    sys.exit(subprocess.call(cmd, env=env))


def test_env(home, scenario):
    run = pathlib.Path(home) / "run"
    run.mkdir(mode=0o700, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache", TMPDIR=home, XDG_RUNTIME_DIR=str(run),
               WEBKIT_DISABLE_DMABUF_RENDERER="1", NO_AT_BRIDGE="1", ORVIK_TEST_SCENARIO=json.dumps(scenario))
    env.pop("ORVIK_DESKTOP_DIAG", None)
    return env


def kib(pid, field="VmHWM"):
    try:
        for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(pid):
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry.name))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


class Launch:
    """One process started with its output read line by line."""

    def __init__(self, argv, env):
        self.start = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL, start_new_session=True)

    def wait_line(self, needle, limit=60):
        deadline = self.start + limit
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace")
            if needle in line:
                return time.monotonic() - self.start, line
            if time.monotonic() > deadline:
                break
        raise RuntimeError(f"no '{needle}' from {self.proc.args[0]}")

    def memory_kib(self):
        pids = descendants(self.proc.pid)
        return kib(self.proc.pid), sum(kib(p) for p in pids)

    def idle_pss_kib(self):
        total = 0
        for pid in descendants(self.proc.pid):
            try:
                for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
            except OSError:
                pass
        return total

    def stop(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()


def measure(argv, scenario):
    home = tempfile.mkdtemp(prefix="orvik-bench-")
    try:
        run = Launch(argv, test_env(home, scenario))
        try:
            seconds, _ = run.wait_line("dom_content_loaded")
            time.sleep(SETTLE_SECONDS)
            ui, total = run.memory_kib()
            idle = run.idle_pss_kib()
        finally:
            run.stop()
        return seconds, ui, total, idle
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    ensure_display()
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "default")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    console = [str(build / "desktop" / "orvik-desktop-testpage")]
    floor = [str(build / "desktop" / "startup_floor"), str(PAGE)]
    rows = {"console": [], "floor": []}
    for _ in range(runs + 1):  # interleaved, so drift hits both alike; the first is warm-up
        rows["console"].append(measure(console, {"name": "idle"}))
        rows["floor"].append(measure(floor, {}))
    c, f = rows["console"][1:], rows["floor"][1:]
    floor_name = "bare WebKitGTK window, same page"
    figure("startup.dom_content_loaded", "ms", "lower", [r[0] * 1000 for r in c], [r[0] * 1000 for r in f], floor_name)
    figure("startup.peak_rss_ui", "MiB", "lower", [r[1] / 1024 for r in c], [r[1] / 1024 for r in f], floor_name)
    figure("startup.peak_rss_all", "MiB", "lower", [r[2] / 1024 for r in c], [r[2] / 1024 for r in f], floor_name)
    figure("startup.idle_pss_all", "MiB", "lower", [r[3] / 1024 for r in c], [r[3] / 1024 for r in f], floor_name)

if __name__ == "__main__":
    main()
