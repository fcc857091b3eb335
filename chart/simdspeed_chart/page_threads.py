"""The page's part of the rows on threads (html.py): where every file holds
benchmarks on several threads, the threads chart as SVG and the threads table
(that of --metric threads --table, each figure with its interval), each in a
section of its own; and the page of files that hold rows on threads alone, none
on one thread."""

import collections

from .captions import flushed_title
from .errors import NoThreads
from .html import CLOSING_SECTIONS, document, e, html_table, inlined_svg, machines_and_notes, paragraphs
from .metrics import THREADS_TITLE
from .runs import read_runs, read_threaded_run, row_order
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
        f'<section><h2 id="{TABLE_ANCHOR}">{e(TABLE_HEADING)}</h2>', paragraphs(shown.title[1:]),
        html_table(shown, shown.title[0], TABLE_ID), paragraphs(shown.notes), "</section>"]))


def threads_page(part, title):
    """The page of files that hold rows on threads alone: their part, each run's
    machine and build, and the notes."""
    return document(title, [*part.sections, *CLOSING_SECTIONS], [
        "<p>The files hold rows on several threads alone: no benchmark on one thread, so no working-set chart "
        "or table.</p>", part.html, machines_and_notes(part.runs, lambda key: True)])
