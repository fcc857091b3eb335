"""The page's section of each row: its panel drawn alone and larger, its figures by
working set and width with their intervals (the lines of the page's working-set
table), what the build recorded of its compiled forms and, where the page is
given a program to inspect, its timed loops as simdspeed-inspect shows them, with
llvm-mca's prediction beside the cycles the first run measured."""

import collections
import textwrap

from . import html as page
from .inspection import about, lacking_processor, loops_of
from .page_markup import e, text_table
from .panels import draw
from .table_formats import cell, key_text
from .tables import LEVEL_KEY

# The panel alone: taller than in the chart of every row, by this many inches.
TALLER = 1.5
# The characters of the panel's title a line holds (13-point text, as wide as the panel).
TITLE_WIDTH = 70


def anchor_of(row):
    return f"row-{row}"


def alone(run, row):
    """The run with that row's forms alone (each width it holds kept, so that the
    panel marks a width the row lacks as the chart of every row does)."""
    def only(rows):
        return collections.OrderedDict([(row, rows[row])] if row in rows else [])
    return run._replace(rows=only(run.rows),
                        wide=collections.OrderedDict((bits, only(rows)) for bits, rows in run.wide.items()),
                        compiled=collections.OrderedDict((bits, only(rows)) for bits, rows in run.compiled.items()))


def panel(runs, metric, shared, statistic, row):
    figure = draw([alone(run, row) for run in runs], metric, textwrap.fill(f"{row}: {metric.title}", TITLE_WIDTH),
                  shared, statistic)
    width, height = figure.get_size_inches()
    figure.set_size_inches(width, height + TALLER)
    label = f"{row}: {metric.title}, the row's panel alone against the working set"
    return (f"<figure>{page.inlined_svg(figure, f'panel-{row}', label)}"
            f"<figcaption>{e(label)}</figcaption></figure>")


def table(caption, names, lines):
    """A table whose lines are each (their header cell, the other cells), all text."""
    return text_table(caption, names, [(first, *rest) for first, rest in lines], left=1)


def row_lines(shown, row):
    """The indices of the working-set table's lines of the row."""
    return [index for index, (keys, _) in enumerate(shown.lines) if keys[0] == row]


def cell_of(shown, line, index):
    """A figure's text as the page's working-set table writes it."""
    return cell(shown.lines[line][1][index], shown.bounds[line][index] if shown.bounds else None,
                shown.differs[line][index] if shown.differs else None)


def figures(shown, row):
    """The row's lines of the working-set table: its keys but the row, every column."""
    lines = row_lines(shown, row)
    modes = any(shown.modes[line] for line in lines)
    names = [key.header for key in shown.keys[1:]] + [column.name for column in shown.columns] \
        + (["two modes"] if modes else [])
    rows = []
    for line in lines:
        keys = [key_text(key, value) for key, value in zip(shown.keys[1:], shown.lines[line][0][1:])]
        rows.append((keys[0], keys[1:] + [cell_of(shown, line, index) for index in range(len(shown.columns))]
                     + ([", ".join(shown.modes[line])] if modes else [])))
    return "<h3>Figures by working set and width</h3>" + table(f"{row}: {shown.title[0]}", names, rows)


def line_name(shown, line):
    """A line of the table by its level where it has one, else by its elements."""
    keys = shown.lines[line][0]
    if LEVEL_KEY in shown.keys and keys[shown.keys.index(LEVEL_KEY)]:
        return str(keys[shown.keys.index(LEVEL_KEY)])
    return f"{keys[1]} elements"


def compiled(runs, metric, shown, row):
    """Each run's compiled forms of the row: each width's figures where it measured
    them, and what the build recorded of its loop as the page's compiled record has it."""
    lines = row_lines(shown, row)
    told = []
    for run in runs:
        records = {bits: record for (named, bits), record in (run.notes.compiled or {}).items() if named == row}
        # The compiled forms' figures of the run (not their ratios to the hand-written forms).
        first = runs.index(run) * len(metric.series)
        columns = {series.bits: first + index for index, series in enumerate(metric.series)
                   if series.compiled and series.drawn}
        widths = sorted(set(records) | {bits for bits in columns if row in run.compiled.get(bits, {})})
        if widths:
            told.append((run, records, columns, widths))
    if not told:
        return ""
    measured = [line for line in lines if any(
        shown.lines[line][1][columns[bits]] is not None for _, _, columns, widths in told for bits in widths
        if bits in columns)]
    several = len(runs) > 1
    names = (["run"] if several else []) + ["bits"] + [f"figure at {line_name(shown, line)}" for line in measured] \
        + ["recorded", "vectorised", "vector bits", "compiler's reason"]
    rows = []
    for run, records, columns, widths in told:
        for bits in widths:
            record = records.get(bits)
            cells = [cell_of(shown, line, columns[bits]) if bits in columns else "-" for line in measured]
            cells += ["yes" if record.recorded else "no", "yes" if record.vectorised else "no",
                      record.vector_bits or "-", record.reason or "-"] if record else ["not in the record"] + ["-"] * 3
            rows.append((run.label, [bits] + cells) if several else (bits, cells))
    return "<h3>Compiled forms</h3>" + table(f"{row}: each compiled form's figures and its loop as the build "
                                             f"recorded it", names, rows)


def measured_table(name, loop, precision):
    lines = [(level or "-", [elements, "-" if cycles is None else f"{cycles:.2f}",
                             "-" if loop.predicted is None else f"{loop.predicted:.{precision}f}",
                             "-" if ratio is None else f"{ratio:.2f}x"])
             for level, elements, cycles, ratio in loop.measured]
    return table(f"{name}, {loop.kind} loop: cycles per {loop.unit}, measured and predicted",
                 ["level", "elements", "measured", "predicted", "measured / predicted"], lines)


def loops(document, row):
    """The row's timed loops, as simdspeed-inspect shows them."""
    forms = loops_of(document, row)
    measured_in = (document.get("measured") or {}).get("file")
    parts = ["<h3>Timed loops</h3>", page.paragraphs(about(document))]
    if not forms:
        parts.append(f"<p>{e(document.get('program'))} holds no loop of {e(row)}.</p>")
    for form in forms:
        parts.append(f"<h4>{e(form.name)}</h4>" + page.paragraphs([form.found, form.note]))
        for loop in form.loops:
            parts.append(f"<p>{e(loop.kind)} loop, in <code>{e(loop.function)}</code>:</p>"
                         f"<pre>{e(chr(10).join(loop.code))}</pre>")
            if loop.lacks:
                parts.append(f"<p>not predicted: {e(lacking_processor(document))} lacks {e(loop.lacks)}, "
                             f"which it needs</p>")
            else:
                parts.append(f"<p>predicted: {e(loop.words or '-')}"
                             + (f", by {e(loop.scheduled_as)}'s model" if loop.scheduled_as else "") + "</p>")
            if loop.measured is None:
                parts.append(f"<p>no measurement in {e(measured_in)}</p>")
            elif loop.measured:
                parts.append(measured_table(form.name, loop, 3 if loop.unit == "element" else 2))
        if form.far is not None:
            parts.append(f"<p>measured {form.far:.2f} times the prediction: the recorded loop may not be the one "
                         f"that runs, or the model misses a cost</p>")
    return "".join(parts)


def row_sections(runs, metric, shared, statistic, shown, inspected=None):
    """(anchor, heading, HTML) of each row's section, in the rows' order: inspected
    is simdspeed-inspect's document of the program (inspection.inspected), or None."""
    sections = []
    for row in collections.OrderedDict.fromkeys(keys[0] for keys, _ in shown.lines):
        heading = f"Row {row}"
        sections.append((anchor_of(row), heading,
                         f'<section><h2 id="{anchor_of(row)}">{e(heading)}</h2>'
                         + panel(runs, metric, shared, statistic, row) + figures(shown, row)
                         + compiled(runs, metric, shown, row) + (loops(inspected, row) if inspected else "")
                         + "</section>"))
    return sections
