"""A table (tables.Table) printed as text, CSV, JSON or Markdown."""

import collections
import csv
import io
import json
import sys
import textwrap

from .captions import format_bytes
from .errors import ChartError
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


def cell(value):
    return "-" if value is None else NONE if value == NONE else f"{value:.3f}"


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
    lines = [header] + [[key_text(key, value) for key, value in zip(table.keys, keys)]
                        + [cell(values[index]) for index in columns] for keys, values in table.lines]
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


def records(table):
    """Each line as a dict by the CSV and JSON names: the keys, the columns (a
    number, None where the run has no such size, or NONE where the row has no form
    of that width there), and the benchmarks that ran in two modes."""
    return [dict([(key.name, value) for key, value in zip(table.keys, keys)]
                 + [(column.name, value) for column, value in zip(table.columns, values)]
                 + [(MODES, modes)]) for (keys, values), modes in zip(table.lines, table.modes)]


def csv_cell(value):
    if value is None:
        return ""
    if isinstance(value, list):
        return "; ".join(value)
    if isinstance(value, float):
        return str(int(value)) if value.is_integer() and abs(value) < 2 ** 53 else repr(value)
    return str(value)


def csv_lines(table):
    """One header, then a line per line of the table: numbers at full precision, an
    empty cell where a run has no such size, "none" where the row has no form."""
    output = io.StringIO()
    writer = csv.writer(output, lineterminator="\n")
    writer.writerow([key.name for key in table.keys] + [column.name for column in table.columns] + [MODES])
    for record in records(table):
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
        "columns": [{"name": column.name, "run": column.run, "over": column.over, "series": column.short,
                     "counter": column.counter, "bits": column.bits, "compiled": column.compiled}
                    for column in table.columns],
        "rows": records(table),
        "notes": table.notes,
    }
    return json.dumps(document, indent=1, ensure_ascii=False).splitlines()


def markdown_cell(text):
    return text.replace("|", "\\|")


def markdown_lines(table):
    """The title and the notes as paragraphs around one pipe table."""
    header = [key.header for key in table.keys] + [column.name for column in table.columns]
    lines = [part for line in table.title for part in (markdown_cell(line), "")]
    lines.append("| " + " | ".join(map(markdown_cell, header)) + " |")
    lines.append("|" + "".join(" --- |" if key.left else " ---: |" for key in table.keys)
                 + " ---: |" * len(table.columns))
    for keys, values in table.lines:
        lines.append("| " + " | ".join([markdown_cell(key_text(key, value)) for key, value in zip(table.keys, keys)]
                                       + [cell(value) for value in values]) + " |")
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
