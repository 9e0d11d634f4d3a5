"""The training loss's bookkeeping: each term's windows where the batch says,
and a weight that has nothing to score refused rather than ignored."""
import unittest

import numpy as np
import torch

from tools.model import terms
from tools.model.train import parse_args

RATE, LENGTH, WINDOW = 96000, 256, 512


def build(*flags):
    args = parse_args(["--length", str(LENGTH), "--batch", "3"] + list(flags))
    audio = np.random.default_rng(1).standard_normal((2, 20000)) * 0.1
    return terms.build(args, terms.Run(RATE, LENGTH, WINDOW, audio, None))


def output(batch, gain):
    """The scored part of a model that is the target times gain."""
    x, _ = batch.signals()
    want = torch.from_numpy(x[:, :, -LENGTH:]).float()
    return terms.Output(gain * want, want, want[:0], None, float(RATE), np.random.default_rng(2))


class Terms(unittest.TestCase):
    def test_each_term_finds_its_own_windows(self):
        loss_terms = build("--flat-windows", "2", "--edge-windows", "4", "--tone-windows", "5")
        batch = terms.Batch()
        for term in loss_terms:
            term.draw(np.random.default_rng(3), batch, 0)
        by_name = {type(t).__name__: t for t in loss_terms}
        self.assertEqual(batch.size, 3 + 2 + 4 + 5)
        self.assertEqual(by_name["FlatNoise"].at, slice(3, 5))
        self.assertEqual(by_name["EdgeWindows"].at, slice(5, 9))
        self.assertEqual(by_name["LoudTones"].at, slice(9, 14))
        x, knobs = batch.signals()
        self.assertEqual(x.shape, (14, 2, WINDOW))
        np.testing.assert_array_equal(knobs[3:5, 1], 0.0)  # the noise at Depth 0
        self.assertTrue(np.all(np.isin(np.abs(knobs[5:9, 1]), [2 / 3, 1.0])))  # the edges at |Depth| 10 and 15

    def test_level_weight_scores_the_noise_windows_on_its_own(self):
        loss_terms = build("--flat-windows", "2", "--level-weight", "3")
        batch = terms.Batch()
        for term in loss_terms:
            term.draw(np.random.default_rng(3), batch, 0)
        flat = next(t for t in loss_terms if isinstance(t, terms.FlatNoise))
        parts = flat.score(output(batch, 10 ** (1 / 20)))  # 1 dB too loud everywhere
        self.assertEqual(len(parts), 1)
        self.assertAlmostEqual(float(parts[0]), 3.0, places=3)

    def test_weights_with_nothing_to_score_are_refused(self):
        for flags in (["--level-weight", "3"], ["--flat-weight", "1"], ["--edge-db-weight", "0.05"],
                      ["--step-weight", "10"], ["--sine-weight", "3"], ["--quiet-tone-weight", "0.1"],
                      ["--harmonic-weight", "200"], ["--drive-weight", "0.03"], ["--linear-weight", "40"],
                      ["--linear-programme", "40"], ["--linear-zero-weight", "100"],
                      ["--tone-windows", "2", "--zero-tones", "3"]):
            with self.subTest(flags=flags), self.assertRaises(SystemExit):
                build(*flags)


if __name__ == "__main__":
    unittest.main()
