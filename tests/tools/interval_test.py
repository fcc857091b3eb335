#!/usr/bin/env python3
"""The calibration tool's interval statistic against the table of samples shared by every
implementation of it (tests/support/interval_cases.json), to 1e-12, and its pooled forms
(the pooled medians' on the table's own section of them)."""

import json
import math
import os
import sys
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

from simdspeed_calibration import interval  # noqa: E402

with open(os.path.join(HERE, "..", "support", "interval_cases.json"), encoding="utf-8") as source:
    TABLE = json.load(source)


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
                if case["interval"] is None:
                    self.assertIsNone(found)
                else:
                    for got, expected in zip(found, case["interval"]):
                        self.assertAlmostEqual(got, expected, delta=1e-12)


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
            ("pooled medians of 3", interval.pooled_medians_interval([1.0, 4.0, 2.0]),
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
                            ("repetitions of 2", interval.pooled_repetitions_interval([1.0, 2.0], 6)),
                            ("none", interval.next_median_interval([]))]:
            with self.subTest(what=what):
                self.assertIsNone(found)


if __name__ == "__main__":
    unittest.main()
