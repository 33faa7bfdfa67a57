"""The end of a helper program a benchmark started in a process group of its own."""
import os, signal


def end_group(proc):
    """Kills `proc`'s whole group and reaps `proc`."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()
