#!/usr/bin/env python3
"""Checks tools/simdspeed-chart.py and Google Benchmark's compare.py on the JSON
of short real runs of simdspeed-stats.

    /usr/bin/python3 tests/chart_test.py --stats build/simdspeed-stats \
        --chart tools/simdspeed-chart.py [--compare /usr/share/benchmark/compare.py] [unittest options]
"""

import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

STATS = None
CHART = None
COMPARE = "/usr/share/benchmark/compare.py"

# Two rows of different groups and element types, few repetitions: a short run.
FILTER = "^(ADDPS|PSLLDQ)/"
REPETITIONS = 2
SVG = "{http://www.w3.org/2000/svg}"

workspace = None
run_a = run_b = None


def run_stats(output):
    subprocess.run([STATS, f"--benchmark_filter={FILTER}", f"--benchmark_repetitions={REPETITIONS}",
                    f"--benchmark_out={output}", "--benchmark_out_format=json"],
                   stdout=subprocess.DEVNULL, check=True, timeout=280)
    with open(output, encoding="utf-8") as f:
        return json.load(f)


def setUpModule():
    global workspace, run_a, run_b
    workspace = tempfile.TemporaryDirectory(prefix="simdspeed-chart-test-")
    run_a = run_stats(os.path.join(workspace.name, "a.json"))
    run_b = run_stats(os.path.join(workspace.name, "b.json"))


def tearDownModule():
    workspace.cleanup()


def chart(*arguments):
    return subprocess.run([sys.executable, CHART, *arguments], capture_output=True, text=True,
                          cwd=workspace.name, timeout=120)


class ChartTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.png = os.path.join(workspace.name, "rows.png")
        cls.svg = os.path.join(workspace.name, "rows.svg")
        drawn = chart(os.path.join(workspace.name, "a.json"), "--output", cls.png, "--output", cls.svg)
        if drawn.returncode != 0:
            raise AssertionError(f"the chart failed ({drawn.returncode}): {drawn.stderr}")
        # Each row's sizes, from the run's own names ("ADDPS/elements:2000/iterations:1/manual_time").
        cls.sizes = collections.OrderedDict()
        for entry in run_a["benchmarks"]:
            if entry["run_type"] == "iteration":
                cls.sizes.setdefault(entry["run_name"].split("/")[0], set()).add(entry["run_name"])

    def test_png_is_a_drawn_image(self):
        with open(self.png, "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        width, height = int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
        self.assertTrue(300 <= width <= 4000 and 200 <= height <= 4000, (width, height))

        from matplotlib import image
        pixels = image.imread(self.png)[:, :, :3]
        inked = (pixels < 0.9).any(axis=2).mean()
        self.assertTrue(0.01 < inked < 0.5, f"{inked:.1%} of the pixels are not white")

    def test_svg_has_every_row_with_all_its_repetitions(self):
        root = ElementTree.parse(self.svg).getroot()
        texts = {(element.text or "").strip() for element in root.iter(SVG + "text")}
        groups = collections.Counter(element.get("id") for element in root.iter()
                                     if (element.get("id") or "").startswith("row-"))
        self.assertEqual(set(groups), {f"row-{row}" for row in self.sizes})
        for row, names in self.sizes.items():
            with self.subTest(row=row):
                self.assertIn(row, texts)
                self.assertEqual(groups[f"row-{row}"], 1)
                (group,) = [element for element in root.iter() if element.get("id") == f"row-{row}"]
                dots = list(group.iter(SVG + "use"))
                self.assertEqual(len(dots), REPETITIONS * len(names))

    def test_json_without_benchmarks_is_refused(self):
        empty = os.path.join(workspace.name, "empty.json")
        with open(empty, "w", encoding="utf-8") as f:
            json.dump({"context": run_a["context"], "benchmarks": []}, f)
        output = os.path.join(workspace.name, "empty.png")
        refused = chart(empty, "--output", output)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("empty.json", refused.stderr)
        self.assertFalse(os.path.exists(output))


class CompareTest(unittest.TestCase):
    def test_compare_has_a_line_for_every_run(self):
        compared = subprocess.run(
            [sys.executable, COMPARE, "--no-color", "benchmarks",
             os.path.join(workspace.name, "a.json"), os.path.join(workspace.name, "b.json")],
            capture_output=True, text=True, timeout=120)
        self.assertEqual(compared.returncode, 0, compared.stderr)

        # A comparison line is the name followed by the relative time and CPU changes.
        lines = collections.Counter()
        for line in compared.stdout.splitlines():
            fields = line.split()
            try:
                float(fields[1]), float(fields[2])
            except (IndexError, ValueError):
                continue
            lines[fields[0]] += 1
        names = collections.Counter(entry["name"] for entry in run_a["benchmarks"])
        self.assertTrue(names)
        for name, count in names.items():
            self.assertEqual(lines[name], count, f"{name}:\n{compared.stdout}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--stats", required=True, help="the simdspeed-stats program")
    parser.add_argument("--chart", required=True, help="tools/simdspeed-chart.py")
    parser.add_argument("--compare", default=COMPARE, help="Google Benchmark's compare.py")
    options, rest = parser.parse_known_args()
    STATS, CHART, COMPARE = (os.path.abspath(options.stats), os.path.abspath(options.chart),
                             os.path.abspath(options.compare))
    unittest.main(argv=[sys.argv[0], *rest])
