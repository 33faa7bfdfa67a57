#!/usr/bin/env python3
"""Monkey soak: the console (the shipped page in the real window) with the
project's interview service and the local agent running and a PulseAudio
server of its own, used for MINUTES by a random but valid user over every
tab (bench/monkey_actions.py: tab switches, data modes, typed and spoken
interview answers, hands-free calls, personas, war-room modes, agent runs
started, approved and stopped, settings saved, window sizes from 1024x700
to 1920x1080, reloads).

It fails on a crash or end of any process of the console (the console, its
web and network processes, the interview service, the local agent), on a
page error, on an action whose check fails, and on memory that grows without
bound: every process's PSS and RSS are sampled every SAMPLE seconds, and the
lows of the collectors' saw-tooth over windows of the run are judged, not a
raw slope. At the end the console is closed as a user quits it: it must end,
and the local agent with it. On a failure it prints the last actions it did.
A line per minute; at the end one JSON line of figures (actions by kind,
crashes, each process's memory lows at the start and the end).

    python3 bench/monkey.py [BUILD_DIR] [--minutes 10] [--seed S] [--tolerate CHECK,...]
--seed replays a run's actions (the seed is printed first); --tolerate names
checks (the `expect` names of monkey_actions, and agent-outlives) whose
failure is noted and counted instead of ending the run.
Without a display it re-runs itself under Xvfb and a private session bus.
Not part of the test run: it takes as long as it is told to.
"""
import argparse, collections, fcntl, json, os, pathlib, random, shutil, signal, subprocess, sys, tempfile, time

from console_tree import ConsoleTree, MemoryLog, backtrace, busy_threads, comm, judge_growth, window_lows
from driven_console import Driven
from interview_service import SERVICE_KEY, InterviewService, tail
from monkey_actions import ActionFailed, Monkey, pick
from monkey_page import APP, SPLASH, Page, PageStuck, q
from pulse_audio import PulseAudio
from startup_bench import ROOT, ensure_display, test_env

SAMPLE = 20  # seconds between memory samples
WARM_UP = 300  # seconds of the run whose memory is not judged
RING = 50
# the local agent's fixed ports, held machine-wide while it runs (as the window tests hold them)
AGENT_PORTS_LOCK = "/tmp/orvik-agent-ports.lock"
AGENT_PORTS = range(8860, 8871)
ROLES = ("console", "web", "network", "interview", "agent")
# variables of the developer's shell the console would read
SETTINGS_VARIABLES = ("ORVIK_DESKTOP_API_BASE", "ORVIK_DESKTOP_DEVENV_STATE", "ORVIK_DESKTOP_KEY_FILE_CMDCENTER",
                      "ORVIK_DESKTOP_KEY_FILE_CAPABILITIES_READ", "ORVIK_DESKTOP_TEST_KEY", "ORVIK_DESKTOP_TEST_KEY_FILE",
                      "ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", "ORVIK_DESKTOP_DIAG", "ORVIK_TEST_SCENARIO")


class SoakFailed(Exception):
    def __init__(self, check, message):
        super().__init__(message)
        self.check = check


def wait_status_text(status):
    if os.WIFSIGNALED(status):
        return f"killed by {signal.Signals(os.WTERMSIG(status)).name}"
    return f"exit code {os.WEXITSTATUS(status)}"


def agent_port_taken():
    import socket
    for port in AGENT_PORTS:
        with socket.socket() as s:
            s.settimeout(0.5)
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return port
    return None


def hold_agent_ports():
    """The machine-wide lock of the agent's ports; waits while another run holds them."""
    lock = open(AGENT_PORTS_LOCK, "a+")
    waited = 0
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if waited % 60 == 0:
                print(f"monkey: waiting for the local agent's ports ({AGENT_PORTS_LOCK} is held by another run)", flush=True)
            if waited >= 1800:
                sys.exit("monkey: the local agent's ports stayed held for 30 minutes")
            time.sleep(1)
            waited += 1


class Soak:
    def __init__(self, args, folder):
        self.args, self.folder = args, folder
        self.build = pathlib.Path(args.build)
        self.ring = collections.deque(maxlen=RING)
        self.counts = collections.Counter()
        self.done = 0
        self.crashes = 0
        self.page_problems = 0
        self.start = time.monotonic()

    def elapsed(self):
        return time.monotonic() - self.start

    def log(self, text):
        self.ring.append(f"{self.elapsed():7.1f}s  {text}")

    def setup(self):
        self.pulse = PulseAudio()
        self.service = InterviewService(self.build, self.folder)
        home = self.folder / "home"
        home.mkdir()
        env = test_env(str(home), {})
        for name in SETTINGS_VARIABLES:
            env.pop(name, None)
        env.update(PULSE_SERVER=self.pulse.address, GTK_USE_PORTAL="0", ORVIK_DESKTOP_TEST_KEY=SERVICE_KEY,
                   ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS=str(self.service.port))
        self.console_log = self.folder / "console.log"
        self.console = Driven(self.build, env, log=str(self.console_log))
        self.page = Page(self.console)
        self.console.request({"op": "wait_load"}, 60)
        base = f"http://127.0.0.1:{self.service.port}"
        self.console.eval("await window.__ORVIK_DESKHOST__.invoke('app_set_config', "
                          f"{{ patch: {{ apiBaseUrl: {json.dumps(base)} }} }});")
        self.console.request({"op": "reload"}, 60)
        self.page.wait_for(f"{q(APP)} && !{q(SPLASH)}", 30)
        wav = self.build / "services" / "interview" / "fixtures" / "sentence-16k.wav"
        # the actions' order comes from a generator of its own, so a replay does
        # the same actions even where what the page did differs
        self.picker = random.Random(self.args.seed)
        downloads = home / "Downloads"
        downloads.mkdir()
        self.monkey = Monkey(self.page, self.pulse, wav, downloads, random.Random(self.args.seed + 1), base,
                             self.args.tolerate)
        self.tree = ConsoleTree(self.console.pid, {"interview": self.service.proc.pid})
        steps = []
        self.monkey.ensure_agent(steps)
        self.log("setup: " + "; ".join(steps))
        self.tree.discover()
        missing = [r for r in ROLES if r not in self.tree.snapshot()]
        if missing:
            raise SoakFailed("setup", f"no {', '.join(missing)} process under the console")
        self.console.request({"op": "problems", "clear": True})
        self.minutes_shown = 0
        self.memory = MemoryLog(self.tree, SAMPLE, after=self.minute_line)
        self.memory.begin()

    def check_processes(self):
        if self.console.poll() is not None:
            self.crashes += 1
            raise SoakFailed("crash", f"the console ended: {wait_status_text(self.console.status)}\n{tail(self.console_log)}")
        if self.service.proc.poll() is not None:
            self.crashes += 1
            raise SoakFailed("crash", f"the interview service ended: exit status {self.service.proc.returncode}\n"
                                      f"{tail(self.service.log)}")
        self.tree.discover()
        gone = self.tree.gone()
        if gone:
            self.crashes += len(gone)
            problems = self.console.request({"op": "problems"})
            crash = [p["message"] for p in problems if p.get("kind") == "crash"]
            raise SoakFailed("crash", "; ".join(f"the {role} process ({pid}) {how}" for role, pid, how in gone) +
                             (f"; the page says: {'; '.join(crash)}" if crash else "") + f"\n{tail(self.console_log)}")

    def check_page(self):
        problems = self.console.request({"op": "problems", "clear": True})
        self.page_problems += len(problems)
        if problems:
            lines = [f"{p.get('kind')}: {p.get('message', '')[:600]}" + (f" ({p['where']})" if p.get("where") else "")
                     for p in problems]
            check = "web-process" if any(p.get("kind") == "crash" for p in problems) else "page-error"
            if check == "web-process":
                self.crashes += 1
            raise SoakFailed(check, "the page reported:\n  " + "\n  ".join(lines))
        try:
            self.monkey.sane()
        except ActionFailed as failed:
            raise SoakFailed(failed.check, str(failed))

    def act(self):
        kind, action = pick(self.picker)
        began = time.monotonic()
        try:
            detail = action(self.monkey)
        except ActionFailed as failed:
            self.log(f"{kind}: FAILED {failed.check}")
            raise SoakFailed(failed.check, f"{kind}: {failed}")
        except PageStuck as stuck:
            self.log(f"{kind}: STUCK")
            raise SoakFailed("page-stuck", f"{kind}: {stuck}")
        except RuntimeError as broken:
            self.log(f"{kind}: the driver: {str(broken)[:120]}")
            raise
        self.counts[kind] += 1
        self.done += 1
        self.log(f"{kind}: {detail} ({time.monotonic() - began:.1f} s)")

    def minute_line(self):
        """A line per minute of the run, from the memory's sampling thread."""
        minute = int(self.memory.samples[-1][0] // 60)
        if minute <= self.minutes_shown:
            return
        self.minutes_shown = minute
        shot = self.memory.samples[-1][1]
        pss = "  ".join(f"{role} {shot[role][0] / 1024:.0f}" for role in ROLES if role in shot)
        faults = f", tolerated faults {len(self.monkey.faults)}" if self.monkey.faults else ""
        print(f"t={minute:3d} min  actions {self.done:5d}  PSS MiB: {pss}{faults}", flush=True)

    def run(self):
        deadline = self.start + self.args.minutes * 60
        while time.monotonic() < deadline:
            try:
                self.act()
                self.check_processes()
                self.check_page()
            except RuntimeError as broken:
                # the driver's own failure: the console gone, or the page not answering
                self.check_processes()
                raise SoakFailed("page-hung", str(broken))
        self.memory.stop()
        self.judge_memory()

    def judge_memory(self):
        """Growth judged on the windows after the warm-up (the first visit of
        each tab, scene and model fills caches), so only a longer run is judged."""
        window = self.window()
        for role in ROLES:
            for field, name in ((0, "PSS"), (1, "RSS"), (2, "USS")):
                lows = window_lows(self.memory.series(role, field), window, WARM_UP)
                why = judge_growth(lows, self.args.growth_floor)
                if why:
                    raise SoakFailed("memory", f"the {role} process's {name} grows without bound: {why}")

    def window(self):
        """Seconds of one memory window: a sixth of the run, at least a minute, at most five."""
        return max(60.0, min(300.0, self.args.minutes * 60 / 6))

    def close(self):
        """The user quits: the console must end, and the local agent with it."""
        agent = self.tree.snapshot().get("agent")
        status = self.console.close(30)
        if status is None:
            raise SoakFailed("quit-hang", f"the console did not end within 30 s of being closed\n{tail(self.console_log)}")
        if status != 0:
            self.crashes += 1
            raise SoakFailed("crash", f"the console ended with {wait_status_text(status)} when closed\n{tail(self.console_log)}")
        deadline = time.monotonic() + 10
        while agent and time.monotonic() < deadline and (pathlib.Path(f"/proc/{agent}").exists()):
            time.sleep(0.1)
        if agent and pathlib.Path(f"/proc/{agent}").exists():
            message = f"the local agent ({agent}) outlived the console"
            if "agent-outlives" not in self.args.tolerate:
                raise SoakFailed("agent-outlives", message)
            self.monkey.faults.append(("agent-outlives", message))
        code = self.service.terminate()
        if code is None or code != 0:
            self.crashes += 1
            raise SoakFailed("crash", f"the interview service ended with {code} on SIGTERM\n{tail(self.service.log)}")

    def figures(self, failure):
        """Each process's memory lows: in the first window (the start-up), in
        the first window after the warm-up (where growth is judged from) and
        in the last."""
        window = self.window()
        memory = {}
        for role in ROLES:
            entry = {}
            for field, name in ((0, "pss"), (1, "rss"), (2, "uss")):
                series = self.memory.series(role, field) if hasattr(self, "memory") else []
                lows, settled = window_lows(series, window, 0), window_lows(series, window, WARM_UP)
                if lows:
                    entry[f"{name}_boot_mib"], entry[f"{name}_end_mib"] = round(lows[0], 1), round(lows[-1], 1)
                if settled:
                    entry[f"{name}_start_mib"], entry[f"{name}_end_mib"] = round(settled[0], 1), round(settled[-1], 1)
                    entry[f"{name}_lows_mib"] = [round(v, 1) for v in settled]
            if entry:
                memory[role] = entry
        return {"name": "monkey", "minutes": round(self.elapsed() / 60, 1), "seed": self.args.seed,
                "actions": sum(self.counts.values()), "by_kind": dict(sorted(self.counts.items())),
                "outcomes": dict(sorted(self.monkey.outcomes.items())) if hasattr(self, "monkey") else {},
                "tabs": dict(sorted(self.monkey.visits.items())) if hasattr(self, "monkey") else {},
                "crashes": self.crashes, "page_problems": self.page_problems, "failure": failure, "memory_window_s": window, "warm_up_s": WARM_UP,
                "memory": memory,
                "tolerated": [f"{c}: {m[:200]}" for c, m in self.monkey.faults] if hasattr(self, "monkey") else []}

    def report_failure(self, failed):
        print(f"\nmonkey: FAILED ({failed.check}) after {sum(self.counts.values())} actions, "
              f"{self.elapsed() / 60:.1f} min, seed {self.args.seed}:\n{failed}", flush=True)
        print(f"\nthe last {len(self.ring)} actions:")
        for line in self.ring:
            print("  " + line)
        if failed.check == "page-hung":
            self.diagnose_hang()
        if hasattr(self, "console") and self.console.poll() is None:
            print(f"\nthe page showed: {self.page.shown()}")
            shot = ROOT / "build" / "bench" / "monkey-failed.png"
            shot.parent.mkdir(parents=True, exist_ok=True)
            try:
                self.console.request({"op": "screenshot", "path": str(shot)}, 10)
                print(f"screenshot: {shot}")
            except RuntimeError:
                pass
        kept = ROOT / "build" / "bench"
        kept.mkdir(parents=True, exist_ok=True)
        for name in ("console.log", "interview.log"):
            if (self.folder / name).exists():
                shutil.copy(self.folder / name, kept / f"monkey-{name}")
        print(f"the console's and the interview service's output: {kept}/monkey-console.log, monkey-interview.log")
        print(f"replay: python3 bench/monkey.py {self.args.build} --minutes {self.args.minutes:g} --seed {self.args.seed}",
              flush=True)

    def diagnose_hang(self):
        """What the console's and the web process's threads do while the page does not answer."""
        out = ROOT / "build" / "bench"
        out.mkdir(parents=True, exist_ok=True)
        for role in ("web", "console"):
            pid = self.tree.snapshot().get(role)
            if not pid:
                continue
            busy = ", ".join(f"{name} ({state}) {share:.0%}" for name, state, share in busy_threads(pid))
            print(f"\nthe {role} process ({pid}), busiest threads over 2 s: {busy}")
            path = out / f"monkey-hang-{role}.txt"
            main = backtrace(pid, path)
            if main:
                print(f"its main thread (all threads in {path}):\n{main}")

    def teardown(self):
        for part in ("memory", "console", "service", "pulse"):
            thing = getattr(self, part, None)
            if thing is not None:
                thing.stop()
        # the agent runs in a process group of its own, which the console's end may leave behind
        agent = self.tree.snapshot().get("agent") if hasattr(self, "tree") else None
        if agent and comm(agent) == "yaskel_server":
            try:
                os.killpg(agent, signal.SIGKILL)
            except ProcessLookupError:
                pass
            except PermissionError:
                os.kill(agent, signal.SIGKILL)


def main():
    ensure_display("1920x1200x24")
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=str(ROOT / "build" / "default"))
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--tolerate", type=lambda text: [c for c in text.split(",") if c], default=[])
    parser.add_argument("--growth-floor", type=float, default=16.0, help="MiB a low must grow by to count as growth")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = int.from_bytes(os.urandom(4), "big")
    print(f"monkey: seed {args.seed} (replay with --seed {args.seed}), {args.minutes:g} min", flush=True)
    # a stop signal ends the run the way a failure does: everything it started goes
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("monkey: stopped"))

    ports = hold_agent_ports()
    taken = agent_port_taken()
    if taken:
        sys.exit(f"monkey: something already listens on the local agent's port {taken}")
    folder = pathlib.Path(tempfile.mkdtemp(prefix="orvik-monkey-"))
    soak = Soak(args, folder)
    failure = None
    try:
        try:
            soak.setup()
            soak.run()
            soak.close()
        except SoakFailed as failed:
            failure = f"{failed.check}: {str(failed).splitlines()[0][:300]}"
            soak.report_failure(failed)
        except (RuntimeError, PageStuck) as broken:
            failure = f"setup: {broken}"
            soak.report_failure(SoakFailed("setup", str(broken)))
    finally:
        soak.teardown()
        ports.close()
        figures = soak.figures(failure)
        shutil.rmtree(folder, ignore_errors=True)
    memory = ", ".join(f"{role} {m.get('pss_boot_mib', '—')} / {m.get('pss_start_mib', '—')} → "
                       f"{m.get('pss_end_mib', '—')}" for role, m in figures["memory"].items())
    print(f"monkey: {figures['actions']} actions in {figures['minutes']:g} min, {figures['crashes']} crashes, "
          f"PSS lows (MiB, start-up / after warm-up → end) {memory}; {'FAILED: ' + failure if failure else 'passed'}")
    print(json.dumps(figures, ensure_ascii=False))
    sys.exit(1 if failure else 0)


if __name__ == "__main__":
    main()
