"""A table (tables.Table) printed as text, CSV, JSON or Markdown."""

import collections
import csv
import io
import json
import sys
import textwrap

from .captions import format_bytes
from .errors import ChartError
from .intervals import is_wide
from .noise import ABOUT, DIFFERS, cell_text
from .tables import NONE, RUN_KEY

TEXT = "text"
FORMATS = ("text", "csv", "json", "markdown")
# The characters a line of the text table holds at most: a wider table is printed
# in blocks, one per run (and one per ratio of two runs), each under its name, and
# a block still too wide in several, each with the key columns.
TEXT_WIDTH = 120
# A run column of labels longer than this, in a table too wide, names the runs
# by their numbers instead, and their labels above the table.
LONG_LABEL = 16
# The CSV and JSON name of the benchmarks of a line that ran in two modes.
MODES = "two_modes"
# Where the table has intervals: the CSV and JSON names of a column's interval
# ("run 1 128-bit low", "... high") and of a ratio's verdict ("run 2 / run 1 differs"),
# and of the columns of a line whose interval is wide.
LOW, HIGH = "low", "high"
WIDE = "wide"


def cell(value, bounds=None, differs=None):
    return "-" if value is None else NONE if value == NONE else cell_text(value, bounds, differs)


def cells(table, line, columns):
    """The text of the line's value columns (by index), each with its interval or verdict where it has one."""
    _, values = table.lines[line]
    return [cell(values[index], table.bounds[line][index] if table.bounds else None,
                 table.differs[line][index] if table.differs else None) for index in columns]


def ratio(table, index):
    """Whether the value column is a ratio of two runs (which has no interval, but a verdict)."""
    return table.columns[index].over is not None


def runs_on_lines(table):
    """Whether the runs are on lines of their own (the threads table of several runs),
    each figure of a later run's line with a verdict against the first run's."""
    return RUN_KEY in table.keys


def key_text(key, value):
    if value is None:
        return "-"
    return format_bytes(value) if key.name.endswith("working_set") else str(value)


def aligned(lines, left):
    """Lines of cells in columns of fixed width, those of left aligned left."""
    widths = [max(len(line[column]) for line in lines) for column in range(len(lines[0]))]
    return ["  ".join(text.ljust(width) if column in left else text.rjust(width)
                      for column, (text, width) in enumerate(zip(line, widths))).rstrip() for line in lines]


def block(table, columns, short):
    """The table's key columns and those value columns (by index), under their full
    or short names."""
    header = [key.header for key in table.keys] + [table.columns[index].short if short else table.columns[index].name
                                                   for index in columns]
    lines = [header] + [[key_text(key, value) for key, value in zip(table.keys, keys)] + cells(table, line, columns)
                        for line, (keys, _) in enumerate(table.lines)]
    return aligned(lines, {index for index, key in enumerate(table.keys) if key.left})


def chunks(table, columns, short, width):
    """The value columns in blocks of as many as fit in width, one at least each."""
    found = [[]]
    for index in columns:
        if found[-1] and max(map(len, block(table, found[-1] + [index], short))) > width:
            found.append([])
        found[-1].append(index)
    return found


def numbered(table):
    """The table with each run named by its number in the run column, and a line
    of the title naming them by their labels."""
    labels = [run["label"] for run in table.runs]
    numbers = {label: f"run {index + 1}" for index, label in enumerate(labels)}
    if all(numbers[label] == label for label in labels):
        return table
    at = table.keys.index(RUN_KEY)
    lines = [(keys[:at] + [numbers[keys[at]]] + keys[at + 1:], values) for keys, values in table.lines]
    title = table.title + ["; ".join(f"{numbers[label]}: {label}" for label in labels)]
    return table._replace(lines=lines, title=title)


def wrapped(lines, width):
    """Lines of prose within width characters, each continued on lines indented by two."""
    return [part for line in lines for part in textwrap.wrap(line, width, subsequent_indent="  ",
                                                             break_long_words=False, break_on_hyphens=False)
            or [""]]


def text_lines(table, width=TEXT_WIDTH):
    """The table as text: its title, the columns, what ran in two modes and what
    was interrupted, within width characters a line."""
    whole = block(table, range(len(table.columns)), short=False)
    if max(map(len, whole)) > width and RUN_KEY in table.keys \
            and max(len(run["label"]) for run in table.runs) > LONG_LABEL:
        # The runs by their numbers in the lines, and by their labels above them.
        table = numbered(table)
        whole = block(table, range(len(table.columns)), short=False)
    if max(map(len, whole)) <= width:
        body = whole
    else:
        groups = collections.OrderedDict()
        for index, column in enumerate(table.columns):
            groups.setdefault(column.group, []).append(index)
        body = []
        for group, columns in groups.items():
            for part in chunks(table, columns, group is not None, width):
                body += ([""] if body else []) + ([f"{group}:"] if group is not None else []) \
                    + block(table, part, group is not None)
    return wrapped(table.title, width) + body + wrapped(table.notes, width)


def interval_names(table, index):
    """The CSV and JSON names of what a column adds where the table has intervals:
    its low and high, or a ratio's verdict; a figure's low, high and verdict where
    the runs are on lines of their own; none where it has none."""
    if not table.bounds:
        return []
    name = table.columns[index].name
    if ratio(table, index):
        return [f"{name} {DIFFERS}"]
    return [f"{name} {LOW}", f"{name} {HIGH}"] + ([f"{name} {DIFFERS}"] if runs_on_lines(table) else [])


def records(table):
    """Each line as a dict by the CSV and JSON names: the keys, the columns (a
    number, None where the run has no such size, or NONE where the row has no form
    of that width there), each followed where the table has intervals by its low
    and high (None where it has none) or a ratio by whether its runs differ beyond
    their noise (None: not known), a figure of a table whose runs are on lines of
    their own by both, then the columns whose interval is wide, and the benchmarks
    that ran in two modes."""
    found = []
    for line, ((keys, values), modes) in enumerate(zip(table.lines, table.modes)):
        record = [(key.name, value) for key, value in zip(table.keys, keys)]
        for index, (column, value) in enumerate(zip(table.columns, values)):
            record.append((column.name, value))
            if table.bounds and ratio(table, index):
                record.append((interval_names(table, index)[0], table.differs[line][index]))
            elif table.bounds:
                bounds = table.bounds[line][index] or (None, None)
                record += list(zip(interval_names(table, index), [*bounds, table.differs[line][index]]))
        if table.bounds:
            record.append((WIDE, [column.name for column, value, bounds in zip(table.columns, values,
                                                                               table.bounds[line])
                                  if is_wide(bounds, value)]))
        found.append(dict(record + [(MODES, modes)]))
    return found


def csv_cell(value):
    if value is None:
        return ""
    if isinstance(value, list):
        return "; ".join(value)
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return str(int(value)) if value.is_integer() and abs(value) < 2 ** 53 else repr(value)
    return str(value)


def csv_lines(table):
    """One header, then a line per line of the table: numbers at full precision, an
    empty cell where a run has no such size, "none" where the row has no form."""
    output = io.StringIO()
    writer = csv.writer(output, lineterminator="\n")
    found = records(table)
    writer.writerow(list(found[0]) if found else [key.name for key in table.keys]
                    + [name for index, column in enumerate(table.columns)
                       for name in [column.name] + interval_names(table, index)]
                    + ([WIDE] if table.bounds else []) + [MODES])
    for record in found:
        writer.writerow([csv_cell(value) for value in record.values()])
    return output.getvalue().splitlines()


def json_lines(table):
    document = {
        "table": table.kind,
        "metric": table.metric,
        "statistic": table.statistic,
        "title": table.title,
        "runs": table.runs,
        "keys": [key.name for key in table.keys],
        "columns": [dict({"name": column.name, "run": column.run, "over": column.over, "series": column.short,
                          "counter": column.counter, "bits": column.bits, "compiled": column.compiled},
                         **interval_fields(table, index))
                    for index, column in enumerate(table.columns)],
        "rows": records(table),
        "notes": table.notes,
    }
    if table.bounds:
        # What the intervals are, and how many of the figures compared differ beyond their noise.
        verdicts = [verdict for line in table.differs for verdict in line if verdict is not None]
        pools = [run["pool"] for run in table.runs if run.get("pool")]
        # A pool's intervals are of its processes' medians, and hold the share its size allows.
        about = dict(ABOUT, statistic=f"next-process median, {pools[0]['holds']:.0%} ({pools[0]['processes']} "
                     f"processes pooled)") if pools else ABOUT
        document.update(intervals=about, differ={"figures": len(verdicts), "differ": sum(verdicts)})
    return json.dumps(document, indent=1, ensure_ascii=False).splitlines()


def interval_fields(table, index):
    """A JSON column's names of its interval's fields in each row, or of a ratio's verdict."""
    if not table.bounds:
        return {}
    names = interval_names(table, index)
    return {DIFFERS: names[0]} if ratio(table, index) else dict(zip((LOW, HIGH, DIFFERS), names))


def markdown_cell(text):
    return text.replace("|", "\\|")


def markdown_lines(table):
    """The title and the notes as paragraphs around one pipe table."""
    header = [key.header for key in table.keys] + [column.name for column in table.columns]
    lines = [part for line in table.title for part in (markdown_cell(line), "")]
    lines.append("| " + " | ".join(map(markdown_cell, header)) + " |")
    lines.append("|" + "".join(" --- |" if key.left else " ---: |" for key in table.keys)
                 + " ---: |" * len(table.columns))
    for line, (keys, values) in enumerate(table.lines):
        lines.append("| " + " | ".join([markdown_cell(key_text(key, value)) for key, value in zip(table.keys, keys)]
                                       + cells(table, line, range(len(values)))) + " |")
    for note in table.notes:
        lines += ["", markdown_cell(note)]
    return lines


PRINTERS = {"text": text_lines, "csv": csv_lines, "json": json_lines, "markdown": markdown_lines}


def print_table(table, kind=TEXT):
    try:
        sys.stdout.write("".join(line + "\n" for line in PRINTERS[kind](table)))
        sys.stdout.flush()
    except OSError as e:
        raise ChartError(f"standard output: cannot write: {e.strerror or e}")
