#!/usr/bin/env python3
"""Writes the performance report (Markdown, to standard output) from one run
of scripts/bench.sh: the machine, the load around each benchmark, and every
figure beside its floor with the ratio and min/median/max of its rounds.

    python3 bench/report.py FIGURES LOADS [SOAK] > docs/benchmarks.md
FIGURES and LOADS as scripts/bench.sh collects them; SOAK the figures of
the last soak (bench/neural_soak.py), when there is one.
"""
import datetime, json, os, pathlib, platform, sys


def machine():
    cpu = "unknown"
    for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    mem_kib = 0
    for line in pathlib.Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            mem_kib = int(line.split()[1])
    return cpu, os.cpu_count(), mem_kib / 1024 / 1024


def number(value):
    if value is None:
        return "—"
    if isinstance(value, (int, float)):
        return f"{value:.4g}"
    return str(value)


def verdict(fig):
    ratio = fig.get("ratio")
    if not isinstance(ratio, (int, float)) or not ratio:
        return "—"
    # how the figure stands against its floor, whichever way is better
    good = ratio if fig.get("better", "higher") == "higher" else 1 / ratio
    return f"{good:.2f} of the floor"


def main():
    figures = [json.loads(line) for line in pathlib.Path(sys.argv[1]).read_text().splitlines() if line.strip()]
    loads = [line.split("\t") for line in pathlib.Path(sys.argv[2]).read_text().splitlines() if line.strip()]
    cpu, cores, mem = machine()
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    peak = max((float(x) for row in loads for x in row[1:]), default=0.0)
    out = [
        "# Benchmarks",
        "",
        "Written by `scripts/bench.sh` (every benchmark of the project, then this page). "
        "Each figure is ours beside a floor doing the same work, measured in the same run in interleaved rounds "
        "after a dropped warm-up; min / median / max are over those rounds. "
        "The ratio is ours / floor; \"of the floor\" turns it so that 1.00 means as good as the floor and less is worse.",
        "",
        f"- Run: {now}",
        f"- Machine: {cores} logical processors, {cpu}, {mem:.1f} GiB memory, {platform.system()} {platform.release()}",
        f"- Load (1-minute average) around the benchmarks: up to {peak:.1f} on {cores} processors. "
        "The machine is shared with other builds and test runs, so every figure here carries their noise; "
        "the ratios hold better than the absolute figures, since both sides of each pair ran interleaved under the same load.",
        "",
        "| Benchmark | Load before → after |",
        "|---|---|",
    ]
    out += [f"| `{row[0]}` | {row[1]} → {row[2]} |" for row in loads]
    out += [
        "",
        "## Figures",
        "",
        "| Figure | Ours (median) | min .. max | Floor (median) | min .. max | Floor | Ratio | Standing | Rounds |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for f in figures:
        unit = f.get("unit", "")
        spread = f"{number(f.get('min'))} .. {number(f.get('max'))}"
        fspread = (f"{number(f.get('floor_min'))} .. {number(f.get('floor_max'))}"
                   if "floor_min" in f else "—")
        out.append(
            f"| `{f['name']}` | {number(f.get('median', f.get('value')))} {unit} | {spread} | {number(f.get('floor'))} {unit} | "
            f"{fspread} | {f.get('floor_name', '')} | {number(f.get('ratio'))} | {verdict(f)} | {f.get('runs', '')} |")
    soak = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else None
    if soak and soak.exists():
        lines = [json.loads(line) for line in soak.read_text().splitlines() if line.strip()]
        made = datetime.datetime.fromtimestamp(soak.stat().st_mtime, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
        out += ["", "## Soak", "",
                f"`scripts/bench.sh soak` (run {made}, not part of the run above): the console with one live neural "
                "subscription fed from a loopback event stream; memory of all its processes sampled every 10 s.", ""]
        for f in lines:
            extra = {k: v for k, v in f.items() if k not in ("name", "value", "unit", "floor", "floor_name", "ratio", "better")}
            out.append(f"- `{f['name']}`: {number(f['value'])} {f['unit']} (floor: {f['floor_name']} {number(f['floor'])}; "
                       f"ratio {number(f.get('ratio'))}); " + ", ".join(f"{k} {number(v)}" for k, v in extra.items()))
    out.append("")
    print("\n".join(out))


if __name__ == "__main__":
    main()
