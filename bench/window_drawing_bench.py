#!/usr/bin/env python3
"""Processor time the page's drawing takes in the real window: the driven
console (orvik-desktop-driven, the shipped page) at 1440 × 900 under Xvfb,
where WebKitGTK draws in software as on any machine without a GPU, in the
drawing benchmark's states (bench/drawing_cpu_bench.mjs: the neural tab in
Mock in full motion and paused, the war room, the interview's avatar at
rest) and the resting local-agent tab, each beside the settings tab shown
and idle (the floor). A state: opened, left to settle, then the processor
time of the console and everything below it (the web and network
processes) over SECONDS, in cores, by process. Both ways WebKitGTK may
composite: with its DMABuf renderer (WEBKIT_DISABLE_DMABUF_RENDERER=0: a
console finding no GPU render node turns it off for itself unless the user
set the variable), and without (=1, as the tests and such a console run). Rounds interleaved,
the first dropped; the load average before and after each figure goes with
it, and the machine's other load over its window (bench/other_load.py: the
busy time less the console's and the X server's) marks it as not comparable
where others took more than 2 cores.

    python3 bench/window_drawing_bench.py [BUILD_DIR] [ROUNDS] [SECONDS]
(defaults: 2 measured rounds, or ORVIK_BENCH_ROUNDS, 5 s a state)
Without a display it re-runs itself under Xvfb and a private session bus.
"""
import json, os, pathlib, shutil, statistics, sys, tempfile, time

import other_load

from console_tree import ROLES, comm
from driven_console import Driven
from startup_bench import descendants, ensure_display, test_env

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "default"
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else int(os.environ.get("ORVIK_BENCH_ROUNDS", "2"))
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
SETTLE_SECONDS = 3.0
TICKS = os.sysconf("SC_CLK_TCK")
FLOOR = "settings"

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


# each state: how the console gets there, and the page's goal in cores where it has one
STATES = {
    "neural_mock_full": (neural_mock("全动"), 2.0),
    "neural_mock_paused": (neural_mock("暂停"), 0.3),
    "warroom": (lambda c: open_tab(c, "作战室", ".whud"), 2.0),
    "localorvik_idle": (lambda c: open_tab(c, "本地orvik", "[data-testid=lorv-start-sidecar]"), 0.3),
    "avatar_stage": (lambda c: open_tab(c, "需求访谈", "[data-testid=iv-stage][data-stage=ready]"), 0.3),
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


class Console:
    """A driven console in a fresh home, at 1440 × 900, its splash gone."""

    def __init__(self, renderer):
        self.home = tempfile.mkdtemp(prefix="orvik-bench-")
        env = test_env(self.home, {})
        env.pop("ORVIK_TEST_SCENARIO", None)
        env.pop("WEBKIT_DISABLE_DMABUF_RENDERER", None)
        env.update(RENDERERS[renderer])
        self.driven = Driven(BUILD, env)
        self.driven.request({"op": "wait_load"}, 60)
        self.driven.request({"op": "resize", "width": 1440, "height": 900})
        until(self.driven, "innerWidth === 1440 && innerHeight === 900 && document.querySelector('.orvd-app') && !document.querySelector('[data-testid=orvd-splash]')")

    def measure(self, name):
        STATES[name][0](self.driven)
        # what ends by itself (a start button's few pulses, a fade) has ended
        until(self.driven, "document.getAnimations().every((a) => a.playState !== 'running' || a.effect.getComputedTiming().iterations === Infinity)")
        time.sleep(SETTLE_SECONDS)
        before, server = load(), display_server()
        busy, x, a, t0 = other_load.busy_ticks(), own_ticks(server), ticks_by_role(self.driven.pid), time.monotonic()
        time.sleep(SECONDS)
        b, x, busy, seconds = ticks_by_role(self.driven.pid), own_ticks(server) - x, other_load.busy_ticks() - busy, time.monotonic() - t0
        if self.driven.poll() is not None:
            raise RuntimeError(f"the console ended while measuring {name}")
        by_role = cores_between(a, b, seconds)
        ours = sum(by_role.values()) * TICKS * seconds + x
        return {"by_role": by_role, "load": (before, load()), "others": other_load.others(0, busy, ours, seconds)}

    def close(self):
        self.driven.stop()
        shutil.rmtree(self.home, ignore_errors=True)


def spread(values):
    return min(values), statistics.median(values), max(values)


def main():
    ensure_display()
    if not (BUILD / "desktop" / "orvik-desktop-driven").exists():
        sys.exit(f"{BUILD}/desktop/orvik-desktop-driven is not built")
    names = list(STATES)
    runs = {(r, n): [] for r in RENDERERS for n in names}
    for round_ in range(ROUNDS + 1):
        for renderer in (list(RENDERERS) if round_ % 2 == 0 else list(RENDERERS)[::-1]):
            console = Console(renderer)
            try:
                # the order turns each round
                order = names[round_ % len(names):] + names[:round_ % len(names)]
                for name in order:
                    got = console.measure(name)
                    total = sum(got["by_role"].values())
                    label = "warm-up" if round_ == 0 else f"round {round_}"
                    print(f"{label:8} {renderer:10} {name:20} {total:7.3f} cores  " +
                          "  ".join(f"{role} {c:.3f}" for role, c in sorted(got["by_role"].items())) +
                          f"  load {got['load'][0]:.2f} → {got['load'][1]:.2f}  others {got['others']:.2f} cores", flush=True)
                    if round_ > 0:
                        runs[(renderer, name)].append(got)
            finally:
                console.close()
    print("")
    for renderer in RENDERERS:
        floor = [sum(g["by_role"].values()) for g in runs[(renderer, FLOOR)]]
        for name in names:
            if name == FLOOR:
                continue
            got = runs[(renderer, name)]
            ours = [sum(g["by_role"].values()) for g in got]
            o, f = spread(ours), spread(floor)
            loads = [x for g in got for x in g["load"]] + [x for g in runs[(renderer, FLOOR)] for x in g["load"]]
            others = max(g["others"] for g in got + runs[(renderer, FLOOR)])
            roles = sorted({role for g in got for role in g["by_role"]})
            by_role = {role: statistics.median([g["by_role"].get(role, 0.0) for g in got]) for role in roles}
            limit = STATES[name][1]
            figure = {"name": f"drawing_window.{name}.{renderer}", "value": o[1], "unit": "cores", "floor": f[1],
                      "floor_name": "settings tab, shown and idle", "ratio": o[1] / f[1] if f[1] else 0, "better": "lower",
                      "min": o[0], "median": o[1], "max": o[2], "floor_min": f[0], "floor_median": f[1], "floor_max": f[2],
                      "runs": len(ours), "by_role": by_role, "load_before": min(loads), "load_after": max(loads),
                      "others_cores": others, "comparable": other_load.comparable(others)}
            if limit is not None:
                figure["limit"] = limit
            print(f"{figure['name']:44} {o[1]:7.3f} cores [{o[0]:.3f} .. {o[2]:.3f}]  floor {f[1]:.3f}  " +
                  "  ".join(f"{role} {c:.3f}" for role, c in by_role.items()) +
                  f"  load {min(loads):.2f} .. {max(loads):.2f}  others ≤ {others:.2f} cores" + ("" if figure["comparable"] else "  (not comparable)"))
            print(json.dumps(figure), flush=True)


if __name__ == "__main__":
    main()
