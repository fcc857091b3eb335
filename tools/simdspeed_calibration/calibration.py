"""How well one process's intervals hold the next process's medians.

The processes are in the order they ran. For a figure (a counter) and a benchmark that
two processes k and k+1 both have, the interval made from process k is compared with
process k+1's median of its repetitions: inside or not (the bounds count as inside).
An interval's width is its high less its low over its own median. The intervals:

- within: the interval of process k's repetitions alone (interval.next_median_interval);
- pooled medians: from the medians of processes k-P+1 .. k, the interval
  simdspeed-chart --pool quotes (pooled_medians_interval): the lowest to the highest
  of those P medians (the j-th lowest to the j-th highest from P = 39 on), which
  holds the next process's median with (P-1)/(P+1) where the processes are alike,
  whatever the shape of their spread (90% at P = 19; interval.pooled_share);
- pooled medians, MAD: from the same medians' median and spread
  (pooled_medians_mad_interval), the interval --pool quoted before, beside it;
- pooled repetitions: from all the repetitions of those P processes
  (pooled_repetitions_interval, for a median of as many repetitions as process k+1 has);
- ten percent, a yardstick rather than an interval: process k's median +- 5%, as wide as
  the widest interval worth quoting, which tells whether any interval that narrow
  around the last median could hold the next one often enough; and pooled ten percent,
  the median of the P medians +- 5%, the same around the pooled centre.

The pooled ones start at the P-th process, so K processes give K-1 comparisons per
benchmark within one process and K-P pooled."""

from . import interval

METHODS = ("within", "pooled_medians", "pooled_medians_mad", "pooled_repetitions", "ten_percent",
           "pooled_ten_percent")
# The methods made from the P processes before.
POOLED = ("pooled_medians", "pooled_medians_mad", "pooled_repetitions", "pooled_ten_percent")
YARDSTICK = 0.05


class Tally:
    """The comparisons of one figure by one method."""

    def __init__(self):
        self.compared = 0
        self.inside = 0
        self.widths = []
        self.benchmarks = {}  # benchmark -> [inside, compared]

    def add(self, benchmark, bounds, centre, next_median):
        low, high = bounds
        hit = low <= next_median <= high
        self.compared += 1
        self.inside += hit
        if centre != 0:
            self.widths.append((high - low) / abs(centre))
        counts = self.benchmarks.setdefault(benchmark, [0, 0])
        counts[0] += hit
        counts[1] += 1

    def summary(self):
        return {
            "compared": self.compared,
            "inside": self.inside,
            "share": self.inside / self.compared if self.compared else None,
            "median_width": interval.median(self.widths) if self.widths else None,
            "benchmarks": len(self.benchmarks),
            "missed": {name: counts for name, counts in sorted(self.benchmarks.items()) if counts[0] < counts[1]},
        }


def comparisons(series, counters, pool=5):
    """Each comparison of the processes: (benchmark, counter, method, bounds, centre,
    next median). series: one list or more of each process's {(benchmark, counter):
    [repetition values]}, each list in the order its processes ran, none compared
    with another's (two series run at once on two cores); counters: the figures."""
    wanted = set(counters)
    for processes in series:
        keys = sorted({key for values in processes for key in values if key[1] in wanted})
        for key in keys:
            benchmark, counter = key
            found_in = [values.get(key) for values in processes]
            for k in range(len(found_in) - 1):
                following = found_in[k + 1]
                if not following:
                    continue
                next_median = interval.median(following)
                for method, bounds, centre in intervals_at(found_in, k, pool, len(following)):
                    yield benchmark, counter, method, bounds, centre, next_median


def intervals_at(found_in, k, pool, repetitions):
    """(method, bounds, centre) of each interval made from process k and those before."""
    found = []
    if found_in[k]:
        centre = interval.median(found_in[k])
        bounds = interval.next_median_interval(found_in[k])
        if bounds:
            found.append(("within", bounds, centre))
            reach = YARDSTICK * abs(centre)
            found.append(("ten_percent", (centre - reach, centre + reach), centre))
    window = found_in[k - pool + 1:k + 1] if k + 1 >= pool else []
    if window and all(window):
        medians = [interval.median(values) for values in window]
        bounds = interval.pooled_medians_interval(medians)
        if bounds:
            centre = interval.median(medians)
            found.append(("pooled_medians", bounds, centre))
            found.append(("pooled_medians_mad", interval.pooled_medians_mad_interval(medians), centre))
            reach = YARDSTICK * abs(centre)
            found.append(("pooled_ten_percent", (centre - reach, centre + reach), centre))
        pooled = [x for values in window for x in values]
        bounds = interval.pooled_repetitions_interval(pooled, repetitions)
        if bounds:
            found.append(("pooled_repetitions", bounds, interval.median(pooled)))
    return found


def calibrate(processes, counters, pool=5):
    """processes: each process's {(benchmark, counter): [repetition values]}, in the order
    they ran; counters: the figures to report, in order. Returns {counter: {method:
    summary}} for every counter some process carries, and the same over all of them
    under "all figures"."""
    return calibrate_series([processes], counters, pool)


def calibrate_series(series, counters, pool=5):
    """calibrate over one series of processes or more (comparisons)."""
    tallies = {counter: {method: Tally() for method in METHODS} for counter in counters}
    overall = {method: Tally() for method in METHODS}
    for benchmark, counter, method, bounds, centre, next_median in comparisons(series, counters, pool):
        tallies[counter][method].add(benchmark, bounds, centre, next_median)
        overall[method].add(benchmark + " " + counter, bounds, centre, next_median)
    result = {counter: {method: tally.summary() for method, tally in by_method.items()}
              for counter, by_method in tallies.items()
              if any(tally.compared for tally in by_method.values())}
    result["all figures"] = {method: tally.summary() for method, tally in overall.items()}
    return result


def broken_down(series, counters, pool, group_of, order=()):
    """Over all figures, by group: {group: {method: summary}}, group_of(benchmark,
    counter) naming the group of each comparison (None: left out); the groups in
    order, then any others as met."""
    tallies = {}
    for benchmark, counter, method, bounds, centre, next_median in comparisons(series, counters, pool):
        group = group_of(benchmark, counter)
        if group is not None:
            tallies.setdefault(group, {one: Tally() for one in METHODS})[method].add(
                benchmark + " " + counter, bounds, centre, next_median)
    ordered = [group for group in order if group in tallies] + [group for group in tallies if group not in order]
    return {group: {method: tally.summary() for method, tally in tallies[group].items()} for group in ordered}
