#!/usr/bin/env python3
"""The calibration tool on five small constructed processes (fixtures/process-N.json):
its shares and widths, within one process and pooled over three, what it leaves out (the
aggregates, a failed repetition, a value that is not finite, a benchmark with too few
repetitions, one absent from a process), its breakdowns by level and kind and its series,
its table and JSON, and its runs of a program."""

import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "calibrate_intervals.py")
FIXTURES = [os.path.join(HERE, "fixtures", "process-%d.json" % k) for k in range(1, 6)]
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

from simdspeed_calibration import calibration, figures, groups, runs  # noqa: E402

ROW = "ADDPS/elements:2000/iterations:1/manual_time"
WIDE = "ADDPS/bits:512/elements:2000/iterations:1/manual_time"
FEW = "MULPS/elements:2000/iterations:1/manual_time"

# The processes: ADDPS's speedup medians 2.00, 2.01, 2.10, 2.00, 2.02, its repetitions
# the median + 0.01 x (-2, -1, 0, 0, 1, 2); its SSE cycles per element 0.30 in each,
# +- 0.003 x the same; its 512-bit over_128 1.50, 1.60, (absent), 1.50, 1.52, +- 0.02 x
# the same; MULPS's speedup_cycles two repetitions of 3.0, 3.5, 4.0, 4.5, 5.0.
# (figure, method): (inside, compared, median width or None not to check)
EXPECTED = {
    ("speedup", "within"): (2, 4, 0.02156337208793122),
    ("speedup", "pooled_medians_mad"): (2, 2, 0.05317115483763032),
    ("speedup", "pooled_repetitions"): (2, 2, 0.030256024734976746),
    ("speedup_cycles", "within"): (0, 0, None),
    ("speedup_cycles", "pooled_medians_mad"): (2, 2, None),
    ("speedup_cycles", "pooled_repetitions"): (2, 2, None),
    ("over_128", "within"): (1, 2, 2 * 2 * 0.021617146083162966 / 1.5),
    ("over_128", "pooled_medians"): (0, 0, None),
    ("over_128", "pooled_medians_mad"): (0, 0, None),
    ("over_128", "pooled_repetitions"): (0, 0, None),
    ("SSE_cycles_per_element", "within"): (4, 4, 2 * 0.3 * 0.021617146083162966 / 0.3),
    ("SSE_cycles_per_element", "pooled_medians"): (2, 2, 0.0),
    ("SSE_cycles_per_element", "pooled_medians_mad"): (2, 2, 0.0),
    ("speedup", "ten_percent"): (4, 4, 0.1),
    # --pool's interval of three processes: the lowest to the highest of the three
    # medians before, 2.00 to 2.10 both times
    ("speedup", "pooled_medians"): (2, 2, 0.10 / 2.01),
    ("speedup", "pooled_ten_percent"): (2, 2, 0.1),
    # MULPS's medians 3.0, 3.5, 4.0 before 4.5, and 3.5, 4.0, 4.5 before 5.0: above both
    # times; widths 1.0 / 3.5 and 1.0 / 4.0, their median halfway
    ("speedup_cycles", "pooled_medians"): (0, 2, (1.0 / 3.5 + 1.0 / 4.0) / 2),
    ("over_128", "ten_percent"): (1, 2, 0.1),
    ("all figures", "within"): (7, 10, None),
    ("all figures", "pooled_medians"): (4, 6, None),
    ("all figures", "pooled_medians_mad"): (6, 6, None),
}


def calibrated():
    loaded = [figures.load(path) for path in FIXTURES]
    return calibration.calibrate([values for _, values in loaded], loaded[0][0], pool=3)


class Shares(unittest.TestCase):
    def test_constructed_case(self):
        result = calibrated()
        for (figure, method), (inside, compared, width) in EXPECTED.items():
            with self.subTest(figure=figure, method=method):
                summary = result[figure][method]
                self.assertEqual((summary["inside"], summary["compared"]), (inside, compared))
                if compared:
                    self.assertAlmostEqual(summary["share"], inside / compared, delta=1e-12)
                else:
                    self.assertIsNone(summary["share"])
                if width is not None:
                    self.assertAlmostEqual(summary["median_width"], width, delta=1e-12)

    def test_what_is_left_out(self):
        result = calibrated()
        # NaN is every value of it: no figure at all
        self.assertNotIn("NON_cycles_per_element", result)
        values = figures.load(FIXTURES[0])[1]
        self.assertEqual(len(values[(ROW, "speedup")]), 6)  # not the failed one, nor the aggregates
        self.assertEqual(len(values[(FEW, "speedup_cycles")]), 2)
        self.assertNotIn((WIDE, "over_128"), figures.load(FIXTURES[2])[1])

    def test_the_misses_are_named(self):
        result = calibrated()
        self.assertEqual(result["speedup"]["within"]["missed"], {ROW: [2, 4]})
        self.assertEqual(result["over_128"]["within"]["missed"], {WIDE: [1, 2]})
        self.assertEqual(result["SSE_cycles_per_element"]["within"]["missed"], {})

    def test_the_order_of_the_processes_counts(self):
        # the third process first: 2.10 -> 2.00 out, then 2.00 -> 2.01, 2.01 -> 2.00 and 2.00 -> 2.02 in
        loaded = [figures.load(FIXTURES[k]) for k in (2, 0, 1, 3, 4)]
        result = calibration.calibrate([values for _, values in loaded], loaded[0][0], pool=3)
        self.assertEqual(result["speedup"]["within"]["inside"], 3)


class Breakdowns(unittest.TestCase):
    def test_by_kind_and_series_apart(self):
        loaded = [figures.load(path) for path in FIXTURES]
        names, processes = loaded[0][0], [values for _, values in loaded]
        kinds = calibration.broken_down([processes], names, 3, lambda benchmark, _: groups.kind_of(benchmark),
                                        groups.KINDS)
        self.assertEqual(list(kinds), ["row", "wider form"])
        self.assertEqual([(kinds[kind]["within"]["inside"], kinds[kind]["within"]["compared"]) for kind in kinds],
                         [(6, 8), (1, 2)])
        # Processes 1-4 and 5 as two series: none compared with the other's.
        apart = calibration.calibrate_series([processes[:4], processes[4:]], names, pool=3)
        self.assertEqual([apart["speedup"][method]["compared"] for method in ("within", "pooled_medians")], [3, 1])

    def test_levels_as_the_chart_names_them(self):
        def entry(name, working_set):
            return {"name": name, "run_name": name, "run_type": "iteration", "working_set": working_set}
        caches = [{"type": "Data", "level": 1, "size": 49152}, {"type": "Unified", "level": 2, "size": 1048576},
                  {"type": "Unified", "level": 3, "size": 33554432}]
        sizes = [{"row": "ADDPS", "elements": 2000, "level": "L1d"},
                 {"row": "ADDPS", "elements": 100000, "level": "report"},
                 {"row": "ADDPD", "elements": 100000, "level": "report"}]
        # (benchmark, its working set, level, kind)
        expected = [("ADDPS/elements:2000/iterations:1/manual_time", 16000, "L1d", "row"),
                    ("ADDPS/elements:100000/iterations:1/manual_time", 800000, "report's size (L2)", "row"),
                    ("ADDPD/elements:100000/iterations:1/manual_time", 1600000, "report's size (L3)", "row"),
                    ("ADDPS/bits:256/elements:2000/iterations:1/manual_time", 16000, "L1d", "wider form"),
                    ("ADDPS/compiled/bits:128/elements:100000/iterations:1/manual_time", 800000,
                     "report's size (L2)", "compiled form"),
                    ("ADDPS/elements:2000/threads:2/iterations:1/manual_time", 16000, "L1d", "threads"),
                    ("MULPS/elements:4000/iterations:1/manual_time", 16000, groups.NOT_TOLD, "row")]
        document = {"context": {"caches": caches}, "simdspeed": {"schema": 6, "sizes": sizes},
                    "benchmarks": [entry(name, working_set) for name, working_set, _, _ in expected]}
        self.assertEqual(groups.groups(document), {name: {"level": level, "kind": kind}
                                                   for name, _, level, kind in expected})


class TheCommand(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="calibration-test-")
        self.addCleanup(shutil.rmtree, self.directory)

    def test_analyse_writes_the_table_and_the_json(self):
        report = os.path.join(self.directory, "calibration.json")
        done = subprocess.run([sys.executable, TOOL, "--pool", "3", "--report", report, "analyse", *FIXTURES],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        line = next(line for line in done.stdout.splitlines() if line.startswith("speedup "))
        self.assertIn("50.0% (2/4)", line)
        self.assertIn("2.16%", line)
        with open(report, encoding="utf-8") as source:
            written = json.load(source)
        self.assertEqual((written["pool"], written["pooled_medians_hold"]), (3, 0.5))
        self.assertIn("pooled medians (P=3, holds 50.0%): share, median width", done.stdout)
        self.assertEqual(written["figures"]["speedup"]["within"]["inside"], 2)
        self.assertEqual(written["files"], FIXTURES)
        self.assertEqual((list(written["levels"]), list(written["kinds"])), (["not told"], ["row", "wider form"]))
        self.assertIn("\nkind, all figures ", done.stdout)

    def test_a_directory_is_a_series_of_its_own(self):
        fixtures = os.path.join(HERE, "fixtures")
        # (the arguments, the speedup's comparisons within one process)
        for arguments, compared in (([fixtures], 4), ([fixtures, fixtures], 8), ([*FIXTURES, *FIXTURES], 9)):
            with self.subTest(arguments=arguments):
                report = os.path.join(self.directory, "calibration.json")
                done = subprocess.run([sys.executable, TOOL, "--pool", "3", "--report", report, "analyse",
                                       *arguments], capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(report, encoding="utf-8") as source:
                    self.assertEqual(json.load(source)["figures"]["speedup"]["within"]["compared"], compared)

    def test_a_directorys_files_are_taken_in_the_order_they_ran(self):
        spec = importlib.util.spec_from_file_location("calibrate_intervals", TOOL)
        tool = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(tool)
        for number in (100, 9, 10, 1):
            open(os.path.join(self.directory, f"process-{number:02d}.json"), "w").close()
        self.assertEqual([os.path.basename(path) for path in tool.series_of([self.directory])[0]],
                         ["process-01.json", "process-09.json", "process-10.json", "process-100.json"])

    def test_refusals(self):
        for argv in (["--pool", "2", "analyse", *FIXTURES], ["analyse", os.path.join(self.directory, "none.json")]):
            with self.subTest(argv=argv):
                done = subprocess.run([sys.executable, TOOL, *argv], capture_output=True, text=True)
                self.assertNotEqual(done.returncode, 0)
                self.assertTrue(done.stderr)

    def test_the_command_of_a_process(self):
        self.assertEqual(runs.command("build/simdspeed-stats", 14, 6, "out/p.json", ["--benchmark_filter=^ADDPS/"]),
                         ["taskset", "-c", "14", "build/simdspeed-stats", "--simdspeed_quick",
                          "--benchmark_repetitions=6", "--benchmark_out=out/p.json", "--benchmark_out_format=json",
                          "--benchmark_filter=^ADDPS/"])

    def test_run_runs_the_processes_in_turn_and_reports_on_their_files(self):
        # A stand-in for simdspeed-stats that writes the fixtures in turn, pinned to a
        # core this test may use.
        stand_in = os.path.join(self.directory, "stats")
        with open(stand_in, "w") as script:
            script.write("#!%s\nimport shutil, sys, os\n" % sys.executable
                         + "fixtures = %r\n" % FIXTURES
                         + "out = next(a for a in sys.argv if a.startswith('--benchmark_out='))[16:]\n"
                         + "counter = os.path.join(os.path.dirname(out), 'count')\n"
                         + "k = int(open(counter).read()) if os.path.exists(counter) else 0\n"
                         + "open(counter, 'w').write(str(k + 1))\n"
                         + "assert '--simdspeed_quick' in sys.argv and '--benchmark_repetitions=6' in sys.argv\n"
                         + "shutil.copy(fixtures[k], out)\n")
        os.chmod(stand_in, 0o755)
        core = min(os.sched_getaffinity(0))
        out = os.path.join(self.directory, "runs")
        done = subprocess.run([sys.executable, TOOL, "--pool", "3", "run", "--stats", stand_in, "--core", str(core),
                               "--processes", "5", "--out", out], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(out, "calibration.json"), encoding="utf-8") as source:
            written = json.load(source)
        self.assertEqual(len(written["runs"]), 5)
        self.assertEqual(written["figures"]["speedup"]["within"]["inside"], 2)
        self.assertIn("process 5 of 5", done.stderr)

    def test_a_process_that_fails_stops_the_run(self):
        out = os.path.join(self.directory, "runs")
        core = min(os.sched_getaffinity(0))
        done = subprocess.run([sys.executable, TOOL, "run", "--stats", "/bin/false", "--core", str(core),
                               "--out", out], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn("process 1 of 10 ended with status 1", done.stderr)


if __name__ == "__main__":
    unittest.main()
