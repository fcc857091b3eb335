#!/usr/bin/env python3
"""Checks chart/simdspeed-chart (one run, two runs compared, the table, the
cycles) and Google Benchmark's compare.py on the JSON of short real runs of
simdspeed-stats, and on small files made from them; and the chart of the rows'
wider forms, and of the rows on several threads, on small files made here as
simdspeed-stats writes them (a machine may have fewer cores than the threads).

    /usr/bin/python3 tests/chart_test.py --stats build/simdspeed-stats \
        --chart chart/simdspeed-chart --counter-names companion/counter_names.h \
        [--compare /usr/share/benchmark/compare.py] [unittest options]
"""

import argparse
import collections
import importlib
import json
import math
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

STATS = None
CHART = None
COUNTER_NAMES = None
COMPARE = "/usr/share/benchmark/compare.py"

# Two rows of different groups and element types, few repetitions: a short run.
FILTER = "^(ADDPS|PSLLDQ)/elements:"  # the 128-bit benchmarks; the wider forms have tests of their own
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


def chart(*arguments, cwd=None, preexec_fn=None):
    return subprocess.run([sys.executable, CHART, *arguments], capture_output=True, text=True,
                          cwd=cwd or workspace.name, timeout=120, preexec_fn=preexec_fn)


def chart_module(name):
    """The chart's package's module of that name, from beside its entry script."""
    sys.dont_write_bytecode = True
    if os.path.dirname(CHART) not in sys.path:
        sys.path.insert(0, os.path.dirname(CHART))
    return importlib.import_module(f"simdspeed_chart.{name}")


def in_workspace(name):
    return os.path.join(workspace.name, name)


def write_json(name, document):
    path = in_workspace(name)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f)
    return path


def draw_svg(name, *arguments):
    """Draws the chart to the workspace's name.svg; returns its root element."""
    svg = in_workspace(name + ".svg")
    drawn = chart(*arguments, "--output", svg)
    if drawn.returncode != 0:
        raise AssertionError(f"the chart failed ({drawn.returncode}): {drawn.stderr}")
    return ElementTree.parse(svg).getroot()


def element(root, gid):
    (found,) = [item for item in root.iter() if item.get("id") == gid]
    return found


def texts(item):
    return [(text.text or "").strip() for text in item.iter(SVG + "text")]


def dot_groups(root):
    """The number of dots of every series' group ("row-ADDPS", "row-ADDPS-2-packed", ...)."""
    return {item.get("id"): len(list(item.iter(SVG + "use"))) for item in root.iter()
            if (item.get("id") or "").startswith("row-")}


def repetitions(document):
    """row -> elements -> the speedup of every repetition, in the file's order."""
    rows = collections.OrderedDict()
    for entry in document["benchmarks"]:
        if entry["run_type"] == "iteration":
            row, elements = entry["run_name"].split("/")[:2]
            rows.setdefault(row, collections.OrderedDict()).setdefault(
                int(elements.split(":")[1]), []).append(entry["speedup"])
    return rows


def table_lines(result):
    """The header and the data lines of a --table, each data line split into its
    row, elements and numbers (None for a "-" where a run has no such size, and
    "none" where the row has no form of that width there)."""
    header, *lines = table_columns(result)
    data = []
    for line in lines:
        fields = line.split()
        # ROW ELEMENTS AMOUNT UNIT VALUE...
        data.append((fields[0], int(fields[1]), [None if field == "-" else field if field == "none" else float(field)
                                                  for field in fields[4:]]))
    return header, data


def table_title(result):
    """The lines of a --table above its columns."""
    lines = result.stdout.splitlines()
    return lines[:lines.index(table_columns(result)[0])]


def table_columns(result):
    """The lines of a --table from its header, the one that starts with "row", on."""
    lines = result.stdout.splitlines()
    return lines[[line.split(" ")[0] for line in lines].index("row"):]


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

    def test_bad_input_is_refused(self):
        with open(in_workspace("broken.json"), "w", encoding="utf-8") as f:
            f.write('{"benchmarks": [')
        cases = [
            (write_json("empty.json", {"context": run_a["context"], "benchmarks": []}), "holds no benchmarks"),
            (in_workspace("broken.json"), "not valid JSON"),
            (in_workspace("missing.json"), "no such file"),
        ]
        for path, what in cases:
            with self.subTest(what=what):
                output = in_workspace("refused.png")
                refused = chart(path, "--output", output)
                self.assertEqual(refused.returncode, 2, refused.stderr)
                self.assertIn(f"simdspeed-chart: error: {path}: {what}", refused.stderr)
                self.assertFalse(os.path.exists(output))

    def test_footer_names_the_processor_and_compiler(self):
        context = run_a["context"]
        for field in ("simdspeed_processor", "simdspeed_family", "simdspeed_model", "simdspeed_compiler"):
            self.assertTrue(context.get(field), f"simdspeed-stats wrote no {field}")
        older = {key: value for key, value in context.items() if not key.startswith("simdspeed_")}
        cases = [
            (ElementTree.parse(self.svg).getroot(),
             f"{context['simdspeed_processor']} (family {context['simdspeed_family']}, "
             f"model {context['simdspeed_model']}), {context['simdspeed_compiler']}"),
            # A file from before the context named the machine.
            (draw_svg("older", write_json("older.json", dict(run_a, context=older))),
             "unknown processor, unknown compiler"),
        ]
        for root, machine in cases:
            with self.subTest(machine=machine):
                footer = " ".join(texts(element(root, "footer")))
                self.assertIn(machine, footer)


class OutputTest(unittest.TestCase):
    EARLIER = "the chart of an earlier run"

    def test_a_chart_replaces_its_file_only_when_complete(self):
        def small_files():
            # Python ignores SIGXFSZ: a write past the limit fails, midway through the chart.
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        # (what, the outputs besides chart.svg, the limit, the output refused or None)
        cases = [
            ("written", [], None, None),
            ("a write that fails midway", [], small_files, "chart.svg"),
            ("a later output that cannot be made", [os.path.join("missing", "chart.png")], None,
             os.path.join("missing", "chart.png")),
        ]
        for what, others, limit, refused in cases:
            with self.subTest(what):
                directory = tempfile.mkdtemp(dir=workspace.name)
                target = os.path.join(directory, "chart.svg")
                with open(target, "w", encoding="utf-8") as f:
                    f.write(self.EARLIER)
                mode = os.stat(target).st_mode
                outputs = [argument for other in others for argument in ("--output", other)]
                drawn = chart(in_workspace("a.json"), "--output", "chart.svg", *outputs, cwd=directory,
                              preexec_fn=limit)
                self.assertEqual(os.listdir(directory), ["chart.svg"], "nothing beside it")
                with open(target, encoding="utf-8") as f:
                    kept = f.read() == self.EARLIER
                if refused:
                    self.assertEqual(drawn.returncode, 1, drawn.stderr)
                    self.assertRegex(drawn.stderr,
                                     rf"^simdspeed-chart: error: {re.escape(refused)}: cannot write: .+\n\Z")
                    self.assertTrue(kept, "the earlier chart is as it was")
                else:
                    self.assertEqual(drawn.returncode, 0, drawn.stderr)
                    self.assertFalse(kept)
                    self.assertEqual(os.stat(target).st_mode, mode, "the mode a new file gets")


class ComparisonTest(unittest.TestCase):
    """Two runs in one chart: a.json, and b.json without its last row and its
    smallest size of the first row, which the chart draws only where they are."""

    @classmethod
    def setUpClass(cls):
        rows = list(repetitions(run_b))
        first_row, last_row = rows[0], rows[-1]
        smallest = min(repetitions(run_b)[first_row])
        cls.dropped = {f"{last_row}/", f"{first_row}/elements:{smallest}/"}
        partial = dict(run_b, benchmarks=[entry for entry in run_b["benchmarks"]
                                          if not any(entry["name"].startswith(d) for d in cls.dropped)])
        cls.runs = [run_a, partial]
        cls.paths = [in_workspace("a.json"), write_json("partial.json", partial)]
        cls.root = draw_svg("two", *cls.paths, "--label", "before", "--label", "after")

    def test_legend_and_footer_name_both_runs(self):
        legend = texts(element(self.root, "legend"))
        self.assertEqual(legend[:2], ["before", "after"])
        footer = " ".join(texts(element(self.root, "footer")))
        for label in ("before", "after"):
            self.assertIn(f"{label}: {run_a['context']['simdspeed_processor']}", footer)

    def test_runs_of_one_machine_are_numbered_and_the_machine_named_once(self):
        root = draw_svg("numbered", in_workspace("a.json"), in_workspace("b.json"))
        self.assertEqual(texts(element(root, "legend"))[:2], ["run 1", "run 2"])
        footer = texts(element(root, "footer"))
        self.assertEqual(sum(line.count(run_a["context"]["simdspeed_processor"]) for line in footer), 1, footer)
        self.assertTrue(any(line.startswith("run 1: a.json") for line in footer), footer)
        self.assertTrue(any(line.startswith("run 2: b.json") for line in footer), footer)

    def test_each_run_has_its_dots_where_it_has_the_row_and_size(self):
        expected = {f"row-{row}-{index + 1}": sum(map(len, sizes.values()))
                    for index, run in enumerate(self.runs) for row, sizes in repetitions(run).items()}
        self.assertEqual(dot_groups(self.root), expected)
        self.assertEqual(len(expected), 2 * len(repetitions(run_a)) - 1)

    def test_table_marks_what_a_run_lacks(self):
        shown = chart(*self.paths, "--label", "before", "--label", "after", "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        _, data = table_lines(shown)
        for row, elements, (before, after, ratio) in data:
            with self.subTest(row=row, elements=elements):
                self.assertIsNotNone(before)
                lacking = any(f"{row}/elements:{elements}/".startswith(d) for d in self.dropped)
                self.assertEqual(after is None, lacking)
                self.assertEqual(ratio is None, lacking)


class TableTest(unittest.TestCase):
    def test_two_runs_side_by_side_with_their_ratio(self):
        empty = tempfile.mkdtemp(dir=workspace.name)
        shown = chart(in_workspace("a.json"), in_workspace("b.json"), "--label", "before", "--label", "after",
                      "--table", cwd=empty)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(os.listdir(empty), [])
        header, data = table_lines(shown)
        self.assertEqual(header.split(), ["row", "elements", "working", "set", "before", "after", "after", "/",
                                          "before"])
        self.assertEqual(len({len(line) for line in table_columns(shown)}), 1, "columns of fixed width")

        before, after = repetitions(run_a), repetitions(run_b)
        self.assertEqual([(row, elements) for row, elements, _ in data],
                         [(row, elements) for row, sizes in before.items() for elements in sorted(sizes)])
        for row, elements, (shown_before, shown_after, ratio) in data:
            with self.subTest(row=row, elements=elements):
                medians = statistics.median(before[row][elements]), statistics.median(after[row][elements])
                self.assertAlmostEqual(shown_before, medians[0], delta=0.0005)
                self.assertAlmostEqual(shown_after, medians[1], delta=0.0005)
                self.assertAlmostEqual(ratio, medians[1] / medians[0], delta=0.0005)

    def test_title_names_the_metric_and_its_unit(self):
        cases = [("speedup", "packed/scalar speedup, ×"),
                 ("cycles", "core cycles per packed block and per scalar step")]
        for metric, title in cases:
            with self.subTest(metric=metric):
                shown = chart(in_workspace("a.json"), "--metric", metric, "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(table_title(shown)[0], title)

    def test_runs_are_named_short_and_their_shared_machine_once(self):
        context = run_a["context"]
        processor, compiler = context["simdspeed_processor"], context["simdspeed_compiler"]
        other = write_json("other.json", dict(run_b, context=dict(context, simdspeed_processor="Other CPU")))
        speedup = "packed/scalar speedup, ×"
        # (what, the arguments, the runs' columns, the lines above the header)
        cases = [
            ("one machine", [in_workspace("a.json"), in_workspace("b.json")], ["run 1", "run 2", "run 2 / run 1"],
             [speedup, f"machine: {processor} (family {context['simdspeed_family']}, "
                       f"model {context['simdspeed_model']}), {compiler}", "run 1: a.json, run 2: b.json"]),
            ("two machines", [in_workspace("a.json"), other],
             [f"{processor}, {compiler}", f"Other CPU, {compiler}", f"Other CPU, {compiler} / {processor}, {compiler}"],
             [speedup]),
            ("labelled", [in_workspace("a.json"), in_workspace("b.json"), "--label", "x", "--label", "y"],
             ["x", "y", "y / x"], [speedup]),
        ]
        for what, arguments, columns, title in cases:
            with self.subTest(what):
                shown = chart(*arguments, "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(table_title(shown), title)
                self.assertEqual(re.split(r"\s{2,}", table_columns(shown)[0])[3:], columns)

    def test_standard_output_that_cannot_be_written_is_one_line_and_status_1(self):
        reader, broken = os.pipe()
        os.close(reader)
        full = os.open("/dev/full", os.O_WRONLY)
        cases = [("closed", dict(stdout=subprocess.DEVNULL, preexec_fn=lambda: os.close(1))),
                 ("a broken pipe", dict(stdout=broken)),
                 ("a full device", dict(stdout=full))]
        try:
            for what, output in cases:
                with self.subTest(what):
                    shown = subprocess.run([sys.executable, CHART, in_workspace("a.json"), "--table"],
                                           stderr=subprocess.PIPE, text=True, timeout=120, **output)
                    self.assertEqual(shown.returncode, 1, shown.stderr)
                    self.assertRegex(shown.stderr, r"^simdspeed-chart: error: standard output.*\n\Z")
        finally:
            os.close(broken)
            os.close(full)

    def test_label_count_must_match_the_inputs(self):
        cases = [([in_workspace("a.json"), in_workspace("b.json")], ["before"]),
                 ([in_workspace("a.json")], ["before", "after"])]
        for inputs, labels in cases:
            with self.subTest(inputs=len(inputs), labels=len(labels)):
                output = in_workspace("mislabelled.svg")
                refused = chart(*inputs, *[f"--label={label}" for label in labels], "--output", output)
                self.assertEqual(refused.returncode, 2, refused.stderr)
                self.assertIn(f"{len(labels)} --label for {len(inputs)} input files", refused.stderr)
                self.assertFalse(os.path.exists(output))


class CyclesTest(unittest.TestCase):
    # One row at two sizes, three repetitions each: packed cycles per block, scalar per step.
    FIXTURE = {"ADDPS": {1000: ([1.0, 1.2, 1.1], [2.0, 2.4, 2.2]),
                         1000000: ([3.0, 3.5, 3.2], [4.0, 4.4, 4.1])}}

    @classmethod
    def setUpClass(cls):
        benchmarks = [{"name": f"{row}/elements:{elements}/iterations:1/manual_time",
                       "run_name": f"{row}/elements:{elements}/iterations:1/manual_time",
                       "run_type": "iteration", "speedup": scalar / packed, "working_set": 8.0 * elements,
                       "SSE_cycles_per_block": packed, "NON_cycles_per_step": scalar}
                      for row, sizes in cls.FIXTURE.items() for elements, series in sizes.items()
                      for packed, scalar in zip(*series)]
        cls.path = write_json("cycles.json", {"context": run_a["context"], "benchmarks": benchmarks})

    def test_chart_has_packed_and_scalar_series(self):
        root = draw_svg("cycles", self.path, "--metric", "cycles")
        self.assertEqual(dot_groups(root), {f"row-{row}-{series}": 6 for row in self.FIXTURE
                                            for series in ("packed", "scalar")})
        self.assertIn("core cycles per block (packed)", texts(root))
        # Each scalar repetition takes more cycles than the packed one beside it: drawn
        # higher (a smaller y), and to its right at the same size.
        for row in self.FIXTURE:
            packed, scalar = ([(float(dot.get("x")), float(dot.get("y")))
                               for dot in element(root, f"row-{row}-{series}").iter(SVG + "use")]
                              for series in ("packed", "scalar"))
            for (packed_x, packed_y), (scalar_x, scalar_y) in zip(packed, scalar):
                self.assertLess(scalar_y, packed_y)
                self.assertLess(packed_x, scalar_x)

    def test_table_has_the_medians_of_both(self):
        shown = chart(self.path, "--metric", "cycles", "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        header, data = table_lines(shown)
        self.assertRegex(header, r" packed +\S.* scalar$")
        self.assertEqual(data, [(row, elements, [statistics.median(values) for values in series])
                                for row, sizes in self.FIXTURE.items() for elements, series in sizes.items()])

    def test_file_without_cycle_counters_is_refused(self):
        older = dict(run_a, context={key: value for key, value in run_a["context"].items()
                                     if key != "simdspeed_core_hz"},
                     benchmarks=[{key: value for key, value in entry.items() if "_cycles_per_" not in key}
                                 for entry in run_a["benchmarks"]])
        path = write_json("no-cycles.json", older)
        for how in (["--output", in_workspace("no-cycles.svg")], ["--table"]):
            with self.subTest(how=how[0]):
                refused = chart(path, "--metric", "cycles", *how)
                self.assertEqual(refused.returncode, 2, refused.stderr)
                self.assertIn(f"simdspeed-chart: error: {path}: has no cycle counters", refused.stderr)
                self.assertIn("older simdspeed-stats", refused.stderr)
                self.assertEqual(refused.stdout, "")
        self.assertFalse(os.path.exists(in_workspace("no-cycles.svg")))


# The context of the files made here: a machine of their own, and the widths and
# forms as simdspeed-stats tells them.
MACHINE = {"simdspeed_processor": "Test CPU", "simdspeed_compiler": "g++ 12.2.0"}
WIDTHS = "128: offered; 256: offered (avx, avx2); 512: offered (avx512f, avx512bw, avx512dq)"
NO_512 = "128: offered; 256: offered (avx, avx2); 512: not offered: the processor reports no avx512f"
NO_FORM = ("HADDPS, HSUBPS, HADDPD, HSUBPD: no 512-bit form; "
           "PSADBW at 512 bits: not at 1000000 elements (not a whole number of 64-byte blocks)")
FORM_NOTES = ("RCPPS, RSQRTPS at 512 bits: VRCP14PS and VRSQRT14PS, a relative error below 2^-14, "
              "not the 128-bit approximation")
FORMS = dict(MACHINE, simdspeed_widths=WIDTHS, simdspeed_no_form=NO_FORM, simdspeed_form_notes=FORM_NOTES)


def stats_file(name, fixture, context, widths=(128, 256, 512)):
    """Writes a small JSON as simdspeed-stats writes it, of the fixture's widths
    that are in widths; returns its path and its entries' counters, (row,
    elements, bits) -> one dict a repetition. A fixture maps each row and size
    (elements) to the 128-bit speedup of each repetition and each wider width's
    over_128 in the same repetitions; the scalar code takes 3 cycles a step and a
    128-bit block holds 4 elements."""
    entries = collections.OrderedDict()
    for row, sizes in fixture.items():
        for elements, (speedups, wider) in sizes.items():
            narrow = [{"speedup": speedup, "SSE_cycles_per_block": 12.0 / speedup, "NON_cycles_per_step": 3.0,
                       "working_set": 8.0 * elements} for speedup in speedups]
            entries[(row, elements, 128)] = narrow
            for bits, over in wider.items():
                entries[(row, elements, bits)] = [
                    {"packed": 1e9 * ratio, "over_128": ratio, "speedup": base["speedup"] * ratio,
                     "packed_bytes_per_second": 8e9 * ratio,
                     "packed_cycles_per_block": base["SSE_cycles_per_block"] * bits / 128 / ratio,
                     "working_set": 8.0 * elements} for base, ratio in zip(narrow, over)]
    entries = collections.OrderedDict((key, value) for key, value in entries.items() if key[2] in widths)
    benchmarks = []
    for (row, elements, bits), repetitions in entries.items():
        form = f"{row}/elements:{elements}" if bits == 128 else f"{row}/bits:{bits}/elements:{elements}"
        benchmarks += [dict(counters, name=f"{form}/iterations:1/manual_time", run_type="iteration",
                            run_name=f"{form}/iterations:1/manual_time", repetitions=len(repetitions),
                            repetition_index=index) for index, counters in enumerate(repetitions)]
    return write_json(name, {"context": context, "benchmarks": benchmarks}), entries


class WideFormsTest(unittest.TestCase):
    # Each repetition's 128-bit speedup and its wider forms' over_128. HADDPS has
    # no 512-bit form, PSADBW none at 1000000 elements; the medians of over_128
    # are not the ratios of the median speedups.
    FIXTURE = {
        "ADDPS": {1000: ([2.0, 2.2, 2.1], {256: [2.0, 2.09, 1.81], 512: [3.1, 3.6, 2.9]}),
                  1000000: ([1.2, 1.1, 1.3], {256: [1.1, 1.0, 1.2], 512: [1.3, 1.1, 1.0]})},
        "HADDPS": {1000: ([3.0, 3.3, 3.1], {256: [1.6, 1.7, 1.5]}),
                   1000000: ([1.5, 1.4, 1.6], {256: [1.2, 1.1, 1.0]})},
        "RCPPS": {1000: ([8.0, 9.0, 8.5], {256: [1.9, 2.0, 1.7], 512: [3.8, 3.5, 4.0]}),
                  1000000: ([3.0, 2.8, 3.1], {256: [1.3, 1.2, 1.4], 512: [1.5, 1.6, 1.2]})},
        "PSADBW": {1000: ([10.0, 11.0, 10.5], {256: [1.8, 1.9, 1.7], 512: [3.5, 3.3, 3.6]}),
                   1000000: ([4.0, 4.2, 3.9], {256: [1.6, 1.5, 1.7]})},
    }
    # (row, bits) -> the elements at which the row has no form of that width (None: none at all).
    NONE = {("HADDPS", 512): None, ("PSADBW", 512): {1000000}}

    @classmethod
    def setUpClass(cls):
        cls.path, cls.entries = stats_file("wide.json", cls.FIXTURE, FORMS)

    def median(self, row, elements, bits, counter):
        """The median of the counter over the repetitions the file has, or "none"
        where the row has no form of that width at that size."""
        if (row, bits) in self.NONE and (self.NONE[(row, bits)] is None or elements in self.NONE[(row, bits)]):
            return "none"
        return statistics.median(entry[counter] for entry in self.entries[(row, elements, bits)])

    def assert_table(self, data, expected):
        self.assertEqual([line[:2] for line in data], [line[:2] for line in expected])
        for (row, elements, shown), (_, _, values) in zip(data, expected):
            with self.subTest(row=row, elements=elements):
                self.assertEqual(len(shown), len(values))
                for got, value in zip(shown, values):
                    if value == "none":
                        self.assertEqual(got, "none")
                    else:
                        self.assertAlmostEqual(got, value, delta=0.0005)

    def test_table_has_each_widths_speedup_and_its_median_over_128_bits(self):
        shown = chart(self.path, "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        title = table_title(shown)
        self.assertTrue(title[0].startswith("packed/scalar speedup, ×"), title)
        self.assertIn("the median of over_128", title[0])
        for text in (WIDTHS, NO_FORM, FORM_NOTES):
            self.assertIn(text, " ".join(title))
        header, data = table_lines(shown)
        self.assertEqual(re.split(r"\s{2,}", header)[3:],
                         ["run 1 128-bit", "run 1 256-bit", "run 1 512-bit", "run 1 256/128", "run 1 512/128"])
        self.assertEqual(len({len(line) for line in table_columns(shown)}), 1, "columns of fixed width")
        expected = [(row, elements, [self.median(row, elements, bits, "speedup") for bits in (128, 256, 512)]
                     + [self.median(row, elements, bits, "over_128") for bits in (256, 512)])
                    for row, sizes in self.FIXTURE.items() for elements in sizes]
        self.assert_table(data, expected)
        # The fixture tells the median of over_128 from the ratio of the medians.
        ratio = self.median("ADDPS", 1000, 256, "speedup") / self.median("ADDPS", 1000, 128, "speedup")
        self.assertNotAlmostEqual(self.median("ADDPS", 1000, 256, "over_128"), ratio, delta=0.01)

    def test_cycles_table_has_each_widths_cycles_per_block_and_the_scalar_step(self):
        shown = chart(self.path, "--metric", "cycles", "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertTrue(table_title(shown)[0].startswith("core cycles per packed block"))
        header, data = table_lines(shown)
        self.assertEqual(re.split(r"\s{2,}", header)[3:], ["run 1 128-bit packed", "run 1 256-bit packed",
                                                           "run 1 512-bit packed", "run 1 scalar"])
        counters = [(128, "SSE_cycles_per_block"), (256, "packed_cycles_per_block"), (512, "packed_cycles_per_block"),
                    (128, "NON_cycles_per_step")]
        self.assert_table(data, [(row, elements, [self.median(row, elements, bits, counter)
                                                  for bits, counter in counters])
                                 for row, sizes in self.FIXTURE.items() for elements in sizes])

    def test_chart_draws_each_width_and_marks_what_a_panel_lacks(self):
        # (metric, the legend, each series by the name of its dots' group and the width of its entries)
        cases = [("speedup", ["128-bit", "256-bit", "512-bit"], {"128-bit": 128, "256-bit": 256, "512-bit": 512}),
                 ("cycles", ["128-bit, per block", "256-bit, per block", "512-bit, per block", "scalar, per step"],
                  {"128-bit-packed": 128, "256-bit-packed": 256, "512-bit-packed": 512, "scalar": 128})]
        for metric, legend, series in cases:
            with self.subTest(metric):
                root = draw_svg(f"wide-{metric}", self.path, "--metric", metric)
                self.assertEqual(texts(element(root, "legend")), legend)
                dots = collections.Counter()
                for (row, _, bits), repetitions in self.entries.items():
                    dots.update({f"row-{row}-{name}": len(repetitions) for name, of in series.items() if of == bits})
                self.assertEqual(dot_groups(root), dots)
                marks = {item.get("id"): texts(item) for item in root.iter()
                         if (item.get("id") or "").startswith("forms-")}
                self.assertEqual(marks, {"forms-HADDPS": ["no 512-bit form"],
                                         "forms-RCPPS": ["512: VRCP14PS,", "another approximation"],
                                         "forms-PSADBW": ["no 512-bit form", "at 1000000 elements"]})
                footer = " ".join(texts(element(root, "footer")))
                self.assertIn("widths: 128: offered; 256: offered (avx, avx2)", footer)
                self.assertIn("HADDPS, HSUBPS, HADDPD, HSUBPD: no 512-bit form", footer)

    def test_two_runs_are_told_by_colour_and_the_widths_by_marker(self):
        # The second run's machine offers no 512-bit forms.
        other, _ = stats_file("wide-no-512.json", self.FIXTURE, dict(FORMS, simdspeed_widths=NO_512), widths=(128, 256))
        root = draw_svg("wide-two", self.path, other)
        self.assertEqual(texts(element(root, "legend")), ["run 1", "run 2", "128-bit", "256-bit", "512-bit"])
        groups = dot_groups(root)
        self.assertEqual(groups["row-ADDPS-1-512-bit"], 6)
        self.assertEqual(groups["row-ADDPS-2-256-bit"], 6)
        self.assertNotIn("row-ADDPS-2-512-bit", groups)
        # Both runs tell that HADDPS has no 512-bit form; only their widths differ.
        self.assertEqual(texts(element(root, "forms-HADDPS")), ["no 512-bit form"])
        footer = texts(element(root, "footer"))
        self.assertIn(f"run 2: widths: {NO_512}", " ".join(footer))

        shown = chart(self.path, other, "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        header, data = table_lines(shown)
        columns = re.split(r"\s{2,}", header)[3:]
        self.assertEqual(columns[10:], ["run 2 / run 1 128-bit", "run 2 / run 1 256-bit", "run 2 / run 1 512-bit"])
        values = {(row, elements): dict(zip(columns, shown)) for row, elements, shown in data}
        self.assertIsNone(values[("ADDPS", 1000)]["run 2 512-bit"])
        self.assertIsNone(values[("ADDPS", 1000)]["run 2 / run 1 512-bit"])
        self.assertEqual(values[("HADDPS", 1000)]["run 2 512-bit"], "none")
        self.assertAlmostEqual(values[("ADDPS", 1000)]["run 2 / run 1 256-bit"], 1.0, delta=0.0005)

    def test_a_file_without_wider_forms_is_shown_as_before(self):
        # Whether or not its context tells of the widths, the chart of 128-bit benchmarks
        # alone is the chart of before the wider forms: the same table, to the byte, and
        # a chart whose series and marks are those of the 128-bit rows alone.
        narrow = {row: {elements: (speedups, {}) for elements, (speedups, _) in sizes.items()}
                  for row, sizes in self.FIXTURE.items()}
        table = "\n".join([
            "packed/scalar speedup, ×",
            "machine: Test CPU, g++ 12.2.0",
            "run 1: {}",
            "row     elements  working set   run 1",
            "ADDPS       1000      7.8 KiB   2.100",
            "ADDPS    1000000      7.6 MiB   1.200",
            "HADDPS      1000      7.8 KiB   3.100",
            "HADDPS   1000000      7.6 MiB   1.500",
            "RCPPS       1000      7.8 KiB   8.500",
            "RCPPS    1000000      7.6 MiB   3.000",
            "PSADBW      1000      7.8 KiB  10.500",
            "PSADBW   1000000      7.6 MiB   4.000", ""])
        drawn = []
        for what, context in (("told of the widths", FORMS), ("from before the widths", MACHINE)):
            with self.subTest(what):
                path, _ = stats_file(f"narrow-{len(drawn)}.json", narrow, context)
                shown = chart(path, "--table")
                self.assertEqual((shown.returncode, shown.stdout), (0, table.format(os.path.basename(path))))
                root = draw_svg(f"narrow-{len(drawn)}", path)
                self.assertEqual(set(dot_groups(root)), {f"row-{row}" for row in self.FIXTURE})
                self.assertIn("simdspeed: packed SSE speedup over scalar code by working set", texts(root))
                self.assertFalse([item for item in root.iter() if (item.get("id") or "").startswith("forms-")])
                self.assertNotIn("widths:", " ".join(texts(element(root, "footer"))))
                with open(in_workspace(f"narrow-{len(drawn)}.svg"), "rb") as f:
                    drawn.append(f.read())
        self.assertEqual(drawn[0], drawn[1], "the same chart whatever the context tells of the widths")


# The caches and cores that simdspeed-stats --simdspeed_threads tells in the context.
CACHES = "L1d 49152, L2 1048576, L3 33554432 bytes (0: not reported)"
CORES = "0,1,2,3 (T threads run on the first T)"
THREADED = dict(MACHINE, simdspeed_caches=CACHES, simdspeed_cores=CORES)


def threads_file(name, fixture, context):
    """Writes a small JSON as simdspeed-stats --simdspeed_threads writes it; returns
    its path and its iteration entries' counters, (row, elements, threads) -> one
    dict a repetition. A fixture maps each row, size (elements) and thread count to
    the packed and scalar rates of each repetition, in 10^9 element operations a
    second; one thread is the row's own benchmark, ROW/elements:N. Buffers take 8
    bytes an element, a phase moves 12 bytes an element operation, and each
    benchmark has a mean besides, as the library writes it, which is not drawn."""
    entries = collections.OrderedDict()
    for row, sizes in fixture.items():
        for elements, counts in sizes.items():
            alone = [statistics.median(rates) for rates in counts[1]] if 1 in counts else [1.0, 1.0]
            for threads, rates in counts.items():
                entries[(row, elements, threads)] = [dict(
                    {"SSE": 1e9 * packed, "NON": 1e9 * scalar, "speedup": packed / scalar,
                     "SSE_bytes_per_second": 12e9 * packed, "NON_bytes_per_second": 12e9 * scalar,
                     "working_set": 8.0 * elements},
                    **({"SSE_cycles_per_block": 4.0 / packed, "NON_cycles_per_step": 1.0 / scalar} if threads == 1 else
                       {"SSE_scaling": packed / alone[0], "NON_scaling": scalar / alone[1], "cores": float(threads)}))
                    for packed, scalar in zip(*rates)]
    benchmarks = []
    for (row, elements, threads), repetitions in entries.items():
        run_name = f"{row}/elements:{elements}" + (f"/threads:{threads}" if threads > 1 else "") \
            + "/iterations:1/manual_time"
        one = dict(run_name=run_name, repetitions=len(repetitions), threads=1)
        benchmarks += [dict(counters, name=run_name, run_type="iteration", repetition_index=index, **one)
                       for index, counters in enumerate(repetitions)]
        mean = {counter: statistics.mean(entry[counter] for entry in repetitions) * 1.5 for counter in repetitions[0]}
        benchmarks.append(dict(mean, name=run_name + "_mean", run_type="aggregate", aggregate_name="mean", **one))
    return write_json(name, {"context": context, "benchmarks": benchmarks}), entries


def split_table(result):
    """The lines above a --table's columns, and each line below as a dict by the header's columns."""
    header, *lines = table_columns(result)
    columns = re.split(r"\s{2,}", header.strip())
    return table_title(result), columns, [dict(zip(columns, re.split(r"\s{2,}", line.strip()))) for line in lines]


class ThreadsTest(unittest.TestCase):
    # Each repetition's packed and scalar rates on each thread count. ADDPS's memory
    # size bends at two threads; PSADBW's own benchmark did not run at the report's
    # size, which has no one-thread point, and its smallest size ran on one thread only.
    FIXTURE = {
        "ADDPS": {2000: {1: ([15.8, 13.8, 15.9], [4.0, 3.9, 4.1]),
                         2: ([31.3, 29.9, 32.0], [8.0, 7.9, 8.1]),
                         4: ([57.0, 60.0, 56.8], [15.8, 15.5, 15.7])},
                  12500000: {1: ([5.5, 5.6, 5.7], [3.9, 3.8, 3.95]),
                             2: ([9.8, 10.1, 10.0], [4.3, 7.5, 7.4]),
                             4: ([11.6, 11.9, 11.5], [11.8, 8.2, 8.7])}},
        "PSADBW": {2000: {1: ([30.0, 31.0, 29.0], [3.0, 3.1, 2.9])},
                   100000: {2: ([20.0, 21.0, 19.0], [2.0, 2.1, 1.9]),
                            4: ([38.0, 40.0, 39.0], [4.0, 4.2, 3.8])}},
    }
    # The table's columns: each the median of a counter over the repetitions, in its unit.
    COLUMNS = {"SSE Gop/s": ("SSE", 1e9), "NON Gop/s": ("NON", 1e9), "speedup": ("speedup", 1.0),
               "SSE scaling": ("SSE_scaling", 1.0), "NON scaling": ("NON_scaling", 1.0),
               "SSE GB/s": ("SSE_bytes_per_second", 1e9), "NON GB/s": ("NON_bytes_per_second", 1e9)}

    @classmethod
    def setUpClass(cls):
        cls.path, cls.entries = threads_file("threads.json", cls.FIXTURE, THREADED)

    def expected_lines(self, entries):
        """(row, elements, threads) of each line of the table, in its order: the sizes that ran on threads."""
        threaded = {(row, elements) for row, elements, threads in entries if threads > 1}
        return sorted(((row, elements, threads) for row, elements, threads in entries if (row, elements) in threaded),
                      key=lambda key: (list(self.FIXTURE).index(key[0]), key[1], key[2]))

    def median(self, key, counter):
        repetitions = self.entries[key]
        if key[2] == 1 and counter.endswith("_scaling"):
            return 1.0  # one thread's own rate over the median of its rates
        return statistics.median(entry[counter] for entry in repetitions)

    def test_table_has_each_thread_counts_medians(self):
        shown = chart(self.path, "--metric", "threads", "--table")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        title, columns, lines = split_table(shown)
        self.assertTrue(title[0].startswith("on several threads: median aggregate rates, Gop/s "
                                            "(10^9 element operations a second)"), title)
        self.assertIn(f"cores: {CORES}", title)
        self.assertEqual(columns, ["row", "elements", "working set", "level", "threads"] + list(self.COLUMNS))
        self.assertEqual(len({len(line) for line in table_columns(shown)}), 1, "columns of fixed width")
        self.assertEqual([(line["row"], int(line["elements"]), int(line["threads"])) for line in lines],
                         self.expected_lines(self.entries))
        for line in lines:
            key = (line["row"], int(line["elements"]), int(line["threads"]))
            with self.subTest(key=key):
                self.assertEqual(line["working set"], {2000: "16 KiB", 100000: "781 KiB", 12500000: "95 MiB"}[key[1]])
                for column, (counter, unit) in self.COLUMNS.items():
                    self.assertAlmostEqual(float(line[column]), self.median(key, counter) / unit, delta=0.0005,
                                           msg=column)

    def test_sizes_are_named_by_the_level_they_were_chosen_for(self):
        # (what, simdspeed_caches or None, elements -> the level the table names)
        cases = [
            ("reported", CACHES, {2000: "L1d", 50000: "L2", 100000: "report", 2000000: "L3", 12500000: "memory"}),
            ("L2 not reported: 256 KiB", "L1d 49152, L2 0, L3 33554432 bytes (0: not reported)",
             {50000: "L3", 12500000: "memory"}),
            ("none reported: 32 KiB, 256 KiB, 16 MiB", "L1d 0, L2 0, L3 0 bytes (0: not reported)",
             {2048: "L1d", 16000: "L2", 50000: "L3", 2000000: "memory"}),
            ("not told", None, {2000: None, 12500000: None}),
        ]
        for index, (what, caches, levels) in enumerate(cases):
            with self.subTest(what):
                context = dict(MACHINE, **({"simdspeed_caches": caches} if caches else {}))
                fixture = {"ADDPS": {elements: {1: ([4.0], [1.0]), 2: ([8.0], [2.0])} for elements in levels}}
                path, _ = threads_file(f"levels-{index}.json", fixture, context)
                shown = chart(path, "--metric", "threads", "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                _, columns, lines = split_table(shown)
                self.assertEqual({int(line["elements"]): line.get("level") for line in lines}, levels)
                self.assertEqual("level" in columns, caches is not None)
        # The chart's legend names the levels with their bytes, or the bytes alone.
        for caches, legend in ((CACHES, ["L1d, 16 KiB", "memory, 95 MiB"]), (None, ["16 KiB", "95 MiB"])):
            with self.subTest(legend=legend):
                context = dict(MACHINE, **({"simdspeed_caches": caches} if caches else {}))
                fixture = {"ADDPS": {elements: {1: ([4.0], [1.0]), 2: ([8.0], [2.0])} for elements in (2000, 12500000)}}
                path, _ = threads_file("legend.json", fixture, context)
                self.assertEqual(texts(element(draw_svg("legend", path, "--metric", "threads"), "legend")),
                                 legend + ["packed", "scalar"])

    def test_chart_draws_rates_and_speedup_against_the_thread_count(self):
        root = draw_svg("threads", self.path, "--metric", "threads")
        self.assertEqual(texts(element(root, "legend")),
                         ["L1d, 16 KiB", "report's size, 781 KiB", "memory, 95 MiB", "packed", "scalar"])
        level = {2000: "L1d", 100000: "report", 12500000: "memory"}
        dots = collections.Counter()
        for row, elements, threads in self.expected_lines(self.entries):
            dots.update({f"row-{row}-{phase}-{level[elements]}": len(self.entries[(row, elements, threads)])
                         for phase in ("packed", "scalar", "speedup")})
        self.assertEqual(dot_groups(root), dots)
        shown = set(texts(root))
        self.assertLessEqual({"ADDPS", "PSADBW", "threads", "1", "2", "4", "aggregate rate,",
                              "simdspeed: aggregate rates and speedup by thread count"}, shown)
        for row in self.FIXTURE:
            element(root, f"parity-{row}")
        footer = " ".join(texts(element(root, "footer")))
        self.assertIn("Test CPU, g++ 12.2.0", footer)
        self.assertIn(f"cores: {CORES}", footer)
        # On the rates' log axis, ADDPS's packed medians at 16 KiB rise with every
        # thread count: drawn higher (a smaller y), further right.
        (path,) = element(root, "median-ADDPS-packed-L1d").iter(SVG + "path")
        points = [tuple(map(float, pair)) for pair in re.findall(r"([-\d.]+) ([-\d.]+)", path.get("d"))]
        self.assertEqual(len(points), 3)
        self.assertEqual(sorted(points), points)
        self.assertEqual(sorted(points, key=lambda point: -point[1]), points)
        # Each rise as long as the logarithm of its factor.
        medians = [self.median(("ADDPS", 2000, threads), "SSE") for threads in (1, 2, 4)]
        self.assertAlmostEqual((points[0][1] - points[1][1]) / (points[1][1] - points[2][1]),
                               math.log(medians[1] / medians[0]) / math.log(medians[2] / medians[1]), delta=0.01)

    def test_two_runs_are_told_by_colour_and_the_sizes_by_marker(self):
        # The second run has no PSADBW.
        other, other_entries = threads_file("threads-other.json", {"ADDPS": self.FIXTURE["ADDPS"]},
                                            dict(THREADED, simdspeed_processor="Other CPU"))
        root = draw_svg("threads-two", self.path, other, "--metric", "threads", "--label", "before",
                        "--label", "after")
        self.assertEqual(texts(element(root, "legend"))[:2], ["before", "after"])
        groups = dot_groups(root)
        self.assertEqual(groups["row-ADDPS-1-packed-L1d"], 9)
        self.assertEqual(groups["row-ADDPS-2-scalar-memory"], 9)
        self.assertIn("row-PSADBW-1-speedup-report", groups)
        self.assertNotIn("row-PSADBW-2-speedup-report", groups)

        shown = chart(self.path, other, "--metric", "threads", "--table", "--label", "before", "--label", "after")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        _, columns, lines = split_table(shown)
        self.assertEqual(columns[:6], ["row", "elements", "working set", "level", "threads", "run"])
        runs = collections.defaultdict(list)
        for line in lines:
            runs[(line["row"], int(line["elements"]), int(line["threads"]))].append(line["run"])
        self.assertEqual(list(runs), self.expected_lines(self.entries))
        for key, labels in runs.items():
            self.assertEqual(labels, ["before", "after"] if key in other_entries else ["before"], key)

    def test_a_file_without_threads_is_refused(self):
        path, _ = threads_file("one-thread.json", {"ADDPS": {2000: {1: ([4.0], [1.0])}}}, THREADED)
        for how in (["--output", in_workspace("one-thread.svg")], ["--table"]):
            with self.subTest(how=how[0]):
                refused = chart(path, "--metric", "threads", *how)
                self.assertEqual((refused.returncode, refused.stdout), (2, ""))
                self.assertIn(f"simdspeed-chart: error: {path}: no benchmarks on several threads", refused.stderr)
                self.assertIn("--simdspeed_threads", refused.stderr)
        self.assertFalse(os.path.exists(in_workspace("one-thread.svg")))

    def test_a_failed_repetition_is_left_out_with_a_warning(self):
        with open(self.path, encoding="utf-8") as f:
            document = json.load(f)
        (failed,) = [entry for entry in document["benchmarks"] if entry["run_type"] == "iteration"
                     and entry["name"].startswith("ADDPS/elements:2000/threads:4/") and entry["repetition_index"] == 1]
        failed.update(error_occurred=True, error_message="thread 3 cannot be pinned to core 3")
        for counter in ("SSE", "NON", "speedup"):
            del failed[counter]
        shown = chart(write_json("threads-failed.json", document), "--metric", "threads", "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn("warning: ", shown.stderr)
        self.assertIn("skipped 1 of the iteration entries", shown.stderr)
        _, _, lines = split_table(shown)
        (line,) = [line for line in lines if (line["row"], line["elements"], line["threads"]) == ("ADDPS", "2000", "4")]
        kept = [entry["SSE"] for index, entry in enumerate(self.entries[("ADDPS", 2000, 4)]) if index != 1]
        self.assertAlmostEqual(float(line["SSE Gop/s"]), statistics.median(kept) / 1e9, delta=0.0005)

    def test_the_working_set_charts_leave_the_threads_out(self):
        # A file's working-set chart and table, to the byte, are those of the same
        # file without its rows on threads, which a note on standard error points to.
        with open(self.path, encoding="utf-8") as f:
            document = json.load(f)
        alone = dict(document, benchmarks=[entry for entry in document["benchmarks"]
                                           if "/threads:" not in entry["name"]])
        paths = []
        for kind, contents in (("threaded", document), ("alone", alone)):
            os.makedirs(in_workspace(kind), exist_ok=True)
            paths.append(write_json(os.path.join(kind, "run.json"), contents))
        for metric in ("speedup", "cycles"):
            with self.subTest(metric):
                shown = [chart(path, "--metric", metric, "--table") for path in paths]
                self.assertEqual(shown[0].stdout, shown[1].stdout)
                self.assertEqual((shown[1].returncode, shown[1].stderr), (0, ""))
                self.assertEqual(shown[0].stderr, f"simdspeed-chart: note: {paths[0]}: its rows on several "
                                                  f"threads are drawn and tabled by --metric threads\n")
                drawn = []
                for path, kind in zip(paths, ("threaded", "alone")):
                    draw_svg(os.path.join(kind, metric), path, "--metric", metric)
                    with open(in_workspace(os.path.join(kind, metric + ".svg")), "rb") as f:
                        drawn.append(f.read())
                self.assertEqual(drawn[0], drawn[1])


class SplitTest(unittest.TestCase):
    # simdspeed-stats' simdspeed_split list names MULPS's scalar phase at one size.
    SPLIT = {"benchmark": "MULPS/elements:2000", "phase": "scalar", "low_rate": 3.0e9, "low_repetitions": 6,
             "high_rate": 3.9e9, "high_repetitions": 4}

    def split_file(self, splits):
        path, _ = stats_file(f"split-{len(splits)}.json", {"MULPS": {2000: ([3.0, 3.1, 2.9], {})},
                                                           "ADDPS": {2000: ([4.0, 4.1, 3.9], {})}}, {}, widths=(128,))
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        document["simdspeed_split"] = splits
        return write_json(os.path.basename(path), document)

    def test_the_table_and_the_chart_mark_a_point_that_ran_in_two_modes(self):
        path = self.split_file([self.SPLIT])
        table = chart(path, "--table")
        self.assertEqual(table.returncode, 0, table.stderr)
        self.assertIn("two modes: MULPS 2000 elements 128-bit, scalar phase: 3e+09 in 6 repetitions and 3.9e+09 in 4: "
                      "quote both, not the median", table.stdout)
        svg = in_workspace("split.svg")
        drawn = chart(path, "--output", svg)
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        with open(svg, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('id="split-MULPS"', text)
        self.assertNotIn('id="split-ADDPS"', text)

    def test_no_split_marks_nothing(self):
        table = chart(self.split_file([]), "--table")
        self.assertNotIn("two modes", table.stdout)


class CounterNamesTest(unittest.TestCase):
    def test_chart_reads_the_counters_simdspeed_stats_reports(self):
        # The chart keeps its own copies of the C++ names: each COUNTER_X must be counter::x.
        with open(COUNTER_NAMES, encoding="utf-8") as f:
            header = f.read()
        declared = dict(re.findall(r'constexpr const char\* (\w+) = "([^"]*)";', header))
        self.assertEqual(len(declared), header.count("constexpr"), "a declaration the pattern does not read")
        read = {name[len("COUNTER_"):].lower(): value for name, value in vars(chart_module("metrics")).items()
                if name.startswith("COUNTER_")}
        self.assertTrue(read)
        for name, value in read.items():
            with self.subTest(counter=name):
                self.assertEqual(declared.get(name), value)
        # And simdspeed-stats reports every counter the header names: a row's at
        # one size, and its 256-bit form's where the processor offers AVX.
        output = os.path.join(workspace.name, "counters.json")
        subprocess.run([STATS, "--benchmark_filter=^ADDPS/(bits:256/)?elements:100000/", "--benchmark_repetitions=1",
                        f"--benchmark_out={output}", "--benchmark_out_format=json"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=120)
        with open(output, encoding="utf-8") as f:
            entries = [entry for entry in json.load(f)["benchmarks"] if entry["run_type"] == "iteration"]
        reported = set().union(*entries)
        wide_only = {value for name, value in declared.items() if name.startswith("wide_") or name == "over_128"}
        # A row on several threads carries its counters only with --simdspeed_threads.
        threaded_only = {value for name, value in declared.items() if name.startswith("threaded_")}
        expected = set(declared.values()) - threaded_only
        if not any("/bits:" in entry["name"] for entry in entries):
            expected -= wide_only  # no AVX here: only the row's own counters
        self.assertLessEqual(expected, reported)


class VersionTest(unittest.TestCase):
    def test_the_source_trees_chart_says_it_has_no_version(self):
        # The built chart has the project's (a test of the build checks it).
        shown = chart("--version")
        self.assertEqual((shown.returncode, shown.stdout), (0, "simdspeed-chart unknown (source tree)\n"))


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
    parser.add_argument("--chart", required=True, help="chart/simdspeed-chart")
    parser.add_argument("--counter-names", required=True, help="companion/counter_names.h")
    parser.add_argument("--compare", default=COMPARE, help="Google Benchmark's compare.py")
    options, rest = parser.parse_known_args()
    STATS, CHART, COUNTER_NAMES, COMPARE = (os.path.abspath(options.stats), os.path.abspath(options.chart),
                                            os.path.abspath(options.counter_names), os.path.abspath(options.compare))
    unittest.main(argv=[sys.argv[0], *rest])
