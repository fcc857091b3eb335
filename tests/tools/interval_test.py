#!/usr/bin/env python3
"""The calibration tool's interval statistic against the table of samples shared by every
implementation of it (tests/support/interval_cases.json), to 1e-12, and its pooled forms
(the pooled medians', the chart's own, on the table's own section of them; the MAD-based
one --pool quoted before on cases of its own)."""

import json
import math
import os
import sys
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

from simdspeed_calibration import interval  # noqa: E402
from simdspeed_chart import intervals as chart_intervals  # noqa: E402  (on the path by simdspeed_calibration)

with open(os.path.join(HERE, "..", "support", "interval_cases.json"), encoding="utf-8") as source:
    TABLE = json.load(source)

FORTY = ([0.95, 1.02, 0.98, 1.05, 1.01, 0.97, 1.04, 1.0, 0.96, 1.03, 0.99] * 4)[:40]
# The pooled medians' MAD-based interval: (case, medians, (low, high) or None).
MAD_CASES = [
    ("two processes: too few", [2.0, 2.1], None),
    ("three processes, the fewest", [2.0, 2.1, 2.01], (1.9565629893881813, 2.063437010611818)),
    ("five processes", [3.71, 3.65, 3.78, 3.7, 3.74], (3.601293265098655, 3.818706734901345)),
    ("five alike", [1.5, 1.5, 1.5, 1.5, 1.5], (1.5, 1.5)),
    ("five with one process far off", [3.71, 3.65, 3.78, 3.7, 9.0], (3.4925865301973116, 3.9274134698026884)),
    ("ten processes", [1.0, 1.02, 0.98, 1.01, 0.99, 1.03, 0.97, 1.0, 1.02, 0.99],
     (0.9561510352540636, 1.0438489647459364)),
    ("forty processes", FORTY, (0.9254109065032238, 1.0745890934967763)),
]


class TheContractsTable(unittest.TestCase):
    def test_every_case(self):
        for case in TABLE["cases"]:
            with self.subTest(case=case["case"]):
                found = interval.next_median_interval(case["samples"])
                if case["interval"] is None:
                    self.assertIsNone(found)
                else:
                    self.assertIsNotNone(found)
                    for got, expected in zip(found, case["interval"]):
                        self.assertAlmostEqual(got, expected, delta=1e-12)

    def test_its_t_quantiles_and_least_repetitions(self):
        self.assertEqual(list(interval.T_QUANTILES_0_95), TABLE["t_quantiles_0_95"])
        self.assertEqual(interval.LEAST_REPETITIONS, TABLE["least_repetitions"])
        self.assertEqual(interval.t_quantile(31), 1.645)
        self.assertEqual(interval.t_quantile(30), 1.697)

    def test_order_does_not_matter(self):
        for case in TABLE["cases"]:
            if case["interval"] is not None:
                with self.subTest(case=case["case"]):
                    self.assertEqual(interval.next_median_interval(case["samples"]),
                                     interval.next_median_interval(list(reversed(case["samples"]))))


class ThePooledForms(unittest.TestCase):
    def test_pooled_medians_on_the_contracts_table(self):
        for case in TABLE["pooled_medians"]["cases"]:
            with self.subTest(case=case["case"]):
                found = interval.pooled_medians_interval(case["medians"])
                share = interval.pooled_share(len(case["medians"]))
                if case["interval"] is None:
                    self.assertIsNone(found)
                    self.assertIsNone(share)
                else:
                    self.assertEqual(len(found), 2)
                    for got, expected in zip(found, case["interval"]):
                        self.assertAlmostEqual(got, expected, delta=1e-12)
                    self.assertAlmostEqual(share, case["holds"], delta=1e-12)
                    self.assertEqual(interval.pooled_medians_interval(list(reversed(case["medians"]))), found)

    def test_pooled_medians_is_what_the_chart_quotes(self):
        self.assertIs(interval.pooled_medians_interval, chart_intervals.pooled_interval)
        self.assertIs(interval.pooled_share, chart_intervals.pooled_share)

    def test_pooled_medians_mad(self):
        for what, medians, expected in MAD_CASES:
            with self.subTest(case=what):
                found = interval.pooled_medians_mad_interval(medians)
                if expected is None:
                    self.assertIsNone(found)
                else:
                    for got, bound in zip(found, expected, strict=True):
                        self.assertAlmostEqual(got, bound, delta=1e-12)


    # (values, repetitions of the next median, expected half-width over the spread s x t)
    def test_pooled_repetitions_of_one_process_is_the_contracts(self):
        for case in TABLE["cases"]:
            if case["interval"] is not None:
                with self.subTest(case=case["case"]):
                    samples = case["samples"]
                    for got, expected in zip(interval.pooled_repetitions_interval(samples, len(samples)),
                                             case["interval"]):
                        self.assertAlmostEqual(got, expected, delta=1e-12)

    def test_half_widths(self):
        # 3 values 1, 2, 4: median 2, deviations 1, 0, 2, spread 1.4826; t(2) = 2.92
        rows = [
            ("pooled medians of 3, MAD", interval.pooled_medians_mad_interval([1.0, 4.0, 2.0]),
             2.92 * 1.4826 * math.sqrt(1 + math.pi / 6)),
            ("pooled repetitions, 3 for a next median of 6", interval.pooled_repetitions_interval([1.0, 4.0, 2.0], 6),
             2.92 * 1.4826 * math.sqrt(math.pi / 2 * (1 / 3 + 1 / 6))),
        ]
        for what, bounds, half in rows:
            with self.subTest(what=what):
                self.assertAlmostEqual(bounds[0], 2.0 - half, delta=1e-12)
                self.assertAlmostEqual(bounds[1], 2.0 + half, delta=1e-12)

    def test_too_few(self):
        for what, found in [("medians of 2", interval.pooled_medians_interval([1.0, 2.0])),
                            ("medians of 2, MAD", interval.pooled_medians_mad_interval([1.0, 2.0])),
                            ("repetitions of 2", interval.pooled_repetitions_interval([1.0, 2.0], 6)),
                            ("none", interval.next_median_interval([]))]:
            with self.subTest(what=what):
                self.assertIsNone(found)


if __name__ == "__main__":
    unittest.main()
