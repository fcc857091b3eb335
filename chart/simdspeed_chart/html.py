"""One page of the runs: a self-contained HTML file (no script, nothing fetched) with
a summary written from the data, the charts inlined as SVG, the working-set table,
each run's machine, widths, missing forms, compiled record and notes."""

import html
import io
import re

from .captions import file_names, footer_fields, split_lines
from .errors import ChartError
from .figures import MEDIAN
from .intervals import is_wide
from .metrics import CYCLES_PER_UNIT, METRICS
from .output import write_whole
from .panels import draw
from .runs import UnknownShapes, load_document, read_run, read_runs, row_order, widen
from .table_formats import cell, key_text
from .tables import table

# The share of the hand-written figure a compiled form's must reach to be "within 10%".
CLOSE = 0.9
# The object's members the machine section shows as they are, where the file has them.
MACHINE_MEMBERS = ("machine", "caches", "clock", "pages", "cores", "subnormals", "chosen")
# The wide figures the summary names before it counts the rest.
NAMED_WIDE = 4

STYLE = """body{font-family:sans-serif;max-width:100%;margin:1em;line-height:1.4}
table{border-collapse:collapse;font-size:0.85em}th,td{border:1px solid #bbb;padding:2px 5px;text-align:right}
th[scope=row],td.left{text-align:left}figure{margin:0;overflow-x:auto}svg{max-width:100%;height:auto}
.scroll{overflow-x:auto}dt{font-weight:bold}"""


def e(text):
    return html.escape(str(text), quote=True)


def inlined_svg(figure, prefix, label):
    """The figure as SVG markup for inside HTML: without the XML prolog, comments,
    metadata or namespace URLs, its ids prefixed (several charts on one page), with
    a title, a description and its role."""
    buffer = io.BytesIO()
    figure.savefig(buffer, format="svg", metadata={"Date": None})
    svg = buffer.getvalue().decode("utf-8")
    svg = svg[svg.index("<svg"):]
    svg = re.sub(r"<!--.*?-->", "", svg, flags=re.S)
    svg = re.sub(r"<metadata>.*?</metadata>", "", svg, flags=re.S)
    svg = re.sub(r'\s+xmlns(:\w+)?="[^"]*"', "", svg)
    svg = re.sub(r'\bid="([^"]+)"', rf'id="{prefix}-\1"', svg)
    svg = re.sub(r'href="#([^"]+)"', rf'href="#{prefix}-\1"', svg)
    svg = re.sub(r"url\(#([^)]+)\)", rf"url(#{prefix}-\1)", svg)
    opening = svg.index(">")
    return (svg[:opening] + f' role="img" aria-label="{e(label)}"' + svg[opening:opening + 1]
            + f"<title>{e(label)}</title><desc>{e(label)}</desc>" + svg[opening + 1:])


def html_table(shown, caption):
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
        cells += [f"<td>{e(cell(value, shown.bounds[line][index] if shown.bounds else None, shown.differs[line][index] if shown.differs else None))}</td>"
                  for index, value in enumerate(values)]
        if modes:
            cells.append(f'<td class=left>{e(", ".join(shown.modes[line]))}</td>')
        body.append("<tr>" + "".join(cells) + "</tr>")
    return (f'<div class="scroll"><table id="working-sets"><caption>{e(caption)}</caption><thead><tr>{head}</tr>'
            f'</thead><tbody>{"".join(body)}</tbody></table></div>')


def paragraphs(lines):
    return "".join(f"<p>{e(line)}</p>" for line in lines if line)


def figures_at(shown, metric, level):
    """(row, column, value) of the first run's drawn figures (each width's speedup,
    hand-written and compiled, not their ratios) on the lines of that level (the
    smallest size of each row where the table has no levels)."""
    names = [key.name for key in shown.keys]
    found, seen = [], set()
    for keys, values in shown.lines:
        row = keys[0]
        here = keys[names.index("level")] == level if "level" in names else row not in seen
        seen.add(row)
        if here:
            found += [(row, column, value) for column, series, value in zip(shown.columns, metric.series, values)
                      if series.drawn and isinstance(value, float)]
    return found


def summary(shown, metric):
    """A few sentences from the speedup table: the row and width that gain most at L1d
    and from memory, the compiled forms within 10% of the hand-written, the wide figures."""
    sentences = []
    for level, words in (("L1d", "At L1d"), ("memory", "From memory")):
        hand = [(value, row, column.bits) for row, column, value in figures_at(shown, metric, level) if not column.compiled]
        if hand:
            value, row, bits = max(hand)
            sentences.append(f"{words}, {row} at {bits} bits gains most: a speedup of {value:.2f} over scalar code.")
    at = figures_at(shown, metric, "L1d") or figures_at(shown, metric, None)
    hand = {(row, column.bits): value for row, column, value in at if not column.compiled}
    for bits in sorted({column.bits for _, column, _ in at if column.compiled}):
        compiled = [(row, value) for row, column, value in at if column.compiled and column.bits == bits
                    and (row, bits) in hand]
        close = [row for row, value in compiled if value >= CLOSE * hand[(row, bits)]]
        if compiled:
            sentences.append(f"At {bits} bits the compiler's loop comes within 10% of the hand-written one for "
                             f"{len(close)} of {len(compiled)} rows" + (f" ({', '.join(close)})." if close else "."))
    wide = [f"{keys[0]} {key_text(shown.keys[2], keys[2])} {column.name}"
            for line, (keys, values) in enumerate(shown.lines) if shown.bounds
            for column, bounds in zip(shown.columns, shown.bounds[line]) if bounds and is_wide(bounds)]
    if wide:
        named = ", ".join(wide[:NAMED_WIDE]) + (f" and {len(wide) - NAMED_WIDE} more" if len(wide) > NAMED_WIDE else "")
        sentences.append(f"{len(wide)} figures have a wide interval (more than 10% of their median): {named}.")
    elif shown.bounds is None:
        sentences.append("No figure has an interval: the runs have too few repetitions.")
    return sentences


def definitions(pairs):
    return "<dl>" + "".join(f"<dt>{e(name)}</dt><dd>{e(value)}</dd>" for name, value in pairs) + "</dl>"


def flat(value, prefix=""):
    """(name, text) of each leaf of a JSON value, nested names joined by dots."""
    if isinstance(value, dict):
        return [pair for key, item in value.items() for pair in flat(item, f"{prefix}{key}.")]
    if isinstance(value, list) and any(isinstance(item, (dict, list)) for item in value):
        return [pair for index, item in enumerate(value) for pair in flat(item, f"{prefix}{index}.")]
    return [(prefix.rstrip("."), ", ".join(map(str, value)) if isinstance(value, list) else value)]


def rows_table(caption, header, lines):
    head = "".join(f'<th scope="col">{e(name)}</th>' for name in header)
    body = "".join("<tr>" + f'<th scope="row">{e(line[0])}</th>' + "".join(f'<td class=left>{e(value)}</td>'
                                                                          for value in line[1:]) + "</tr>"
                   for line in lines)
    return (f'<div class="scroll"><table><caption>{e(caption)}</caption><thead><tr>{head}</tr></thead>'
            f"<tbody>{body}</tbody></table></div>")


def machine_section(run, name, anchor, document):
    """A run's machine (the object's members and the context), widths, missing forms,
    forms' notes and compiled record."""
    notes = run.notes
    parts = [f'<h3 id="{anchor}">{e(run.label)}</h3>', f"<p>file: {e(name)}</p>",
             paragraphs([" | ".join(footer_fields(run))])]
    told = document.get("simdspeed") if isinstance(document.get("simdspeed"), dict) else {}
    pairs = [(f"{member}.{key}" if key else member, value) for member in MACHINE_MEMBERS if member in told
             for key, value in flat(told[member])]
    context = {key: value for key, value in run.context.items() if key != "caches"}
    pairs += [(f"context {key}", value) for key, value in flat(context)]
    pairs += [(f"context cache L{cache.get('level')} {cache.get('type')}",
               f"{cache.get('size')} bytes, shared by {cache.get('num_sharing')}")
              for cache in run.context.get("caches") or [] if isinstance(cache, dict)]
    parts.append(definitions(pairs))
    if notes.widths:
        parts.append(rows_table("widths", ["bits", "offered", "extensions", "why"],
                                [(width.bits, "yes" if width.offered else "no", ", ".join(width.extensions),
                                  width.why) for width in notes.widths]))
    if notes.absent:
        parts.append(rows_table("forms that are not there", ["row", "bits", "elements", "why"],
                                [(absent.row, absent.bits, "every size" if absent.elements is None else absent.elements,
                                  absent.why) for absent in notes.absent]))
    noted = [(row, bits, told_form.instruction, told_form.note) for (row, bits), told_form in (notes.forms or {}).items()
             if told_form.note]
    if noted:
        parts.append(rows_table("forms' notes", ["row", "bits", "instruction", "note"], noted))
    if notes.compiled:
        parts.append(rows_table("compiled record: each compiled loop as the build found it",
                                ["row", "bits", "recorded", "vectorised", "vector bits", "compiler's reason"],
                                [(row, bits, "yes" if record.recorded else "no", "yes" if record.vectorised else "no",
                                  record.vector_bits or "-", record.reason or "-")
                                 for (row, bits), record in notes.compiled.items()]))
    return "".join(parts)


def wide_table(run, document):
    """The figures the run's simdspeed-stats named wide, with the likeliest cause it gave."""
    told = document.get("simdspeed") if isinstance(document.get("simdspeed"), dict) else {}
    wide = [entry for entry in told.get("wide") or [] if isinstance(entry, dict)]
    if not wide:
        return ""
    return rows_table(f"{run.label}: figures whose interval is wider than 10% of their median",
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


def page(paths, labels, title, statistic=MEDIAN, reader=read_runs):
    """The page's HTML."""
    runs, metric, shared = chart_of(paths, labels, statistic, "speedup", reader)
    charts = [("chart-speedup", metric.title, draw(runs, metric, metric.title, shared, statistic))]
    try:
        cycle_runs, cycles, cycles_shared = chart_of(paths, labels, statistic, "cycles", reader)
        charts.append(("chart-cycles", cycles.title, draw(cycle_runs, cycles, cycles.title, cycles_shared, statistic)))
    except ChartError:
        pass  # files without cycle counters: the speedup alone
    shown = table(runs, metric, shared, statistic, "speedup")
    sections = [("summary", "Summary"), *[(anchor, f"Chart: {name}") for anchor, name, _ in charts],
                ("table", "The working sets' table"), ("machines", "Machines and builds"), ("notes", "Notes")]
    out = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
           '<meta name="viewport" content="width=device-width, initial-scale=1">',
           f"<title>{e(title)}</title><style>{STYLE}</style></head><body>", f"<h1>{e(title)}</h1>",
           '<nav aria-label="contents"><h2>Contents</h2><ul>'
           + "".join(f'<li><a href="#{anchor}">{e(name)}</a></li>' for anchor, name in sections) + "</ul></nav>",
           '<section><h2 id="summary">Summary</h2>' + paragraphs(summary(shown, metric)) + "</section>"]
    for anchor, name, figure in charts:
        label = f"{name}: one panel per row ({', '.join(row_order(runs))}) against the working set"
        out.append(f'<section><h2 id="{anchor}">Chart: {e(name)}</h2><figure>'
                   f"{inlined_svg(figure, anchor, label)}<figcaption>{e(label)}</figcaption></figure></section>")
    out.append('<section><h2 id="table">The working sets\' table</h2>' + paragraphs(shown.title)
               + html_table(shown, shown.title[0]) + paragraphs(shown.notes) + "</section>")
    names = file_names(runs)
    out.append('<section><h2 id="machines">Machines and builds</h2>'
               + "".join(machine_section(run, name, f"machine-{index + 1}", load_document(run.path))
                         for index, (run, name) in enumerate(zip(runs, names))) + "</section>")
    # The figures each process's simdspeed-stats named wide are of its own repetitions, not a pooled run's.
    out.append('<section><h2 id="notes">Notes</h2>'
               + paragraphs(split_lines(runs) or ["No benchmark's repetitions ran in two modes."])
               + "".join(wide_table(run, load_document(run.path)) for run in runs if not run.pool) + "</section>")
    out.append("</body></html>")
    return "\n".join(out) + "\n"


def write_page(paths, labels, title, output, statistic=MEDIAN, reader=read_runs):
    """Writes the page beside output under a temporary name, which takes its place once whole."""
    text = page(paths, labels, title, statistic, reader).encode("utf-8")
    write_whole([output], lambda f, _: f.write(text))
