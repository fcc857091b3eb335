#!/usr/bin/env python3
"""calibrate_intervals.py: how often one process's interval of simdspeed-stats holds the
next process's median, and how wide the intervals are.

  run:     runs the quick run's selection (simdspeed-stats --simdspeed_quick) K times in a
           row pinned to one core, R repetitions each, keeps each process's JSON, and
           reports on them;
  analyse: reports on JSON files already made, in the order given (the order they ran).

For each headline figure (speedup, speedup_cycles, over_128, packed_scaling,
compiled_speedup, packed_over_compiled, each phase's cycles per element): the share of
next-process medians inside the previous process's interval, over every benchmark, and
the intervals' median width over their median; the same for intervals pooled from the
previous P processes (their medians, and their repetitions). See docs/intervals.md."""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

from simdspeed_calibration import calibration, figures, report, runs  # noqa: E402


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
    analyse.add_argument("files", nargs="+", metavar="FILE")
    arguments = parser.parse_args(argv)
    if arguments.pool < 3:
        parser.error("--pool must be at least 3, the fewest values an interval is made from")
    if arguments.what == "run" and (arguments.processes < 2 or arguments.repetitions < 1):
        parser.error("--processes must be at least 2 and --repetitions at least 1")
    return arguments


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
        files = [process["file"] for process in done]
        if arguments.report is None:
            arguments.report = os.path.join(arguments.out, "calibration.json")
    else:
        files = arguments.files
    processes, names = [], []
    for path in files:
        try:
            counters, values = figures.load(path)
        except (OSError, ValueError) as error:
            print("calibrate_intervals.py: %s: %s" % (path, error), file=sys.stderr)
            return 1
        names = names or counters
        processes.append(values)
    result = calibration.calibrate(processes, names, pool=arguments.pool)
    print(report.table(result, arguments.pool))
    if arguments.report:
        report.write(arguments.report, report.document(result, arguments.pool, files, done))
    return 0


if __name__ == "__main__":
    sys.exit(main())
