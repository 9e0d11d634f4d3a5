#!/usr/bin/env python3
"""Runs two builds of brummel_bench alternately (A B A B ...) and prints, per benchmark,
the median CPU time of each and their ratio: load on a shared machine drifts, and
alternating spreads it over both.

    bench/compare.py OLD_BENCH NEW_BENCH [--rounds 5] [--filter REGEX] [--min-time 0.2]
"""
import argparse
import json
import statistics
import subprocess


def run(binary, pattern, min_time):
    out = subprocess.run([binary, "--benchmark_format=json", f"--benchmark_filter={pattern}",
                          f"--benchmark_min_time={min_time}"], capture_output=True, text=True, check=True).stdout
    return {b["name"]: b["cpu_time"] for b in json.loads(out)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--filter", default=".")
    parser.add_argument("--min-time", default="0.2")
    args = parser.parse_args()

    times = {"old": {}, "new": {}}
    for _ in range(args.rounds):
        for which in ("old", "new"):
            for name, t in run(getattr(args, which), args.filter, args.min_time).items():
                times[which].setdefault(name, []).append(t)

    print(f"{'benchmark':46} {'old':>12} {'new':>12} {'new/old':>8}")
    for name, old in times["old"].items():
        new = times["new"].get(name)
        if not new:
            continue
        a, b = statistics.median(old), statistics.median(new)
        print(f"{name:46} {a:12.1f} {b:12.1f} {b / a:8.3f}")


if __name__ == "__main__":
    main()
