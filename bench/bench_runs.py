"""The figures of the process-level benchmarks in the form bench_runs.h
prints: one readable line and one JSON line per figure, the two sides'
samples taken in interleaved rounds (warm-up rounds dropped by the caller)."""
import json, statistics


def spread(values):
    return min(values), statistics.median(values), max(values)


def figure(name, unit, better, ours, floor, floor_name):
    o, f = spread(ours), spread(floor)
    ratio = o[1] / f[1] if f[1] else 0
    print(f"{name:34} {o[1]:10.4g} {unit:8} [{o[0]:.4g} .. {o[2]:.4g}]  floor {floor_name:38} "
          f"{f[1]:10.4g} [{f[0]:.4g} .. {f[2]:.4g}]  ratio {ratio:.3f}  ({len(ours)} rounds)")
    print(json.dumps({"name": name, "value": o[1], "unit": unit, "floor": f[1], "floor_name": floor_name,
                      "ratio": ratio, "better": better, "min": o[0], "median": o[1], "max": o[2],
                      "floor_min": f[0], "floor_median": f[1], "floor_max": f[2], "runs": len(ours)}), flush=True)
