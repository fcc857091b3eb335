"""One page of the runs: a self-contained HTML file (no script, nothing fetched) with
a summary written from the data (page_summary.py), the charts inlined as SVG, the
working-set table, a section per row (page_rows.py), the rows on threads
(page_threads.py), several runs side by side (page_compare.py), each run's machine,
widths, missing forms, compiled record and notes."""

import json
import re

from .captions import file_names, flushed_title, footer_fields, split_lines
from .errors import ChartError, InputError
from . import page_rows
from .figures import MEDIAN
from .inspection import inspected
from .metrics import CYCLES_PER_UNIT, METRICS
from .output import svg_of, write_whole
from .page_markup import e, figure_cell, paragraphs, text_table
from . import page_compare
from .page_summary import summary
from .panels import draw
from .notes import object_of
from .runs import UnknownShapes, load_document, read_run, read_runs, row_order, widen
from .svg_lean import leaner
from .table_formats import cell, key_text
from .tables import table

# The object's members the machine section shows as they are, where the file has them.
MACHINE_MEMBERS = ("machine", "caches", "clock", "pages", "cores", "subnormals", "chosen")

STYLE = """body{font-family:sans-serif;max-width:100%;margin:1em;line-height:1.4}
table{border-collapse:collapse;font-size:0.85em}th,td{border:1px solid #bbb;padding:2px 5px;text-align:right}
th[scope=row],td.left,caption,thead th:first-child{text-align:left}thead th{background:#eee;vertical-align:bottom}
tbody th{position:sticky;left:0;background:#fff}tbody tr:nth-child(even)>*{background:#f4f4f4}
caption{max-width:calc(100vw - 3em)}.interval{white-space:nowrap}.scroll{overflow-x:auto}
#working-sets td.left:last-child{min-width:14em}
figure{margin:0;overflow-x:auto}svg{max-width:100%;height:auto}figcaption{font-size:0.9em;color:#444}
ul.inline{display:inline;padding:0}ul.inline li{display:inline}ul.inline li+li::before{content:" \\b7  "}
dl{display:grid;grid-template-columns:max-content auto;gap:0 1em}dt{font-weight:bold}dd{margin:0}"""


def inlined_svg(figure, prefix, label):
    """The figure as SVG markup for inside HTML: without the XML prolog, comments,
    metadata or namespace URLs, its ids prefixed (several charts on one page), with
    a title, a description and its role."""
    svg = svg_of(figure)
    svg = svg[svg.index("<svg"):]
    svg = re.sub(r"<!--.*?-->", "", svg, flags=re.S)
    svg = re.sub(r"<metadata>.*?</metadata>", "", svg, flags=re.S)
    svg = re.sub(r'\s+xmlns(:\w+)?="[^"]*"', "", svg)
    svg = re.sub(r'\bid="([^"]+)"', rf'id="{prefix}-\1"', svg)
    svg = re.sub(r'href="#([^"]+)"', rf'href="#{prefix}-\1"', svg)
    svg = re.sub(r"url\(#([^)]+)\)", rf"url(#{prefix}-\1)", svg)
    svg = leaner(svg)
    opening = svg.index(">")
    return (svg[:opening] + f' role="img" aria-label="{e(label)}"' + svg[opening:opening + 1]
            + f"<title>{e(label)}</title><desc>{e(label)}</desc>" + svg[opening + 1:])


def html_table(shown, caption, table_id="working-sets"):
    """The table (tables.Table) with header cells: a column's above it, each line's row before it."""
    modes = any(shown.modes)
    head = "".join(f'<th scope="col">{e(key.header)}</th>' for key in shown.keys) \
        + "".join(f'<th scope="col">{e(column.name)}</th>' for column in shown.columns) \
        + ('<th scope="col">two modes</th>' if modes else "")
    body = []
    for line, (keys, values) in enumerate(shown.lines):
        cells = [f'<th scope="row">{e(key_text(shown.keys[0], keys[0]))}</th>']
        cells += [f'<td{" class=left" if key.left else ""}>{e(key_text(key, value))}</td>'
                  for key, value in zip(shown.keys[1:], keys[1:])]
        cells += ["<td>" + figure_cell(cell(value, shown.bounds[line][index] if shown.bounds else None,
                                            shown.differs[line][index] if shown.differs else None)) + "</td>"
                  for index, value in enumerate(values)]
        if modes:
            cells.append(f'<td class=left>{e(", ".join(shown.modes[line]))}</td>')
        body.append("<tr>" + "".join(cells) + "</tr>")
    return (f'<div class="scroll"><table id="{table_id}"><caption>{e(caption)}</caption><thead><tr>{head}</tr>'
            f'</thead><tbody>{"".join(body)}</tbody></table></div>')


def definitions(pairs):
    return "<dl>" + "".join(f"<dt>{e(name)}</dt><dd>{e(value)}</dd>" for name, value in pairs) + "</dl>"


def flat(value, prefix=""):
    """(name, text) of each leaf of a JSON value, nested names joined by dots."""
    if isinstance(value, dict):
        return [pair for key, item in value.items() for pair in flat(item, f"{prefix}{key}.")]
    if isinstance(value, list) and any(isinstance(item, (dict, list)) for item in value):
        return [pair for index, item in enumerate(value) for pair in flat(item, f"{prefix}{index}.")]
    return [(prefix.rstrip("."), ", ".join(map(json_text, value)) if isinstance(value, list) else json_text(value))]


def json_text(value):
    """A JSON leaf as the file writes it: true, false and null as JSON has them."""
    return json.dumps(value) if value is None or isinstance(value, bool) else str(value)


def machine_section(run, name, anchor, document):
    """A run's machine (the object's members and the context), widths, missing forms,
    forms' notes and compiled record."""
    notes = run.notes
    parts = [f'<h3 id="{anchor}">{e(run.label)}</h3>', f"<p>file: {e(name)}</p>",
             paragraphs([" | ".join(footer_fields(run))])]
    told = object_of(document)
    pairs = [(f"{member}.{key}" if key else member, value) for member in MACHINE_MEMBERS if member in told
             for key, value in flat(told[member])]
    context = {key: value for key, value in run.context.items() if key != "caches"}
    pairs += [(f"context {key}", value) for key, value in flat(context)]
    pairs += [(f"context cache L{cache.get('level')} {cache.get('type')}",
               f"{cache.get('size')} bytes, shared by {cache.get('num_sharing')}")
              for cache in run.context.get("caches") or [] if isinstance(cache, dict)]
    parts.append(definitions(pairs))
    if notes.widths:
        parts.append(text_table("widths", ["bits", "offered", "extensions", "why"],
                                [(width.bits, "yes" if width.offered else "no", ", ".join(width.extensions),
                                  width.why) for width in notes.widths]))
    if notes.absent:
        parts.append(text_table("forms that are not there", ["row", "bits", "elements", "why"],
                                [(absent.row, absent.bits, "every size" if absent.elements is None else absent.elements,
                                  absent.why) for absent in notes.absent]))
    noted = [(row, bits, told_form.instruction, told_form.note) for (row, bits), told_form in (notes.forms or {}).items()
             if told_form.note]
    if noted:
        parts.append(text_table("forms' notes", ["row", "bits", "instruction", "note"], noted))
    if notes.compiled:
        parts.append(text_table("compiled record: each compiled loop as the build found it",
                                ["row", "bits", "recorded", "vectorised", "vector bits", "compiler's reason"],
                                [(row, bits, "yes" if record.recorded else "no", "yes" if record.vectorised else "no",
                                  record.vector_bits or "-", record.reason or "-")
                                 for (row, bits), record in notes.compiled.items()]))
    return "".join(parts)


def wide_table(run, document):
    """The figures the run's simdspeed-stats named wide, with the likeliest cause it gave."""
    told = object_of(document)
    wide = [entry for entry in told.get("wide") or [] if isinstance(entry, dict)]
    if not wide:
        return ""
    return text_table(f"{run.label}: figures whose interval is wider than 10% of their median",
                      ["benchmark", "counter", "median [interval]", "likeliest cause"],
                      [(entry.get("name"), entry.get("counter"),
                        f"{entry.get('median'):.4g} [{entry.get('low'):.4g}, {entry.get('high'):.4g}]"
                        if all(isinstance(entry.get(key), (int, float)) for key in ("median", "low", "high")) else "-",
                        entry.get("cause") or "none the run can tell") for entry in wide])


def chart_of(paths, labels, statistic, name, reader=read_runs):
    """The runs, the metric widened for them, and the machine they share, for the metric of that name
    (reader: runs.read_runs, or pool.read_pool of the processes of one run)."""
    metric = METRICS[name]
    try:
        runs, shared = reader(paths, labels, lambda path: read_run(path, metric, statistic))
    except UnknownShapes:
        metric = CYCLES_PER_UNIT
        runs, shared = reader(paths, labels, lambda path: read_run(path, metric, statistic))
    return runs, widen(metric, runs), shared


def page(paths, labels, title, statistic=MEDIAN, inspect=None, reader=read_runs):
    """The page's HTML; inspect, a program whose timed loops each row's section shows; reader,
    runs.read_runs, or pool.read_pool of the processes of one run."""
    from .page_threads import NO_PART, threads_page, threads_part  # they are drawn with this module's helpers
    # The rows on threads have no pooled figures: a pool's page is of its rows on one thread.
    threads = threads_part(paths, labels, statistic) if reader is read_runs else NO_PART
    try:
        runs, metric, shared = chart_of(paths, labels, statistic, "speedup", reader)
    except InputError:
        if not threads.runs:
            raise
        if inspect:
            raise InputError(f"--inspect {inspect}: the files hold rows on threads alone: their page has no row's "
                             f"section for the timed loops")
        return threads_page(threads, title)  # files of rows on threads alone
    loops = inspected(inspect, paths[0]) if inspect else None  # before drawing: refused, nothing is drawn
    named = flushed_title(metric.title, runs)
    charts = [("chart-speedup", named, draw(runs, metric, named, shared, statistic))]
    try:
        cycle_runs, cycles, cycles_shared = chart_of(paths, labels, statistic, "cycles", reader)
        named = flushed_title(cycles.title, cycle_runs)
        charts.append(("chart-cycles", named, draw(cycle_runs, cycles, named, cycles_shared, statistic)))
    except ChartError:
        pass  # files without cycle counters: the speedup alone
    shown = table(runs, metric, shared, statistic, "speedup")
    rows = page_rows.row_sections(runs, metric, shared, statistic, shown, loops)
    sections = [("summary", "Summary"), *[(anchor, f"Chart: {name}") for anchor, name, _ in charts],
                ("table", "The working sets' table"),
                *([("Rows", [(anchor, anchor[len("row-"):]) for anchor, _, _ in rows])] if rows else []),
                *threads.sections, *page_compare.sections(runs), *CLOSING_SECTIONS]
    body = ['<section><h2 id="summary">Summary</h2>' + paragraphs(summary(shown, metric, runs)) + "</section>"]
    for anchor, name, figure in charts:
        label = f"{name}: one panel per row ({', '.join(row_order(runs))}) against the working set"
        body.append(f'<section><h2 id="{anchor}">Chart: {e(name)}</h2><figure>'
                    f"{inlined_svg(figure, anchor, label)}<figcaption>{e(label)}</figcaption></figure></section>")
    body.append('<section><h2 id="table">The working sets\' table</h2>' + paragraphs(shown.title[1:])
                + html_table(shown, shown.title[0]) + paragraphs(shown.notes) + "</section>")
    body += [section for _, _, section in rows]
    body.append(threads.html)
    body.append(page_compare.section(runs, shown))
    body.append(machines_and_notes(runs))
    return document(title, sections, body)


def contents_entry(entry):
    """A line of the contents: a section's (anchor, heading), or a group's (name,
    [(anchor, short heading), ...]), its sections on one line."""
    first, second = entry
    if isinstance(second, str):
        return f'<li><a href="#{first}">{e(second)}</a></li>'
    return (f'<li>{e(first)}: <ul class="inline">'
            + "".join(f'<li><a href="#{anchor}">{e(name)}</a></li>' for anchor, name in second) + "</ul></li>")


def document(title, sections, body):
    """The page: its title, the contents (contents_entry of each of the sections), then the body's parts."""
    return "\n".join([
        "<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>{e(title)}</title><style>{STYLE}</style></head><body>", f"<h1>{e(title)}</h1>",
        '<nav aria-label="contents"><h2>Contents</h2><ul>' + "".join(map(contents_entry, sections)) + "</ul></nav>",
        *body, "</body></html>"]) + "\n"


# The sections every page ends with (machines_and_notes), for its contents.
CLOSING_SECTIONS = (("machines", "Machines and builds"), ("notes", "Notes"))


def machines_and_notes(runs, splits_of=None):
    """Each run's machine and build; the notes: the benchmarks whose repetitions ran in
    two modes (of the benchmarks splits_of keeps, by default the chart's), the figures
    simdspeed-stats named wide."""
    machines = "".join(machine_section(run, name, f"machine-{index + 1}", load_document(run.path))
                       for index, (run, name) in enumerate(zip(runs, file_names(runs))))
    splits = split_lines(runs, splits_of) if splits_of else split_lines(runs)
    return (f'<section><h2 id="machines">Machines and builds</h2>{machines}</section>'
            '<section><h2 id="notes">Notes</h2>'
            + paragraphs(splits or ["No benchmark's repetitions ran in two modes."])
            # The figures each process's simdspeed-stats named wide are of its own repetitions, not a pool's.
            + "".join(wide_table(run, load_document(run.path)) for run in runs if not run.pool) + "</section>")


def write_page(paths, labels, title, output, statistic=MEDIAN, inspect=None, reader=read_runs):
    """Writes the page beside output under a temporary name, which takes its place once whole."""
    # A file's name need not be UTF-8: the page shows what it cannot encode as "?".
    text = page(paths, labels, title, statistic, inspect, reader).encode("utf-8", errors="replace")
    write_whole([output], lambda f, _: f.write(text))
