"""How well the interval of one run of simdspeed-stats holds the next run's median.

interval: the interval statistics, the chart's own (chart/simdspeed_chart/intervals.py).
figures: each benchmark's repetition values of the headline figures, from a JSON file.
groups: each benchmark's working-set level and kind, and the calibration by them.
calibration: the share of next-process medians inside an interval, and the widths.
runs: K processes of the quick run's selection, one after the other, pinned.
report: the table and the JSON of the shares and widths.

The chart's package, beside the tools in the source tree, holds the statistics and
the cache levels that both use: it is put on the path here, first, so that the
tool reads the tree's own (the package imports nothing beyond Python for them)."""

import os
import sys

CHART = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__)))), "chart")
if CHART not in sys.path:
    sys.path.insert(0, CHART)
