"""The tables: each run's medians (or best repetitions) at every row and size, or at
every thread count, as data that table_formats.py prints as text, CSV, JSON or
Markdown."""

import collections

from .captions import (cores_lines, file_names, partial_lines, shared_machine_lines, split_lines,
                       subnormals_lines)
from .counters import in_words
from .figures import MEDIAN, line_note, statistic_line
from .intervals import differ
from .noise import AFTER_LATER_RUN, AFTER_RATIO, fewer_line, title_lines
from .forms import form_lines, lacks_form
from .metrics import THREADS_COLUMNS, THREADS_TABLE_TITLE, THREADS_WIDE_TITLE
from .levels import level_names, level_rank, sizes_differ
from .pool import pool_of, pooled_note, pooled_title
from .runs import (compiled_widths_held, form, forms_of, lacks_threaded_interval, row_order, sizes_of,
                   threaded_bounds, widths_held, working_set_names)

# A table's cell where the run says that the row has no form of that
# width at that size: "none", where a missing value (None) is a size the run does not hold.
NONE = "none"

# A key column: its header in the text and Markdown tables, its name in CSV and
# JSON, and whether its text is aligned left (else right, as numbers are).
Key = collections.namedtuple("Key", "header name left")
ROW_KEY = Key("row", "row", True)
ELEMENTS_KEY = Key("elements", "elements", False)
WORKING_SET_KEY = Key("working set", "working_set", False)
LEVEL_KEY = Key("level", "level", True)
THREADS_KEY = Key("threads", "threads", False)
BITS_KEY = Key("bits", "bits", False)
RUN_KEY = Key("run", "run", True)

# A value column: name, its header (and its key in CSV and JSON); group, the run it
# is of, or the two runs of a ratio ("run 2 / run 1"), None for the threads table's;
# short, its name within its group; counter and bits, what it quotes (the counter
# as the first run's file names it); run, the
# label of the run; over, the label of the first run where it is a ratio to it;
# compiled, whether it quotes the compiled form at that width.
Column = collections.namedtuple("Column", "name group short counter bits run over compiled", defaults=(False,))

# The table: title, the lines above it; keys and columns; lines, each (the keys'
# values, the columns' values: a number, None where the run has no such size, or
# NONE); modes, each line's benchmarks that ran in two modes ("run 1 128-bit scalar");
# notes, the lines below it; and what the JSON says besides. Where some figure has
# an interval: bounds, each line's (low, high) of each column's figure (None: it has
# none, a ratio has none), and differs, each line's verdict of each ratio of two
# runs, whether they differ beyond their noise (None: not a ratio, or a figure
# without an interval) or, in a table whose runs are on lines of their own
# (RUN_KEY: the threads table), of each figure of a later run's line against the
# first run's line of the same keys (None: the first run's line, or no interval);
# else both None.
Table = collections.namedtuple("Table", "kind metric statistic title keys columns lines modes notes runs bounds differs",
                               defaults=(None, None))


# What a table says of its figures' intervals: the lines above it and below it,
# and its bounds and differs (Table), both None where no figure has an interval.
Noise = collections.namedtuple("Noise", "above below bounds differs")


def noise(runs, statistic, bounds, differs, fewer, after=AFTER_RATIO):
    """The Noise of a table of these bounds and differs, each line's of each column:
    above it, what the intervals are and how many of the figures compared differ
    beyond their noise ("differs" after what after says); below it, the line that
    some figures have too few repetitions for one (fewer: the indices of their runs)."""
    any_interval = any(one is not None for line in bounds for one in line)
    verdicts = [verdict for line in differs for verdict in line if verdict is not None]
    below = [fewer_line([runs[index].label for index in sorted(fewer)] if len(runs) > 1 else None)] if fewer else []
    return Noise(title_lines(statistic, any_interval, sum(verdicts), len(verdicts), after), below,
                 bounds if any_interval else None, differs if any_interval else None)


# One line of a row in the working-set table: elements, each run's elements of the
# line's size (None where it has none), its working set where it measured it (else
# None), the level where the runs are matched by level (else None), the first run
# that measured it, and the elements shown, that run's.
MatchedSize = collections.namedtuple("MatchedSize", "elements working_sets level first shown")


def matched_sizes(runs, row, names):
    """The row's lines, smallest first: one per size of its elements, or, where
    every run names its sizes by level (names, levels.level_names), one per level,
    each run at its own size of that level (from its notes where it did not
    measure it), so that runs of machines of other caches line up."""
    if not names:
        return [MatchedSize([elements] * len(runs), [working_set if any(
            elements in rows.get(row, {}) for rows in forms_of(run)) else None for run in runs], None,
            next(index for index, run in enumerate(runs) if any(elements in rows.get(row, {})
                                                               for rows in forms_of(run))), elements)
            for elements, working_set in sizes_of(runs, row)]
    measured = collections.OrderedDict()  # level -> run index -> (elements, working set)
    for index, run in enumerate(runs):
        for rows in forms_of(run):
            for elements, size in rows.get(row, {}).items():
                measured.setdefault(names[(index, row, elements)], {}).setdefault(index, (elements, size.working_set))
    lines = []
    for level, held in measured.items():
        first = min(held)
        told = [{named: elements for (named_row, elements), named in (run.notes.levels or {}).items()
                 if named_row == row} for run in runs]
        lines.append(MatchedSize([held[index][0] if index in held else told[index].get(level)
                                  for index in range(len(runs))],
                                 [held[index][1] if index in held else None for index in range(len(runs))],
                                 level, first, held[first][0]))
    return sorted(lines, key=lambda line: (line.working_sets[line.first], level_rank(line.level)))


def own_sizes_lines(own_sizes, runs):
    """The line above the table that says whose sizes a line's elements and working set are."""
    if not own_sizes:
        return []
    own = "; ".join(f"run {index + 1} elements and working set: {run.label}'s" for index, run in own_sizes)
    return [f"runs matched by the cache level of each size, each at its own size of that level: elements and "
            f"working set are those of the first run that measured it ({runs[0].label} where it did); {own}"]


def value_of(run, row, elements, series):
    """The figure the run quotes of the series at that size (runs.Size.shown); None
    where the run has no size of that line."""
    if elements is None:
        return None
    size = form(run, series.bits, series.compiled).get(row, {}).get(elements)
    values = size.samples.get(series.counter) if size else None
    if values:
        return size.shown.get(series.counter)
    return NONE if not series.compiled and lacks_form(run, row, series.bits, elements) else None


def bounds_of(run, row, elements, series):
    """The interval of the figure value_of quotes (runs.Size.intervals), or None."""
    size = form(run, series.bits, series.compiled).get(row, {}).get(elements) if elements is not None else None
    return (size.intervals or {}).get(series.counter) if size and size.samples.get(series.counter) else None


def lacks_interval(run, row, elements, series):
    """Whether the run quotes a figure there whose benchmark has too few repetitions for an interval."""
    size = form(run, series.bits, series.compiled).get(row, {}).get(elements) if elements is not None else None
    return bool(size and size.samples.get(series.counter) and size.intervals is not None
                and series.counter in size.intervals and size.intervals[series.counter] is None)


def quotient(value, base):
    if NONE in (value, base):
        return NONE
    return value / base if value is not None and base else None


def runs_of(runs):
    """What the JSON says of each run: its label, file, machine, whether it is partial,
    its subnormals ("keep" or "flush") and the processes it pools (pool.pool_of)."""
    return [{"label": run.label, "file": name, "machine": dict(run.notes.machine), "partial": run.notes.partial,
             "subnormals": run.subnormals, "pool": pool_of(run)}
            for run, name in zip(runs, file_names(runs))]


def two_modes(runs, shown):
    """For each key of a line, the phases its runs' benchmarks ran in two modes,
    as words: 'run 1 128-bit scalar'; shown(run, key) -> the split's words, or None."""
    found = collections.defaultdict(list)
    for run in runs:
        for key, phases in run.splits.items():
            line = shown(run, key)
            if line is not None:
                found[line[0]] += [f"{line[1]} {phase}".strip() for phase, *_ in phases]
    return found


def table(runs, metric, shared=None, statistic=MEDIAN, metric_name=None):
    """The comparison: what its numbers are (and the machine the runs share, where
    their labels do not name it), then one line per row and size with each run's
    medians (or best repetitions) and each later run's over the first's."""
    # A compiled form's column is always named by its series; the hand-written
    # ones only where there are several, so that they keep their names whether
    # or not a file holds compiled forms.
    several_series = len([series for series in metric.series if not series.compiled]) > 1

    def heading(name, series):
        return f"{name} {series.name}" if several_series or series.compiled else name

    first, counters = runs[0].label, runs[0].notes.counters
    compared = [index for index, series in enumerate(metric.series) if series.compared]
    columns = [Column(heading(run.label, series), run.label, series.name,
                      counters.get(series.counter, series.counter), series.bits, run.label, None, series.compiled)
               for run in runs for series in metric.series]
    columns += [Column(heading(f"{run.label} / {first}", metric.series[index]), f"{run.label} / {first}",
                       metric.series[index].name,
                       counters.get(metric.series[index].counter, metric.series[index].counter),
                       metric.series[index].bits, run.label, first, metric.series[index].compiled)
                for run in runs[1:] for index in compared]
    names = level_names(runs, forms_of)
    # Runs whose sizes of one level differ (machines of other caches) each show their own.
    own_sizes = [(index, run) for index, run in enumerate(runs) if index and sizes_differ(names)]
    keys = [ROW_KEY, ELEMENTS_KEY, WORKING_SET_KEY] + ([LEVEL_KEY] if names else []) \
        + [key for index, _ in own_sizes for key in (Key(f"run {index + 1} elements", f"run {index + 1} elements", False),
                                                     Key(f"run {index + 1} working set", f"run {index + 1} working_set",
                                                         False))]
    lines, line_of = [], {}  # line_of: (run index, row, elements) -> the line's (row, elements or level)
    bounds, differs, fewer = [], [], set()  # fewer: the runs of figures too few repetitions give no interval
    for row in row_order(runs):
        for line in matched_sizes(runs, row, names):
            values = [[value_of(run, row, elements, series) for series in metric.series]
                      for run, elements in zip(runs, line.elements)]
            ratios = [quotient(later[index], values[0][index]) for later in values[1:] for index in compared]
            held = [[bounds_of(run, row, elements, series) for series in metric.series]
                    for run, elements in zip(runs, line.elements)]
            fewer.update(index for index, (run, elements) in enumerate(zip(runs, line.elements))
                         if any(lacks_interval(run, row, elements, series) for series in metric.series))
            bounds.append([one for run_bounds in held for one in run_bounds] + [None] * len(ratios))
            differs.append([None] * (len(runs) * len(metric.series))
                           + [differ(held[0][index], later[index]) for later in held[1:] for index in compared])
            lines.append(([row, line.shown, line.working_sets[line.first]] + ([line.level] if names else [])
                          + [value for index, _ in own_sizes
                             for value in (line.elements[index] if line.working_sets[index] else None,
                                           line.working_sets[index])],
                          [value for run_values in values for value in run_values] + ratios))
            line_of.update({(index, row, elements): (row, line.level or line.shown)
                            for index, elements in enumerate(line.elements)})

    def shown(run, key):
        row, bits, elements, threads = key
        if threads != 1 or (runs.index(run), row, elements) not in line_of:
            return None
        label = f"{run.label} " if len(runs) > 1 else ""
        return line_of[(runs.index(run), row, elements)], f"{label}{bits}-bit"
    modes = two_modes(runs, shown)
    told = noise(runs, statistic, bounds, differs, fewer)
    title = [in_words(line_note(pooled_note(runs, metric.table_title), statistic), counters)] \
        + statistic_line(statistic) \
        + pooled_title(runs, told.above) + subnormals_lines(runs) + own_sizes_lines(own_sizes, runs) \
        + (shared_machine_lines(runs, shared) if shared else []) \
        + form_lines(runs, row_order(runs), widths_held(runs), compiled_widths_held(runs))
    return Table("working sets", metric_name, statistic, title, keys, columns,
                 lines, [modes.get((line[0], line[3] if names else line[1]), []) for line, _ in lines],
                 split_lines(runs) + partial_lines(runs) + told.below, runs_of(runs), told.bounds, told.differs)


def threads_table(runs, shared=None, statistic=MEDIAN):
    """The rows on threads: what the numbers are (and the machine the runs share,
    the cores they ran on), then one line per row, size, thread count, width (where
    some run holds wider forms on threads) and run with its medians (or best
    repetitions), each with its interval where it has one and, on a later run's
    line, whether it differs beyond their noise from the first run's of the same
    row, size, thread count and width."""
    names, _, by_level = working_set_names(runs)
    several, widths = len(runs) > 1, widths_held(runs)
    keys = [ROW_KEY, ELEMENTS_KEY, WORKING_SET_KEY] + ([LEVEL_KEY] if by_level else []) + [THREADS_KEY] \
        + ([BITS_KEY] if widths else []) + ([RUN_KEY] if several else [])
    counters = runs[0].notes.counters
    shown_columns = [column for column in THREADS_COLUMNS if widths or not column.wide_only]
    columns = [Column(column.header, None, column.header,
                      counters.get(column.counter or column.wide_counter, column.counter or column.wide_counter),
                      128, None, None) for column in shown_columns]
    lines, modes, bounds, differs, fewer = [], [], [], [], set()
    for row in row_order(runs):
        for elements, _ in sizes_of(runs, row):
            held = {bits: [form(run, bits).get(row, {}).get(elements) for run in runs] for bits in (128, *widths)}
            for threads in sorted({threads for sizes in held.values() for size in sizes if size
                                   for threads in size.threads}):
                for bits, sizes in held.items():
                    quoted_counters = [column.counter if bits == 128 else column.wide_counter
                                       for column in shown_columns]
                    first = None  # the first run's intervals of the line's figures
                    for index, (run, size) in enumerate(zip(runs, sizes)):
                        if not size or threads not in size.threads:
                            continue
                        values = [size.shown[threads].get(counter) for counter in quoted_counters]
                        values = [value / column.unit if value is not None else None
                                  for value, column in zip(values, shown_columns)]
                        line_bounds = [threaded_bounds(size, threads, counter, column.unit)
                                       for counter, column in zip(quoted_counters, shown_columns)]
                        first = line_bounds if index == 0 else first
                        bounds.append(line_bounds)
                        differs.append([differ(one, other) for one, other in zip(first, line_bounds)]
                                       if index and first else [None] * len(line_bounds))
                        if any(lacks_threaded_interval(size, threads, counter) for counter in quoted_counters):
                            fewer.add(index)
                        lines.append(([row, elements, size.working_set]
                                      + ([names[(index, row, elements)]] if by_level else []) + [threads]
                                      + ([bits] if widths else []) + ([run.label] if several else []), values))
                        modes.append([phase for phase, *_ in run.splits.get((row, bits, elements, threads), [])])

    def shown(key):
        row, bits, elements, _ = key
        return any(elements in form(run, bits).get(row, {}) for run in runs)
    told = noise(runs, statistic, bounds, differs, fewer, AFTER_LATER_RUN)
    title = [THREADS_TABLE_TITLE] + ([in_words(THREADS_WIDE_TITLE, counters)] if widths else []) \
        + statistic_line(statistic) + told.above + subnormals_lines(runs) \
        + (shared_machine_lines(runs, shared) if shared else []) + cores_lines(runs) \
        + form_lines(runs, row_order(runs), widths)
    return Table("threads", "threads", statistic, title, keys, columns, lines, modes,
                 split_lines(runs, shown) + partial_lines(runs) + told.below, runs_of(runs), told.bounds, told.differs)
