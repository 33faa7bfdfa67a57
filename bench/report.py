#!/usr/bin/env python3
"""Writes the performance report (Markdown, to standard output) from one run
of scripts/bench.sh: the machine, the load around each benchmark, and every
figure beside its floor with the ratio and min/median/max of its rounds.

    python3 bench/report.py FIGURES LOADS [SOAK [MONKEY]] > docs/benchmarks.md
    python3 bench/report.py --monkey MONKEY REPORT
    python3 bench/report.py --soak SOAK REPORT
    python3 bench/report.py --drawing FIGURES LOADS REPORT
    python3 bench/report.py --rows FIGURES LOADS REPORT GROUP
FIGURES and LOADS as scripts/bench.sh collects them; SOAK the figures of
the last soak (bench/neural_soak.py) and MONKEY those of the last monkey
soak (bench/monkey.py), when there are. The other forms put the monkey or
neural soak's figures, or the drawing benchmarks' (`scripts/bench.sh
drawing`), into an existing report in place of earlier ones, or the rows of
a group of benchmarks run alone (figures and loads) in place of their
earlier rows, with the run noted.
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
    if fig.get("unit") == "cores":
        # what stands is the cores a page takes, against its goal where it has one, and beside a floor drawing
        # the same objects how many times that floor's; beside an idle page the ratio says nothing; on a loaded
        # machine a page gets fewer cores than it would take, so such a figure says little
        value = fig.get("median", fig.get("value"))
        limit = fig.get("limit")
        standing = f"{number(value)} cores" if limit is None else (
            f"{number(value)} cores, at most {number(limit)}" + (": over" if value > limit else ""))
        if fig.get("floor_kind") == "same objects" and fig.get("ratio"):
            standing += f"; {fig['ratio']:.2f} × the floor's"
        if fig.get("comparable") is False:
            standing += f"; not comparable (the rest of the machine took {number(fig.get('others_cores'))} cores)"
        return standing
    ratio = fig.get("ratio")
    if not isinstance(ratio, (int, float)) or not ratio:
        return "—"
    # how the figure stands against its floor, whichever way is better
    good = ratio if fig.get("better", "higher") == "higher" else 1 / ratio
    return f"{good:.2f} of the floor"


MONKEY_HEADING = "## Monkey soak"


def monkey_section(path):
    """The monkey soak's section of the report, from its figures' file."""
    lines = [json.loads(line) for line in path.read_text().splitlines() if line.strip()]
    if not lines:
        return []
    f = lines[-1]
    made = datetime.datetime.fromtimestamp(path.stat().st_mtime, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    out = [MONKEY_HEADING, "",
           f"`scripts/bench.sh monkey` (run {made}, not part of the run above): the console in the real window with the "
           "interview service, the local agent and a PulseAudio server of its own, used at random over every tab; "
           "memory of each process sampled every 20 s; the lows of its windows of "
           f"{number(f.get('memory_window_s', 0) / 60)} min at the start-up, after the warm-up of "
           f"{number(f.get('warm_up_s', 0) / 60)} min (growth is judged from there) and at the end.", "",
           f"- {f['minutes']:g} min, seed {f['seed']}: {f['actions']} actions, {f['crashes']} crashes, "
           f"{f.get('page_problems', 0)} page problems, "
           + (f"failed: {f['failure']}" if f.get("failure") else "passed"),
           "- Actions: " + ", ".join(f"{kind} {n}" for kind, n in f.get("by_kind", {}).items()),
           ]
    if f.get("tabs"):
        out.append(f"- Tabs visited ({len(f['tabs'])}): " + ", ".join(f"{tab} {n}" for tab, n in f["tabs"].items()))
    if f.get("outcomes"):
        out.append("- Outcomes: " + ", ".join(f"{kind} {n}" for kind, n in f["outcomes"].items()))
    if f.get("tolerated"):
        out.append(f"- Tolerated faults ({len(f['tolerated'])}): " + "; ".join(f["tolerated"][:5]))
    kinds = ("pss", "uss", "rss")
    out += ["", "| Process | " + " | ".join(f"{kind.upper()} low: start-up | after warm-up | end" for kind in kinds) + " |",
            "|---|" + "---|---|---|" * len(kinds)]
    for role, m in f.get("memory", {}).items():
        cells = [m.get(f"{kind}_{at}_mib") for kind in kinds for at in ("boot", "start", "end")]
        out.append(f"| {role} | " + " | ".join("—" if v is None else f"{number(v)} MiB" for v in cells) + " |")
    lows = [(role, m) for role, m in f.get("memory", {}).items() if any(m.get(f"{kind}_lows_mib") for kind in kinds)]
    if lows:
        out += ["", "The lows of each window after the warm-up, in MiB (a run fails when they keep rising):", ""]
        for role, m in lows:
            out.append(f"- {role}: " + "; ".join(f"{kind.upper()} " + " → ".join(number(v) for v in m[f"{kind}_lows_mib"])
                                                  for kind in kinds if m.get(f"{kind}_lows_mib")))
    return out


SOAK_HEADING = "## Soak"


def soak_section(path):
    """The neural soak's section of the report, from its figures' file."""
    figures = {f["name"]: f for f in (json.loads(line) for line in path.read_text().splitlines() if line.strip())}
    frames = figures.get("soak.frames_delivered")
    if not frames:
        return []
    made = datetime.datetime.fromtimestamp(path.stat().st_mtime, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    memory = [figures[name] for name in ("soak.pss_low", "soak.rss_low") if name in figures]
    window = memory[0] if memory else {}
    failures = [f"{frames['lost']} frames lost"] if frames.get("lost") else []
    failures += [f"{frames['out_of_order']} out of order"] if frames.get("out_of_order") else []
    failures += [f"{m['name'][5:8].upper()}: {m['growth']}" for m in memory if m.get("growth")]
    out = [SOAK_HEADING, "",
           f"`scripts/bench.sh soak` (run {made}, not part of the run above): the console in the real window with one "
           f"live neural subscription fed from a loopback event stream at {number(frames['offered_per_s'])} signals/s; "
           "memory of all its processes together sampled every 10 s; the lows of the collectors' saw-tooth over windows of "
           f"{number(window.get('window_s', 0) / 60)} min at the start-up, after the warm-up of "
           f"{number(window.get('warm_up_s', 0) / 60)} min (growth is judged from there) and at the end.", "",
           f"- {frames['minutes']:g} min: {number(frames['value'])} frames/s delivered of {number(frames['floor'])} offered "
           f"(ratio {number(frames['ratio'])}), {frames.get('lost', 0)} lost, {frames.get('out_of_order', 0)} out of order, "
           f"slowest page answer {number(frames.get('slowest_answer_ms'))} ms, {frames.get('connections', '—')} stream "
           "connection(s); " + ("failed: " + "; ".join(failures) if failures else "passed"),
           ]
    if memory:
        out += ["", "| All processes | Low: start-up | after warm-up | end | end / after warm-up | Lows of each window after the warm-up |",
                "|---|---|---|---|---|---|"]
        for m in memory:
            out.append(f"| {m['name'][5:8].upper()} | {number(m.get('boot_mib'))} MiB | {number(m['floor'])} MiB | "
                       f"{number(m['value'])} MiB | {number(m['ratio'])} | "
                       + " → ".join(number(v) for v in m.get("lows_mib", [])) + " |")
    return out


def figure_row(f):
    unit = f.get("unit", "")
    spread = f"{number(f.get('min'))} .. {number(f.get('max'))}"
    fspread = (f"{number(f.get('floor_min'))} .. {number(f.get('floor_max'))}"
               if "floor_min" in f else "—")
    return (f"| `{f['name']}` | {number(f.get('median', f.get('value')))} {unit} | {spread} | {number(f.get('floor'))} {unit} | "
            f"{fspread} | {f.get('floor_name', '')} | {number(f.get('ratio'))} | {verdict(f)} | {f.get('runs', '')} |")


def load_row(row):
    return f"| `{row[0]}` | {row[1]} → {row[2]} |"


RERUN = "- Rerun alone on "


def replace_rows(figures, loads, report, group):
    """The report with each row of a benchmark run alone in place of the row of
    the same name in its table, or added at that table's end, and the run noted."""
    lines = report.read_text().rstrip("\n").split("\n")

    def put(row, name, table_head):
        key = f"| `{name}` |"
        head = lines.index(table_head)
        end = next((i for i in range(head + 2, len(lines)) if not lines[i].startswith("|")), len(lines))
        at = next((i for i in range(head + 2, end) if lines[i].startswith(key)), None)
        if at is None:
            lines.insert(end, row)
        else:
            lines[at] = row

    for row in loads:
        put(load_row(row), row[0], "| Benchmark | Load before → after |")
    for f in figures:
        put(figure_row(f), f["name"], "| Figure | Ours (median) | min .. max | Floor (median) | min .. max | Floor | Ratio | Standing | Rounds |")
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    values = [float(x) for row in loads for x in row[1:]]
    names = ", ".join(f"`{row[0]}`" for row in loads)
    note = (f"on {now}, at a load of {min(values, default=0):.2f} to {max(values, default=0):.2f}: {names} "
            f"(`scripts/bench.sh {group}`, their rows below)")
    at = next((i for i, line in enumerate(lines) if line.startswith(RERUN)), None)
    if at is None:
        run = next(i for i, line in enumerate(lines) if line.startswith("- Run: "))
        lines.insert(run + 1, RERUN + note + ".")
    else:
        lines[at] = lines[at].rstrip(".") + "; " + note + "."
    report.write_text("\n".join(lines) + "\n")


DRAWING_HEADING = "## Drawing"


def figure_rows(figures):
    rows = ["| Figure | Ours (median) | min .. max | Floor (median) | min .. max | Floor | Ratio | Standing | Rounds |",
            "|---|---|---|---|---|---|---|---|---|"]
    return rows + [figure_row(f) for f in figures]


def drawing_section(figures_path, loads_path):
    """The drawing benchmarks' section: the preview's and the real window's cores, with the load around them."""
    figures = [json.loads(line) for line in figures_path.read_text().splitlines() if line.strip()]
    loads = [line.split("\t") for line in loads_path.read_text().splitlines() if line.strip()]
    if not figures:
        return []
    made = datetime.datetime.fromtimestamp(figures_path.stat().st_mtime, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    out = [DRAWING_HEADING, "",
           f"`scripts/bench.sh drawing` (run {made}, in place of the drawing rows of the run above): the cores the page's "
           "drawing takes in the browser preview (`drawing_cpu.*`, Chromium as it runs without a GPU: WebGL on "
           "SwiftShader, the page rastered and composited in software) and in the real window "
           "(`drawing_window.<state>.<compositing>`, the console itself, orvik-desktop with the test driver preloaded, under Xvfb, WebKitGTK drawing in software, with its "
           "DMABuf renderer kept on by the user's WEBKIT_DISABLE_DMABUF_RENDERER=0 and without, as the tests and a console "
           "finding no GPU render node run; `by_role` in the figures' JSON splits it between "
           "the console and its web and network processes). The neural, war-room and avatar figures stand beside a floor drawing "
           "the same objects in plain three.js (and three-vrm) on a canvas of the same size and pixel ratio, at the frame "
           "rate the state drew at in the same round, in the page the state drew around its stage (its panels as they stood; "
           "`bench/floors`; in the real window a WebKitGTK window of its own, "
           "`floor_window`); each figure is the median of its rounds (min .. max beside it); the preview runs pinned to a few "
           "processors (`ORVIK_BENCH_PREVIEW_CPUS`); their ratio is how many times the floor's cores the page takes. The local-agent tab stands "
           "beside the settings tab shown and idle. A figure is not "
           "comparable where the rest of the machine took more than 2 cores over its window (`others_cores`: the busy "
           "time /proc/stat counts less the benchmark's own browser, console and X server).", "",
           "| Benchmark | Load before → after |", "|---|---|"]
    out += [load_row(row) for row in loads]
    out += [""] + figure_rows(figures)
    return out


def replace_section(heading, section, report):
    """The report with a section (up to the next section) in place of the earlier one, or added at its end."""
    lines = report.read_text().rstrip("\n").split("\n")
    if heading in lines:
        start = lines.index(heading)
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
        lines[start:end] = section + ([""] if end < len(lines) else [])
    else:
        lines += [""] + section
    report.write_text("\n".join(lines) + "\n")


def main():
    if sys.argv[1] == "--monkey":
        replace_section(MONKEY_HEADING, monkey_section(pathlib.Path(sys.argv[2])), pathlib.Path(sys.argv[3]))
        return
    if sys.argv[1] == "--soak":
        replace_section(SOAK_HEADING, soak_section(pathlib.Path(sys.argv[2])), pathlib.Path(sys.argv[3]))
        return
    if sys.argv[1] == "--rows":
        figures = [json.loads(line) for line in pathlib.Path(sys.argv[2]).read_text().splitlines() if line.strip()]
        loads = [line.split("\t") for line in pathlib.Path(sys.argv[3]).read_text().splitlines() if line.strip()]
        replace_rows(figures, loads, pathlib.Path(sys.argv[4]), sys.argv[5])
        return
    if sys.argv[1] == "--drawing":
        report = pathlib.Path(sys.argv[4])
        # the whole run's drawing rows give way to the section's
        kept = [line for line in report.read_text().split("\n") if not line.startswith("| `drawing_")]
        report.write_text("\n".join(kept))
        replace_section(DRAWING_HEADING, drawing_section(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])), report)
        return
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
    out += [load_row(row) for row in loads]
    out += [
        "",
        "## Figures",
        "",
    ]
    out += figure_rows(figures)
    soak = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else None
    if soak and soak.exists():
        out += [""] + soak_section(soak)
    monkey = pathlib.Path(sys.argv[4]) if len(sys.argv) > 4 else None
    if monkey and monkey.exists():
        out += [""] + monkey_section(monkey)
    out.append("")
    print("\n".join(out))


if __name__ == "__main__":
    main()
