#!/usr/bin/env python3
"""Start-up benchmark, two pairs. The test page: time from process start to
the page's DOMContentLoaded (reported by the page through the bridge), for
the console's window-test build next to the floor (bench/startup_floor.cpp:
a bare WebKitGTK window doing the same page work — secure, CORS-enabled
custom scheme, the console's policy and headers, replies read whole, the
same invoke-with-reply path for the report and a standing request for
events — and nothing else). The shipped page: time from process start to
the load's end, for the real console with the embedded web/dist
(orvik-desktop-driven, whose driver answers the load's end) next to the
floor serving web/dist and answering its start-up calls (the settings
record, the version, the neural snapshot refused for want of a key) as
the console does in a fresh home. For both, the peak resident memory and
the idle memory (PSS of all processes once the page has settled). And the
first frames: from process start to the window's first frame not of one
colour (`startup.first_paint`) and its first frame of the page's content
(`startup.first_content`), read off the window's pixels after each frame
GTK paints (bench/first_frame_probe.cpp, preloaded into both), for the
console itself (orvik-desktop) next to the floor showing web/dist. Rounds interleaved, the first dropped as warm-up; prints the
figures in the form of bench_runs.h.

    python3 bench/startup_bench.py [BUILD_DIR] [RUNS] [PAIRS]
PAIRS: some of test,shipped,first_frames (comma-separated; all by default).
Without a display it re-runs itself under Xvfb and a private session bus.
"""
import json, os, pathlib, shutil, signal, statistics, subprocess, sys, tempfile, time

from bench_runs import figure
from process_group import end_group

SETTLE_SECONDS = 2.0

ROOT = pathlib.Path(__file__).resolve().parent.parent
PAGE = ROOT / "desktop" / "tests" / "window" / "page"


def ensure_display(screen="1600x1000x24"):
    if os.environ.get("DISPLAY") or os.environ.get("ORVIK_BENCH_WRAPPED"):
        return
    env = dict(os.environ, ORVIK_BENCH_WRAPPED="1")
    cmd = ["dbus-run-session", "--", "xvfb-run", "-a", "-s", f"-screen 0 {screen}", sys.executable] + sys.argv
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


def rollup_kib(pid, field):
    """`field` of smaps_rollup (Rss, Pss, ...) summed over the process and its descendants."""
    total = 0
    for p in descendants(pid):
        try:
            for line in pathlib.Path(f"/proc/{p}/smaps_rollup").read_text().splitlines():
                if line.startswith(field + ":"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def settled_memory(pid):
    """Once the page has settled: peak RSS of the UI process, of all processes, and their PSS."""
    time.sleep(SETTLE_SECONDS)
    return kib(pid), sum(kib(p) for p in descendants(pid)), rollup_kib(pid, "Pss")


class Launch:
    """One process started with its output read line by line."""

    def __init__(self, argv, env):
        self.env = env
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

    def stop(self):
        end_group(self.proc)


def measure_driven(build):
    """The shipped console: seconds to the load's end, then its memory."""
    from driven_console import Driven
    home = tempfile.mkdtemp(prefix="orvik-bench-")
    try:
        env = test_env(home, {})
        env.pop("ORVIK_TEST_SCENARIO", None)
        run = Driven(build, env)
        try:
            run.request({"op": "wait_load"}, 60)
            seconds = time.monotonic() - run.start
            return (seconds, *settled_memory(run.pid))
        finally:
            run.stop()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def desktop_policy():
    script = "import('./web/e2e/csp.mjs').then((m) => process.stdout.write(m.readDesktopPolicy()))"
    return subprocess.run(["node", "-e", script], cwd=ROOT, check=True, capture_output=True, text=True).stdout


def launched(argv, scenario, measure, extra_env=None):
    """`measure(launch)` of `argv` started in a fresh home, which goes with it."""
    home = tempfile.mkdtemp(prefix="orvik-bench-")
    try:
        env = test_env(home, scenario)
        if extra_env is not None:
            env.update(extra_env, ORVIK_FIRST_FRAME_LOG=f"{home}/first-frame.log")
            env.pop("ORVIK_TEST_SCENARIO", None)
        run = Launch(argv, env)
        try:
            return measure(run)
        finally:
            run.stop()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def measure(argv, scenario, signal="dom_content_loaded"):
    def seconds_and_memory(run):
        seconds, _ = run.wait_line(signal)
        return (seconds, *settled_memory(run.proc.pid))
    return launched(argv, scenario, seconds_and_memory)


def first_frames(argv, build):
    """Seconds from the start of `argv` in a fresh home to its window's first
    non-blank frame and to its first frame of content, read off the window's
    pixels by bench/first_frame_probe.cpp."""
    def read(run):
        log = pathlib.Path(run.env["ORVIK_FIRST_FRAME_LOG"])
        deadline = run.start + 60
        while "content" not in (text := log.read_text() if log.exists() else ""):
            if time.monotonic() > deadline or run.proc.poll() is not None:
                raise RuntimeError(f"no first frame of content from {argv[0]}")
            time.sleep(0.005)
        at = dict(line.split() for line in text.splitlines())
        # the probe notes the monotonic clock, the one time.monotonic reads
        return tuple(int(at[what]) / 1e9 - run.start for what in ("paint", "content"))
    probe = {"LD_PRELOAD": str(build / "desktop" / "libfirst_frame_probe.so")}
    return launched(argv, {}, read, probe)


def bench_arguments():
    """BUILD_DIR and RUNS from the command line."""
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "default")
    return build, int(sys.argv[2]) if len(sys.argv) > 2 else 5


def main():
    ensure_display()
    build, runs = bench_arguments()
    policy = desktop_policy()
    floor_exe = str(build / "desktop" / "startup_floor")
    sides = {
        "test": (lambda: measure([str(build / "desktop" / "orvik-desktop-testpage")], {"name": "idle"}),
                 lambda: measure([floor_exe, str(PAGE), policy], {"name": "idle"})),
        "shipped": (lambda: measure_driven(build),
                    lambda: measure([floor_exe, str(ROOT / "web" / "dist"), policy], {}, "load_finished")),
    }
    # the product itself and the floor showing the same built page, each window's pixels read
    sides["first_frames"] = (lambda: first_frames([str(build / "desktop" / "orvik-desktop")], build),
                             lambda: first_frames([floor_exe, str(ROOT / "web" / "dist"), policy], build))
    chosen = [key for key in sides if key in (sys.argv[3].split(",") if len(sys.argv) > 3 else sides)]
    rows = {key: ([], []) for key in chosen}
    for _ in range(runs + 1):  # interleaved, so drift hits both alike; the first is warm-up
        for key in chosen:
            console, floor = sides[key]
            rows[key][0].append(console())
            rows[key][1].append(floor())
    if "first_frames" in rows:
        c, f = rows["first_frames"][0][1:], rows["first_frames"][1][1:]
        floor_name = "bare WebKitGTK window, same calls answered, shipped page, its pixels read"
        figure("startup.first_paint", "ms", "lower", [r[0] * 1000 for r in c], [r[0] * 1000 for r in f], floor_name)
        figure("startup.first_content", "ms", "lower", [r[1] * 1000 for r in c], [r[1] * 1000 for r in f], floor_name)
    for key, what in (("test", "dom_content_loaded"), ("shipped", "load_finished")):
        if key not in rows:
            continue
        c, f = rows[key][0][1:], rows[key][1][1:]
        floor_name = f"bare WebKitGTK window, same calls answered, {key} page"
        prefix = "startup." if key == "test" else "startup.shipped."
        figure(prefix + what, "ms", "lower", [r[0] * 1000 for r in c], [r[0] * 1000 for r in f], floor_name)
        figure(prefix + "peak_rss_ui", "MiB", "lower", [r[1] / 1024 for r in c], [r[1] / 1024 for r in f], floor_name)
        figure(prefix + "peak_rss_all", "MiB", "lower", [r[2] / 1024 for r in c], [r[2] / 1024 for r in f], floor_name)
        figure(prefix + "idle_pss_all", "MiB", "lower", [r[3] / 1024 for r in c], [r[3] / 1024 for r in f], floor_name)


if __name__ == "__main__":
    main()
