"""The sound the trained model learns, as plain DSP: distance cues a knob can move.

Per channel, at the internal rate fs, with d = depthAmount in [-1, 1] and
e = eqAmount (0 = Depth EQ off, else 0.2 .. 0.8). Without reverb, the cues a
listener reads as distance are level, spectral balance (presence, air
absorption, proximity) and density; this target uses those and nothing else.

1. Colour, before any filtering so the drive does not depend on the EQ:
       u = tanh(a x) / a,   a = 0.55 * 1.12**d
   Third harmonic ~ (a A)^2 / 12 for a sine of peak A: about 2.5 % at 0 dBFS
   and 0.04 % at -18 dBFS with d = 0.

2. Forward, d > 0: every filter term is a boost, so |H| >= 1 everywhere.
       switch on:  w = u + gR (LP_2fc(u) - LP_fc/2(u)) / 0.6 + gP LP_200(u)
       switch off: w = u + gT HP_2k(u)                        + gP LP_200(u)
   gR = 10**(7.5 d/20) - 1 (presence at the mark), gT = 10**(6 d/20) - 1
   (a high shelf: brighter is closer), gP = 10**(3 d/20) - 1 (the proximity
   rise of a close directional microphone). fc = 250 * 10**(2.5 (e - 0.2)) Hz:
   250 Hz, 790 Hz, 2.5 kHz and 7.9 kHz at the four marks. The band term is
   exactly 0.6 with zero phase at fc.

3. Back, d < 0, at a distance D = 40 |d| metres:
       v = u + cR (LP_2fc(u) - LP_fc/2(u)) / 0.6 + cP LP_200(u)
   (no band term with the switch off), cR = 10**(-6 |d| s(e)/20) - 1,
   cP = 10**(-3 |d|/20) - 1 (proximity taken away), then air absorption:
       w = AIR_D(AIR_D(v)),  AIR_D: y[n] = (1 - p) v[n] + p y[n-1],
       p = exp(-2 pi fc_air / fs),  fc_air = 61.1 kHz / sqrt(D).
   Two chained one-poles lose about f^2 below their corner, as air does
   (ISO 9613-1); the constant is a least-squares fit to ISO 9613-1 at 20 C and
   50 % RH over 1 - 16 kHz and 5 - 40 m. At D = 0 the pole is at 0: identity.
   s(e) = clip((0.8 - e) / 0.2, 0, 1) is the band's share of the back cut:
   whole up to the 2.5 kHz mark, none at 7.9 kHz, where air and level already
   take 6.4 dB at d = -1. There the band would only cost the network two of
   its six poles per channel for a cut the ear reads the same way.

4. Level, a plain gain y = w * 10**(t/20) with
       forward: t = max(-1, 2.5 d - Pref)    back: t = min(0, -3 |d| - Pref)
   where Pref is the filter's power gain in dB on a programme-like reference
   spectrum (see reference_weights). Forward may be trimmed by at most 1 dB,
   so it never gets quieter; back never adds gain. On the reference both are
   monotone in d: max(Pref - 1, 2.5 d) and min(Pref, -3 |d|). (2.5 dB rather than
   2: with 2, switch-off programme gained a median of only +2.1 LU at d = +1.)

5. d = 0: y = u, exactly.

The one-poles of steps 2 and 3 (except the air) are bilinear with prewarped
corners, so their response at the corners is the same at 96 and 192 kHz. The
air one-pole is the form a recurrent unit makes on its own (no zero at
Nyquist); its pole moves with the knob.
"""
from typing import List, Tuple
import numpy as np
from scipy.signal import lfilter

from .measures import k_weighting

DRIVE = 0.55
DRIVE_PER_DEPTH = 1.12
FRONT_REGION_DB = 7.5   # presence at the mark, d = +1
BACK_REGION_DB = 6.0    # taken from the mark, d = -1
SHELF_DB = 6.0          # high shelf with the switch off, d = +1
SHELF_HZ = 2000.0
PROXIMITY_DB = 3.0      # added at d = +1, taken away at d = -1
PROXIMITY_HZ = 200.0
FRONT_LEVEL_DB = 2.5    # per unit of depth on the reference, d > 0
BACK_LEVEL_DB = 3.0     # per unit of depth on the reference, d < 0
FRONT_MAX_TRIM_DB = 1.0
LOWEST_FC = 250.0
DECADES_PER_EQ = 2.5
BAND_PEAK = 0.6  # |LP_2fc - LP_fc/2| at fc
PRESENCE_TOP_EQ = 0.6  # 2.5 kHz: the band takes the whole back cut up to here
AIR_COVERS_EQ = 0.8    # 7.9 kHz: and none of it from here
METRES_PER_DEPTH = 40.0
AIR_HZ_AT_ONE_METRE = 61100.0  # fc_air = this / sqrt(D)


def region_hz(eq: float) -> float:
    return LOWEST_FC * 10.0 ** (DECADES_PER_EQ * (eq - 0.2))


def back_region_share(eq: float) -> float:
    """How much of the back cut the mark's band takes: all of it up to the
    presence region's top (2.5 kHz), none at 7.9 kHz, where air and level
    already take more than the band would; log-linear between."""
    return float(np.clip((AIR_COVERS_EQ - eq) / (AIR_COVERS_EQ - PRESENCE_TOP_EQ), 0.0, 1.0))


def distance_m(depth: float) -> float:
    return METRES_PER_DEPTH * max(0.0, -depth)


def air_pole(depth: float, fs: float) -> float:
    """The air one-pole's pole: 0 (identity) at D = 0."""
    d = distance_m(depth)
    if d <= 0.0:
        return 0.0
    return float(np.exp(-2.0 * np.pi * AIR_HZ_AT_ONE_METRE / np.sqrt(d) / fs))


def one_pole_ba(fc: float, fs: float, highpass: bool = False) -> Tuple[List[float], List[float]]:
    k = np.tan(np.pi * fc / fs)
    a = [1.0, (k - 1.0) / (k + 1.0)]
    if highpass:
        return [1.0 / (1.0 + k), -1.0 / (1.0 + k)], a
    return [k / (1.0 + k), k / (1.0 + k)], a


def air_ba(depth: float, fs: float) -> Tuple[List[float], List[float]]:
    p = air_pole(depth, fs)
    return [1.0 - p], [1.0, -p]


def drive(depth: float) -> float:
    return DRIVE * DRIVE_PER_DEPTH ** depth


def _gains(eq, depth):
    """(band, shelf, proximity) gains of the filter terms for one setting."""
    if depth >= 0.0:
        band = 10.0 ** (FRONT_REGION_DB * depth / 20.0) - 1.0 if eq > 0.0 else 0.0
        shelf = 10.0 ** (SHELF_DB * depth / 20.0) - 1.0 if eq <= 0.0 else 0.0
    else:
        band = 10.0 ** (BACK_REGION_DB * depth * back_region_share(eq) / 20.0) - 1.0 if eq > 0.0 else 0.0
        shelf = 0.0
    proximity = 10.0 ** (PROXIMITY_DB * depth / 20.0) - 1.0
    return band, shelf, proximity


def filter_response(f: np.ndarray, fs: float, eq: float, depth: float) -> np.ndarray:
    """Complex response of steps 2 and 3 (no drive, no level) at f (Hz)."""
    zi = np.exp(-2j * np.pi * np.asarray(f, dtype=np.float64) / fs)

    def h(ba):
        b, a = ba
        return (b[0] + (b[1] if len(b) > 1 else 0.0) * zi) / (a[0] + a[1] * zi)

    band, shelf, proximity = _gains(eq, depth)
    r = 1.0 + proximity * h(one_pole_ba(PROXIMITY_HZ, fs))
    if shelf:
        r = r + shelf * h(one_pole_ba(SHELF_HZ, fs, highpass=True))
    if band:
        fc = region_hz(eq)
        r = r + band * (h(one_pole_ba(2.0 * fc, fs)) - h(one_pole_ba(fc / 2.0, fs))) / BAND_PEAK
    if depth < 0.0:
        r = r * h(air_ba(depth, fs)) ** 2
    return r


def _one_pole_response(fc, f, highpass=False):
    s = 1j * np.asarray(f) / fc
    return s / (1.0 + s) if highpass else 1.0 / (1.0 + s)


def k_weighting_response(f: np.ndarray) -> np.ndarray:
    """|K|^2 of ITU-R BS.1770 at f (Hz), from its 48 kHz design."""
    z = np.exp(-2j * np.pi * np.asarray(f) / 48000.0)
    r = np.ones_like(z)
    for b, a in k_weighting(48000.0):
        r = r * (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)
    return np.abs(r) ** 2


REFERENCE_F = np.geomspace(20.0, 20000.0, 512)


def reference_weights(f: np.ndarray = REFERENCE_F) -> np.ndarray:
    """Power per log-spaced point of the reference programme, K-weighted:
    pink noise with one pole at 1 kHz and two at 50 Hz. Speech and music fall
    about 6 dB per octave above 500 Hz and thin out below 50 Hz; pink noise
    has far more treble than that, and trims set on it cut real programme."""
    shape = (np.abs(_one_pole_response(1000.0, f)) ** 2
             * np.abs(_one_pole_response(50.0, f, highpass=True)) ** 4)
    w = shape * k_weighting_response(f)
    return w / w.sum()


_REFERENCE_W = reference_weights()


def reference_gain_db(fs: float, eq: float, depth: float) -> float:
    """Pref: the filter's power gain on the reference spectrum, dB."""
    h2 = np.abs(filter_response(REFERENCE_F, fs, eq, depth)) ** 2
    return float(10.0 * np.log10(np.sum(_REFERENCE_W * h2)))


def trim_db(fs: float, eq: float, depth: float) -> float:
    if depth == 0.0:
        return 0.0
    pref = reference_gain_db(fs, eq, depth)
    if depth > 0.0:
        return max(-FRONT_MAX_TRIM_DB, FRONT_LEVEL_DB * depth - pref)
    return min(0.0, BACK_LEVEL_DB * depth - pref)


def process(x: np.ndarray, fs: float, eq: float, depth: float) -> np.ndarray:
    """x [..., T] float array, one knob setting -> y, same shape (float64)."""
    a = drive(depth)
    u = np.tanh(a * np.asarray(x, dtype=np.float64)) / a
    if depth == 0.0:
        return u
    band, shelf, proximity = _gains(eq, depth)
    w = u + proximity * lfilter(*one_pole_ba(PROXIMITY_HZ, fs), u, axis=-1)
    if shelf:
        w = w + shelf * lfilter(*one_pole_ba(SHELF_HZ, fs, highpass=True), u, axis=-1)
    if band:
        fc = region_hz(eq)
        w = w + (band / BAND_PEAK) * (lfilter(*one_pole_ba(2.0 * fc, fs), u, axis=-1)
                                      - lfilter(*one_pole_ba(fc / 2.0, fs), u, axis=-1))
    if depth < 0.0:
        air = air_ba(depth, fs)
        w = lfilter(*air, lfilter(*air, w, axis=-1), axis=-1)
    return w * 10.0 ** (trim_db(fs, eq, depth) / 20.0)


def batch(x: np.ndarray, knobs: np.ndarray, fs: float) -> np.ndarray:
    """x [B, 2, T], knobs [B, 2] rows of [eqAmount, depthAmount] -> [B, 2, T]."""
    return np.stack([process(x[i], fs, float(k[0]), float(k[1]))
                     for i, k in enumerate(knobs)])
