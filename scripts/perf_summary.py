#!/usr/bin/env python3
"""Writes the summary table of docs/PERFORMANCE.md from the benchmarks' own output.

Each row of the table is one hot path measured by elimia_bench beside its baseline in the same
run: the script runs the benchmarks that the rows name (three repetitions, medians), or reads a
JSON file that elimia_bench wrote with --benchmark_format=json, and replaces the text between the
summary markers with the table, the date and the load average. Figures that come from outside
the benchmark binary (the window's frame rates, the soak's memory) are kept by hand in the table
that follows the markers.

  scripts/perf_summary.py                      # runs build/release/bench/elimia_bench
  scripts/perf_summary.py --bench PATH         # another build of it
  scripts/perf_summary.py --json FILE          # a saved run (--benchmark_format=json)
  scripts/perf_summary.py --check              # exits 1 when the page has no summary markers
"""
import argparse
import datetime
import json
import os
import re
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PAGE = os.path.join(ROOT, "docs", "PERFORMANCE.md")
BEGIN = "<!-- summary:begin (scripts/perf_summary.py writes this table) -->"
END = "<!-- summary:end -->"

# (hot path, our benchmark, the baseline's benchmark, counter or "time", unit, goal as text,
#  goal test on (figure, ratio)). A counter is read as the benchmark reports it (per_call and the
# like are seconds per unit of work); "time" is the real time of one iteration.
ROWS = [
    ("Every-frame dispatch, 100k components", "BM_FrameDispatch/n:100000/churned:0",
     "BM_VirtualLoop/n:100000/churned:0", "per_call", "ns", "at most 5 ns",
     lambda f, r: f <= 5e-9),
    ("Delayed call schedule+fire, 100k pending, 64 owners",
     "BM_SchedulerScheduleFire/pending:100000/pace:0/owners:64",
     "BM_BinaryHeapScheduleFire/pending:100000/pace:0/owners:64", "per_call", "ns",
     "at most 0.3 of the heap", lambda f, r: r <= 0.3),
    ("Wake-up schedule+fire (timing structure alone), 100k pending",
     "BM_SchedulerWakeups/pending:100000/pace:0", "BM_BinaryHeapWakeups/pending:100000/pace:0",
     "per_call", "ns", "at most 50 ns", lambda f, r: f <= 50e-9),
    ("Schedule+cancel, 100k pending", "BM_SchedulerScheduleCancel/pending:100000",
     "BM_TreeScheduleCancel/pending:100000", "per_call", "ns", "below the tree",
     lambda f, r: r < 1),
    ("One-shot burst of 10,000 clicks", "BM_OneShotBurst/clicks:10000",
     "BM_OneShotBurstFormerWay/clicks:10000", "per_click", "ns", "constant time per start",
     lambda f, r: r < 0.01),
    ("Sequence step, 100k live", "BM_SequenceStepNextFrame/sequences:100000",
     "BM_BareCoroutineStep/sequences:100000", "per_step", "ns", "at most 10 ns",
     lambda f, r: f <= 10e-9),
    ("Scene load, 10k objects, end to end (cooked)", "BM_SceneLoadCooked", "BM_YamlCppLoad",
     "time", "ms", "at least 200k objects/s", lambda f, r: 10000 / f >= 200e3),
    ("Scene load, 100k objects of prefab instances (cooked)",
     "BM_SceneLoadCookedPrefabs/objects:100000", "BM_SceneLoadCooked", "time", "ms",
     "at least 200k objects/s", lambda f, r: 100000 / f >= 200e3),
    ("Physics step, 1,000 bodies and 100 triggers", "BM_EngineStep/iterations:2000/repeats:3",
     "BM_BareBulletStep/iterations:2000/repeats:3", "time", "ms", "at most 1.05 of bare Bullet",
     lambda f, r: r <= 1.05),
    ("Committed preference write", "BM_PrefsSetInt/real_time", "BM_PrefsRawSqliteUpsert/real_time",
     "time", "us", "at most 1.05 of raw SQLite", lambda f, r: r <= 1.05),
    ("Mirror reflection update, one mirror", "BM_MirrorUpdate", "BM_MirrorInlineBaseline", "time",
     "ns", "at most 2 us", lambda f, r: f <= 2e-6),
    ("Launch to the main menu, in the process", "BM_LaunchToMainMenu/real_time",
     "BM_OpenSplash/real_time", "time", "ms", "at most 10 ms", lambda f, r: f <= 10e-3),
    ("\"Gameplay\" load, town and fifteen levels (cooked)", "BM_GameplayLoadCooked",
     "BM_MainMenuLoadCooked", "time", "ms", "under 10 ms", lambda f, r: f < 10e-3),
]

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}
TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def medians(report):
    """Seconds (or the counter's value) per benchmark name, from the median aggregates."""
    out = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "iteration" and name in out:
            continue  # single runs: the first one stands
        values = {k: v for k, v in b.items() if isinstance(v, (int, float))}
        values["time"] = b["real_time"] * TIME_UNITS[b.get("time_unit", "ns")]
        out[name] = values
    return out


def run_bench(path):
    names = sorted({r[1] for r in ROWS} | {r[2] for r in ROWS})
    pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    cmd = [path, "--benchmark_filter=" + pattern, "--benchmark_repetitions=3",
           "--benchmark_report_aggregates_only=true", "--benchmark_format=json"]
    done = subprocess.run(cmd, check=True, capture_output=True, text=True)
    return json.loads(done.stdout)


def fmt(value, unit):
    v = value / UNITS[unit]
    return f"{v:.3g} {unit}" if v < 100 else f"{v:.0f} {unit}"


def table(report):
    got = medians(report)
    lines = ["| Hot path | Figure | Baseline | Ratio | Goal | Met |", "|---|---|---|---|---|---|"]
    for label, ours, base, counter, unit, goal, met in ROWS:
        if ours not in got or base not in got:
            lines.append(f"| {label} | not measured | | | {goal} | |")
            continue
        f = got[ours].get(counter)
        b = got[base].get(counter)
        if f is None or b is None or b == 0:
            lines.append(f"| {label} | counter {counter} missing | | | {goal} | |")
            continue
        ratio = f / b
        lines.append(f"| {label} | {fmt(f, unit)} | {fmt(b, unit)} (`{base}`) | {ratio:.2f} | "
                     f"{goal} | {'yes' if met(f, ratio) else 'no'} |")
    ctx = report.get("context", {})
    load = ", ".join(f"{x:.1f}" for x in ctx.get("load_avg", [])) or "unknown"
    when = ctx.get("date", datetime.datetime.now().isoformat(timespec="minutes"))
    lines.append("")
    lines.append(f"Medians of three repetitions, {when}, {ctx.get('num_cpus', '?')} processors, "
                 f"load average {load} (1, 5 and 15 minutes) when the run began.")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", default=os.path.join(ROOT, "build", "release", "bench", "elimia_bench"))
    ap.add_argument("--json")
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    page = open(PAGE, encoding="utf-8").read()
    if BEGIN not in page or END not in page:
        print(f"{PAGE}: the summary markers are missing", file=sys.stderr)
        return 1
    if args.check:
        return 0
    if args.json:
        report = json.load(open(args.json, encoding="utf-8"))
    else:
        report = run_bench(args.bench)
    head, rest = page.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(PAGE, "w", encoding="utf-8") as f:
        f.write(head + BEGIN + "\n" + table(report) + "\n" + END + tail)
    print(f"wrote the summary of {PAGE}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
