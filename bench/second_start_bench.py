#!/usr/bin/env python3
"""Second-start benchmark: seconds from running `scripts/start.sh` with
nothing changed (everything installed and built) to the console's window on
the screen, next to the floor: the built console started directly. The
window counts once the X server maps a top-level window of the started
process (start.sh ends by becoming the console, so it keeps the process).
Each start in a fresh home; rounds interleaved, the first dropped as
warm-up (it may still build). The goal: at most 1.5 times the floor plus
one second.

    python3 bench/second_start_bench.py [BUILD_DIR] [RUNS]
Without a display it re-runs itself under Xvfb and a private session bus.
"""
import ctypes, ctypes.util, pathlib, select, time

from bench_runs import figure
from startup_bench import bench_arguments, ensure_display, launched

ROOT = pathlib.Path(__file__).resolve().parent.parent


class MapWatch:
    """The X server's notices of windows mapped on the root window, through Xlib."""

    class Event(ctypes.Union):
        # XMapEvent: type, serial, send_event, display, event, window, override_redirect
        class Map(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                        ("override_redirect", ctypes.c_int)]
        _fields_ = [("type", ctypes.c_int), ("map", Map), ("pad", ctypes.c_long * 24)]

    MAP_NOTIFY, SUBSTRUCTURE_NOTIFY_MASK, XA_CARDINAL = 19, 1 << 19, 6

    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                         ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the display")
        x.XSelectInput(self.display, x.XDefaultRootWindow(self.display), self.SUBSTRUCTURE_NOTIFY_MASK)
        self.pid_atom = x.XInternAtom(self.display, b"_NET_WM_PID", 0)

    def pid_of(self, window):
        kind, fmt, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        self.x.XGetWindowProperty(self.display, window, self.pid_atom, 0, 1, 0, self.XA_CARDINAL, ctypes.byref(kind),
                                  ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if data.value and count.value == 1 else None
        if data.value:
            self.x.XFree(data)
        return pid

    def wait_window_of(self, pid, deadline):
        """The time the first top-level window of `pid` is mapped."""
        event = self.Event()
        fd = self.x.XConnectionNumber(self.display)
        while time.monotonic() < deadline:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, ctypes.byref(event))
                if event.type == self.MAP_NOTIFY and self.pid_of(event.map.window) == pid:
                    return time.monotonic()
            select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        raise RuntimeError(f"no window of process {pid}")


def main():
    ensure_display()
    build, runs = bench_arguments()
    watch = MapWatch()
    window = lambda run: watch.wait_window_of(run.proc.pid, run.start + 120) - run.start
    script, direct = [], []
    for _ in range(runs + 1):
        script.append(launched([str(ROOT / "scripts" / "start.sh")], {}, window))
        direct.append(launched([str(build / "desktop" / "orvik-desktop")], {}, window))
    figure("startup.second_start.window", "ms", "lower", [s * 1000 for s in script[1:]], [s * 1000 for s in direct[1:]],
           "the built console started directly (goal: at most 1.5x + 1 s)")


if __name__ == "__main__":
    main()
