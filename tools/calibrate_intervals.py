#!/usr/bin/env python3
"""calibrate_intervals.py: how often one process's interval of simdspeed-stats holds the
next process's median, and how wide the intervals are.

  run:     runs the quick run's selection (simdspeed-stats --simdspeed_quick) K times in a
           row pinned to one core, R repetitions each, keeps each process's JSON, and
           reports on them;
  analyse: reports on JSON files already made, in the order given (the order they ran);
           a directory stands for its process-NN.json in order, one series of its own
           (two series run at once on two cores are not compared with each other).

For each headline figure (speedup, speedup_cycles, over_128, packed_scaling,
compiled_speedup, packed_over_compiled, each phase's cycles per element): the share of
next-process medians inside the previous process's interval, over every benchmark, and
the intervals' median width over their median; the same for intervals pooled from the
previous P processes (their medians: simdspeed-chart --pool's interval, the lowest to the
highest of them, and beside it the one it quoted before, from their spread; and their
repetitions). The same over all figures by working-set level (the chart's) and by kind
of benchmark, and each figure by level. See docs/intervals.md."""

import argparse
import glob
import json
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

from simdspeed_calibration import calibration, figures, groups, report, runs  # noqa: E402


def parse(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pool", type=int, default=5, metavar="P",
                        help="processes a pooled interval is made from (default 5)")
    parser.add_argument("--report", metavar="FILE", help="write the shares and widths as JSON here")
    commands = parser.add_subparsers(dest="what", required=True)
    run = commands.add_parser("run", help="run K processes, then report on them")
    run.add_argument("--stats", required=True, help="the simdspeed-stats executable")
    run.add_argument("--core", required=True, type=int, help="the core every process is pinned to")
    run.add_argument("--processes", type=int, default=10, metavar="K", help="processes in a row (default 10)")
    run.add_argument("--repetitions", type=int, default=6, metavar="R", help="repetitions each (default 6)")
    run.add_argument("--out", required=True, metavar="DIRECTORY",
                     help="where each process's JSON, console and error stream go, and calibration.json")
    run.add_argument("extra", nargs="*", metavar="-- FLAG",
                     help="more flags for simdspeed-stats, after --, such as --benchmark_filter=...")
    analyse = commands.add_parser("analyse", help="report on JSON files of simdspeed-stats, in the order they ran")
    analyse.add_argument("files", nargs="+", metavar="FILE|DIRECTORY",
                         help="the processes' JSON files in the order they ran, or a directory of "
                              "process-NN.json (one series each)")
    arguments = parser.parse_args(argv)
    if arguments.pool < 3:
        parser.error("--pool must be at least 3, the fewest values an interval is made from")
    if arguments.what == "run" and (arguments.processes < 2 or arguments.repetitions < 1):
        parser.error("--processes must be at least 2 and --repetitions at least 1")
    return arguments


def process_number(path):
    """The number in a file's name process-NN.json, by which the files ran: 100 after 99."""
    digits = re.search(r"process-(\d+)\.json$", path)
    return (int(digits[1]) if digits else -1, path)


def series_of(items):
    """The series of files: each directory's process-*.json in order, one series, and
    each run of files given one after the other, one series."""
    series, after_file = [], False
    for item in items:
        if os.path.isdir(item):
            series.append(sorted(glob.glob(os.path.join(item, "process-*.json")), key=process_number))
            if not series[-1]:
                raise OSError("%s: no process-*.json in it" % item)
            after_file = False
        elif after_file:
            series[-1].append(item)
        else:
            series.append([item])
            after_file = True
    return series


def main(argv=None):
    arguments = parse(sys.argv[1:] if argv is None else argv)
    done = None
    if arguments.what == "run":
        try:
            done = runs.run(arguments.stats, arguments.core, arguments.processes, arguments.repetitions,
                            arguments.out, arguments.extra, say=lambda line: print(line, file=sys.stderr))
        except (RuntimeError, OSError) as error:
            print("calibrate_intervals.py: %s" % error, file=sys.stderr)
            return 1
        series = [[process["file"] for process in done]]
        if arguments.report is None:
            arguments.report = os.path.join(arguments.out, "calibration.json")
    else:
        try:
            series = series_of(arguments.files)
        except OSError as error:
            print("calibrate_intervals.py: %s" % error, file=sys.stderr)
            return 1
    processes, names, kinds = [], [], {}
    for files in series:
        processes.append([])
        for path in files:
            try:
                with open(path, encoding="utf-8") as source:
                    document = json.load(source)
            except (OSError, ValueError) as error:
                print("calibrate_intervals.py: %s: %s" % (path, error), file=sys.stderr)
                return 1
            names = names or figures.headline_names(document)
            processes[-1].append(figures.repetition_values(document))
            for benchmark, group in groups.groups(document).items():
                kinds.setdefault(benchmark, group)
    pool = arguments.pool
    result = calibration.calibrate_series(processes, names, pool=pool)
    breakdowns = groups.breakdowns(processes, names, pool, kinds)
    print(report.tables(result, breakdowns, pool))
    if arguments.report:
        files = [path for one in series for path in one]
        report.write(arguments.report, report.document(result, pool, files, done, breakdowns,
                                                      [len(one) for one in series]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
