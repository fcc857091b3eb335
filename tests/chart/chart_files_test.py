#!/usr/bin/env python3
"""Checks that simdspeed-chart writes its charts whole or not at all under real
failures: with two outputs (--output A --output B) of which one cannot be written
whole, or cannot take its place, neither replaces an earlier file, and nothing is
left beside them. The writes fail as they do on a user's machine: past a file-size
limit (RLIMIT_FSIZE, with SIGXFSZ ignored, so that write() fails with EFBIG), on a
tmpfs of a namespace of the test's own that has no room for the second chart
(ENOSPC; skipped, with the reason, where the system refuses the namespace), and
where the second's place is a directory. Outside a namespace the chart is a process
forked from the test's, which has imported matplotlib once (chart_process.py).

    /usr/bin/python3 tests/chart/chart_files_test.py --stats build/simdspeed-stats \
        --chart chart/simdspeed-chart [unittest options]
"""

import argparse
import json
import os
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from chart_process import ChartProcess

STATS = None
CHART = None
EARLIER = "the chart of an earlier run"
# What the directory holds, as {name: the start of its text, or None for a directory}.
LISTING = ("import json, os; print(json.dumps({name: None if os.path.isdir(name) else open(name, errors='replace')"
           ".read(100) for name in os.listdir('.')}))")

workspace = None
charts = None  # the ChartProcess that runs the charts outside a namespace
sizes = {}  # the size of a complete chart of the input, by format


def setUpModule():
    global workspace, charts
    workspace = tempfile.mkdtemp(prefix="simdspeed-chart-files-test-")
    # One row at two sizes: a chart of a few dots, whose PNG is larger than its SVG.
    measuring = subprocess.Popen([STATS, "--benchmark_filter=^ADDPS/elements:", "--simdspeed_sizes=L1d,report",
                                  "--benchmark_repetitions=2", f"--benchmark_out={input_path()}",
                                  "--benchmark_out_format=json"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    charts = ChartProcess(CHART)
    _, errors = measuring.communicate(timeout=280)
    if measuring.returncode != 0:
        raise AssertionError(f"simdspeed-stats failed ({measuring.returncode}): {errors}")
    complete = os.path.join(workspace, "complete")
    os.mkdir(complete)
    drawn = charts.run([input_path(), "--output", "chart.svg", "--output", "chart.png"], complete)
    if drawn.returncode != 0:
        raise AssertionError(f"the chart failed ({drawn.returncode}): {drawn.stderr}")
    sizes.update({kind: os.path.getsize(os.path.join(complete, "chart." + kind)) for kind in ("svg", "png")})


def tearDownModule():
    shutil.rmtree(workspace)


def input_path():
    return os.path.join(workspace, "run.json")


def chart_command(*outputs):
    return [sys.executable, CHART, input_path(), *outputs]


def pages(size):
    return -(-size // 4096)


def why_no_namespace():
    """Why a tmpfs in a mount namespace of the test's own cannot be had here, or None."""
    try:
        tried = subprocess.run(["unshare", "-rm", "sh", "-c",
                                'd=$(mktemp -d) && mount -t tmpfs -o size=4k tmpfs "$d" && umount "$d" && rmdir "$d"'],
                               capture_output=True, text=True, timeout=60)
    except OSError as e:
        return f"no unshare to make a namespace with: {e}"
    return None if tried.returncode == 0 else f"no tmpfs in a namespace of the test's own here: {tried.stderr.strip()}"


def file_size_limit(limit):
    """What runs the chart under a file-size limit of that many bytes, SIGXFSZ ignored."""
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limited


class TwoOutputsTest(unittest.TestCase):
    def test_neither_replaces_an_earlier_file_where_one_cannot_be_written_whole(self):
        # Between the sizes of the two charts: the smaller is written whole, the larger is not.
        small, large = sorted(sizes.values())
        between = (small + large) // 2 // 512 * 512
        # The PNG is the larger (the SVG of these few dots is mostly text).
        self.assertGreater(sizes["png"], sizes["svg"])
        # The earlier files' pages and the SVG's fit; half the PNG's do not.
        room = 4096 * (2 + pages(sizes["svg"]) + pages(sizes["png"]) // 2)
        # What is at an output's place before: an earlier file, a directory, or nothing.
        before = {"earlier": lambda name: f"printf %s {shlex.quote(EARLIER)} > {name}",
                  "directory": lambda name: f"mkdir {name}", None: lambda name: "true"}
        after = {"earlier": EARLIER, "directory": None}
        # (what, the outputs in order and what is at each one's place, a file-size limit
        #  in bytes, a namespace's tmpfs of that size, the refused output, the exit status:
        #  1 for a write that fails midway, 2 for a place that takes no file, as simdspeed-stats')
        cases = [
            ("the first past the limit", [("A.png", "earlier"), ("B.svg", "earlier")], between, None, "A.png", "1"),
            ("the second past the limit, the first written whole", [("A.svg", "earlier"), ("B.png", "earlier")],
             between, None, "B.png", "1"),
            ("the second past the limit, the first new and written whole", [("A.svg", None), ("B.png", "earlier")],
             between, None, "B.png", "1"),
            ("the second with no room, the first written whole", [("A.svg", "earlier"), ("B.png", "earlier")],
             None, room, "B.png", "1"),
            ("the second's place a directory, the first in its own place",
             [("A.png", "earlier"), ("B.svg", "directory")], None, None, "B.svg", "2"),
            ("the second's place a directory, the first new and in its own place",
             [("A.png", None), ("B.svg", "directory")], None, None, "B.svg", "2"),
        ]
        for what, outputs, limit, tmpfs, refused, expected_status in cases:
            with self.subTest(what):
                if tmpfs:
                    why = why_no_namespace()
                    if why:
                        print(f"skipped: {what}: {why}", file=sys.stderr)
                        self.skipTest(why)
                directory = tempfile.mkdtemp(dir=workspace)
                placed = " && ".join(before[there](name) for name, there in outputs)
                arguments = [word for name, _ in outputs for word in ("--output", name)]
                if tmpfs:
                    status, errors, listing = self.in_namespace(directory, tmpfs, placed, arguments)
                else:
                    subprocess.run(["sh", "-c", placed], cwd=directory, check=True, timeout=60)
                    drawn = charts.run([input_path(), *arguments], directory,
                                       file_size_limit(limit) if limit else None)
                    listed = subprocess.run([sys.executable, "-c", LISTING], cwd=directory, capture_output=True,
                                            text=True, check=True, timeout=60)
                    status, errors, listing = str(drawn.returncode), drawn.stderr, listed.stdout
                self.assertEqual(status, expected_status, errors)
                self.assertRegex(errors, rf"^simdspeed-chart: error: {refused}: cannot write: .+\n\Z")
                self.assertEqual(json.loads(listing), {name: after[there] for name, there in outputs if there},
                                 "the earlier files as they were, nothing beside them")

    @staticmethod
    def in_namespace(directory, tmpfs, placed, arguments):
        """The chart run as its own command on a tmpfs of that size mounted on the
        directory, in a mount namespace of the test's own: its exit status, its
        standard error and the directory's listing as the namespace has it."""
        # The chart's error stream alone to descriptor 3, the test's pipe.
        script = (f"mount -t tmpfs -o size={tmpfs} tmpfs {shlex.quote(directory)} && "
                  f"exec 3>&2; cd {shlex.quote(directory)} && {placed} && "
                  f"{{ (exec {shlex.join(chart_command(*arguments))}) 2>&3 >/dev/null; echo $?; "
                  f"{shlex.quote(sys.executable)} -c {shlex.quote(LISTING)}; }}")
        ran = subprocess.run(["unshare", "-rm", "sh", "-c", script], capture_output=True, text=True, timeout=120)
        status, listing = ran.stdout.split("\n", 1)
        return status, ran.stderr, listing


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--stats", required=True, help="the simdspeed-stats program")
    parser.add_argument("--chart", required=True, help="chart/simdspeed-chart")
    options, rest = parser.parse_known_args()
    STATS, CHART = os.path.abspath(options.stats), os.path.abspath(options.chart)
    unittest.main(argv=[sys.argv[0], *rest])
