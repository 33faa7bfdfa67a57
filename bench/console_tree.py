"""The console's processes as the monkey soak watches them: the console, its
web and network processes and the local agent found under it by name, the
interview service beside it; each one's memory (PSS and RSS) sampled on a
clock, and the lows of the collectors' saw-tooth judged for growth."""
import os, pathlib, subprocess, threading, time

from startup_bench import descendants

# /proc/PID/comm (at most 15 characters) of what the console starts
ROLES = {"WebKitWebProces": "web", "WebKitNetworkPr": "network", "yaskel_server": "agent"}


def proc_state(pid):
    """The process's one-letter state ('Z' for a zombie), None when it is gone."""
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


def comm(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return None


def memory_kib(pid):
    """(PSS, RSS, USS) of one process in KiB, None when it is gone. USS, the
    pages only this process holds, moves only with its own memory; PSS also
    moves when processes it shares pages with come and go."""
    try:
        fields = {}
        for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            name, _, rest = line.partition(":")
            if name in ("Pss", "Rss", "Private_Clean", "Private_Dirty"):
                fields[name] = int(rest.split()[0])
        return fields["Pss"], fields["Rss"], fields["Private_Clean"] + fields["Private_Dirty"]
    except (OSError, KeyError, ValueError, IndexError):
        return None


class ConsoleTree:
    """Which process plays which part, and whether each is still there. A
    part once seen must stay with the same process: a web process that ends
    and is replaced is a dead web process all the same."""

    def __init__(self, console_pid, beside):
        self.console_pid = console_pid
        self.beside = dict(beside)  # role -> pid of processes started beside the console
        self.pids = {"console": console_pid, **self.beside}
        self.lock = threading.Lock()

    def discover(self):
        """Looks for the console's children by name; returns the roles newly found."""
        found = []
        for pid in descendants(self.console_pid):
            role = ROLES.get(comm(pid) or "")
            if role is None:
                continue
            with self.lock:
                if role not in self.pids:
                    self.pids[role] = pid
                    found.append(role)
        return found

    def gone(self):
        """(role, pid, how) of every watched process that is no longer running."""
        with self.lock:
            watched = dict(self.pids)
        out = []
        for role, pid in watched.items():
            state = proc_state(pid)
            if state is None:
                out.append((role, pid, "gone"))
            elif state in "ZX":
                out.append((role, pid, "ended (zombie)"))
        return out

    def snapshot(self):
        with self.lock:
            return dict(self.pids)


class MemoryLog:
    """PSS and RSS of every watched process every `every` seconds, on a thread of its own."""

    def __init__(self, tree, every, after=None):
        """`after`, when given, is called on the sampling thread after each sample."""
        self.tree, self.every, self.after = tree, every, after
        self.samples = []  # (seconds since start, {role: (pss KiB, rss KiB)})
        self.start = time.monotonic()
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def begin(self):
        self.start = time.monotonic()
        self.thread.start()

    def _run(self):
        while not self.stopped.is_set():
            self.take()
            if self.after:
                self.after()
            self.stopped.wait(self.every)

    def take(self):
        shot = {}
        for role, pid in self.tree.snapshot().items():
            got = memory_kib(pid)
            if got:
                shot[role] = got
        self.samples.append((time.monotonic() - self.start, shot))
        return shot

    def stop(self):
        self.stopped.set()
        if self.thread.is_alive():
            self.thread.join()

    def series(self, role, field=0):
        """(seconds, MiB) of one process, field 0 PSS, 1 RSS or 2 USS; role "all" sums every process."""
        out = []
        for t, shot in self.samples:
            if role == "all":
                if shot:
                    out.append((t, sum(v[field] for v in shot.values()) / 1024))
            elif role in shot:
                out.append((t, shot[role][field] / 1024))
        return out


def window_lows(points, window, skip):
    """The lowest value of every whole window of `window` seconds after the
    first `skip` seconds: the collectors' saw-tooth stands on these."""
    lows = {}
    for t, v in points:
        if t < skip:
            continue
        i = int((t - skip) // window)
        lows[i] = min(v, lows.get(i, v))
    if not lows:
        return []
    last = max(lows)
    # the last window counts once most of it is sampled
    if points[-1][0] < skip + (last + 0.8) * window:
        lows.pop(last, None)
    return [lows[i] for i in sorted(lows)]


def judge_growth(lows, floor_mib):
    """Why the lows grow without bound, or None: every window's low above
    the one before over at least four windows, by more than `floor_mib` in
    all; or the last low more than twice the first and `floor_mib` more."""
    if len(lows) < 2:
        return None
    first, last = lows[0], lows[-1]
    if last > 2 * first + floor_mib:
        return f"the low went from {first:.1f} to {last:.1f} MiB"
    rising = len(lows) >= 4 and all(b > a for a, b in zip(lows, lows[1:]))
    if rising and last - first > floor_mib:
        return f"every window's low rose: {' → '.join(f'{v:.1f}' for v in lows)} MiB"
    return None


def busy_threads(pid, seconds=2.0, top=6):
    """The process's busiest threads over `seconds`: (name, state, share of
    one processor), most first; what a hung page's process is doing."""
    tick = os.sysconf("SC_CLK_TCK")

    def times():
        out = {}
        for task in pathlib.Path(f"/proc/{pid}/task").glob("*"):
            try:
                fields = (task / "stat").read_text().rsplit(")", 1)[1].split()
                out[task.name] = ((task / "comm").read_text().strip(), fields[0], int(fields[11]) + int(fields[12]))
            except (OSError, IndexError, ValueError):
                pass
        return out

    before = times()
    time.sleep(seconds)
    after = times()
    rows = [(name, state, (used - before.get(tid, (name, state, used))[2]) / tick / seconds)
            for tid, (name, state, used) in after.items()]
    return sorted(rows, key=lambda r: -r[2])[:top]


def backtrace(pid, path):
    """Every thread's stack of the process into `path` (gdb), and the first
    thread's (the main loop's) as text; empty when gdb cannot tell."""
    try:
        done = subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "set pagination off",
                               "-ex", "thread apply all bt 25"], capture_output=True, text=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return ""
    path.write_text(done.stdout + done.stderr)
    main = done.stdout.split("\nThread 1 ", 1)
    return ("Thread 1 " + main[1].split("\n\n", 1)[0]) if len(main) > 1 else ""
