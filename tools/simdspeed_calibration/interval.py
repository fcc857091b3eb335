"""The intervals the calibration compares, from one figure's values: the chart's own
statistics (simdspeed_chart.intervals), one implementation for both.

- next_median_interval: the interval of one process's n repetitions (n >= 3), meant
  to hold the next median of as many, m +- t(0.95, n-1) x s x sqrt(pi / n), s =
  1.4826 x the median absolute deviation from the median m;
- pooled_medians_interval: from the medians of P processes (P >= 3), the j-th
  smallest to the j-th largest, which holds the next process's median with
  pooled_share(P) = (P + 1 - 2j)/(P + 1) whatever their spread: their range below 39
  processes (what simdspeed-chart --pool quotes);
- pooled_medians_mad_interval: the interval --pool quoted before, from the same
  medians' spread, m +- t(0.95, P-1) x s x sqrt(1 + pi/(2P)), meant to hold 90%
  where the medians spread as a normal does; kept beside it to show what the
  spread's tails do to it (docs/intervals.md);
- pooled_repetitions_interval: from the repetitions of several processes pooled (n
  of them), for the next median of r: the same reasoning, sqrt(pi/2 (1/n + 1/r)).

Below 3 values there is none."""

import math
import statistics

from simdspeed_chart.intervals import (LEAST_REPETITIONS, T_QUANTILES_0_95, around, interval as next_median_interval,
                                       pooled_interval as pooled_medians_interval, pooled_share, t_quantile)

__all__ = ("LEAST_REPETITIONS", "T_QUANTILES_0_95", "t_quantile", "median", "next_median_interval",
           "pooled_medians_interval", "pooled_share", "pooled_medians_mad_interval", "pooled_repetitions_interval")


def median(values):
    if not values:
        raise ValueError("the median of no values")
    return statistics.median(values)


def pooled_medians_mad_interval(medians):
    """From the medians of P processes: their median plus and minus t(0.95, P - 1) x
    their spread x sqrt(1 + pi/(2P)), one more process's median predicted from the
    median of P of them; None below LEAST_REPETITIONS."""
    if len(medians) < LEAST_REPETITIONS:
        return None
    return around(medians, math.sqrt(1 + math.pi / (2 * len(medians))))


def pooled_repetitions_interval(values, repetitions):
    """The next process's median of `repetitions` values, from the repetition values of
    several processes pooled (n of them): sqrt(pi/2 x (1/n + 1/repetitions)). With the
    values of one process alone (n = repetitions) it is next_median_interval."""
    n = len(values)
    if n < LEAST_REPETITIONS or repetitions < 1:
        return None
    return around(values, math.sqrt(math.pi / 2 * (1 / n + 1 / repetitions)))
