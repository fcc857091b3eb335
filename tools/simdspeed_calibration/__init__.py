"""How well the interval of one run of simdspeed-stats holds the next run's median.

interval: the interval statistic itself, from one figure's repetition values.
figures: each benchmark's repetition values of the headline figures, from a JSON file.
calibration: the share of next-process medians inside an interval, and the widths.
runs: K processes of the quick run's selection, one after the other, pinned.
report: the table and the JSON of the shares and widths."""
