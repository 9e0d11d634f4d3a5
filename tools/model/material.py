"""Training and held-out material from what Debian ships: General MIDI songs
rendered by fluidsynth, espeak-ng speech, synthetic drums, chords, sweeps
and noise.

    /usr/bin/python3 -m tools.model.material [--cache DIR] [--force]

Everything is rendered at the host rate 48 kHz (what the plug-in mostly
sees, so nothing above 24 kHz) and upsampled to both internal rates. The
cache lives outside the repository; this command rebuilds it from scratch
in about 15 seconds and gives the same files for the same seed. Held-out
material uses other instruments, other texts and other seeds than the
training set and is never read by train.py.
"""
from typing import List, Tuple
import argparse
import json
import os
import subprocess
import tempfile

import numpy as np
from scipy.io import wavfile
from scipy.signal import resample_poly

from . import midi

HOST_RATE = 48000
RATES = [96000, 192000]
DEFAULT_CACHE = "/tmp/brummel-material"
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
VERSION = 1  # bump when the recipe changes, so a stale cache is rebuilt

# (bass, chords, melody) General MIDI programs.
TRAIN_BANDS = [(33, 0, 73), (34, 48, 56), (38, 4, 65), (32, 24, 40), (35, 88, 11), (36, 16, 80)]
HELDOUT_BANDS = [(37, 1, 71), (39, 49, 60)]
TRAIN_TEXTS = [
    "The quick brown fox jumps over the lazy dog, and then it runs back home.",
    "Please move the microphone a little closer, the voice sounds far away.",
    "Seven silver spoons were set on the wooden table before the guests arrived.",
    "She sells sea shells by the sea shore, the shells she sells are surely sea shells.",
]
HELDOUT_TEXTS = [
    "A distant drum keeps time while the singer steps forward into the light.",
    "How much wood would a woodchuck chuck if a woodchuck could chuck wood?",
]
TRAIN_VOICES = ["en", "en-us+m3", "en+f2", "de", "fr+m1"]
HELDOUT_VOICES = ["en-gb+f4", "es+m2"]
# Programme for the listening measurements: songs, texts and voices that
# neither training nor the held-out ESR uses.
LISTENING_BANDS = [(33, 2, 68), (34, 19, 57), (38, 5, 74), (32, 25, 66), (36, 50, 61),
                   (35, 0, 41), (37, 27, 22), (39, 81, 0)]
LISTENING_TEXTS = [
    "Bring the lead vocal a little closer and leave the choir where it is.",
    "Every evening the old ferry crossed the river with its lights on.",
    "Numbers, names and places were written on the back of the photograph.",
    "Turn the page slowly, the ink is still wet on the last chapter.",
]
LISTENING_VOICES = ["en-us+f3", "en+m7", "en-gb+m2", "en-us+f4"]
LISTENING_SECONDS = 8.0


def read_wav(path: str) -> np.ndarray:
    rate, raw = wavfile.read(path)
    x = raw.astype(np.float64)
    if raw.dtype.kind == "i":
        x /= float(np.iinfo(raw.dtype).max) + 1.0
    x = x.reshape(len(x), -1).T
    if x.shape[0] == 1:
        x = np.repeat(x, 2, axis=0)
    if rate != HOST_RATE:
        g = np.gcd(rate, HOST_RATE)
        x = resample_poly(x, HOST_RATE // g, rate // g, axis=1)
    return x


def render_song(rng: np.random.Generator, band: Tuple[int, int, int], bars: int, drums: bool, tmp: str) -> np.ndarray:
    mid = os.path.join(tmp, "song.mid")
    wav = os.path.join(tmp, "song.wav")
    midi.write(mid, midi.song(rng, bars, band, drums), bpm=int(rng.integers(80, 140)))
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(HOST_RATE), "-F", wav,
                    SOUNDFONT, mid], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_wav(wav)


def render_speech(rng: np.random.Generator, text: str, voice: str, tmp: str) -> np.ndarray:
    wav = os.path.join(tmp, "speech.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(int(rng.integers(130, 190))),
                    "-p", str(int(rng.integers(20, 80))), "-w", wav, text], check=True)
    x = read_wav(wav)[0]
    # Mono voice placed in the stereo field, as a mixed vocal would be.
    pan = rng.uniform(0.3, 0.7)
    return np.stack([np.sqrt(1 - pan) * x, np.sqrt(pan) * x])


def drums(rng: np.random.Generator, seconds: float) -> np.ndarray:
    """Kick-like pitch drops, snare-like noise bursts and hat ticks on a loose grid."""
    n = int(seconds * HOST_RATE)
    out = np.zeros((2, n))
    t = np.arange(int(0.5 * HOST_RATE)) / HOST_RATE
    pos = 0
    while pos < n - len(t):
        kind = rng.integers(3)
        if kind == 0:
            f = rng.uniform(45, 70) + rng.uniform(80, 200) * np.exp(-t / 0.03)
            hit = np.sin(2 * np.pi * np.cumsum(f) / HOST_RATE) * np.exp(-t / rng.uniform(0.08, 0.25))
            hit = np.stack([hit, hit])
        elif kind == 1:
            env = np.exp(-t / rng.uniform(0.03, 0.12))
            tone = 0.5 * np.sin(2 * np.pi * rng.uniform(150, 250) * t) * np.exp(-t / 0.05)
            hit = rng.standard_normal((2, len(t))) * env + tone
        else:
            noise = np.diff(rng.standard_normal((2, len(t) + 1)), axis=1)  # bright
            hit = noise * np.exp(-t / rng.uniform(0.005, 0.03))
        out[:, pos:pos + len(t)] += hit * 10 ** (rng.uniform(-20, 0) / 20)
        pos += int(rng.uniform(0.1, 0.4) * HOST_RATE)
    return out


def chords(rng: np.random.Generator, seconds: float) -> np.ndarray:
    """Held and plucked chords of harmonic tones, each note its own decay."""
    n = int(seconds * HOST_RATE)
    out = np.zeros((2, n))
    pos = 0
    while pos < n:
        length = int(rng.uniform(0.4, 1.5) * HOST_RATE)
        t = np.arange(length) / HOST_RATE
        root = rng.uniform(55, 440)
        decay = rng.uniform(0.2, 3.0)
        for ratio in rng.choice([1, 1.2, 1.25, 1.5, 2, 2.4, 3], size=int(rng.integers(2, 5))):
            f0 = root * ratio
            tone = sum(np.sin(2 * np.pi * k * f0 * t + rng.uniform(0, 6)) / k ** rng.uniform(0.7, 2)
                       for k in range(1, 12) if k * f0 < 20000)
            pan = rng.uniform(0.2, 0.8)
            env = np.exp(-t / decay) * np.minimum(1, t / rng.uniform(0.001, 0.05))
            end = min(n, pos + length)
            out[0, pos:end] += (np.sqrt(1 - pan) * tone * env)[:end - pos]
            out[1, pos:end] += (np.sqrt(pan) * tone * env)[:end - pos]
        pos += length
    return out


def sweeps(rng: np.random.Generator, seconds: float) -> np.ndarray:
    """Log sine sweeps 20 Hz .. 20 kHz at a few levels, the channels a little apart."""
    n = int(seconds * HOST_RATE)
    t = np.arange(n) / HOST_RATE
    f0, f1 = 20.0, 20000.0
    phase = 2 * np.pi * f0 * seconds / np.log(f1 / f0) * (np.exp(t / seconds * np.log(f1 / f0)) - 1)
    level = 10 ** (np.interp(t, [0, seconds], rng.uniform(-20, 0, 2)) / 20)
    return np.stack([np.sin(phase), np.sin(phase + rng.uniform(0.2, 1.5))]) * level


def noise(rng: np.random.Generator, seconds: float) -> np.ndarray:
    """Coloured noise with a slowly moving level and width."""
    n = int(seconds * HOST_RATE)
    f = np.fft.rfftfreq(n, 1 / HOST_RATE)
    shape = np.where((f > 20) & (f < 20000), np.maximum(f, 1) ** (rng.uniform(-1.5, 0) / 2), 0)
    x = np.fft.irfft(np.fft.rfft(rng.standard_normal((3, n)), axis=1) * shape, n, axis=1)
    x = x[:2] + rng.uniform(0.5, 2) * x[2]
    env = 10 ** (np.interp(np.arange(n), np.linspace(0, n, 6), rng.uniform(-20, 0, 6)) / 20)
    return x / np.std(x) * env


def build_set(which: str, seed: int) -> Tuple[np.ndarray, List[dict]]:
    rng = np.random.default_rng(seed)
    train = which == "train"
    bands = TRAIN_BANDS if train else HELDOUT_BANDS
    texts = TRAIN_TEXTS if train else HELDOUT_TEXTS
    voices = TRAIN_VOICES if train else HELDOUT_VOICES
    clips = []
    with tempfile.TemporaryDirectory() as tmp:
        for i, band in enumerate(bands):
            clips.append(("music", render_song(rng, band, 8 if train else 6, drums=i % 3 != 2, tmp=tmp)))
        for text in texts:
            clips.append(("speech", render_speech(rng, text, voices[int(rng.integers(len(voices)))], tmp)))
    scale = 1.0 if train else 0.5
    clips += [("drums", drums(rng, 8 * scale)), ("chords", chords(rng, 10 * scale)),
              ("sweep", sweeps(rng, 4 * scale)), ("noise", noise(rng, 6 * scale))]
    # Each clip to its own peak level in -30 .. 0 dBFS; training adds its own
    # random gain on top, held-out keeps these.
    out, index, pos = [], [], 0
    gap = np.zeros((2, HOST_RATE // 10))
    for kind, x in clips:
        peak = rng.uniform(-30.0, 0.0) if not train else -1.0
        x = x * (10 ** (peak / 20) / (np.max(np.abs(x)) + 1e-12))
        index.append({"kind": kind, "start": pos, "length": x.shape[1], "peak_dbfs": round(peak, 2)})
        out += [x, gap]
        pos += x.shape[1] + gap.shape[1]
    return np.concatenate(out, axis=1), index


def paths(cache: str, which: str, rate: int) -> Tuple[str, str]:
    base = os.path.join(cache, f"{which}-{rate}")
    return base + ".npy", base + ".json"


def load(which: str, rate: int, cache: str = DEFAULT_CACHE) -> Tuple[np.ndarray, List[dict]]:
    """-> (float32 array [2, N] at `rate`, clip index with positions at `rate`)."""
    npy, js = paths(cache, which, rate)
    if not os.path.exists(npy):
        build(cache)
    with open(js) as f:
        meta = json.load(f)
    if meta["version"] != VERSION:
        build(cache, force=True)
        return load(which, rate, cache)
    return np.load(npy, mmap_mode="r"), meta["clips"]


def build(cache: str = DEFAULT_CACHE, force: bool = False, seed: int = 2026) -> None:
    os.makedirs(cache, exist_ok=True)
    for k, which in enumerate(["train", "heldout"]):
        if not force and all(os.path.exists(paths(cache, which, r)[0]) for r in RATES):
            continue
        x, index = build_set(which, seed + 1000 * k)
        for rate in RATES:
            up = rate // HOST_RATE
            y = resample_poly(x, up, 1, axis=1).astype(np.float32)
            npy, js = paths(cache, which, rate)
            np.save(npy, y)
            clips = [dict(c, start=c["start"] * up, length=c["length"] * up) for c in index]
            with open(js, "w") as f:
                json.dump({"version": VERSION, "rate": rate, "clips": clips}, f, indent=1)
            print(f"{npy}: {y.shape[1] / rate:.1f} s, {len(clips)} clips")


def listening(rate: int = HOST_RATE, cache: str = DEFAULT_CACHE, seed: int = 4242) -> List[Tuple[str, np.ndarray]]:
    """-> [(kind, x [2, N])]: 8 songs and 4 spoken sentences of 8 s at -1 dBFS
    peak, at `rate` (rendered at 48 kHz, upsampled by 2 or 4)."""
    path = os.path.join(cache, f"listening-{VERSION}.npz")
    if not os.path.exists(path):
        rng = np.random.default_rng(seed)
        n = int(LISTENING_SECONDS * HOST_RATE)
        clips = []
        with tempfile.TemporaryDirectory() as tmp:
            for i, band in enumerate(LISTENING_BANDS):
                clips.append(("music", render_song(rng, band, 8, drums=i % 4 != 3, tmp=tmp)))
            for text, voice in zip(LISTENING_TEXTS, LISTENING_VOICES):
                clips.append(("speech", render_speech(rng, text, voice, tmp)))
        kinds, xs = [], []
        for kind, x in clips:
            x = np.pad(x, ((0, 0), (0, max(0, n - x.shape[1]))))[:, :n]
            kinds.append(kind)
            xs.append(x * (10 ** (-1 / 20) / np.max(np.abs(x))))
        os.makedirs(cache, exist_ok=True)
        np.savez(path, kinds=np.array(kinds), x=np.stack(xs))
    data = np.load(path)
    up = rate // HOST_RATE
    xs = data["x"] if up == 1 else resample_poly(data["x"], up, 1, axis=2)
    return list(zip([str(k) for k in data["kinds"]], xs))


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cache", default=DEFAULT_CACHE)
    ap.add_argument("--force", action="store_true", help="rebuild even if the cache exists")
    args = ap.parse_args()
    build(args.cache, force=args.force)


if __name__ == "__main__":
    main()
