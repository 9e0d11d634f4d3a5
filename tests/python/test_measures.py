"""The measures every sound promise rests on, against values from outside the
code: the loudness standard's published coefficients and test signals, the
air absorption formulas of ISO 9613-1, and plain arithmetic for the ESR."""
import unittest

import numpy as np
import torch

from tools.model import measures, promises, target


def stereo_sine(rate: float, parts) -> np.ndarray:
    """A 1 kHz sine in both channels, in parts of (seconds, peak dBFS), phase continuous."""
    amp = np.concatenate([np.full(int(round(s * rate)), 10 ** (db / 20)) for s, db in parts])
    x = amp * np.sin(2 * np.pi * 1000.0 * np.arange(len(amp)) / rate)
    return np.stack([x, x])


class Loudness(unittest.TestCase):
    def test_k_weighting_at_48_khz_is_the_standards_filter(self):
        # ITU-R BS.1770-4, tables 1 and 2.
        (shelf_b, shelf_a), (hp_b, hp_a) = measures.k_weighting(48000.0)
        np.testing.assert_allclose(shelf_b, [1.53512485958697, -2.69169618940638, 1.19839281085285], atol=1e-12)
        np.testing.assert_allclose(shelf_a, [1.0, -1.69065929318241, 0.73248077421585], atol=1e-12)
        np.testing.assert_allclose(hp_b, [1.0, -2.0, 1.0], atol=1e-12)
        np.testing.assert_allclose(hp_a, [1.0, -1.99004745483398, 0.99007225036621], atol=1e-12)

    def test_ebu_tech_3341_cases(self):
        # EBU Tech 3341 (2016) test cases 1 to 5: stereo 1 kHz sines, each to
        # read -23 (or -33) LUFS within 0.1 LU; 3 to 5 need both gates right.
        cases = [
            ([(20, -23)], -23.0),
            ([(20, -33)], -33.0),
            ([(10, -36), (60, -23), (10, -36)], -23.0),
            ([(10, -72), (10, -36), (60, -23), (10, -36), (10, -72)], -23.0),
            ([(20, -26), (20.1, -20), (20, -26)], -23.0),
        ]
        for number, (parts, want) in enumerate(cases, 1):
            with self.subTest(case=number):
                got = measures.integrated_loudness(stereo_sine(48000.0, parts), 48000.0)
                self.assertAlmostEqual(got, want, delta=0.1)

    def test_every_rate_the_tools_measure_at_reads_the_same(self):
        for rate in (44100.0, 48000.0, 96000.0, 192000.0):
            with self.subTest(rate=rate):
                got = measures.integrated_loudness(stereo_sine(rate, [(3, -23)]), rate)
                self.assertAlmostEqual(got, -23.0, delta=0.1)

    def test_silence_and_gated_out_signals_have_no_loudness(self):
        self.assertEqual(measures.integrated_loudness(np.zeros((2, 48000)), 48000.0), -np.inf)
        self.assertEqual(measures.integrated_loudness(stereo_sine(48000.0, [(2, -75)]), 48000.0), -np.inf)


class Decibels(unittest.TestCase):
    def test_amplitude_ratios(self):
        # Ten times the amplitude is 20 dB, twice 6.0206 dB (20 log10 2); silence has a floor.
        for ratio, want in ((1.0, 0.0), (10.0, 20.0), (0.1, -20.0), (2.0, 6.0206), (np.float32(0.5), -6.0206), (0.0, -600.0)):
            self.assertAlmostEqual(measures.db(ratio), want, places=4, msg=str(ratio))


class ErrorToSignal(unittest.TestCase):
    def test_known_ratios(self):
        rng = np.random.default_rng(3)
        t = rng.standard_normal((2, 2, 500))
        scale = np.array([0.9, 0.5])[:, None, None]
        # Per leading index: the error of a 0.9 and a 0.5 copy is 1 % and 25 % of the signal.
        np.testing.assert_allclose(measures.esr(scale * t, t), [0.01, 0.25], rtol=1e-12)
        np.testing.assert_allclose(measures.esr(t, t), [0.0, 0.0], atol=0.0)
        np.testing.assert_allclose(measures.esr(np.zeros_like(t), t), [1.0, 1.0], rtol=1e-12)

    def test_pre_emphasis_weighs_the_error_by_1_minus_0_85_z(self):
        t = np.sin(np.arange(1000) * 0.3)[None, :]
        offset = 0.1  # a DC error: after 1 - 0.85 z^-1 it is 0.015 a sample
        e = t[:, 1:] - 0.85 * t[:, :-1]
        want = 999 * 0.015 ** 2 / np.sum(e ** 2)
        self.assertAlmostEqual(float(measures.esr(t + offset, t, measures.PRE_EMPHASIS)), want, places=12)

    def test_torch_and_numpy_agree(self):
        rng = np.random.default_rng(4)
        y, t = rng.standard_normal((3, 2, 256)), rng.standard_normal((3, 2, 256))
        np.testing.assert_allclose(measures.esr(torch.from_numpy(y), torch.from_numpy(t), 0.85).numpy(),
                                   measures.esr(y, t, 0.85), rtol=1e-12)


def iso_9613_1_db_per_m(f, celsius=20.0, relative_humidity=50.0, kpa=101.325):
    """ISO 9613-1:1993, equations 3 to 5 and B.1 to B.3."""
    pr, t0, t01 = 101.325, 293.15, 273.16
    t = celsius + 273.15
    pa = kpa / pr
    c = -6.8346 * (t01 / t) ** 1.261 + 4.6151
    h = relative_humidity * 10.0 ** c / pa  # molar concentration of water vapour, %
    fr_o = pa * (24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h))
    fr_n = pa * (t / t0) ** -0.5 * (9.0 + 280.0 * h * np.exp(-4.170 * ((t / t0) ** (-1.0 / 3.0) - 1.0)))
    return 8.686 * f ** 2 * (1.84e-11 / pa * (t / t0) ** 0.5 + (t / t0) ** -2.5 * (
        0.01275 * np.exp(-2239.1 / t) / (fr_o + f ** 2 / fr_o)
        + 0.1068 * np.exp(-3352.0 / t) / (fr_n + f ** 2 / fr_n)))


class AirAbsorption(unittest.TestCase):
    F = np.geomspace(1000.0, 10000.0, 41)

    def test_the_promises_use_iso_9613_1(self):
        np.testing.assert_allclose(promises.iso_air_db_per_m(self.F), iso_9613_1_db_per_m(self.F), rtol=1e-9)

    def test_back_follows_iso_9613_1_within_a_db_from_1_to_10_khz(self):
        # Against 1 kHz, as the promise measures it, at every distance the air
        # filter was fitted for and at both internal rates.
        iso = iso_9613_1_db_per_m(self.F) - iso_9613_1_db_per_m(1000.0)
        for fs in (96000.0, 192000.0):
            for metres in (5.0, 10.0, 20.0, 40.0):
                depth = -metres / target.METRES_PER_DEPTH
                with self.subTest(fs=fs, metres=metres):
                    db = 20 * np.log10(np.abs(target.filter_response(self.F, fs, 0.0, depth)))
                    np.testing.assert_array_less(np.abs((db - db[0]) + iso * metres), 1.0)


class TargetAtDepthZero(unittest.TestCase):
    def test_depth_zero_is_the_drive_alone_at_every_mark(self):
        rng = np.random.default_rng(5)
        x = rng.uniform(-1.5, 1.5, (2, 4000))
        drive = np.tanh(target.DRIVE * x) / target.DRIVE
        f = np.geomspace(10.0, 40000.0, 60)
        for fs in (96000.0, 192000.0):
            for eq in (0.0, 0.2, 0.4, 0.5, 0.6, 0.8):
                with self.subTest(fs=fs, eq=eq):
                    np.testing.assert_array_equal(target.process(x, fs, eq, 0.0), drive)
                    np.testing.assert_array_equal(target.filter_response(f, fs, eq, 0.0), np.ones(len(f)))
                    self.assertEqual(target.trim_db(fs, eq, 0.0), 0.0)

    def test_depth_zero_is_where_both_directions_meet(self):
        # A step either side of 0 moves the response by a hair, not a jump.
        f = np.geomspace(20.0, 20000.0, 40)
        for eq in (0.0, 0.2, 0.8):
            for depth in (-1e-4, 1e-4):
                with self.subTest(eq=eq, depth=depth):
                    r = target.filter_response(f, 96000.0, eq, depth) * 10 ** (target.trim_db(96000.0, eq, depth) / 20)
                    self.assertLess(np.max(np.abs(20 * np.log10(np.abs(r)))), 0.01)


if __name__ == "__main__":
    unittest.main()
