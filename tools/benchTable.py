#!/usr/bin/env python3
"""Turns the benchmark JSON (vigil_bench --benchmark_out) into the README's table of figures.

Usage: tools/benchTable.py BENCH.json [README.md]
With a README, the part between its two figure markers is replaced; else the table is printed.
"""
import json
import os
import platform
import sys

# (benchmark, counter, what it is, unit scale, unit, target, better when lower)
ROWS = [
    ("BM_Stage1Fight", "steady_ns_per_frame", "stage-1 fight frame, logic + physics (steady state)", 1e-3, "us", "<= 4 us", True),
    ("BM_Stage1Fight", "steady_allocs_per_frame", "heap allocations per frame, stage 1 (steady state)", 1, "", "0", True),
    ("BM_HeavyFight", "steady_median_ns_per_frame", "heavy fight frame, median (steady state)", 1e-3, "us", "<= 6 us", True),
    ("BM_HeavyFight", "steady_p99_ns_per_frame", "heavy fight frame, p99 (steady state)", 1e-3, "us", "<= 20 us", True),
    ("BM_HeavyFight", "steady_allocs_per_frame", "heap allocations per frame, heavy (steady state)", 1, "", "0", True),
    ("BM_EnemyScaling", "ns_per_extra_enemy", "cost per extra live enemy", 1e-3, "us", "<= 0.25 us", True),
    ("BM_RunnerStage1", "frames_per_second", "headless runner with a report, stage 1", 1, "frames/s", ">= 150,000", False),
    ("BM_RunnerHeavy", "frames_per_second", "headless runner with a report, heavy fight", 1, "frames/s", ">= 80,000", False),
    ("BM_LaunchWindow", "ms_to_first_frame", "launch to first frame in the window, with sound", 1, "ms", "<= 120 ms", True),
    ("BM_LaunchWindow", "peak_resident_mb", "resident memory in the window with sound (peak)", 1, "MB", "<= 48 MB", True),
    ("BM_LaunchWindow", "heap_mb", "the game's own heap in the window", 1, "MB", "<= 16 MB", True),
    ("BM_IdleTitle", "cpu_percent", "CPU on the idle title in the window (SDL's dummy display)", 1, "%", "<= 5 %", True),
    ("BM_LaunchHeadless", "ms_to_exit", "headless: launch, one frame, report, exit", 1, "ms", "", True),
]

BEGIN = "<!-- figures: made by scripts/bench.sh from the benchmarks' JSON; do not edit by hand -->"
END = "<!-- end of figures -->"


def medians(doc):
    """Counter values by benchmark: the median aggregate when there were repetitions."""
    out = {}
    for b in doc.get("benchmarks", []):
        name = b.get("run_name", b["name"]).split("/")[0]
        agg = b.get("aggregate_name")
        if agg not in (None, "median"):
            continue
        if agg is None and name in out and out[name].get("_median"):
            continue
        vals = {k: v for k, v in b.items() if isinstance(v, (int, float))}
        vals["_median"] = agg == "median"
        out[name] = vals
    return out


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def number(v, scale, unit):
    x = v * scale
    if unit == "frames/s":
        return f"{x:,.0f}"
    if unit == "":
        return f"{x:.3f}".rstrip("0").rstrip(".") if x else "0"
    if unit == "%":
        return f"{x:.1f} %"
    return f"{x:.2f} {unit}" if x < 100 else f"{x:.0f} {unit}"


def table(doc):
    m = medians(doc)
    ctx = doc.get("context", {})
    lines = [BEGIN, "",
             "| what | measured | target |", "| --- | --- | --- |"]
    for bench, counter, what, scale, unit, target, _ in ROWS:
        v = m.get(bench, {}).get(counter)
        lines.append(f"| {what} | {number(v, scale, unit) if v is not None else 'not run'} | {target} |")
    reps = max((b.get("repetitions", 1) for b in doc.get("benchmarks", [])), default=1)
    lines += ["",
              f"Measured on {ctx.get('date', '?')[:10]} on {cpu_model()}, {ctx.get('num_cpus', '?')} cores at "
              f"{ctx.get('mhz_per_cpu')} MHz, {platform.system()} {platform.release()}: pinned to one core with "
              f"taskset, medians of {reps} runs, load average "
              f"{', '.join(f'{x:.1f}' for x in ctx.get('load_avg', []))} while it ran.",
              "", END]
    return "\n".join(lines)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if len(sys.argv) >= 3 and os.path.exists(sys.argv[2]) and os.path.samefile(sys.argv[1], sys.argv[2]):
        print(f"benchTable.py: {sys.argv[2]} is the benchmark JSON itself; it would be written over",
              file=sys.stderr)
        return 2
    with open(sys.argv[1]) as f:
        doc = json.load(f)
    text = table(doc)
    if len(sys.argv) < 3:
        print(text)
        return 0
    with open(sys.argv[2]) as f:
        readme = f.read()
    if BEGIN in readme and END in readme:
        head, rest = readme.split(BEGIN, 1)
        readme = head + text + rest.split(END, 1)[1]
    else:
        readme = readme.rstrip("\n") + "\n\n## Figures\n\n" + text + "\n"
    with open(sys.argv[2], "w") as f:
        f.write(readme)
    return 0


if __name__ == "__main__":
    sys.exit(main())
