"""The intervals the calibration compares, from one figure's values: the chart's own
statistics (simdspeed_chart.intervals), one implementation for both.

- next_median_interval: the interval of one process's n repetitions (n >= 3), meant
  to hold the next median of as many, m +- t(0.95, n-1) x s x sqrt(pi / n), s =
  1.4826 x the median absolute deviation from the median m;
- pooled_medians_interval: from the medians of P processes (P >= 3), meant to hold
  the next process's median, m +- t(0.95, P-1) x s x sqrt(1 + pi/(2P)) (what
  simdspeed-chart --pool quotes);
- pooled_repetitions_interval: from the repetitions of several processes pooled (n
  of them), for the next median of r: the same reasoning, sqrt(pi/2 (1/n + 1/r)).

Below 3 values there is none."""

import math
import statistics

from simdspeed_chart.intervals import (LEAST_REPETITIONS, T_QUANTILES_0_95, around, interval as next_median_interval,
                                       pooled_interval as pooled_medians_interval, t_quantile)

__all__ = ("LEAST_REPETITIONS", "T_QUANTILES_0_95", "t_quantile", "median", "next_median_interval",
           "pooled_medians_interval", "pooled_repetitions_interval")

def median(values):
    if not values:
        raise ValueError("the median of no values")
    return statistics.median(values)


def pooled_repetitions_interval(values, repetitions):
    """The next process's median of `repetitions` values, from the repetition values of
    several processes pooled (n of them): sqrt(pi/2 x (1/n + 1/repetitions)). With the
    values of one process alone (n = repetitions) it is next_median_interval."""
    n = len(values)
    if n < LEAST_REPETITIONS or repetitions < 1:
        return None
    return around(values, math.sqrt(math.pi / 2 * (1 / n + 1 / repetitions)))
