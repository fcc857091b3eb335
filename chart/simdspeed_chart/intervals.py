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
each, the pooled interval holds the next process's median whatever the shape of
their spread: of the P medians sorted, the j-th smallest and the j-th largest hold
the next of P + 1 processes alike (any one as likely as another to come out
highest) with probability (P + 1 - 2j) / (P + 1). j is the largest whose share is
at least POOLED_LEVEL (90%, from POOLED_FROM = 19 processes on), else 1, the range
of the medians, which holds (P - 1) / (P + 1): 67% with 5 processes. The spread
between processes has tails too heavy for an interval made from it (docs/intervals.md).
The calibration tool (tools/calibrate_intervals.py) measures both with these
functions."""

import math
import statistics
from fractions import Fraction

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
# The share of next processes' medians the pooled interval is to hold, and the
# fewest processes whose medians' range holds it: (P - 1) / (P + 1) >= 90% from 19 on.
POOLED_LEVEL = Fraction(9, 10)
POOLED_FROM = math.ceil((1 + POOLED_LEVEL) / (1 - POOLED_LEVEL))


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


def pooled_rank(count):
    """j of the pooled interval of count medians: the largest j >= 1 whose share
    (count + 1 - 2j) / (count + 1) is at least POOLED_LEVEL, else 1 (their range)."""
    return max(1, math.floor((count + 1) * (1 - POOLED_LEVEL) / 2))


def pooled_share(count):
    """The share of next processes' medians the pooled interval of count medians
    holds, (count + 1 - 2j) / (count + 1); None below LEAST_REPETITIONS."""
    if count < LEAST_REPETITIONS:
        return None
    return (count + 1 - 2 * pooled_rank(count)) / (count + 1)


def pooled_interval(medians):
    """(low, high), the j-th smallest and j-th largest of the medians of several
    processes (one each, j = pooled_rank), which holds the next process's median
    with pooled_share; None below LEAST_REPETITIONS of them."""
    if len(medians) < LEAST_REPETITIONS:
        return None
    ordered = sorted(medians)
    j = pooled_rank(len(ordered))
    return ordered[j - 1], ordered[-j]


def is_wide(bounds, median=None):
    """Whether the interval (low, high) is wider than WIDE_ABOVE of the figure's
    median; without it, of the interval's centre, a symmetric interval's median."""
    if bounds is None:
        return False
    low, high = bounds
    if median is None:
        median = (low + high) / 2
    return median > 0 and (high - low) / median > WIDE_ABOVE


def differ(first, later):
    """Whether two runs' figures differ beyond their noise: their intervals do not
    overlap (touching ones do); None where either has no interval."""
    if first is None or later is None:
        return None
    return first[1] < later[0] or later[1] < first[0]
