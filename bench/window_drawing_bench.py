#!/usr/bin/env python3
"""Processor time the page's drawing takes in the real window: the console
itself (orvik-desktop, driven by the test driver preloaded) at 1440 × 900 under Xvfb,
where WebKitGTK draws in software as on any machine without a GPU, in the
drawing benchmark's states (bench/drawing_cpu_bench.mjs: the neural tab in
Mock in full motion and paused, the war room, the interview's avatar at
rest), the resting local-agent tab and the interview tab at rest with an
interview open (the project's interview service behind it: her greeting
said, listening, nobody speaking; a tab at rest takes at most 0.01 cores,
measured once WebGL has drawn nothing for a second). A state: opened, left to settle,
then the processor time of the console and everything below it (the web
and network processes) over SECONDS, in cores, by process, with the frames
WebGL drew a second. The states bench/floors/states.json names have a floor:
right after the state, with the console back on the idle settings tab, the
floor page drawing the same objects on a canvas of the state's size and
pixel ratio at the rate the state drew at, in the page the state drew around
its stage (its panels as they stood, bench/floors/snapshot.js), in a
WebKitGTK window of its own (floor_window) measured the same way; the others stand beside the settings
tab shown and idle. Both ways WebKitGTK may
composite: with its DMABuf renderer (WEBKIT_DISABLE_DMABUF_RENDERER=0: a
console finding no GPU render node turns it off for itself unless the user
set the variable), and without (=1, as the tests and such a console run). Rounds interleaved,
the first dropped; the load average before and after each figure goes with
it, and the machine's other load over its window (bench/other_load.py: the
busy time less the console's and the X server's) marks it as not comparable
where others took more than 2 cores.

    python3 bench/window_drawing_bench.py [BUILD_DIR] [ROUNDS] [SECONDS]
(defaults: 5 measured rounds, or ORVIK_BENCH_ROUNDS, 20 s a state)
Without a display it re-runs itself under Xvfb and a private session bus.
"""
import functools, http.server, json, os, pathlib, shutil, statistics, subprocess, sys, tempfile, threading, time

import other_load

from console_tree import ROLES, comm
from driven_console import PRODUCT, Driven
from interview_service import SERVICE_KEY, InterviewService
from startup_bench import descendants, ensure_display, test_env

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "default"
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else int(os.environ.get("ORVIK_BENCH_ROUNDS", "5"))
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
SETTLE_SECONDS = 3.0
TICKS = os.sysconf("SC_CLK_TCK")
FLOOR = "settings"
IDLE_NAME = "settings tab, shown and idle"
FLOOR_NAME = "plain three.js, same objects at the same rate and size, in the same page"
FLOORS = json.loads((ROOT / "bench" / "floors" / "states.json").read_text())
COUNT_FRAMES = ROOT / "bench" / "floors" / "count_frames.js"
# what the page draws around its stage, read off each state for its floor (bench/floors/around.js)
SNAPSHOT = (ROOT / "bench" / "floors" / "snapshot.js").read_text()
# what a floor takes of its state: the largest canvas's CSS size and pixel ratio, and the neural stage's counts
CANVAS = """const canvas = [...document.querySelectorAll('canvas')].reduce((a, b) => (b.clientWidth * b.clientHeight > a.clientWidth * a.clientHeight ? b : a));
return `&w=${canvas.clientWidth}&h=${canvas.clientHeight}&dpr=${canvas.width / canvas.clientWidth}`;"""
NEURAL_COUNTS = """const [, nodes, edges] = document.querySelector('[data-testid=stage-stats]').textContent.match(/(\\d+) 节点 · (\\d+) 边/);
return `&nodes=${nodes}&edges=${edges}`;"""

# until WebGL has drawn nothing for a second
DRAWING_ENDED = """for (let seen = -1; seen !== window.__glFrames; ) {
  seen = window.__glFrames;
  await new Promise((r) => setTimeout(r, 1000));
}
return true;"""

CLICK_TAB = """const tab = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === %s);
tab.click();"""


def until(console, expression, limit=60.0):
    """Polls a page expression until it is truthy."""
    deadline = time.monotonic() + limit
    while not console.eval(f"return Boolean({expression});"):
        if time.monotonic() > deadline:
            raise RuntimeError(f"`{expression}` stayed false for {limit:.0f} s")
        time.sleep(0.2)


def open_tab(console, label, ready):
    console.eval(CLICK_TAB % json.dumps(label))
    until(console, f"document.querySelector({json.dumps(ready)})")


def neural_mock(motion):
    def open_state(console):
        open_tab(console, "神经星环", "[data-testid=orvd-motion]")
        console.eval("[...document.querySelectorAll('.orvd-modebar button')].find((b) => b.textContent.includes('Mock')).click();")
        until(console, "document.querySelector('[data-testid=stage-stats]')?.textContent.includes('WebGL 渲染')")
        for _ in range(4):
            if console.eval("return document.querySelector('[data-testid=orvd-motion]').textContent;") == f"动效·{motion}":
                return
            console.eval("document.querySelector('[data-testid=orvd-motion]').click();")
            time.sleep(0.2)
        raise RuntimeError(f"the motion control never read 动效·{motion}")
    return open_state


def interview_open(console):
    """The interview tab with an interview open, her greeting said and nobody speaking."""
    open_tab(console, "需求访谈", "[data-testid=iv-stage][data-stage=ready]")
    console.eval("document.querySelector('[data-testid=iv-start]')?.click();")
    until(console, "document.querySelector('.iv-msg-ai') && document.querySelector('[data-testid=iv-status-chip]')?.textContent === '倾听中'", 90)


# the goal of a tab at rest, whose drawing has ended by itself (a figure settles once it is on stage)
AT_REST = 0.01

# each state: how the console gets there, and the page's goal in cores where it has one
STATES = {
    "neural_mock_full": (neural_mock("全动"), 2.0),
    "neural_mock_paused": (neural_mock("暂停"), 0.3),
    "warroom": (lambda c: open_tab(c, "作战室", ".whud"), 2.0),
    "localorvik_idle": (lambda c: open_tab(c, "本地orvik", "[data-testid=lorv-start-sidecar]"), 0.3),
    # the interview tab shown, with the interview that interview_rest opened once it has
    "avatar_stage": (lambda c: open_tab(c, "需求访谈", "[data-testid=iv-stage][data-stage=ready]"), AT_REST),
    "interview_rest": (interview_open, AT_REST),
    FLOOR: (lambda c: open_tab(c, "桌面能力", "[data-testid=orvd-page-desktop]"), None),
}
# WebKitGTK's compositing: with its DMABuf renderer, which the user's own
# value keeps on, and without, as the tests and a console without a GPU run
RENDERERS = {"dmabuf": {"WEBKIT_DISABLE_DMABUF_RENDERER": "0"}, "no_dmabuf": {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}}


def ticks_by_role(console_pid):
    """Processor ticks so far (own and reaped children's) of the console and each process below it, by role."""
    out = {}
    for pid in descendants(console_pid):
        try:
            f = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue  # gone since the listing
        role = "console" if pid == console_pid else ROLES.get(comm(pid) or "", "other")
        out.setdefault(role, {})[pid] = sum(int(x) for x in f[11:15])
    return out


def cores_between(a, b, seconds):
    """Cores each role used between two readings: processes that began meanwhile count from zero."""
    return {role: sum(t - a.get(role, {}).get(pid, 0) for pid, t in pids.items()) / TICKS / seconds for role, pids in b.items()}


def load():
    return float(pathlib.Path("/proc/loadavg").read_text().split()[0])


def display_server():
    """The X server of this display (its pixels are the console's drawing too), or None."""
    display = os.environ.get("DISPLAY", "").split(".")[0]
    for entry in pathlib.Path("/proc").iterdir():
        try:
            args = (entry / "cmdline").read_bytes().split(b"\0") if entry.name.isdigit() else []
        except OSError:
            continue
        if args and pathlib.Path(args[0].decode(errors="replace")).name.startswith("Xvfb") and display.encode() in args:
            return int(entry.name)
    return None


def own_ticks(pid):
    """Processor ticks so far of one process, 0 once it is gone."""
    try:
        return sum(int(x) for x in pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[11:15])
    except (OSError, IndexError, TypeError):
        return 0


def over_window(pid, frames):
    """Cores of a process and those below it, by role, over SECONDS, with the WebGL frames drawn a second."""
    before, server = load(), display_server()
    busy, x = other_load.busy_ticks(), own_ticks(server)
    f0, a, t0 = frames(), ticks_by_role(pid), time.monotonic()
    time.sleep(SECONDS)
    b, seconds, f1 = ticks_by_role(pid), time.monotonic() - t0, frames()
    x, busy = own_ticks(server) - x, other_load.busy_ticks() - busy
    by_role = cores_between(a, b, seconds)
    ours = sum(by_role.values()) * TICKS * seconds + x
    return {"by_role": by_role, "frames": (f1 - f0) / seconds, "load": (before, load()), "others": other_load.others(0, busy, ours, seconds)}


def console_env(home, renderer):
    env = test_env(home, {})
    env.pop("ORVIK_TEST_SCENARIO", None)
    env.pop("WEBKIT_DISABLE_DMABUF_RENDERER", None)
    env.update(RENDERERS[renderer])
    return env


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Floors:
    """The floors' pages built (bench/floors/build.mjs) and served on loopback under /floors/, the shipped models under /avatars/."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="orvik-window-floors-")
        # the models, and the fonts and pictures the page around a stage names
        for shipped in ("avatars", "assets"):
            os.symlink(ROOT / "web" / "dist" / shipped, f"{self.root}/{shipped}")
        subprocess.run(["node", "--input-type=module", "-e",
                        "import { buildFloors } from './bench/floors/build.mjs'; await buildFloors(process.argv[1]);",
                        f"{self.root}/floors"], cwd=ROOT, check=True)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=self.root))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_port}/floors/"
        os.mkdir(f"{self.root}/floors/around")

    def keep_around(self, name, page):
        """What `page` (a Driven) draws around its stage, for the floor of state `name`: the query naming it."""
        pathlib.Path(f"{self.root}/floors/around/{name}.json").write_text(json.dumps(page.eval(f"return (\n{SNAPSHOT}\n);")))
        return f"&around={name}"

    def close(self):
        self.server.shutdown()
        shutil.rmtree(self.root, ignore_errors=True)


class FloorWindow:
    """A floor page in a WebKitGTK window of its own (bench/floor_window.cpp), composited as the console is."""

    def __init__(self, url, renderer, home):
        self.proc = subprocess.Popen([str(BUILD / "bench" / "floor_window"), url, str(COUNT_FRAMES)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, env=console_env(home, renderer))

    def around(self):
        """True once the page around the stage stands (bench/floors/around.js)."""
        self.proc.stdin.write("around\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline().strip() == "1"

    def frames(self):
        self.proc.stdin.write("\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline().strip()
        if not line.isdigit():
            raise RuntimeError(f"the floor window answered {line!r}")
        return int(line)

    def measure(self):
        deadline = time.monotonic() + 60
        while self.frames() == 0 or not self.around():
            if time.monotonic() > deadline:
                raise RuntimeError("the floor page drew nothing for 60 s")
            time.sleep(0.2)
        time.sleep(SETTLE_SECONDS)
        got = over_window(self.proc.pid, self.frames)
        if self.proc.poll() is not None:
            raise RuntimeError("the floor window ended while measuring")
        return got

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Console:
    """A driven console in a fresh home beside the interview service, at 1440 × 900, its splash gone, counting the frames WebGL draws."""

    def __init__(self, renderer, service):
        self.renderer = renderer
        self.home = tempfile.mkdtemp(prefix="orvik-bench-")
        env = console_env(self.home, renderer)
        env.update(ORVIK_DESKTOP_TEST_KEY=SERVICE_KEY, ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS=str(service.port))
        self.driven = Driven(BUILD, env, console=PRODUCT)
        self.driven.request({"op": "wait_load"}, 60)
        # the console keeps no loopback base across a start: set as the settings tab sets it, then loaded again
        base = json.dumps(f"http://127.0.0.1:{service.port}")
        self.driven.eval(f"await window.__ORVIK_DESKHOST__.invoke('app_set_config', {{ patch: {{ apiBaseUrl: {base} }} }});")
        self.driven.request({"op": "reload"}, 60)
        self.driven.request({"op": "resize", "width": 1440, "height": 900})
        until(self.driven, "innerWidth === 1440 && innerHeight === 900 && document.querySelector('.orvd-app') && !document.querySelector('[data-testid=orvd-splash]')")
        # the drawing contexts call the prototypes' clear, so counting from now on counts theirs too
        self.driven.eval(COUNT_FRAMES.read_text())

    def measure(self, name, floors):
        STATES[name][0](self.driven)
        # what ends by itself (a start button's few pulses, a fade) has ended
        until(self.driven, "document.getAnimations().every((a) => a.playState !== 'running' || a.effect.getComputedTiming().iterations === Infinity)")
        if STATES[name][1] == AT_REST:
            # and what draws until it rests (the figure's first frame alone compiles its shaders for seconds)
            self.driven.eval(DRAWING_ENDED, 90)
        time.sleep(SETTLE_SECONDS)
        got = over_window(self.driven.pid, lambda: self.driven.eval("return window.__glFrames;"))
        if self.driven.poll() is not None:
            raise RuntimeError(f"the console ended while measuring {name}")
        floor = FLOORS.get(name)
        if floor is None:
            return got
        counts = self.driven.eval(NEURAL_COUNTS) if floor.get("counts") == "neural stage" else ""
        url = f"{floors.base}{floor['page']}{counts}{self.driven.eval(CANVAS)}{floors.keep_around(name, self.driven)}&fps={got['frames']:.2f}"
        # the console waits on the idle tab meanwhile
        STATES[FLOOR][0](self.driven)
        window = FloorWindow(url, self.renderer, self.home)
        try:
            got["floor"] = window.measure()
        finally:
            window.close()
        return got

    def close(self):
        self.driven.stop()
        shutil.rmtree(self.home, ignore_errors=True)


def spread(values):
    return min(values), statistics.median(values), max(values)


def main():
    ensure_display()
    for program in ("desktop/orvik-desktop", "desktop/liborvik-driver-preload.so", "bench/floor_window", "services/interview/orvik-interview-service"):
        if not (BUILD / program).exists():
            sys.exit(f"{BUILD}/{program} is not built")
    names = list(STATES)
    runs = {(r, n): [] for r in RENDERERS for n in names}
    floors = Floors()
    folder = pathlib.Path(tempfile.mkdtemp(prefix="orvik-bench-service-"))
    service = InterviewService(BUILD, folder)
    try:
        measure_rounds(names, runs, floors, service)
    finally:
        service.stop()
        shutil.rmtree(folder, ignore_errors=True)
        floors.close()
    report(names, runs)


def show(label, renderer, name, got):
    total = sum(got["by_role"].values())
    print(f"{label:8} {renderer:10} {name:26} {total:7.3f} cores  " +
          "  ".join(f"{role} {c:.3f}" for role, c in sorted(got["by_role"].items())) +
          f"  {got['frames']:.1f} WebGL frames/s  load {got['load'][0]:.2f} → {got['load'][1]:.2f}  others {got['others']:.2f} cores", flush=True)


def measure_rounds(names, runs, floors, service):
    for round_ in range(ROUNDS + 1):
        for renderer in (list(RENDERERS) if round_ % 2 == 0 else list(RENDERERS)[::-1]):
            console = Console(renderer, service)
            try:
                # the order turns each round
                order = names[round_ % len(names):] + names[:round_ % len(names)]
                for name in order:
                    got = console.measure(name, floors)
                    label = "warm-up" if round_ == 0 else f"round {round_}"
                    show(label, renderer, name, got)
                    if "floor" in got:
                        show(label, renderer, f"{name} floor", got["floor"])
                    if round_ > 0:
                        runs[(renderer, name)].append(got)
            finally:
                console.close()


def report(names, runs):
    print("")
    for renderer in RENDERERS:
        idle = runs[(renderer, FLOOR)]
        for name in names:
            if name == FLOOR:
                continue
            got = runs[(renderer, name)]
            floors = [g["floor"] for g in got] if name in FLOORS else idle
            ours = [sum(g["by_role"].values()) for g in got]
            floor = [sum(g["by_role"].values()) for g in floors]
            o, f = spread(ours), spread(floor)
            loads = [x for g in got + floors for x in g["load"]]
            others = max(g["others"] for g in got + floors)
            roles = sorted({role for g in got for role in g["by_role"]})
            by_role = {role: statistics.median([g["by_role"].get(role, 0.0) for g in got]) for role in roles}
            limit = STATES[name][1]
            figure = {"name": f"drawing_window.{name}.{renderer}", "value": o[1], "unit": "cores", "floor": f[1],
                      "floor_name": FLOOR_NAME if name in FLOORS else IDLE_NAME, "ratio": o[1] / f[1] if f[1] else 0, "better": "lower",
                      "min": o[0], "median": o[1], "max": o[2], "floor_min": f[0], "floor_median": f[1], "floor_max": f[2],
                      "runs": len(ours), "by_role": by_role, "load_before": min(loads), "load_after": max(loads),
                      "others_cores": others, "comparable": other_load.comparable(others),
                      "frames_per_s": statistics.median(g["frames"] for g in got),
                      "floor_frames_per_s": statistics.median(g["frames"] for g in floors),
                      "idle_cores": statistics.median(sum(g["by_role"].values()) for g in idle),
                      "floor_kind": "same objects" if name in FLOORS else "idle page"}
            if limit is not None:
                figure["limit"] = limit
            print(f"{figure['name']:44} {o[1]:7.3f} cores [{o[0]:.3f} .. {o[2]:.3f}]  floor {f[1]:.3f}  " +
                  "  ".join(f"{role} {c:.3f}" for role, c in by_role.items()) +
                  f"  load {min(loads):.2f} .. {max(loads):.2f}  others ≤ {others:.2f} cores" + ("" if figure["comparable"] else "  (not comparable)"))
            print(json.dumps(figure), flush=True)


if __name__ == "__main__":
    main()
