"""The figures the chart quotes of every size, by one rule for both statistics.

A benchmark's own figures are the statistic of its repetitions (figures.quoted):
the median of each, or the figures of its best repetition. A speedup that a form
measures against another benchmark's is derived from the figure quoted of that
one, so that every ratio the table shows is the ratio of the figures it shows,
of one statistic:

- a wider form's speedup is the 128-bit speedup quoted at that size times the
  form's over_128 (its packed rate over the 128-bit one timed beside it);
- a compiled form's speedup is the hand-written speedup quoted at its width and
  size over its packed_over_compiled (the hand-written rate timed beside it over
  the compiled one).

Each repetition's dot is derived from the same anchor, so that a line of the
best repetitions goes through the best repetition's dot. Where the run lacks the
anchor, or some repetition the ratio, the figure is the file's own.

Under the median, each figure has the interval meant to hold the next run's
median (intervals.py) of the values of each repetition it is the median of: a
derived figure's of its derived values, the anchor's median times each
repetition's ratio. Under the best there are none: an interval is of a median."""

import collections

from .figures import MEDIAN, quoted
from .intervals import interval
from .metrics import (ALL_WIDTHS, COUNTER_COMPILED_SPEEDUP, COUNTER_OVER_128, COUNTER_PACKED_OVER_COMPILED,
                      COUNTER_SPEEDUP, NARROW, WIDE)

# (bits, compiled) of a form -> the form whose speedup anchors it, the counter
# derived, the side-by-side ratio it is derived by, and how.
DERIVED = dict(
    [((bits, False), ((NARROW, False), COUNTER_SPEEDUP, COUNTER_OVER_128, lambda anchor, ratio: anchor * ratio))
     for bits in WIDE]
    + [((bits, True), ((bits, False), COUNTER_COMPILED_SPEEDUP, COUNTER_PACKED_OVER_COMPILED,
                       lambda anchor, ratio: anchor / ratio)) for bits in ALL_WIDTHS])
# The speedup of each hand-written form, which anchors the forms derived from it.
ANCHOR_COUNTER = COUNTER_SPEEDUP


def own_figures(size, statistic):
    """counter -> the statistic of each of the size's counters (figures.quoted)."""
    return {counter: quoted(values, size.best.get(counter), statistic) for counter, values in size.samples.items()}


def derived(size, anchor, counter, ratio, combine):
    """The size with its counter derived from the anchor's quoted speedup and its
    own ratio: every repetition's, the best's and the quoted figure; the size as
    it is where the anchor or the ratio is missing."""
    ratios = size.samples.get(ratio) or []
    base = anchor.shown.get(ANCHOR_COUNTER) if anchor is not None and anchor.shown else None
    if counter not in size.samples or base is None or len(ratios) != len(size.samples[counter]) \
            or any(value <= 0 for value in ratios) or not size.shown.get(ratio):
        return size
    best = size.best.get(ratio)
    return size._replace(samples=dict(size.samples, **{counter: [combine(base, value) for value in ratios]}),
                         best=dict(size.best, **{counter: combine(base, best) if best else None}),
                         shown=dict(size.shown, **{counter: combine(base, size.shown[ratio])}))


def intervals_of(samples, statistic):
    """counter -> the interval of the median of its repetitions' values (samples:
    counter -> values), None where they are too few; nothing under the best."""
    return {counter: interval(values) for counter, values in samples.items()} if statistic == MEDIAN else {}


def with_figures(samples, statistic):
    """samples (form kind -> row -> elements -> runs.Size) with each Size's shown
    figures, the statistic's, the derived speedups from their anchors. The kinds
    in samples come anchors first: the 128-bit forms, the wider ones, then the
    compiled ones."""
    shown = collections.OrderedDict()
    for kind, rows in samples.items():
        shown[kind] = collections.OrderedDict()
        for row, sizes in rows.items():
            for elements, size in sizes.items():
                size = size._replace(shown=own_figures(size, statistic))
                if kind in DERIVED:
                    anchor_kind, counter, ratio, combine = DERIVED[kind]
                    anchor = shown.get(anchor_kind, {}).get(row, {}).get(elements)
                    size = derived(size, anchor, counter, ratio, combine)
                size = size._replace(intervals=intervals_of(size.samples, statistic))
                shown[kind].setdefault(row, collections.OrderedDict())[elements] = size
    return shown
