"""The page's part of the rows on threads (html.py): where every file holds
benchmarks on several threads, the threads chart as SVG and the threads table
(that of --metric threads --table, each figure with its interval), each in a
section of its own; and the page of files that hold rows on threads alone, none
on one thread."""

import collections

from .captions import file_names, flushed_title, split_lines
from .errors import NoThreads
from .html import STYLE, e, html_table, inlined_svg, machine_section, paragraphs, wide_table
from .metrics import THREADS_TITLE
from .runs import load_document, read_runs, read_threaded_run, row_order
from .tables import threads_table
from .threads import draw_threads

# The part: the runs on threads (none where some file has no benchmarks on several
# threads), its entries of the page's contents (anchor, heading) and its HTML.
ThreadsPart = collections.namedtuple("ThreadsPart", "runs sections html")
NO_PART = ThreadsPart((), (), "")

CHART_ANCHOR, TABLE_ANCHOR, TABLE_ID = "chart-threads", "threads-table", "threads"
CHART_HEADING, TABLE_HEADING = f"Chart: {THREADS_TITLE}", "The table of the rows on threads"


def threads_part(paths, labels, statistic):
    """The part of the files' rows on threads, NO_PART where some file has none."""
    try:
        runs, shared = read_runs(paths, labels, lambda path: read_threaded_run(path, statistic))
    except NoThreads:
        return NO_PART
    title = flushed_title(THREADS_TITLE, runs)
    label = (f"{title}: two panels per row ({', '.join(row_order(runs))}), its aggregate rates above and its "
             f"speedup below, against the thread count")
    shown = threads_table(runs, shared, statistic)
    return ThreadsPart(runs, ((CHART_ANCHOR, CHART_HEADING), (TABLE_ANCHOR, TABLE_HEADING)), "".join([
        f'<section><h2 id="{CHART_ANCHOR}">{e(CHART_HEADING)}</h2><figure>',
        inlined_svg(draw_threads(runs, title, shared, statistic), CHART_ANCHOR, label),
        f"<figcaption>{e(label)}</figcaption></figure></section>",
        f'<section><h2 id="{TABLE_ANCHOR}">{e(TABLE_HEADING)}</h2>', paragraphs(shown.title),
        html_table(shown, shown.title[0], TABLE_ID), paragraphs(shown.notes), "</section>"]))


def threads_page(part, title):
    """The page of files that hold rows on threads alone: their part, each run's
    machine and build, and the notes (the benchmarks that ran in two modes, the
    figures simdspeed-stats named wide)."""
    runs = part.runs
    sections = [*part.sections, ("machines", "Machines and builds"), ("notes", "Notes")]
    return "\n".join([
        "<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>{e(title)}</title><style>{STYLE}</style></head><body>", f"<h1>{e(title)}</h1>",
        '<nav aria-label="contents"><h2>Contents</h2><ul>'
        + "".join(f'<li><a href="#{anchor}">{e(name)}</a></li>' for anchor, name in sections) + "</ul></nav>",
        "<p>The files hold rows on several threads alone: no benchmark on one thread, so no working-set chart "
        "or table.</p>",
        part.html,
        '<section><h2 id="machines">Machines and builds</h2>'
        + "".join(machine_section(run, name, f"machine-{index + 1}", load_document(run.path))
                  for index, (run, name) in enumerate(zip(runs, file_names(runs)))) + "</section>",
        '<section><h2 id="notes">Notes</h2>'
        + paragraphs(split_lines(runs, lambda key: True) or ["No benchmark's repetitions ran in two modes."])
        + "".join(wide_table(run, load_document(run.path)) for run in runs) + "</section>",
        "</body></html>"]) + "\n"
