"""Pictures of what the plug-in does, every one measured through the renderer
(the C++ engine with the embedded models), written as PNGs into docs/plots/.

    /usr/bin/python3 -m tools.model.plots [--renderer PATH] [--out DIR]

- response-low-rate.png, response-high-rate.png: small-signal frequency
  response for each Depth at each Depth EQ setting, from a 48 kHz host (the
  low-rate model) and a 96 kHz host (the high-rate model), with the target's
  response dashed;
- thd.png: harmonic distortion of a 1 kHz sine against its level, for the
  "Default" and "More Color" presets;
- presets.png: the five presets' spectra on the renderer's demo, and each one's
  change against the dry demo;
- sweep.png: spectrogram of a Depth sweep from -15 to +15 over a steady tone
  and over the demo, where a click or zipper noise would show as a vertical
  line; the figure's title gives the energy above 5 kHz against the static case.

Takes about two minutes on one core.
"""
import argparse
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy.signal import csd, spectrogram, welch  # noqa: E402

from . import models
from . import target
from .renderer import DEFAULT_RENDERER, ROOT, Renderer, knob_args
from .reports import DEPTHS, DEPTH_EQS


def smooth(f, values_db, fraction=12):
    """Power average over 1/fraction-octave bands, on a log frequency grid."""
    grid = np.geomspace(20.0, 20000.0, 300)
    power = 10.0 ** (values_db / 10.0)
    out = []
    for g in grid:
        band = (f >= g * 2 ** (-0.5 / fraction)) & (f <= g * 2 ** (0.5 / fraction))
        out.append(10.0 * np.log10(np.mean(power[band])) if band.any() else np.nan)
    return grid, np.array(out)


def plot_responses(renderer, model, out_dir):
    host, internal = model.host, model.rate
    rng = np.random.default_rng(3)
    noise = rng.standard_normal((2, 4 * host)) * 10 ** (-30 / 20)
    start = host // 2
    fig, axes = plt.subplots(1, 5, figsize=(22, 4.8), sharey=True)
    colours = plt.cm.coolwarm(np.linspace(0.0, 1.0, len(DEPTHS)))
    for ax, q in zip(axes, DEPTH_EQS):
        for d, colour in zip(DEPTHS, colours):
            _, y = renderer.run(knob_args(d, q), noise, host)
            # The same resolution in hertz at either host rate.
            segment = 8192 * host // 48000
            f, pxy = csd(noise[0, start:], y[0, start:], host, nperseg=segment)
            _, pxx = welch(noise[0, start:], host, nperseg=segment)
            grid, h_db = smooth(f[1:], 20 * np.log10(np.abs(pxy[1:] / pxx[1:]) + 1e-12))
            ax.semilogx(grid, h_db, color=colour, label=f"Depth {d:+d}")
            e = 0.0 if q is None else q / 5.0
            t = (20 * np.log10(np.abs(target.filter_response(grid, internal, e, d / 15.0)))
                 + target.trim_db(internal, e, d / 15.0))
            ax.semilogx(grid, t, color=colour, linestyle="--", linewidth=0.8)
        ax.set_title("Depth EQ off" if q is None else f"Depth EQ {q}"
                     + ("" if q is None else f" (region {target.region_hz(q / 5.0):.0f} Hz)"))
        ax.set_xlim(20, 20000)
        ax.set_ylim(-10, 8)
        ax.grid(True, which="both", alpha=0.3)
        ax.set_xlabel("Hz")
    axes[0].set_ylabel("gain, dB (-30 dBFS noise)")
    axes[-1].legend(loc="lower left", fontsize=8)
    fig.suptitle(f"Small-signal response from a {host // 1000} kHz host (the {model.name} model);"
                 " solid: the plug-in, dashed: the target")
    fig.tight_layout()
    path = os.path.join(out_dir, f"response-{model.name}.png")
    fig.savefig(path, dpi=80)
    plt.close(fig)
    return path


def tone_harmonics(y, rate, frequency, count=9):
    n = np.arange(y.shape[-1])
    return np.array([abs(np.mean(y * np.exp(-2j * np.pi * k * frequency * n / rate))) * 2
                     for k in range(1, count + 1)])


def plot_thd(renderer, out_dir):
    rate, frequency, seconds = 48000, 1000.0, 0.3
    levels = np.arange(-30.0, 0.01, 2.0)
    n = int(seconds * rate)
    t = np.arange(n) / rate
    x = np.concatenate([10 ** (level / 20) * np.sin(2 * np.pi * frequency * t) for level in levels])
    x = np.vstack([x, x])
    fig, ax = plt.subplots(figsize=(8, 5))
    for preset, colour in (("Default", "tab:blue"), ("More Color", "tab:red")):
        _, y = renderer.run(["--preset", preset], x, rate)
        thd = []
        for i in range(len(levels)):
            seg = y[0, i * n + n // 3:(i + 1) * n]
            h = tone_harmonics(seg, rate, frequency)
            thd.append(100 * np.sqrt(np.sum(h[1:] ** 2)) / h[0])
        ax.semilogy(levels, thd, "o-", color=colour, label=preset)
    ax.axhspan(1.0, 5.0, color="tab:green", alpha=0.1, label="1 .. 5 % (0 dBFS goal)")
    ax.axhline(0.3, color="tab:gray", linestyle=":", label="0.3 % (-18 dBFS ceiling)")
    ax.set_xlabel("sine level at the plug-in's input, dBFS")
    ax.set_ylabel("THD, %")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    ax.set_title("Harmonic distortion of a 1 kHz sine (48 kHz host)")
    fig.tight_layout()
    path = os.path.join(out_dir, "thd.png")
    fig.savefig(path, dpi=80)
    plt.close(fig)
    return path


def plot_presets(renderer, out_dir):
    rate, dry = renderer.run(["--set", "Bypass=1"])
    f, p_dry = welch(dry, rate, nperseg=32768)
    p_dry = p_dry.mean(axis=0)
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(10, 8), sharex=True)
    grid, dry_db = smooth(f[1:], 10 * np.log10(p_dry[1:] + 1e-30), 6)
    top.semilogx(grid, dry_db, color="black", linewidth=1.5, label="dry demo")
    presets = renderer.presets()
    for preset in presets:
        _, y = renderer.run(["--preset", preset])
        _, p = welch(y, rate, nperseg=32768)
        _, wet_db = smooth(f[1:], 10 * np.log10(p.mean(axis=0)[1:] + 1e-30), 6)
        top.semilogx(grid, wet_db, label=preset)
        bottom.semilogx(grid, wet_db - dry_db, label=preset)
    top.set_ylabel("level, dB per bin (1/6 octave)")
    top.set_title(f"The {len(presets)} presets on the renderer's demo (48 kHz)")
    bottom.set_ylabel("change against the dry demo, dB")
    bottom.set_xlabel("Hz")
    for ax in (top, bottom):
        ax.grid(True, which="both", alpha=0.3)
        ax.set_xlim(20, 20000)
        ax.legend(fontsize=8)
    fig.tight_layout()
    path = os.path.join(out_dir, "presets.png")
    fig.savefig(path, dpi=80)
    plt.close(fig)
    return path


def high_band_db(y, rate, edge=5000.0):
    f, p = welch(y[0], rate, nperseg=4096)
    return 10 * np.log10(p[f >= edge].sum() / p.sum())


def plot_sweep(renderer, out_dir):
    rate, seconds = 48000, 6.0
    t = np.arange(int(seconds * rate)) / rate
    tone = 10 ** (-12 / 20) * np.sin(2 * np.pi * 300.0 * t)
    tone = np.vstack([tone, tone])
    sweep = ["--sweep", "Depth=-15:15", "--set", "Depth EQ Switch=0"]
    _, swept = renderer.run(sweep, tone, rate)
    _, still = renderer.run(["--set", "Depth=15", "--set", "Depth EQ Switch=0"], tone, rate)
    _, demo = renderer.run(["--sweep", "Depth=-15:15", "--set", "Depth EQ=3"])
    fig, axes = plt.subplots(1, 2, figsize=(15, 5))
    for ax, y, title in ((axes[0], swept, "300 Hz sine at -12 dBFS, Depth EQ off"),
                         (axes[1], demo, "the demo, Depth EQ 3")):
        f, times, s = spectrogram(y[0], rate, nperseg=1024, noverlap=768)
        image = ax.pcolormesh(times, f, 10 * np.log10(s + 1e-20), shading="auto", vmin=-160, vmax=-20,
                              cmap="magma")
        ax.set_yscale("symlog", linthresh=1000)
        ax.set_ylim(20, 24000)
        ax.set_xlabel(f"seconds (Depth -15 at 0 s to +15 at {y.shape[1] / rate:.0f} s)")
        ax.set_ylabel("Hz")
        ax.set_title(title)
    fig.colorbar(image, ax=axes, label="dB")
    fig.suptitle(f"Depth swept through the engine, automation once per 512-sample block: energy above 5 kHz "
                 f"{high_band_db(swept, rate):.0f} dB (swept) against {high_band_db(still, rate):.0f} dB "
                 f"(Depth held at +15)")
    path = os.path.join(out_dir, "sweep.png")
    fig.savefig(path, dpi=80)
    plt.close(fig)
    return path


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--renderer", default=DEFAULT_RENDERER)
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "plots"))
    ap.add_argument("--only", choices=["response", "thd", "presets", "sweep"])
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    renderer = Renderer(args.renderer)
    jobs = {
        "response": lambda: [plot_responses(renderer, m, args.out) for m in models.MODELS.values()],
        "thd": lambda: [plot_thd(renderer, args.out)],
        "presets": lambda: [plot_presets(renderer, args.out)],
        "sweep": lambda: [plot_sweep(renderer, args.out)],
    }
    for name, job in jobs.items():
        if args.only in (None, name):
            for path in job():
                print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
