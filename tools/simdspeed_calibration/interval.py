"""The interval meant to hold the next run's median of the same number of repetitions.

Of n values x (n >= 3): m = median(x), s = 1.4826 x median(|x_i - m|) (the spread of one
repetition, robust to an outlier), half-width t(0.95, n-1) x s x sqrt(pi / n): each of
two medians of n values varies as (pi/2) s^2 / n, so their difference as pi s^2 / n.
[m - h, m + h] holds the next median with 90% (two-sided). Below 3 values there is none.

The same reasoning gives the pooled forms: the next median of r values predicted from a
centre of n values is sqrt(pi/2 (1/n + 1/r)) s from it (pooled repetitions); the next
value predicted from n values, each a process's median, is sqrt(1 + pi/(2n)) s from
their median (pooled medians)."""

import math

LEAST_REPETITIONS = 3

# Student's t, 0.95 quantile, for 1 to 30 degrees of freedom; 1.645 beyond.
T_QUANTILES_0_95 = (
    6.314, 2.920, 2.353, 2.132, 2.015, 1.943, 1.895, 1.860, 1.833, 1.812,
    1.796, 1.782, 1.771, 1.761, 1.753, 1.746, 1.740, 1.734, 1.729, 1.725,
    1.721, 1.717, 1.714, 1.711, 1.708, 1.706, 1.703, 1.701, 1.699, 1.697,
)
T_BEYOND = 1.645
MAD_TO_SIGMA = 1.4826


def t_quantile(degrees_of_freedom):
    if degrees_of_freedom < 1:
        raise ValueError("t needs at least one degree of freedom")
    if degrees_of_freedom > len(T_QUANTILES_0_95):
        return T_BEYOND
    return T_QUANTILES_0_95[degrees_of_freedom - 1]


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        raise ValueError("the median of no values")
    middle = n // 2
    return ordered[middle] if n % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def spread(values, centre):
    """1.4826 x the median absolute deviation from centre: one value's standard deviation
    where the values are normal, and robust to an outlier."""
    return MAD_TO_SIGMA * median([abs(x - centre) for x in values])


def _around(values, factor):
    m = median(values)
    h = t_quantile(len(values) - 1) * spread(values, m) * factor
    return (m - h, m + h)


def next_median_interval(values):
    """The contract's interval of one process's repetition values, or None below 3."""
    n = len(values)
    if n < LEAST_REPETITIONS:
        return None
    return _around(values, math.sqrt(math.pi / n))


def pooled_repetitions_interval(values, repetitions):
    """The next process's median of `repetitions` values, from the repetition values of
    several processes pooled (n of them): sqrt(pi/2 x (1/n + 1/repetitions)). With the
    values of one process alone (n = repetitions) it is next_median_interval."""
    n = len(values)
    if n < LEAST_REPETITIONS or repetitions < 1:
        return None
    return _around(values, math.sqrt(math.pi / 2 * (1 / n + 1 / repetitions)))


def pooled_medians_interval(medians):
    """The next process's median, from the medians of several processes (one each):
    a prediction of one more value of theirs, sqrt(1 + pi / (2 n))."""
    n = len(medians)
    if n < LEAST_REPETITIONS:
        return None
    return _around(medians, math.sqrt(1 + math.pi / (2 * n)))
