"""Recomputes a document's reference keys from its weights with plain numpy
(no torch, none of the generator's code) and compares.

    /usr/bin/python3 -m tools.model.numpy_check resources/params_48x2.json [...]

Exits nonzero if the layout is off or "y"/"hidden" differ by more than 1e-5.
"""
import argparse
import json
import sys

import numpy as np

f32 = np.float32
H = 12
TOLERANCE = 1e-5


def sigmoid(v):
    return f32(1) / (f32(1) + np.exp(-v))


def conditioning(d, eq, depth):
    z = np.array([eq, depth], dtype=f32)
    for i in (0, 2, 4, 6):
        w = np.array(d[f"rnn.prelayers.{i}.weight"], dtype=f32).reshape(16, -1)
        z = w @ z + np.array(d[f"rnn.prelayers.{i}.bias"], dtype=f32)
        z = np.where(z > 0, z, f32(0.2) * z).astype(f32)
    ih = np.array(d["rnn.proj_ih.weight"], dtype=f32).reshape(72, 16) @ z + np.array(d["rnn.proj_ih.bias"], dtype=f32)
    hh = np.array(d["rnn.proj_hh.weight"], dtype=f32).reshape(432, 16) @ z + np.array(d["rnn.proj_hh.bias"], dtype=f32)
    return ih, hh


def run(d, ih, hh):
    x = np.array(d["x"], dtype=f32).reshape(2, -1)
    w = np.array(d["conv_in.weight"], dtype=np.float64)
    # Correlation order: w[2047] meets the newest sample of each window.
    s = np.stack([np.correlate(c.astype(np.float64), w, "valid") for c in x]).astype(f32)
    w_ih, w_hh = ih.reshape(2, 3 * H), hh.reshape(H, 3 * H)
    w_out = np.array(d["linear_out.weight"], dtype=f32).reshape(2, H)
    h = np.zeros(H, dtype=f32)
    y = np.empty_like(s)
    for t in range(s.shape[1]):
        gi = s[:, t] @ w_ih
        gh = h @ w_hh
        r = sigmoid(gi[:H] + gh[:H])
        z = sigmoid(gi[H:2 * H] + gh[H:2 * H])
        n = np.tanh(gi[2 * H:] + r * gh[2 * H:])
        h = ((f32(1) - z) * n + z * h).astype(f32)
        y[:, t] = w_out @ h
    return y, h


def verify(path):
    with open(path, encoding="ascii") as fh:
        text = fh.read()
    d = json.loads(text)
    ok = json.dumps(d, separators=(", ", ": ")) == text and "\n" not in text
    ok &= all(float(f32(v)) == v for vals in d.values() for v in vals)
    ih, hh = conditioning(d, f32(0.6), f32(2.0 / 3.0))
    y, h = run(d, ih, hh)
    diffs = {
        "ih": np.abs(ih - np.array(d["ih"], dtype=f32)).max(),
        "hh": np.abs(hh - np.array(d["hh"], dtype=f32)).max(),
        "y": np.abs(y.reshape(-1) - np.array(d["y"], dtype=f32)).max(),
        "hidden": np.abs(h - np.array(d["hidden"], dtype=f32)).max(),
    }
    print(f"{path}: layout {'ok' if ok else 'WRONG'}; max |numpy - document|: "
          + ", ".join(f"{k} {v:.3g}" for k, v in diffs.items()))
    return ok and diffs["y"] <= TOLERANCE and diffs["hidden"] <= TOLERANCE


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("documents", nargs="+", help="model documents to check")
    args = ap.parse_args()
    results = [verify(p) for p in args.documents]
    sys.exit(0 if results and all(results) else 1)


if __name__ == "__main__":
    main()
