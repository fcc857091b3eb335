"""What the chart and the table say of the figures' intervals (intervals.py): the
lines above and below the table, the chart's footer, and a cell's text."""

from .figures import BEST
from .intervals import LEAST_REPETITIONS, WIDE_ABOVE, is_wide

# The mark after a figure whose interval is wide, and after a ratio whose runs differ beyond their noise.
WIDE_MARK = "~"
DIFFERS = "differs"
# What the JSON says of the intervals.
ABOUT = {"statistic": "next-run median, 90%", "least_repetitions": LEAST_REPETITIONS, "wide_above": WIDE_ABOVE}

INTERVAL_LINE = (f"[low, high]: the interval meant to hold the next run's median of as many repetitions (90%), "
                 f"from each repetition's values (a derived speedup's from its derived values); "
                 f"{WIDE_MARK}: wide, more than {WIDE_ABOVE:.0%} of its median: not a figure to quote alone")
DIFFER_LINE = "{differ} of {compared} figures differ beyond their noise: \"{word}\" after {after}"
# What "differs" follows: in the working-set table, a ratio of two runs; in the
# threads table, whose runs are on lines of their own, a later run's figure.
AFTER_RATIO = "a ratio whose runs' intervals do not overlap"
AFTER_LATER_RUN = ("a later run's figure whose interval does not overlap the first run's at the same row, size, "
                   "thread count and width")
BEST_LINE = ("best: no intervals: an interval is meant to hold the next run's median, which --statistic median "
             "quotes")
FOOTER_BARS = (f"bars: the interval meant to hold the next run's median (90%); a hollow ring: wide, more than "
               f"{WIDE_ABOVE:.0%} of its median")


def fewer_line(runs):
    """The line, once, that some figure has no interval: its benchmark has fewer
    repetitions than one needs (runs: the labels of the runs of such figures, or
    None for a table of one run)."""
    which = f" ({', '.join(runs)})" if runs else ""
    return f"intervals need {LEAST_REPETITIONS} repetitions: none where a benchmark has fewer{which}"


def title_lines(statistic, any_interval, differ, compared, after=AFTER_RATIO):
    """The lines above a table of intervals: what they are and, of two runs or
    more, how many of the figures compared differ beyond their noise (after: what
    the word follows)."""
    if statistic == BEST:
        return [BEST_LINE]
    if not any_interval:
        return []
    return [INTERVAL_LINE] + ([DIFFER_LINE.format(differ=differ, compared=compared, word=DIFFERS, after=after)]
                              if compared else [])


def footer_lines(any_interval, fewer, several):
    """The chart's footer lines on the intervals: what the bars and rings are, where
    some figure drawn has one, and that intervals need more repetitions, where some
    has none for that (fewer: the labels of the runs of such figures; several:
    whether the chart has more than one run)."""
    return ([FOOTER_BARS] if any_interval else []) + ([fewer_line(fewer if several else None)] if fewer else [])


def cell_text(number, bounds, differs):
    """A number of the table (three decimals) with its interval and its wide mark,
    or, a ratio of two runs, with "differs" where they differ beyond their noise."""
    text = f"{number:.3f}"
    if bounds is not None:
        text += f" [{bounds[0]:.3f}, {bounds[1]:.3f}]" + (WIDE_MARK if is_wide(bounds, number) else "")
    return text + (f" {DIFFERS}" if differs else "")
