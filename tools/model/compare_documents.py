"""Compares two model documents array by array, against the tolerances the
engine's reference tests hold a document to: the conditioning output (ih, hh)
within 5e-7, relative above 1 (tests/network_test.cpp), the reference run's
output and final state (y, hidden) within 1e-5 (tests/cell_test.cpp).

    /usr/bin/python3 -m tools.model.compare_documents EXPECTED GOT

Prints each array's largest absolute and relative difference and exits 1 if
a tested array is outside its tolerance.
"""
import argparse
import json
import sys

import numpy as np

from .document import KEYS

# key -> (tolerance, relative above 1)
TESTED = {"ih": (5e-7, True), "hh": (5e-7, True), "y": (1e-5, False), "hidden": (1e-5, False)}


def differences(expected: np.ndarray, got: np.ndarray):
    """-> (largest |got - expected|, largest of that over |expected|, the
    reference tests' measure: over max(1, |expected|))."""
    d = np.abs(got - expected)
    rel = d / np.maximum(np.abs(expected), np.finfo(np.float32).tiny)
    return float(d.max()), float(rel.max()), float((d / np.maximum(1.0, np.abs(expected))).max())


def compare(expected: dict, got: dict) -> bool:
    ok = True
    print(f"{'array':24s} {'max abs':>10s} {'max rel':>10s}  tested")
    for key in KEYS:
        a, b = np.asarray(expected[key], np.float64), np.asarray(got[key], np.float64)
        if a.shape != b.shape:
            print(f"{key:24s} shapes differ: {a.shape} against {b.shape}")
            ok = False
            continue
        worst, rel, tested = differences(a, b)
        verdict = ""
        if key in TESTED:
            tolerance, above_one = TESTED[key]
            measure = tested if above_one else worst
            passed = measure <= tolerance
            ok &= passed
            verdict = f"{measure:.2e} {'<=' if passed else '>'} {tolerance:.0e}"
        print(f"{key:24s} {worst:10.2e} {rel:10.2e}  {verdict}")
    return ok


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("expected")
    ap.add_argument("got")
    args = ap.parse_args()
    with open(args.expected) as f:
        expected = json.load(f)
    with open(args.got) as f:
        got = json.load(f)
    sys.exit(0 if compare(expected, got) else 1)


if __name__ == "__main__":
    main()
