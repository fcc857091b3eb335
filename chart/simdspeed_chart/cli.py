"""The command: its arguments, and what it reads, draws or tables."""

import argparse
import os
import sys

from .captions import flushed_title
from .errors import PROGRAM, ChartError
from .figures import MEDIAN, STATISTICS
from .html import write_page
from .intervals import LEAST_REPETITIONS
from .metrics import CYCLES_PER_UNIT, METRICS, THREADS, THREADS_TITLE
from .output import DEFAULT_OUTPUTS, FORMATS, write_charts
from .panels import draw
from .pool import file_list, read_pool
from .runs import UnknownShapes, read_run, read_runs, read_threaded_run, widen
from .table_formats import FORMATS as TABLE_FORMATS, TEXT, print_table
from .tables import table, threads_table
from .threads import draw_threads


def shown_version(version):
    """The project's version, or what stands for it where the chart runs from the
    source tree (whose entry script has CMake's placeholder, "@...@", instead)."""
    return "unknown (source tree)" if not version or version.startswith("@") else version


def parse_arguments(argv, version):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Chart, or table, the packed/scalar speedup or the core cycles of every "
                    "simdspeed row against its working set, or its rates and speedup against "
                    "the thread count, from the JSON of simdspeed-stats: one run, or several "
                    "compared side by side.",
        epilog="How to read the charts and tables, and the exit status: chart.md, in docs/ of the source "
               "tree and share/doc/simdspeed of the installation.")
    parser.add_argument("inputs", nargs="+", metavar="INPUT.json", help="simdspeed-stats JSON output")
    parser.add_argument("--label", action="append", metavar="TEXT",
                        help="the name of a run: one per input, in order (default: each run's "
                             "processor and compiler, or its number where all runs share them)")
    parser.add_argument("--metric", choices=sorted(list(METRICS) + [THREADS]), default="speedup",
                        help="speedup: packed over scalar (the default); cycles: core cycles per "
                             "element, packed and scalar side by side (per packed block and per scalar "
                             "step only for a file that does not tell a row's shape); each of the widths "
                             "a file holds; threads: each row's aggregate rates and speedup on 1, 2, 4, "
                             "... threads")
    parser.add_argument("--output", action="append", metavar="PATH",
                        help="file to write, .png or .svg (may be repeated; default: "
                             + " and ".join(DEFAULT_OUTPUTS) + " in the current directory)")
    parser.add_argument("--title", metavar="TEXT", help="the chart's title")
    parser.add_argument("--table", action="store_true",
                        help="print the medians (and, with several inputs, their ratios to the "
                             "first input's; with wider forms, each width's and for the speedup "
                             "its median over_128; with --metric threads, each thread count's "
                             "rates, speedup, scaling and bytes per second) as a table on standard "
                             "output instead of drawing, in the format of --table-format (text, csv, "
                             "json or markdown)")
    parser.add_argument("--table-format", choices=TABLE_FORMATS, metavar="|".join(TABLE_FORMATS),
                        help="the table's format (default: text, within 120 columns): csv, one header and a "
                             "line per row and size; json, an object of the runs and the rows; markdown, a "
                             "pipe table")
    parser.add_argument("--statistic", choices=STATISTICS, default=MEDIAN,
                        help="what the lines and the table quote of each benchmark's repetitions: their "
                             "median (the default), or the best repetition, every figure from it "
                             "(simdspeed-stats' _best: the lowest packed cycles per element); either way a "
                             "wider form's speedup is the 128-bit one quoted times its over_128, a compiled "
                             "form's the hand-written one quoted at its width over its packed_over_compiled")
    parser.add_argument("--html", metavar="PAGE",
                        help="write one self-contained HTML page instead of drawing: a summary, the speedup "
                             "and cycles charts as SVG, the working-set table, a section per row (its panel, "
                             "figures and compiled forms), where every input holds rows on threads their chart and "
                             "table (whatever --metric says), each run's machine, widths, missing forms, compiled "
                             "record and notes (no script, nothing fetched)")
    parser.add_argument("--inspect", metavar="PROGRAM",
                        help="with --html: each row's section shows its timed loops in PROGRAM (a simdspeed or "
                             "simdspeed-stats build) as simdspeed-inspect shows them, with llvm-mca's prediction "
                             "beside the cycles the first input measured (simdspeed-inspect: beside PROGRAM, beside "
                             "this command or on the PATH)")
    parser.add_argument("--pool", action="store_true",
                        help="read the inputs (3 or more) as the processes of one run of one selection on one "
                             "machine and build, and chart, table or page them as one run: each figure the "
                             "median of the K processes' medians, its interval the lowest to the highest of those "
                             "medians, which holds the next process's median (K-1)/(K+1) of the time (67%% with 5 "
                             "processes: run 19 for 90%%; from 39 on the j-th lowest to the j-th highest that hold "
                             "90%%) (no --label, --statistic best or --metric threads)")
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {shown_version(version)}")
    arguments = parser.parse_args(argv)

    if arguments.table_format and not arguments.table:
        parser.error("--table-format is the format of --table: give --table as well")
    if arguments.table and arguments.output:
        parser.error("--table prints the table instead of drawing: it takes no --output")
    if arguments.inspect is not None and arguments.html is None:
        parser.error("--inspect adds the timed loops to the page of --html: give --html as well")
    if arguments.html is not None:
        for other, given in (("--table", arguments.table), ("--output", arguments.output)):
            if given:
                parser.error(f"--html writes the page instead of drawing: it takes no {other}")
        if os.path.splitext(arguments.html)[1].lower() not in (".html", ".htm"):
            parser.error(f"--html {arguments.html}: the name must end in .html or .htm")
    for output in arguments.output or []:
        if os.path.splitext(output)[1].lower() not in FORMATS:
            parser.error(f"--output {output}: the name must end in .png or .svg")
    labels = arguments.label or []
    if labels and len(labels) != len(arguments.inputs):
        parser.error(f"{len(labels)} --label for {len(arguments.inputs)} input files: "
                     f"give one --label per input, in the inputs' order")
    if any(not label.strip() for label in labels):
        parser.error("--label: a run's name cannot be empty")
    return arguments


def pool_refusal(arguments):
    """Why --pool cannot go with these arguments, in words; None where it can."""
    if len(arguments.inputs) < LEAST_REPETITIONS:
        return f"--pool needs the files of {LEAST_REPETITIONS} processes or more, not {len(arguments.inputs)}"
    for other, given, why in (
            ("--label", arguments.label, "the processes pooled are one run, named as one"),
            ("--statistic best", arguments.statistic != MEDIAN, "a pooled figure is the median of medians"),
            ("--metric threads", arguments.metric == THREADS, "the pooled figures are of the rows on one thread")):
        if given:
            return f"--pool takes no {other}: {why}"
    return None


def main(argv=None, version=None):
    """Runs the command on argv (default: the process's arguments); version is the
    project's, which CMake writes into the entry script. Returns the exit status."""
    arguments = parse_arguments(argv, version)
    read_all = read_runs
    if arguments.pool:
        refused = pool_refusal(arguments)
        if refused:
            print(f"{PROGRAM}: error: {refused}", file=sys.stderr)
            return 2
        read_all = read_pool
    try:
        # Python has no standard output where the program was started without one.
        if arguments.table and sys.stdout is None:
            raise ChartError("standard output is closed: there is nowhere to print the table")
        statistic, kind = arguments.statistic, arguments.table_format or TEXT
        if arguments.html is not None:
            named = ("pooled, " + file_list(arguments.inputs)) if arguments.pool else ", ".join(
                os.path.basename(path) for path in arguments.inputs)
            write_page(arguments.inputs, arguments.label, arguments.title or "simdspeed: " + named, arguments.html,
                       statistic, arguments.inspect, read_all)
            return 0
        if arguments.metric == THREADS:
            runs, shared = read_runs(arguments.inputs, arguments.label,
                                     lambda path: read_threaded_run(path, statistic))
            if arguments.table:
                print_table(threads_table(runs, shared, statistic), kind)
            else:
                write_charts(draw_threads(runs, arguments.title or flushed_title(THREADS_TITLE, runs), shared, statistic),
                             arguments.output or DEFAULT_OUTPUTS)
            return 0
        metric = METRICS[arguments.metric]
        try:
            runs, shared = read_all(arguments.inputs, arguments.label,
                                    lambda path: read_run(path, metric, statistic))
        except UnknownShapes as e:
            # Cycles per element need each row's shape: without it, the file's own units.
            print(f"{PROGRAM}: note: {e.path}: the chart does not know the shape of {', '.join(e.rows)} (the file "
                  f"does not tell it), whose cycles per element the file does not carry: the cycles are per packed "
                  f"block and per scalar step, as the file has them", file=sys.stderr)
            metric = CYCLES_PER_UNIT
            runs, shared = read_all(arguments.inputs, arguments.label,
                                    lambda path: read_run(path, metric, statistic))
        metric = widen(metric, runs)
        if arguments.table:
            print_table(table(runs, metric, shared, statistic, arguments.metric), kind)
        else:
            write_charts(draw(runs, metric, arguments.title or flushed_title(metric.title, runs), shared, statistic),
                         arguments.output or DEFAULT_OUTPUTS)
    except ChartError as e:
        print(f"{PROGRAM}: error: {e}", file=sys.stderr)
        return e.status
    return 0
