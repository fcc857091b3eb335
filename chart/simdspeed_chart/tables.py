"""The tables: each run's medians (or best repetitions) at every row and size, or at
every thread count, as data that table_formats.py prints as text, CSV, JSON or
Markdown."""

import collections

from .captions import (cores_lines, file_names, partial_lines, shared_machine_lines, split_lines,
                       subnormals_lines)
from .counters import in_words
from .figures import MEDIAN, quoted, statistic_line
from .forms import form_lines, lacks_form
from .metrics import THREADS_COLUMNS, THREADS_TABLE_TITLE, is_number
from .runs import compiled_widths_held, form, row_order, sizes_of, widths_held, working_set_names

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
# notes, the lines below it; and what the JSON says besides.
Table = collections.namedtuple("Table", "kind metric statistic title keys columns lines modes notes runs")


def value_of(run, row, elements, series, statistic):
    size = form(run, series.bits, series.compiled).get(row, {}).get(elements)
    values = size.samples.get(series.counter) if size else None
    if values:
        return quoted(values, size.best.get(series.counter), statistic)
    return NONE if not series.compiled and lacks_form(run, row, series.bits, elements) else None


def quotient(value, base):
    if NONE in (value, base):
        return NONE
    return value / base if value is not None and base else None


def as_shown(series, values):
    """One run's values of the series, each ratio of two of its series (Series.quotient)
    the quotient of their values as shown, where it shows both and the run has the
    ratio's own counter there: so that every ratio is that of the figures beside it."""
    shown = {one.name: value for one, value in zip(series, values)}
    return [shown[one.quotient[0]] / shown[one.quotient[1]]
            if one.quotient and is_number(value) and all(is_number(shown.get(name)) and shown.get(name)
                                                         for name in one.quotient)
            else value for one, value in zip(series, values)]


def runs_of(runs):
    """What the JSON says of each run: its label, file, machine, whether it is partial
    and its subnormals ("keep" or "flush")."""
    return [{"label": run.label, "file": name, "machine": dict(run.notes.machine), "partial": run.notes.partial,
             "subnormals": run.subnormals}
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

    first, names = runs[0].label, runs[0].notes.counters
    compared = [index for index, series in enumerate(metric.series) if series.compared]
    columns = [Column(heading(run.label, series), run.label, series.name, names.get(series.counter, series.counter),
                      series.bits, run.label, None, series.compiled)
               for run in runs for series in metric.series]
    columns += [Column(heading(f"{run.label} / {first}", metric.series[index]), f"{run.label} / {first}",
                       metric.series[index].name, names.get(metric.series[index].counter, metric.series[index].counter),
                       metric.series[index].bits, run.label, first, metric.series[index].compiled)
                for run in runs[1:] for index in compared]
    lines = []
    for row in row_order(runs):
        for elements, working_set in sizes_of(runs, row):
            values = [as_shown(metric.series, [value_of(run, row, elements, series, statistic)
                                               for series in metric.series]) for run in runs]
            ratios = [quotient(later[index], values[0][index]) for later in values[1:] for index in compared]
            lines.append(([row, elements, working_set], [value for run_values in values for value in run_values]
                          + ratios))

    def shown(run, key):
        row, bits, elements, threads = key
        if threads != 1:
            return None
        label = f"{run.label} " if len(runs) > 1 else ""
        return (row, elements), f"{label}{bits}-bit"
    modes = two_modes(runs, shown)
    title = [in_words(metric.table_title, names)] + statistic_line(statistic) + subnormals_lines(runs) \
        + (shared_machine_lines(runs, shared) if shared else []) \
        + form_lines(runs, row_order(runs), widths_held(runs), compiled_widths_held(runs))
    return Table("working sets", metric_name, statistic, title, [ROW_KEY, ELEMENTS_KEY, WORKING_SET_KEY], columns,
                 lines, [modes.get((keys[0], keys[1]), []) for keys, _ in lines],
                 split_lines(runs) + partial_lines(runs), runs_of(runs))


def threads_table(runs, shared=None, statistic=MEDIAN):
    """The rows on threads: what the numbers are (and the machine the runs share,
    the cores they ran on), then one line per row, size, thread count and run with
    its medians (or best repetitions)."""
    names, _, by_level = working_set_names(runs)
    several = len(runs) > 1
    keys = [ROW_KEY, ELEMENTS_KEY, WORKING_SET_KEY] + ([LEVEL_KEY] if by_level else []) + [THREADS_KEY] \
        + ([RUN_KEY] if several else [])
    counters = runs[0].notes.counters
    columns = [Column(header, None, header, counters.get(counter, counter), 128, None, None)
               for header, counter, _ in THREADS_COLUMNS]
    lines, modes = [], []
    for row in row_order(runs):
        for elements, _ in sizes_of(runs, row):
            held = [run.rows.get(row, {}).get(elements) for run in runs]
            for threads in sorted({threads for size in held if size for threads in size.threads}):
                for index, (run, size) in enumerate(zip(runs, held)):
                    if not size or threads not in size.threads:
                        continue
                    samples, best = size.threads[threads], size.best.get(threads, {})
                    values = [quoted(samples[counter], best.get(counter), statistic) for _, counter, _ in
                              THREADS_COLUMNS]
                    values = [value / unit if value is not None else None
                              for value, (_, _, unit) in zip(values, THREADS_COLUMNS)]
                    lines.append(([row, elements, size.working_set] + ([names[(index, row, elements)]] if by_level
                                                                       else []) + [threads]
                                  + ([run.label] if several else []), values))
                    modes.append([phase for phase, *_ in run.splits.get((row, 128, elements, threads), [])])

    def shown(key):
        row, bits, elements, _ = key
        return bits == 128 and any(elements in run.rows.get(row, {}) for run in runs)
    title = [THREADS_TABLE_TITLE] + statistic_line(statistic) + subnormals_lines(runs) \
        + (shared_machine_lines(runs, shared) if shared else []) + cores_lines(runs)
    return Table("threads", "threads", statistic, title, keys, columns, lines, modes,
                 split_lines(runs, shown) + partial_lines(runs), runs_of(runs))
