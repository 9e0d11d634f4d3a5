"""The input filter's one knob-independent job: taking back what the
engine's upsampler does to the highs.

The engine brings the host signal up to the internal rate with the
framework's five-point Lagrange interpolator. At the usual ratio of 2
(48 -> 96 kHz, 96 -> 192 kHz) every second output sample is an input sample
and the ones between are interpolated half-way, from the three inputs before
and the two after, with the weights (3, -20, 90, 60, -5) / 128. Seen from the
internal rate that is the filter

    G(w) = (1 + sum_k g_k exp(-j w m_k)) / 2,   m_k = 5, 3, 1, -1, -3 (samples late),

which loses 0.7 dB at 15 kHz and 2.5 dB at 20 kHz from a 48 kHz host and bends
the phase by up to 12 degrees there. (Measured on the engine's resampler and
anti-alias filter in a row: this model plus a delay of 5 internal samples
matches it within 0.02 in amplitude below 20 kHz.)

The input filter runs at the internal rate right after the upsampler and is
the same for every knob setting, so a short correction C in front of the
learned kernel makes the whole plug-in flat again: C is the least-squares fit
of G C = exp(-j w DELAY) up to 0.4375 of the host rate (21 kHz at 48 kHz),
kept small above 0.5625 of it (27 kHz), where the anti-alias filter removes the
interpolator's images anyway. C adds DELAY internal samples (0.1 ms at 96 kHz).

The training material is band-limited and upsampled ideally, so training
never sees the interpolator; the correction goes in when a checkpoint is
written out as a model document.
"""
import numpy as np

LENGTH = 21
DELAY = 10
PASS_EDGE = 0.21875   # cycles per internal sample: 21 kHz at 96 kHz
STOP_EDGE = 0.28125   # 27 kHz at 96 kHz
STOP_WEIGHT = 0.05
HALF_WAY_WEIGHTS = np.array([3.0, -20.0, 90.0, 60.0, -5.0]) / 128.0
HALF_WAY_LATENESS = np.array([5, 3, 1, -1, -3])


def upsampler_response(w):
    """Complex response the 2x Lagrange upsampler leaves in the baseband."""
    w = np.asarray(w, dtype=np.float64)
    half_way = (HALF_WAY_WEIGHTS * np.exp(-1j * np.outer(w, HALF_WAY_LATENESS))).sum(axis=1)
    return (1.0 + half_way) / 2.0


def _fir_response(w, n):
    return np.exp(-1j * np.outer(w, np.arange(n)))


def taps():
    """The correction as an impulse response, LENGTH taps, causal."""
    w_pass = np.linspace(0.0, 2.0 * np.pi * PASS_EDGE, 800)
    w_stop = np.linspace(2.0 * np.pi * STOP_EDGE, np.pi, 300)
    system = np.vstack([_fir_response(w_pass, LENGTH) * upsampler_response(w_pass)[:, None],
                        STOP_WEIGHT * _fir_response(w_stop, LENGTH)])
    wanted = np.concatenate([np.exp(-1j * w_pass * DELAY), np.zeros_like(w_stop)])
    # Real taps: fit real and imaginary parts together.
    c, *_ = np.linalg.lstsq(np.vstack([system.real, system.imag]),
                            np.concatenate([wanted.real, wanted.imag]), rcond=None)
    return c / (c.sum() * upsampler_response([0.0]).real[0])


def apply_to_kernel(weight):
    """weight: the model's input kernel as PyTorch stores it (last tap = the
    current sample) -> the same with the correction in front, same length."""
    w = np.asarray(weight, dtype=np.float64)
    corrected = np.convolve(w[::-1], taps())[:len(w)]
    return corrected[::-1].copy()


def corrected_response(w):
    return upsampler_response(w) * (_fir_response(w, LENGTH) @ taps()) * np.exp(1j * w * DELAY)


if __name__ == "__main__":
    f = np.linspace(1e-4, 20.0 / 96.0, 2001)
    before, after = upsampler_response(2 * np.pi * f), corrected_response(2 * np.pi * f)
    print("taps:", np.array2string(taps(), precision=5, max_line_width=100))
    for name, h in (("upsampler alone", before), ("with the correction", after)):
        print(f"{name}, 0 .. 20 kHz from 48 kHz: {20 * np.log10(np.abs(h).min()):+.3f} .. "
              f"{20 * np.log10(np.abs(h).max()):+.3f} dB")
    print(f"the correction's phase error against its delay: {np.degrees(np.abs(np.angle(after)).max()):.2f} degrees")
