#!/usr/bin/env python3
"""Runs two builds of brummel_bench alternately (A B A B ...) and prints, per benchmark,
the median CPU time of each and their ratio: load on a shared machine drifts, and
alternating spreads it over both.

    bench/compare.py OLD_BENCH NEW_BENCH [--rounds 5] [--filter REGEX] [--min-time 0.2]
                     [--labels OLD NEW] [--real-time]

--real-time compares wall-clock times instead, for a program whose CPU time is coarse
(Wine counts a thread's CPU time in the kernel's 10 ms ticks); on a core of its own the
two agree.
"""
import argparse
import json
import statistics
import subprocess


def run(binary, pattern, min_time, field):
    out = subprocess.run([binary, "--benchmark_format=json", f"--benchmark_filter={pattern}",
                          f"--benchmark_min_time={min_time}"], capture_output=True, text=True, check=True).stdout
    return {b["name"]: b[field] for b in json.loads(out)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--filter", default=".")
    parser.add_argument("--min-time", default="0.2")
    parser.add_argument("--labels", nargs=2, default=["old", "new"], metavar=("OLD", "NEW"))
    parser.add_argument("--real-time", action="store_true")
    args = parser.parse_args()
    field = "real_time" if args.real_time else "cpu_time"

    times = {"old": {}, "new": {}}
    for _ in range(args.rounds):
        for which in ("old", "new"):
            for name, t in run(getattr(args, which), args.filter, args.min_time, field).items():
                times[which].setdefault(name, []).append(t)

    old_label, new_label = args.labels
    ratio_label = f"{new_label}/{old_label}"
    print(f"{'benchmark':46} {old_label:>12} {new_label:>12} {ratio_label:>{max(8, len(ratio_label))}}")
    for name, old in times["old"].items():
        new = times["new"].get(name)
        if not new:
            continue
        a, b = statistics.median(old), statistics.median(new)
        print(f"{name:46} {a:12.1f} {b:12.1f} {b / a:{max(8, len(ratio_label))}.3f}")


if __name__ == "__main__":
    main()
