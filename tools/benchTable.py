#!/usr/bin/env python3
"""Turns the benchmark JSON (vigil_bench --benchmark_out) into the README's table of figures.

Usage: tools/benchTable.py BENCH.json [README.md]
With a README, the part between its two figure markers is replaced; else the table is printed.
The timing of `vigil simulate` is read from simulate.json beside BENCH.json when it is there.
"""
import json
import os
import platform
import sys

# (benchmark, counter, what it is, unit scale, unit, target, better when lower)
ROWS = [
    ("BM_Stage1Fight", "steady_ns_per_frame", "stage-1 fight frame, logic + physics (steady state)", 1e-3, "us", "<= 0.9 us", True),
    ("BM_Stage1Fight", "steady_allocs_per_frame", "heap allocations per frame, stage 1 (steady state)", 1, "", "0", True),
    ("BM_HeavyFight", "steady_median_ns_per_frame", "heavy fight frame, median (steady state)", 1e-3, "us", "<= 1.3 us", True),
    ("BM_HeavyFight", "steady_p99_ns_per_frame", "heavy fight frame, p99 (steady state)", 1e-3, "us", "<= 3 us", True),
    ("BM_HeavyFight", "steady_allocs_per_frame", "heap allocations per frame, heavy (steady state)", 1, "", "0", True),
    ("BM_EnemyScalingFighting", "ns_per_extra_enemy", "cost per extra live enemy, all of them fighting", 1e-3, "us", "<= 0.12 us", True),
    ("BM_EnemyScaling", "ns_per_extra_enemy", "cost per extra live enemy, walking in", 1e-3, "us", "<= 0.25 us", True),
    ("BM_SkilledFightAllocations", "worst_stage_allocs_per_frame",
     "heap allocations per frame, both skills, buffs and a rewarded video (worst stage of 1-9 and the final fight)", 1, "", "0", True),
    ("BM_RunnerStage1", "runner_adds_percent", "what the headless runner with a report adds to the game's frame, stage 1", 1, "%", "<= 25 %", True),
    ("BM_RunnerHeavy", "runner_adds_percent", "what the headless runner with a report adds to the game's frame, heavy fight", 1, "%", "<= 25 %", True),
    ("BM_RunnerStage1", "frames_per_second", "headless runner with a report, stage 1", 1, "frames/s", "", False),
    ("BM_RunnerHeavy", "frames_per_second", "headless runner with a report, heavy fight", 1, "frames/s", "", False),
    ("BM_RunnerFreshStage1", "frames_per_second", "headless from a fresh start (the intro film included), stage 1", 1, "frames/s", ">= 500,000", False),
    ("BM_RunnerFreshHeavy", "frames_per_second", "headless from a fresh start (the intro film included), heavy fight", 1, "frames/s", ">= 300,000", False),
    ("simulate", "median_wall_seconds", "`vigil simulate --policy steady --hours 10 --runs 8 --jobs 8`, wall", 1, "s", "<= 4 s", True),
    ("BM_WindowMemory", "peak_game_resident_mb", "resident memory of the game in a real window (Xvfb), default size (peak)", 1, "MB", "<= 30 MB", True),
    ("BM_WindowMemoryFullScreen", "peak_game_resident_mb", "resident memory of the game in a real window (Xvfb), full screen (peak)", 1, "MB", "<= 30 MB", True),
    ("BM_WindowMemory", "peak_film_resident_mb", "the film decoder's process while the intro plays (peak)", 1, "MB", "", True),
    ("BM_WindowMemory", "peak_resident_with_film_mb", "the game and the film decoder together, default size (peak)", 1, "MB", "", True),
    ("BM_WindowMemory", "heap_mb", "the game's own heap in the window", 1, "MB", "<= 16 MB", True),
    ("BM_LaunchWindow", "ms_to_first_frame", "launch to first frame in the window, with sound", 1, "ms", "<= 120 ms", True),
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
    if unit == "s":
        return f"{x:.1f} s"
    return f"{x:.2f} {unit}" if x < 100 else f"{x:.0f} {unit}"


def table(doc, simulate=None):
    m = medians(doc)
    if simulate:
        m["simulate"] = simulate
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
              f"{', '.join(f'{x:.1f}' for x in ctx.get('load_avg', []))} while it ran."
              + (f" `vigil simulate` on cores {simulate['cores']}, median of {len(simulate['wall_seconds'])} runs, "
                 f"load average {', '.join(f'{x:.1f}' for x in simulate['load_avg'])} after them." if simulate else ""),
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
    simulate = None
    sim_path = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "simulate.json")
    if os.path.exists(sim_path):
        with open(sim_path) as f:
            simulate = json.load(f)
    text = table(doc, simulate)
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
