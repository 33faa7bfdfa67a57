#!/usr/bin/env python3
"""The machine's other load over a benchmark state's window, in cores: the
processor time every process used (the busy time /proc/stat counts) less
what the processes the benchmark measures and started used. The load average
counts the benchmark's own browser and console too, so it cannot tell
whether the machine had cores to spare; this can. A cores figure is
comparable only while the others took at most OTHERS_LIMIT cores.

The drawing benchmarks share it: the real window's imports it, the
preview's (in Node) runs it as a program:

    python3 bench/other_load.py busy
        the machine's busy ticks so far
    python3 bench/other_load.py others BUSY_BEFORE BUSY_AFTER OURS_TICKS SECONDS
        the others' cores over that window
    python3 bench/other_load.py comparable CORES
        true or false: whether a figure beside others of CORES is comparable
"""
import json, os, pathlib, sys

# more than this and the machine had no core to spare for a figure in cores to be read as it is
OTHERS_LIMIT = 2.0
TICKS = os.sysconf("SC_CLK_TCK")


def busy_ticks():
    """Processor ticks every process on the machine used so far (all but idle and waiting on a disk)."""
    fields = pathlib.Path("/proc/stat").read_text().split("\n", 1)[0].split()
    user, nice, system, _idle, _iowait, irq, softirq, steal = (int(x) for x in fields[1:9])
    return user + nice + system + irq + softirq + steal


def others(busy_before, busy_after, ours_ticks, seconds):
    """Cores the rest of the machine used while the benchmark's own processes used `ours_ticks`."""
    return max(0.0, (busy_after - busy_before - ours_ticks) / TICKS / seconds)


def comparable(others_cores):
    return others_cores <= OTHERS_LIMIT


def main(argv):
    if argv[:1] == ["busy"]:
        print(busy_ticks())
    elif argv[:1] == ["others"] and len(argv) == 5:
        print(others(*(float(x) for x in argv[1:])))
    elif argv[:1] == ["comparable"] and len(argv) == 2:
        print(json.dumps(comparable(float(argv[1]))))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
