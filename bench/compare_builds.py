#!/usr/bin/env python3
"""Times the rendering benchmarks of two builds side by side in one run and prints both columns.

    bench/compare_builds.py OLD_BUILD NEW_BUILD [FILTER] [--rounds N] [--old-args=A] [--new-args=A]

OLD_BUILD and NEW_BUILD are build folders holding bench/dorvane-bench (e.g. build/native of two
checkouts). Case by case, the two programs run one after the other (which one first alternates),
so that both see the machine in the same state; each run is the case's three repetitions of at
least a second, and its median counts. With --rounds N each case is timed N times per build and
the best median kept. Prints the case, the old and the new speed as multiples of real time, and
new / old. --old-args and --new-args pass more arguments (split at spaces) to one side's program
only, e.g. --new-args=--baseline.
"""
import argparse
import json
import re
import subprocess
import sys
from pathlib import Path


def program(build):
    path = Path(build) / "bench" / "dorvane-bench"
    if not path.is_file():
        sys.exit(f"no {path}")
    return str(path)


def cases(binary, pattern):
    listed = subprocess.run([binary, "--benchmark_list_tests"], check=True, capture_output=True, text=True)
    return [name for name in listed.stdout.split() if re.search(pattern, name)]


def speed(binary, extra, case):
    """The median x_realtime of one run of one case."""
    out = subprocess.run(
        [binary, *extra, f"--benchmark_filter=^{re.escape(case)}$", "--benchmark_format=json"],
        check=True, capture_output=True, text=True,
    )
    for entry in json.loads(out.stdout)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            return entry["x_realtime"]
    sys.exit(f"no median for {case}")


def figure(speed):
    """A speed to a tenth, or to three figures below 10 (the straightforward renderer's 0.9)."""
    return f"{speed:.1f}" if speed >= 10 else f"{speed:.3g}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("filter", nargs="?", default="")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--old-args", default="")
    parser.add_argument("--new-args", default="")
    args = parser.parse_args()
    old, new = program(args.old), program(args.new)
    run = {"old": (old, args.old_args.split()), "new": (new, args.new_args.split())}
    names = [c for c in cases(new, args.filter) if c in set(cases(old, args.filter))]
    shown = {name: name.split("/min_time:")[0] for name in names}  # without the run settings
    width = max((len(n) for n in shown.values()), default=4)
    print(f"{'case':<{width}} {'old':>9} {'new':>9} {'new/old':>8}", flush=True)
    for index, name in enumerate(names):
        best = {"old": 0.0, "new": 0.0}
        for round_ in range(args.rounds):
            order = ("old", "new") if (index + round_) % 2 == 0 else ("new", "old")
            for side in order:
                best[side] = max(best[side], speed(*run[side], name))
        print(f"{shown[name]:<{width}} {figure(best['old']):>9} {figure(best['new']):>9} "
              f"{best['new'] / best['old']:>8.3f}", flush=True)


if __name__ == "__main__":
    main()
