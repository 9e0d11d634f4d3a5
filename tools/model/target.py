"""The sound the trained model learns, as plain DSP.

Per channel, at the internal rate fs, with d = depthAmount in [-1, 1] and
e = eqAmount (0 = Depth EQ off, else 0.2 .. 0.8):

1. Colour, before any filtering so the drive does not depend on the EQ:
       u = tanh(a x) / a,   a = 0.55 * 1.12**d
   Third harmonic ~ (a A)^2 / 12 for a sine of peak A: about 2.5 % at 0 dBFS
   and 0.04 % at -18 dBFS with d = 0; forward (d > 0) drives a little harder
   (the region then also lifts or lowers the harmonics that land in it).

2. Region, all first order (sums of one-pole lowpasses, the shapes a bias-free
   GRU unit makes on its own), g = 10**(G d / 20) - 1:
   e >= 0.2: a two-octave band around fc = 250 * 10**(2.5 (e - 0.2)) Hz,
       i.e. 250 Hz, 790 Hz, 2.5 kHz, 7.9 kHz at the four marks:
       w = u + g (LP_2fc(u) - LP_fc/2(u)) / 0.6,  G = 7.5 dB
       (the band term is exactly 0.6 with zero phase at fc, so before the
       trim the centre moves by G d dB).
   e = 0: a broadband tilt:
       w = u + g HP_2k(u),  G = 9 dB
       (before the trim lows keep their level and highs move by G d).

3. Loudness trim, a plain gain:
       y = w * 10**((L(d) - P(d, e)) / 20),
       L(d) = 0.75 d dB for d > 0, 0.6 d dB for d < 0
   where P is the power gain of step 2's filter on pink noise (mean of |H|^2
   over log-spaced frequencies 20 Hz .. 20 kHz). Broadband material therefore
   gets 0.75 dB louder when fully forward and 0.6 dB quieter when fully back,
   whatever the region. A first-order band has 6 dB/octave skirts, so a full
   trim would take back most of the boost; L(d) spends the loudness budget on
   keeping the region's change above 4 dB.

The one-poles are bilinear with prewarped corners, so the response at the
corners is the same at 96 and 192 kHz.
"""
import numpy as np
from scipy.signal import lfilter

DRIVE = 0.55
DRIVE_PER_DEPTH = 1.12
REGION_DB = 7.5
TILT_DB = 9.0
TILT_HZ = 2000.0
FRONT_LEVEL_DB = 0.75  # per unit of depth, d > 0
BACK_LEVEL_DB = 0.6    # per unit of depth, d < 0
LOWEST_FC = 250.0
DECADES_PER_EQ = 2.5
BAND_PEAK = 0.6  # |LP_2fc - LP_fc/2| at fc


def region_hz(eq):
    return LOWEST_FC * 10.0 ** (DECADES_PER_EQ * (eq - 0.2))


def one_pole_ba(fc, fs, highpass=False):
    k = np.tan(np.pi * fc / fs)
    a = [1.0, (k - 1.0) / (k + 1.0)]
    if highpass:
        return [1.0 / (1.0 + k), -1.0 / (1.0 + k)], a
    return [k / (1.0 + k), k / (1.0 + k)], a


def drive(depth):
    return DRIVE * DRIVE_PER_DEPTH ** depth


def filter_response(f, fs, eq, depth):
    """Complex response of step 2 at frequencies f (Hz)."""
    zi = np.exp(-2j * np.pi * np.asarray(f) / fs)

    def h(ba):
        b, a = ba
        return (b[0] + b[1] * zi) / (a[0] + a[1] * zi)

    if eq <= 0.0:
        g = 10.0 ** (TILT_DB * depth / 20.0) - 1.0
        return 1.0 + g * h(one_pole_ba(TILT_HZ, fs, highpass=True))
    fc = region_hz(eq)
    g = 10.0 ** (REGION_DB * depth / 20.0) - 1.0
    band = h(one_pole_ba(2.0 * fc, fs)) - h(one_pole_ba(fc / 2.0, fs))
    return 1.0 + g * band / BAND_PEAK


_PINK_F = np.geomspace(20.0, 20000.0, 256)


def trim_db(fs, eq, depth):
    p = np.mean(np.abs(filter_response(_PINK_F, fs, eq, depth)) ** 2)
    level = FRONT_LEVEL_DB * depth if depth > 0 else BACK_LEVEL_DB * depth
    return level - 10.0 * np.log10(p)


def process(x, fs, eq, depth):
    """x [..., T] float array, one knob setting -> y, same shape (float64)."""
    a = drive(depth)
    u = np.tanh(a * np.asarray(x, dtype=np.float64)) / a
    if eq <= 0.0:
        g = 10.0 ** (TILT_DB * depth / 20.0) - 1.0
        w = u + g * lfilter(*one_pole_ba(TILT_HZ, fs, highpass=True), u, axis=-1)
    else:
        fc = region_hz(eq)
        g = 10.0 ** (REGION_DB * depth / 20.0) - 1.0
        band = (lfilter(*one_pole_ba(2.0 * fc, fs), u, axis=-1)
                - lfilter(*one_pole_ba(fc / 2.0, fs), u, axis=-1))
        w = u + (g / BAND_PEAK) * band
    return w * 10.0 ** (trim_db(fs, eq, depth) / 20.0)


def batch(x, knobs, fs):
    """x [B, 2, T], knobs [B, 2] rows of [eqAmount, depthAmount] -> [B, 2, T]."""
    return np.stack([process(x[i], fs, float(k[0]), float(k[1]))
                     for i, k in enumerate(knobs)])
