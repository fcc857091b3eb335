"""The plain-text tables: each run's medians at every row and size, or at every
thread count."""

import statistics
import sys

from .captions import cores_lines, format_bytes, shared_machine_lines, split_lines
from .errors import ChartError
from .forms import form_lines, lacks_form
from .metrics import THREADS_COLUMNS, THREADS_TABLE_TITLE
from .runs import form, row_order, sizes_of, widths_held, working_set_names

# A table's cell where the run says that the row has no form of that
# width at that size: "none", where "-" is a size the run does not hold.
NONE = "none"


def median_of(run, row, elements, series):
    size = form(run, series.bits).get(row, {}).get(elements)
    values = size.samples.get(series.counter) if size else None
    if values:
        return statistics.median(values)
    return NONE if lacks_form(run, row, series.bits, elements) else None


def quotient(value, base):
    if NONE in (value, base):
        return NONE
    return value / base if value is not None and base else None


def cell(value):
    return "-" if value is None else NONE if value == NONE else f"{value:.3f}"


def table_lines(runs, metric, shared=None):
    """The comparison as lines: what its numbers are (and the machine the runs
    share, where their labels do not name it), then in fixed-width columns a header
    naming the runs and one line per row and size with each run's medians and each
    later run's over the first's."""
    several_series = len(metric.series) > 1

    def heading(name, series):
        return f"{name} {series.name}" if several_series else name

    first = runs[0].label
    compared = [index for index, series in enumerate(metric.series) if series.compared]
    header = ["row", "elements", "working set"]
    header += [heading(run.label, series) for run in runs for series in metric.series]
    header += [heading(f"{run.label} / {first}", metric.series[index]) for run in runs[1:] for index in compared]
    lines = [header]
    for row in row_order(runs):
        for elements, working_set in sizes_of(runs, row):
            medians = [[median_of(run, row, elements, series) for series in metric.series] for run in runs]
            ratios = [quotient(later[index], medians[0][index]) for later in medians[1:] for index in compared]
            values = [value for run_medians in medians for value in run_medians] + ratios
            lines.append([row, str(elements), format_bytes(working_set)] + [cell(value) for value in values])

    widths = [max(len(line[column]) for line in lines) for column in range(len(header))]
    title = [metric.table_title] + (shared_machine_lines(runs, shared) if shared else []) + form_lines(runs, row_order(runs), widths_held(runs))
    return title + ["  ".join(cell.ljust(width) if column == 0 else cell.rjust(width)
                      for column, (cell, width) in enumerate(zip(line, widths))).rstrip()
                    for line in lines] + split_lines(runs)


def print_table(lines):
    try:
        sys.stdout.write("".join(line + "\n" for line in lines))
        sys.stdout.flush()
    except OSError as e:
        raise ChartError(f"standard output: cannot write: {e.strerror or e}")


def threads_table_lines(runs, shared=None):
    """The rows on threads as lines: what the numbers are (and the machine the runs
    share, the cores they ran on), then in fixed-width columns one line per row,
    size, thread count and run with its medians."""
    names, _, by_level = working_set_names(runs)
    several = len(runs) > 1
    header = ["row", "elements", "working set"] + (["level"] if by_level else []) + ["threads"] \
        + (["run"] if several else []) + [heading for heading, _, _ in THREADS_COLUMNS]
    text_columns = {0, 3} if by_level else {0}
    if several:
        text_columns.add(len(header) - len(THREADS_COLUMNS) - 1)
    lines = [header]
    for row in row_order(runs):
        for elements, _ in sizes_of(runs, row):
            held = [run.rows.get(row, {}).get(elements) for run in runs]
            for threads in sorted({threads for size in held if size for threads in size.threads}):
                for index, (run, size) in enumerate(zip(runs, held)):
                    if not size or threads not in size.threads:
                        continue
                    samples = size.threads[threads]
                    values = [statistics.median(samples[counter]) / unit if samples[counter] else None
                              for _, counter, unit in THREADS_COLUMNS]
                    lines.append([row, str(elements), format_bytes(size.working_set)]
                                 + ([names[(index, row, elements)]] if by_level else []) + [str(threads)]
                                 + ([run.label] if several else []) + [cell(value) for value in values])

    widths = [max(len(line[column]) for line in lines) for column in range(len(header))]
    title = [THREADS_TABLE_TITLE] + (shared_machine_lines(runs, shared) if shared else []) + cores_lines(runs)
    return title + ["  ".join(text.ljust(width) if column in text_columns else text.rjust(width)
                              for column, (text, width) in enumerate(zip(line, widths))).rstrip()
                    for line in lines]
