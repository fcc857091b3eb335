"""The interval of a figure meant to hold the next run's median, whether it is
wide, and whether two runs' figures differ beyond their noise.

Of the n repetition values x of one figure (n >= LEAST_REPETITIONS, none below):
the median m, the spread of one repetition s = 1.4826 x the median absolute
deviation from m (robust to an outlier), and the half-width
t(0.95, n - 1) x s x sqrt(pi / n): the median of n values varies by about
(pi / 2) s^2 / n, so the difference of this run's median and the next run's of as
many repetitions by pi s^2 / n. The interval [m - h, m + h] holds the next run's
median 90% of the time, where repetitions vary as they do within the run;
simdspeed-stats reports the same interval of every counter (its interval_low
and interval_high aggregates).

Of P processes of one selection (P >= LEAST_REPETITIONS), each figure's median in
each, the pooled interval is meant to hold the next process's median: the median m
of the P medians, s their spread as above, and the half-width
t(0.95, P - 1) x s x sqrt(1 + pi / (2 P)): one more process's median predicted
from the median of P of them, which varies by about (pi / 2) s^2 / P. The
calibration tool (tools/calibrate_intervals.py) measures both with these
functions."""

import math
import statistics

LEAST_REPETITIONS = 3
# Student's 0.95 quantile for 1, 2, ..., 30 degrees of freedom; the normal's beyond.
T_QUANTILES_0_95 = (6.314, 2.92, 2.353, 2.132, 2.015, 1.943, 1.895, 1.86, 1.833, 1.812,
                    1.796, 1.782, 1.771, 1.761, 1.753, 1.746, 1.74, 1.734, 1.729, 1.725,
                    1.721, 1.717, 1.714, 1.711, 1.708, 1.706, 1.703, 1.701, 1.699, 1.697)
NORMAL_0_95 = 1.645
# The median absolute deviation times this is the standard deviation of normal values.
MAD_TO_SIGMA = 1.4826
# A figure whose interval is wider than this share of its median is not one to quote alone.
WIDE_ABOVE = 0.10


def t_quantile(degrees):
    return T_QUANTILES_0_95[degrees - 1] if degrees <= len(T_QUANTILES_0_95) else NORMAL_0_95


def around(values, factor):
    """(low, high): the values' median plus and minus t(0.95, n - 1) x their spread x factor."""
    m = statistics.median(values)
    spread = MAD_TO_SIGMA * statistics.median(abs(value - m) for value in values)
    half = t_quantile(len(values) - 1) * spread * factor
    return m - half, m + half


def interval(values):
    """(low, high) of the figure of these repetitions; None below LEAST_REPETITIONS."""
    if len(values) < LEAST_REPETITIONS:
        return None
    return around(values, math.sqrt(math.pi / len(values)))


def pooled_interval(medians):
    """(low, high) meant to hold the next process's median, from the medians of
    several processes (one each); None below LEAST_REPETITIONS of them."""
    if len(medians) < LEAST_REPETITIONS:
        return None
    return around(medians, math.sqrt(1 + math.pi / (2 * len(medians))))


def is_wide(bounds):
    """Whether the interval (low, high) is wider than WIDE_ABOVE of its median, its centre."""
    if bounds is None:
        return False
    low, high = bounds
    median = (low + high) / 2
    return median > 0 and (high - low) / median > WIDE_ABOVE


def differ(first, later):
    """Whether two runs' figures differ beyond their noise: their intervals do not
    overlap (touching ones do); None where either has no interval."""
    if first is None or later is None:
        return None
    return first[1] < later[0] or later[1] < first[0]
