#!/usr/bin/env python3
"""Checks chart/simdspeed-chart (one run, two runs compared, the table, the
cycles, the wider forms, the rows on threads, and files of an earlier
simdspeed-stats) and Google Benchmark's compare.py on the JSON of short real runs
of simdspeed-stats, each modified here only where a case needs it (a benchmark
dropped, a member of its structured object changed or deleted).

Each chart is drawn by a process forked from the test's (chart_process.py), which
has imported matplotlib once. The classes run in up to four workers forked once the
fixture runs are made (parallel_classes.py), each with its own copy of their files;
given unittest's options (-k PATTERN, a test's name), the tests they name run here,
one after another.

    /usr/bin/python3 tests/chart/chart_test.py --stats build/simdspeed-stats \
        --chart chart/simdspeed-chart \
        [--compare /usr/share/benchmark/compare.py] [--install BUILD-DIR --cmake cmake] \
        [--inspect build/simdspeed-inspect] [unittest options]
"""

import argparse
import collections
import copy
import csv
import html.parser
import importlib
import io
import json
import math
import os
import re
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

import parallel_classes
from chart_process import ChartProcess

STATS = None
CHART = None
COMPARE = "/usr/share/benchmark/compare.py"
BUILD = None  # the build directory to install, where the test of the installed command runs
CMAKE = "cmake"
INSPECT = None  # the build's simdspeed-inspect, where it reads the build's timed loops (--inspect)

# Short runs: few repetitions, few sizes. Two rows of different groups and element
# types at their 128-bit forms alone; rows whose wider forms lack a width (HADDPS),
# lack a size (PSADBW at 512 bits) or carry a note (RCPPS, RSQRTPS); and two rows on
# several threads.
REPETITIONS = 2
NARROW_FILTER = "^(ADDPS|PSLLDQ)/elements:"
FLUSH_FILTER = "^(ADDPS|PSLLDQ)/subnormals:flush/elements:"  # the narrow run's, with subnormals flushed
FLUSH_TAG = "/subnormals:flush"
WIDE_FILTER = "^(ADDPS|HADDPS|RCPPS|RSQRTPS|PSADBW)/(bits:(256|512)/)?elements:(2000|4000|8000|100000)/"
THREADS_FILTER = "^(ADDPS|PSADBW)/elements:(2000|8000|100000|2000000)/"
# The same rows' wider forms on threads, where the processor offers them, at the L1d size.
THREADS_WIDE_FILTER = "^(ADDPS|PSADBW)/(bits:(256|512)/)?elements:(2000|8000)/"
# A row the compiler vectorises (ADDPS) and one it does not (PSADBW), with their
# hand-written and compiled forms at two sizes each.
COMPILED_FILTER = "^(ADDPS|PSADBW)/(compiled/)?(bits:(256|512)/)?elements:(2000|8000|100000)/"
SVG = "{http://www.w3.org/2000/svg}"
OBJECT = "simdspeed"

# Every row once, at the report's size, which every row has.
ROWS_FILTER = "^[A-Z][A-Z0-9]*/elements:100000/"
# A run of enough repetitions for intervals: two rows' hand-written forms at every
# width and their compiled ones, at two sizes.
INTERVAL_REPETITIONS = 4
INTERVALS_FILTER = "^(ADDPS|PSADBW)/(compiled/bits:(128|256|512)/|bits:(256|512)/)?elements:(2000|8000)/"
# A row's rows on one and two threads, its 256-bit form's too, at two sizes, with
# repetitions enough for intervals.
THREADS_INTERVALS_FILTER = "^ADDPS/(bits:256/)?elements:(2000|100000)/"
INTERVAL_CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "interval_cases.json")

workspace = None
charts = None  # the ChartProcess that runs every chart
run_a = run_b = run_wide = run_threads = run_rows = run_compiled = run_flush = run_threads_wide = None
run_intervals = run_threads_intervals = None
THREAD_COUNTS = []  # the thread counts of the threaded run, none where one core is allowed


def stats_command(name, pattern, *options):
    return [STATS, f"--benchmark_filter={pattern}", f"--benchmark_repetitions={REPETITIONS}",
            f"--benchmark_out={in_workspace(name)}", "--benchmark_out_format=json", *options]


def setUpModule():
    global workspace, charts, run_a, run_b, run_wide, run_threads, run_rows, run_compiled, run_flush, run_threads_wide
    global run_intervals, run_threads_intervals
    workspace = tempfile.mkdtemp(prefix="simdspeed-chart-test-")
    cores = len(os.sched_getaffinity(0))
    THREAD_COUNTS.extend([1, 2, 4] if cores >= 4 else [1, 2] if cores >= 2 else [])
    runs = {"a.json": stats_command("a.json", NARROW_FILTER), "b.json": stats_command("b.json", NARROW_FILTER),
            "wide.json": stats_command("wide.json", WIDE_FILTER),
            "rows.json": stats_command("rows.json", ROWS_FILTER) + ["--benchmark_repetitions=1"],
            "compiled.json": stats_command("compiled.json", COMPILED_FILTER, "--simdspeed_compiled=all"),
            "flush.json": stats_command("flush.json", FLUSH_FILTER, "--simdspeed_subnormals=flush"),
            "intervals.json": stats_command("intervals.json", INTERVALS_FILTER, "--simdspeed_compiled=all",
                                            f"--benchmark_repetitions={INTERVAL_REPETITIONS}")}
    if THREAD_COUNTS:
        runs["threads.json"] = stats_command("threads.json", THREADS_FILTER,
                                             f"--simdspeed_threads={','.join(map(str, THREAD_COUNTS))}")
        runs["threads-wide.json"] = stats_command("threads-wide.json", THREADS_WIDE_FILTER,
                                                  f"--simdspeed_threads={','.join(map(str, THREAD_COUNTS))}")
        runs["threads-intervals.json"] = stats_command(
            "threads-intervals.json", THREADS_INTERVALS_FILTER,
            f"--simdspeed_threads={','.join(map(str, THREAD_COUNTS[:2]))}",
            f"--benchmark_repetitions={INTERVAL_REPETITIONS}")
    # Side by side: the numbers do not matter here, only what the program writes.
    running = {name: subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
               for name, command in runs.items()}
    charts = ChartProcess(CHART)
    for name, process in running.items():
        _, errors = process.communicate(timeout=280)
        if process.returncode != 0:
            raise AssertionError(f"simdspeed-stats failed ({process.returncode}) for {name}: {errors}")
    documents = {name: read_json(in_workspace(name)) for name in runs}
    run_a, run_b, run_wide = documents["a.json"], documents["b.json"], documents["wide.json"]
    run_threads = documents.get("threads.json")
    run_threads_wide = documents.get("threads-wide.json")
    run_rows = documents["rows.json"]
    run_compiled = documents["compiled.json"]
    run_flush = documents["flush.json"]
    run_intervals = documents["intervals.json"]
    run_threads_intervals = documents.get("threads-intervals.json")


def tearDownModule():
    shutil.rmtree(workspace)


# The workers the classes run in, where the machine allows as many cores.
WORKERS = 4


def own_workspace(index):
    """A worker's workspace, a copy of the fixture runs' files: (what makes it the
    worker's, what removes it)."""
    own = tempfile.mkdtemp(prefix=f"simdspeed-chart-test-{index + 1}-")
    shutil.copytree(workspace, own, dirs_exist_ok=True)

    def use():
        global workspace
        workspace = own
    return use, lambda: shutil.rmtree(own, ignore_errors=True)


def chart(*arguments, cwd=None, preexec_fn=None):
    return charts.run(list(arguments), cwd or workspace, preexec_fn, timeout=120)


def written_page(name, *arguments):
    """The text of the page that the chart writes to the workspace's name."""
    made = chart(*arguments, "--html", in_workspace(name))
    if made.returncode != 0:
        raise AssertionError(f"the page failed ({made.returncode}): {made.stderr}")
    with open(in_workspace(name), encoding="utf-8") as f:
        return f.read()


def chart_module(name):
    """The chart's package's module of that name, from beside its entry script."""
    sys.dont_write_bytecode = True
    if os.path.dirname(CHART) not in sys.path:
        sys.path.insert(0, os.path.dirname(CHART))
    return importlib.import_module(f"simdspeed_chart.{name}")


def in_workspace(name):
    return os.path.join(workspace, name)


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def write_json(name, document):
    path = in_workspace(name)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f)
    return path


def changed(document, change):
    """A deep copy of the document, with change(copy) applied."""
    document = copy.deepcopy(document)
    change(document)
    return document


def without_object(document):
    """The document as an earlier simdspeed-stats wrote it: without its structured object."""
    return changed(document, lambda copied: copied.pop(OBJECT))


def keeping(document, keep):
    """The document with only the benchmarks whose name keep(name) accepts."""
    return changed(document, lambda copied: copied.update(
        benchmarks=[entry for entry in copied["benchmarks"] if keep(entry["name"])]))


# ROW[/bits:W]/elements:N[/threads:T]/..., the order of every benchmark's name.
NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/(?:bits:(?P<bits>\d+)/)?elements:(?P<elements>\d+)"
                  r"(?:/threads:(?P<threads>\d+))?/")


def untagged(document):
    """The document with its benchmarks named as a run with subnormals kept names them."""
    return changed(document, lambda copied: [entry.update({key: entry[key].replace(FLUSH_TAG, "")
                                                           for key in ("name", "run_name")})
                                             for entry in copied["benchmarks"]])


def iterations(document):
    """(row, bits, elements, threads) -> the iteration entries of that benchmark, in the file's order."""
    found = collections.OrderedDict()
    for entry in document["benchmarks"]:
        match = NAME.match(entry["run_name"] + "/")
        if entry["run_type"] == "iteration" and match:
            key = (match["row"], int(match["bits"] or 128), int(match["elements"]), int(match["threads"] or 1))
            found.setdefault(key, []).append(entry)
    return found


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


def marks(root):
    """The texts of every panel's marks of its forms, by the panel's row: each line,
    with the indented lines a long one wraps onto joined to it."""
    found = {}
    for item in root.iter():
        if (item.get("id") or "").startswith("forms-"):
            lines = found[item.get("id")[len("forms-"):]] = []
            for text in item.iter(SVG + "text"):
                raw = text.text or ""
                if raw.startswith("  ") and lines:
                    lines[-1] += " " + raw.strip()
                else:
                    lines.append(raw.strip())
    return found


def repetitions(document):
    """row -> elements -> the speedup of every repetition of its 128-bit form, in the file's order."""
    rows = collections.OrderedDict()
    for (row, bits, elements, threads), entries in iterations(document).items():
        if bits == 128 and threads == 1:
            rows.setdefault(row, collections.OrderedDict())[elements] = [entry["speedup"] for entry in entries]
    return rows


# The key columns of a text --table, which each of its blocks repeats.
KEY_COLUMNS = {"row", "elements", "working set", "level", "threads", "bits", "run"}
OWN_SIZE_COLUMN = re.compile(r"run \d+ (elements|working set)")
DATA_LINE = re.compile(r"^[A-Z][A-Z0-9]*\s+\d")


def medians_and_their_ratio(test, data, before, after):
    """Each line of a two-run table (table_lines' data: row, elements, its three
    figures) shows the medians of the two runs' repetitions (repetitions()) and the
    later's over the earlier's."""
    for row, elements, (shown_before, shown_after, ratio) in data:
        with test.subTest(row=row, elements=elements):
            medians = statistics.median(before[row][elements]), statistics.median(after[row][elements])
            test.assertAlmostEqual(shown_before, medians[0], delta=0.0005)
            test.assertAlmostEqual(shown_after, medians[1], delta=0.0005)
            test.assertAlmostEqual(ratio, medians[1] / medians[0], delta=0.0005)


def text_table(result):
    """A text --table: the lines above its columns (each line continued on lines
    indented by two joined to it), and its blocks of columns, each (the name above
    it or None, its lines from its header on). A table too wide for one block is
    printed in several, each with the key columns."""
    lines = result.stdout.splitlines()
    headers = [index for index, line in enumerate(lines) if line.startswith("row ")]
    named = len(headers) > 1 and lines[headers[0] - 1].endswith(":")
    title = []
    for line in lines[:headers[0] - named]:
        if line.startswith("  ") and title:
            title[-1] += " " + line.strip()
        else:
            title.append(line)
    blocks = []
    for index in headers:
        end = index + 1
        while end < len(lines) and DATA_LINE.match(lines[end]):
            end += 1
        name = lines[index - 1][:-1] if len(headers) > 1 and lines[index - 1].endswith(":") else None
        blocks.append((name, lines[index:end]))
    return title, blocks


def key_count(header):
    """How many of a text --table's columns, from the first, are its key columns:
    KEY_COLUMNS, and the elements and working set of a run at its own sizes ("run 2 elements")."""
    keys = 0
    while keys < len(header) and (header[keys] in KEY_COLUMNS or OWN_SIZE_COLUMN.fullmatch(header[keys])):
        keys += 1
    return keys


def value_columns(header):
    """A text --table header's value columns, without its key columns."""
    columns = re.split(r"\s{2,}", header.strip())
    return columns[key_count(columns):]


def merged_table(result):
    """The columns of a text --table, its blocks side by side: each value column named
    as one block names it ("run 1 128-bit", from "128-bit" under "run 1:"), and the
    cells of each line."""
    _, blocks = text_table(result)
    columns, lines = [], None
    for name, block in blocks:
        header, *data = [re.split(r"\s{2,}", line.strip()) for line in block]
        keys = key_count(header)
        if lines is None:
            columns, lines = header[:keys], [cells[:keys] for cells in data]
        columns += [f"{name} {column}" if name else column for column in header[keys:]]
        for line, cells in zip(lines, data):
            line += cells[keys:]
    return columns, lines


def fixed_width(result):
    """Whether each block of a text --table has columns of fixed width."""
    return all(len({len(line) for line in block}) == 1 for _, block in text_table(result)[1])


def unwrapped(result):
    """A --table's output, each line continued on lines indented by two joined to it."""
    return result.stdout.replace("\n  ", " ")


def table_cell(field):
    """A number of a --table, None for a "-" where a run has no such size, and
    "none" where the row has no form of that width there."""
    return None if field == "-" else field if field == "none" else float(field)


def table_lines(result):
    """The header and the data lines of a --table, each data line split into its
    row, elements and numbers."""
    columns, lines = merged_table(result)
    keys = key_count(columns)
    return "  ".join(columns), [(cells[0], int(cells[1]), [table_cell(field) for field in cells[keys:]])
                                for cells in lines]


def table_title(result):
    """The lines of a --table above its columns."""
    return text_table(result)[0]


def table_columns(result):
    """The header and the lines of a --table, its blocks side by side, two blanks
    between columns."""
    columns, lines = merged_table(result)
    return ["  ".join(columns)] + ["  ".join(cells) for cells in lines]


def machine_text(machine):
    """'AMD EPYC (family 26, model 2), g++ 12.2.0', as the chart names a machine."""
    return f"{machine['processor']} (family {machine['family']}, model {machine['model']}), {machine['compiler']}"


class ChartTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.png = in_workspace("rows.png")
        cls.svg = in_workspace("rows.svg")
        drawn = chart(in_workspace("a.json"), "--output", cls.png, "--output", cls.svg)
        if drawn.returncode != 0:
            raise AssertionError(f"the chart failed ({drawn.returncode}): {drawn.stderr}")
        cls.stderr = drawn.stderr
        cls.sizes = repetitions(run_a)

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
        shown = set(texts(root))
        groups = collections.Counter(item.get("id") for item in root.iter()
                                     if (item.get("id") or "").startswith("row-"))
        self.assertEqual(set(groups), {f"row-{row}" for row in self.sizes})
        for row, sizes in self.sizes.items():
            with self.subTest(row=row):
                self.assertIn(row, shown)
                self.assertEqual(groups[f"row-{row}"], 1)
                self.assertEqual(len(list(element(root, f"row-{row}").iter(SVG + "use"))), REPETITIONS * len(sizes))
        # A file of this simdspeed-stats lacks nothing the chart reads.
        self.assertEqual(self.stderr, "")

    def test_bad_input_is_refused(self):
        with open(in_workspace("a.json"), encoding="utf-8") as f:
            whole = f.read()
        with open(in_workspace("broken.json"), "w", encoding="utf-8") as f:
            f.write(whole[:len(whole) // 2])
        cases = [
            (write_json("empty.json", dict(run_a, benchmarks=[])), "holds no benchmarks"),
            (in_workspace("broken.json"), "not valid JSON"),
            (write_json("not-benchmark.json", {OBJECT: run_a[OBJECT]}), 'not Google Benchmark JSON'),
            (in_workspace("missing.json"), "no such file"),
            (write_json("kept-and-flushed.json", dict(run_a, benchmarks=run_a["benchmarks"] + run_flush["benchmarks"])),
             "holds benchmarks with subnormals kept and flushed"),
        ]
        for path, what in cases:
            with self.subTest(what=what):
                output = in_workspace("refused.png")
                refused = chart(path, "--output", output)
                self.assertEqual(refused.returncode, 2, refused.stderr)
                self.assertIn(f"simdspeed-chart: error: {path}: {what}", refused.stderr)
                self.assertFalse(os.path.exists(output))

    def test_the_processor_and_compiler_are_named(self):
        machine = run_a[OBJECT]["machine"]
        for field in ("processor", "family", "model", "compiler"):
            self.assertTrue(machine.get(field), f"simdspeed-stats wrote no machine {field}")
        self.assertIn(machine_text(machine), " ".join(texts(element(ElementTree.parse(self.svg).getroot(), "footer"))))

        def other_processor(document):
            document[OBJECT]["machine"]["processor"] = "Other CPU"

        def no_machine_fields(document):
            document["context"] = {key: value for key, value in document["context"].items()
                                   if not key.startswith("simdspeed_")}
        # (what, the file, the machine its table names, as the footer does)
        cases = [
            ("the object's", run_a, machine_text(machine)),
            ("the object's, whatever the context says", changed(run_a, other_processor),
             machine_text(dict(machine, processor="Other CPU"))),
            # An earlier file: the context's fields of one value each.
            ("an earlier file's context", without_object(run_a), machine_text(machine)),
            ("neither", changed(without_object(run_a), no_machine_fields), "unknown processor, unknown compiler"),
        ]
        for index, (what, document, named) in enumerate(cases):
            with self.subTest(what):
                shown = chart(write_json(f"machine-{index}.json", document), "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(table_title(shown)[1], f"machine: {named}")


def stands_alone(test, text, parsed):
    """The page (its text, its PageParser) refers to nothing outside it and runs no
    script; each id is once in it, and each of its links has its target; each chart
    section has one SVG, with its label."""
    test.assertNotIn("http", text)
    test.assertEqual([reference for reference in parsed.references if not reference.startswith(("#", "data:"))], [])
    test.assertEqual(parsed.scripts, 0)
    test.assertEqual(len(parsed.ids), len(set(parsed.ids)), "each id once")
    test.assertEqual([reference for reference in parsed.references
                      if reference.startswith("#") and reference[1:] not in parsed.ids], [])
    test.assertEqual(parsed.svgs, len(parsed.charts))
    test.assertEqual(parsed.labelled, parsed.svgs, "every chart has its label")
    test.assertNotRegex(text, r"<dd>(True|False|None)</dd>", "the file's values as JSON writes them")


class PageParser(html.parser.HTMLParser):
    """What a page holds: its ids, every reference (href, src) it makes, its <svg>
    count, its sections with a chart (the charts', the rows') and the rows of its
    working-set table, or of the table of that id (each a list of its cells' texts)."""

    def __init__(self, text, table="working-sets"):
        super().__init__()
        self.table = table  # the id of the table whose rows it keeps
        self.ids, self.references, self.svgs, self.charts, self.rows, self.labelled = [], [], 0, [], [], 0
        self.scripts = 0
        self.in_table, self.cells = False, None
        self.feed(text)

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if "id" in attributes:
            self.ids.append(attributes["id"])
            if tag == "h2" and attributes["id"].startswith(("chart-", "row-")):
                self.charts.append(attributes["id"])
        self.references += [value for name, value in attributes.items()
                             if name in ("href", "xlink:href", "src", "action", "srcset")]
        self.svgs += tag == "svg"
        self.labelled += tag == "svg" and attributes.get("role") == "img" and bool(attributes.get("aria-label"))
        self.scripts += tag == "script"
        if tag == "table":
            self.in_table = attributes.get("id") == self.table
        if self.in_table and tag == "tr":
            self.cells = []
        if self.cells is not None and tag in ("th", "td"):
            self.cells.append("")

    def handle_endtag(self, tag):
        if tag == "table":
            self.in_table = False
        if tag == "tr" and self.cells is not None:
            self.rows.append(self.cells)
            self.cells = None

    def handle_data(self, data):
        if self.cells:
            self.cells[-1] += data


def table_keys(*inputs):
    """(row, elements) of every line of the inputs' CSV table."""
    shown = chart(*inputs, "--table", "--table-format", "csv")
    if shown.returncode != 0:
        raise AssertionError(shown.stderr)
    return [(line["row"], line["elements"]) for line in csv.DictReader(io.StringIO(shown.stdout))]


class PageTest(unittest.TestCase):
    EARLIER = "the page of an earlier run"

    def test_a_file_whose_name_is_not_utf_8_gets_its_page(self):
        odd = os.path.join(workspace, os.fsdecode(b"odd-\xff.json"))
        shutil.copy(in_workspace("a.json"), odd)
        text = written_page("page-odd.html", odd)
        self.assertIn("<title>simdspeed: odd-?.json</title>", text)

    def test_a_page_stands_alone_and_holds_every_chart_row_and_anchor(self):
        # (what, the inputs)
        cases = [("one run", ["a.json"]), ("two runs", ["a.json", "b.json"]), ("wider forms", ["wide.json"]),
                 ("compiled forms", ["compiled.json"]), ("intervals", ["intervals.json"]), ("flushed", ["flush.json"])]
        for index, (what, names) in enumerate(cases):
            with self.subTest(what):
                inputs = [in_workspace(name) for name in names]
                text = written_page(f"page-{index}.html", *inputs)
                parsed = PageParser(text)
                stands_alone(self, text, parsed)
                self.assertIn("chart-speedup", parsed.charts)
                header, *lines = parsed.rows
                self.assertEqual(header[:2], ["row", "elements"])
                self.assertEqual([(line[0], line[1]) for line in lines], table_keys(*inputs))
                self.assertIn('<th scope="col">', text)
                machine = read_json(inputs[0])[OBJECT]["machine"]
                self.assertIn(html.escape(machine["processor"]), text)

    def test_the_compiled_record_gives_the_compilers_reason(self):
        text = written_page("page-compiled.html", in_workspace("compiled.json"))
        reasons = {entry["compiler"]["reason"] for entry in run_compiled[OBJECT]["compiled"]
                   if isinstance(entry.get("compiler"), dict) and entry["compiler"].get("reason")}
        for reason in reasons:
            self.assertIn(html.escape(reason), text)

    def test_the_summary_quotes_the_greatest_speedup_at_l1d(self):
        text = written_page("page-summary.html", in_workspace("intervals.json"))
        quoted = re.search(r"At L1d, (\w+) at (\d+) bits gains most: a speedup of ([\d.]+)", text)
        self.assertIsNotNone(quoted, text[:2000])
        shown = chart(in_workspace("intervals.json"), "--table", "--table-format", "csv")
        figures = [(float(line[f"run 1 {bits}-bit"]), line["row"], bits)
                   for line in csv.DictReader(io.StringIO(shown.stdout)) if line["level"] == "L1d"
                   for bits in (128, 256, 512) if line.get(f"run 1 {bits}-bit") not in (None, "", "none")]
        value, row, bits = max(figures)
        self.assertEqual((quoted[1], int(quoted[2]), quoted[3]), (row, bits, f"{value:.2f}"))

    def test_bad_input_writes_no_page(self):
        with open(in_workspace("page-broken.json"), "w", encoding="utf-8") as f:
            f.write("{")
        for path in (in_workspace("missing.json"), in_workspace("page-broken.json"),
                     write_json("page-empty.json", dict(run_a, benchmarks=[]))):
            with self.subTest(path=path):
                page = in_workspace("refused.html")
                refused = chart(path, "--html", page)
                self.assertEqual(refused.returncode, 2, refused.stderr)
                self.assertRegex(refused.stderr, rf"^simdspeed-chart: error: {re.escape(path)}: .+\n\Z")
                self.assertFalse(os.path.exists(page))

    def test_a_page_that_cannot_be_written_leaves_the_earlier_one(self):
        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        # (what, the page's name, the limit, the exit status)
        cases = [("a write that fails midway", "page.html", small_files, 1),
                 ("no such directory", os.path.join("missing", "page.html"), None, 2)]
        for what, name, limit, status in cases:
            with self.subTest(what):
                directory = tempfile.mkdtemp(dir=workspace)
                target = os.path.join(directory, "page.html")
                with open(target, "w", encoding="utf-8") as f:
                    f.write(self.EARLIER)
                made = chart(in_workspace("a.json"), "--html", name, cwd=directory, preexec_fn=limit)
                self.assertEqual(made.returncode, status, made.stderr)
                self.assertRegex(made.stderr, rf"^simdspeed-chart: error: {re.escape(name)}: cannot write: .+\n\Z")
                self.assertEqual(os.listdir(directory), ["page.html"], "nothing beside it")
                with open(target, encoding="utf-8") as f:
                    self.assertEqual(f.read(), self.EARLIER)

    def test_the_page_of_every_row_is_small_and_quick(self):
        started = time.monotonic()
        text = written_page("page-rows.html", in_workspace("rows.json"))
        took = time.monotonic() - started
        size = len(text.encode("utf-8"))
        print(f"\nthe page of every row ({len(run_rows['benchmarks'])} benchmarks): {size} bytes, "
              f"written in {took:.2f} s", file=sys.stderr)
        self.assertLessEqual(size, 3 << 20)
        self.assertLessEqual(took, 15)


class OutputTest(unittest.TestCase):
    EARLIER = "the chart of an earlier run"

    def test_the_same_drawing_gives_the_same_svg_wherever_its_clip_paths_sit_in_memory(self):
        from matplotlib.figure import Figure
        from matplotlib.patches import Polygon

        def drawing():
            figure = Figure(figsize=(2, 2))
            axes = figure.add_subplot()
            line, = axes.plot([0, 1], [0, 1])
            # A clip path that is not a rectangle: matplotlib names it by a hash of its place in memory.
            clip = Polygon([(0.2, 0.2), (0.8, 0.3), (0.5, 0.9)], transform=axes.transData)
            line.set_clip_path(clip)
            return figure, clip
        first, kept = drawing()  # kept alive, so that the second's clip path lies elsewhere
        second, _ = drawing()
        svg_of = chart_module("output").svg_of
        self.assertEqual(svg_of(first), svg_of(second))
        self.assertIn('clip-path="url(#clip1)"', svg_of(first))

    def test_a_chart_replaces_its_file_only_when_complete(self):
        def small_files():
            # Python ignores SIGXFSZ: a write past the limit fails, midway through the chart.
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        # (what, the outputs besides chart.svg, the limit, the output refused or None, the exit status):
        # as simdspeed-stats', 2 for a place that takes no file, 1 for a write that fails midway
        cases = [
            ("written", [], None, None, 0),
            ("a write that fails midway", [], small_files, "chart.svg", 1),
            ("a later output that cannot be made", [os.path.join("missing", "chart.png")], None,
             os.path.join("missing", "chart.png"), 2),
        ]
        for what, others, limit, refused, status in cases:
            with self.subTest(what):
                directory = tempfile.mkdtemp(dir=workspace)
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
                self.assertEqual(drawn.returncode, status, drawn.stderr)
                if refused:
                    self.assertRegex(drawn.stderr,
                                     rf"^simdspeed-chart: error: {re.escape(refused)}: cannot write: .+\n\Z")
                    self.assertTrue(kept, "the earlier chart is as it was")
                else:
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
        partial = keeping(run_b, lambda name: not any(name.startswith(dropped) for dropped in cls.dropped))
        cls.runs = [run_a, partial]
        cls.paths = [in_workspace("a.json"), write_json("partial.json", partial)]
        cls.root = draw_svg("two", *cls.paths, "--label", "before", "--label", "after")

    def test_legend_and_footer_name_both_runs(self):
        legend = texts(element(self.root, "legend"))
        self.assertEqual(legend[:2], ["before", "after"])
        footer = " ".join(texts(element(self.root, "footer")))
        for label in ("before", "after"):
            self.assertIn(f"{label}: {run_a[OBJECT]['machine']['processor']}", footer)

    def test_runs_of_one_machine_are_numbered_and_the_machine_named_once(self):
        root = draw_svg("numbered", in_workspace("a.json"), in_workspace("b.json"))
        self.assertEqual(texts(element(root, "legend"))[:2], ["run 1", "run 2"])
        footer = texts(element(root, "footer"))
        self.assertEqual(sum(line.count(run_a[OBJECT]["machine"]["processor"]) for line in footer), 1, footer)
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
        empty = tempfile.mkdtemp(dir=workspace)
        shown = chart(in_workspace("a.json"), in_workspace("b.json"), "--label", "before", "--label", "after",
                      "--table", cwd=empty)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(os.listdir(empty), [])
        header, data = table_lines(shown)
        self.assertEqual(header.split(), ["row", "elements", "working", "set", "level", "before", "after",
                                          "after", "/", "before"])
        self.assertTrue(fixed_width(shown), "columns of fixed width")

        before, after = repetitions(run_a), repetitions(run_b)
        self.assertEqual([(row, elements) for row, elements, _ in data],
                         [(row, elements) for row, sizes in before.items() for elements in sorted(sizes)])
        medians_and_their_ratio(self, data, before, after)

    def test_title_names_the_metric_and_its_unit(self):
        cases = [("speedup", "packed/scalar speedup, ×"),
                 ("cycles", "core cycles per element, packed and scalar")]
        for metric, title in cases:
            with self.subTest(metric=metric):
                shown = chart(in_workspace("a.json"), "--metric", metric, "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(table_title(shown)[0], title)

    def test_runs_are_named_short_and_their_shared_machine_once(self):
        machine = run_a[OBJECT]["machine"]
        processor, compiler = machine["processor"], machine["compiler"]

        def other_processor(document):
            document[OBJECT]["machine"]["processor"] = "Other CPU"
        other = write_json("other.json", changed(run_b, other_processor))
        speedup = "packed/scalar speedup, ×"
        # (what, the arguments, the runs' columns, the lines above the header)
        cases = [
            ("one machine", [in_workspace("a.json"), in_workspace("b.json")], ["run 1", "run 2", "run 2 / run 1"],
             [speedup, f"machine: {machine_text(machine)}", "run 1: a.json, run 2: b.json"]),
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
                # The runs' names, whatever blocks their length puts the text table in.
                named = chart(*arguments, "--table", "--table-format", "csv")
                self.assertEqual(named.returncode, 0, named.stderr)
                self.assertEqual(parsed_csv(named)[0][:4], ["row", "elements", "working_set", "level"])
                self.assertEqual(parsed_csv(named)[0][4:-1], columns)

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


FLUSHED_LINE = ("subnormals flushed{}: every timed phase ran with flush-to-zero and denormals-are-zero set, "
                "unlike the report's")


class SubnormalsTest(unittest.TestCase):
    """A real run with subnormals flushed: every benchmark named .../subnormals:flush/...
    and its object saying "flush"; charted as the kept run is, and said to be flushed."""

    @classmethod
    def setUpClass(cls):
        cls.path = in_workspace("flush.json")
        cls.plain = untagged(run_flush)
        assert cls.plain != run_flush and run_flush[OBJECT]["subnormals"] == "flush", "the names carry the tag"

    def test_a_flushed_run_is_tabled_as_a_kept_one_and_said_to_be_flushed(self):
        cases = [("speedup", lambda row, entry: [entry["speedup"]]),
                 ("cycles", lambda row, entry: [cycles_per_element(entry, row, 128, phase)
                                                for phase in ("packed", "scalar")])]
        for metric, values in cases:
            with self.subTest(metric=metric):
                shown, kept = (chart(path, "--metric", metric, "--table") for path in (self.path, in_workspace("a.json")))
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertIn(FLUSHED_LINE.format(""), table_title(shown))
                self.assertNotIn("subnormals", kept.stdout)
                header, data = table_lines(shown)
                self.assertEqual(header, table_lines(kept)[0])
                rows = repetitions(self.plain)
                self.assertEqual([(row, elements) for row, elements, _ in data],
                                 [(row, elements) for row, sizes in rows.items() for elements in sorted(sizes)])
                for row, elements, shown_values in data:
                    entries = iterations(self.plain)[(row, 128, elements, 1)]
                    medians = [statistics.median(each) for each in zip(*(values(row, entry) for entry in entries))]
                    for got, median in zip(shown_values, medians, strict=True):
                        self.assertAlmostEqual(got, median, delta=0.0005)

    def test_a_flushed_run_is_drawn_with_its_title_and_footer_saying_so(self):
        root = draw_svg("flushed", self.path)
        self.assertEqual(dot_groups(root), {f"row-{row}": REPETITIONS * len(sizes)
                                            for row, sizes in repetitions(self.plain).items()})
        self.assertIn("simdspeed: packed SSE speedup over scalar code by working set (subnormals flushed)", texts(root))
        self.assertIn("subnormals flushed", " ".join(texts(element(root, "footer"))))

    def test_kept_and_flushed_runs_side_by_side_are_labelled_by_their_subnormals(self):
        kept, other, flushed = in_workspace("a.json"), in_workspace("b.json"), self.path
        # The files, the --label given, each run's label and subnormals.
        cases = [([kept, flushed], [], ["keep", "flush"], ["keep", "flush"]),
                 ([flushed, kept], [], ["flush", "keep"], ["flush", "keep"]),
                 ([kept, other, flushed], [], ["run 1 (keep)", "run 2 (keep)", "run 3 (flush)"],
                  ["keep", "keep", "flush"]),
                 ([kept, flushed], ["--label", "before", "--label", "after"], ["before", "after"], ["keep", "flush"])]
        for paths, labels, expected, subnormals in cases:
            with self.subTest(paths=[os.path.basename(path) for path in paths], labels=labels):
                shown = chart(*paths, *labels, "--table", "--table-format", "json")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                document = json.loads(shown.stdout)
                self.assertEqual([run["label"] for run in document["runs"]], expected)
                self.assertEqual([run["subnormals"] for run in document["runs"]], subnormals)
                self.assertEqual([line for line in document["title"] if "subnormals flushed" in line],
                                 [FLUSHED_LINE.format(f" ({label})") for label, state in zip(expected, subnormals)
                                  if state == "flush"])
        # Each run's medians, and the flushed over the kept.
        shown = chart(kept, flushed, "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        header, data = table_lines(shown)
        self.assertEqual(header.split()[3:], ["set", "level", "keep", "flush", "flush", "/", "keep"])
        before, after = repetitions(run_a), repetitions(self.plain)
        medians_and_their_ratio(self, data, before, after)


CYCLES = ("SSE_cycles_per_block", "NON_cycles_per_step")
# Each phase's cycles per element where simdspeed-stats counts them, and the
# per-unit counter and the unit's elements of each where it does not.
PER_ELEMENT = {("packed", 128): "SSE_cycles_per_element", ("packed", "wide"): "packed_cycles_per_element",
               ("scalar", 128): "NON_cycles_per_element"}
PER_UNIT = {("packed", 128): "SSE_cycles_per_block", ("packed", "wide"): "packed_cycles_per_block",
            ("scalar", 128): "NON_cycles_per_step"}


def unit_elements(row, bits, phase):
    """The elements of a block of that width of the row, or of its scalar step, as
    simdspeed-stats tells them in its object (every run here is of one build; ShapesTest
    checks them against the program's figures)."""
    if phase == "scalar":
        return object_rows(run_rows)[row]["scalar_stride"]
    return object_rows(run_rows)[row]["block_elements"] if bits == 128 else object_blocks(run_rows)[(row, bits)]


def object_rows(document):
    """row -> its shape, as the object tells it ("rows")."""
    return {row["row"]: row for row in document[OBJECT]["rows"]}


def object_blocks(document):
    """(row, bits) -> the elements of one block of each wider form, as the object tells them ("forms")."""
    return {(form["row"], form["bits"]): form["block_elements"] for form in document[OBJECT]["forms"]}


def cycles_per_element(entry, row, bits, phase):
    """A repetition's cycles per element of that phase: the counter's, where the file
    has it; else its cycles per block or per step over their elements."""
    kind = (phase, 128 if bits == 128 else "wide")
    if PER_ELEMENT[kind] in entry:
        return entry[PER_ELEMENT[kind]]
    return entry[PER_UNIT[kind]] / unit_elements(row, bits, phase)


class CyclesTest(unittest.TestCase):
    def test_chart_has_packed_and_scalar_series(self):
        root = draw_svg("cycles", in_workspace("a.json"), "--metric", "cycles")
        self.assertEqual(dot_groups(root), {f"row-{row}-{series}": REPETITIONS * len(sizes)
                                            for row, sizes in repetitions(run_a).items()
                                            for series in ("packed", "scalar")})
        self.assertIn("core cycles per element", texts(root))
        # Each scalar repetition is drawn to the right of the packed one beside it, at
        # the same size, and higher (a smaller y) where it took more cycles per element.
        for row, sizes in repetitions(run_a).items():
            packed, scalar = ([(float(dot.get("x")), float(dot.get("y")))
                               for dot in element(root, f"row-{row}-{series}").iter(SVG + "use")]
                              for series in ("packed", "scalar"))
            entries = [entry for elements in sorted(sizes) for entry in iterations(run_a)[(row, 128, elements, 1)]]
            self.assertEqual(len(packed), len(entries))
            for (packed_x, packed_y), (scalar_x, scalar_y), entry in zip(packed, scalar, entries):
                self.assertLess(packed_x, scalar_x)
                cycles = [cycles_per_element(entry, row, 128, phase) for phase in ("packed", "scalar")]
                if cycles[0] != cycles[1]:
                    self.assertEqual(scalar_y < packed_y, cycles[1] > cycles[0])

    def test_table_has_the_medians_of_both(self):
        shown = chart(in_workspace("a.json"), "--metric", "cycles", "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        header, data = table_lines(shown)
        self.assertRegex(header, r" packed +\S.* scalar$")
        for row, elements, values in data:
            with self.subTest(row=row, elements=elements):
                entries = iterations(run_a)[(row, 128, elements, 1)]
                for value, phase in zip(values, ("packed", "scalar"), strict=True):
                    self.assertAlmostEqual(value, statistics.median(cycles_per_element(entry, row, 128, phase)
                                                                    for entry in entries), delta=0.0005)

    def test_one_scale_kind_per_figure_with_ticks_between_the_powers_of_ten(self):
        # The wider forms' cycles span more than a factor of 20 in some panel: every
        # panel is logarithmic, each with ticks at 2 or 5 times a power of ten where
        # its range holds them, not only at the powers of ten.
        if widths_of(run_wide) == [128]:
            self.skipTest("the processor offers no wider forms")
        import matplotlib
        matplotlib.use("Agg")
        panels = chart_module("panels")
        runs = chart_module("runs")
        metrics = chart_module("metrics")
        metric = metrics.METRICS["cycles"]
        read = [runs.read_run(in_workspace("wide.json"), metric)._replace(label="run 1")]
        figure = panels.draw(read, runs.widen(metric, read), "cycles")
        axes = [axes for axes in figure.axes if axes.get_title(loc="left") or axes.get_title()]
        self.assertEqual(len(axes), len(repetitions(run_wide)))
        self.assertEqual({one.get_yscale() for one in axes}, {"log"})
        for one in axes:
            low, high = one.get_ylim()
            ticks = [tick for tick in one.get_yticks() if low <= tick <= high]
            with self.subTest(row=one.get_title(loc="left")):
                self.assertGreaterEqual(len(ticks), 2, ticks)
                if high / low >= 10:
                    self.assertTrue([tick for tick in ticks if not math.log10(tick).is_integer()], ticks)

    def test_value_ticks_read_between_the_powers_of_ten_over_several_decades(self):
        # An unoptimised build's scalar cycles, say, span three decades beside the
        # packed ones: the ticks still fall between the powers of ten there.
        panels = chart_module("panels")
        for low, high, expected in ((0.8, 1.2, [0.8, 0.9, 1.0]),
                                    (0.3, 30, [0.5, 1, 2, 5, 10, 20]),
                                    (0.03, 60, [0.03, 0.1, 0.3, 1, 3, 10, 30]),
                                    (1e-3, 1e5, [1e-3, 1e-2, 0.1, 1, 10, 100, 1e3, 1e4, 1e5])):
            with self.subTest(low=low, high=high):
                ticks = panels.value_ticks(low, high)
                self.assertEqual(len(ticks), len(expected), ticks)
                for tick, want in zip(ticks, expected):
                    self.assertAlmostEqual(tick, want, delta=want * 1e-9)

    def test_file_without_cycle_counters_is_refused(self):
        def no_cycle_counters(document):
            document["benchmarks"] = [{key: value for key, value in entry.items() if "_cycles_per_" not in key}
                                      for entry in document["benchmarks"]]

        def no_clock(document):
            no_cycle_counters(document)
            document[OBJECT]["clock"]["hz"] = 0
        # (what, the file, why the chart says it has none)
        cases = [("an earlier file", changed(without_object(run_a), lambda document: (
                      no_cycle_counters(document), document["context"].pop("simdspeed_core_hz"))),
                  "older simdspeed-stats"),
                 ("no core clock", changed(run_a, no_clock), "could not estimate the core clock")]
        for index, (what, document, why) in enumerate(cases):
            path = write_json(f"no-cycles-{index}.json", document)
            for how in (["--output", in_workspace("no-cycles.svg")], ["--table"]):
                with self.subTest(what, how=how[0]):
                    refused = chart(path, "--metric", "cycles", *how)
                    self.assertEqual(refused.returncode, 2, refused.stderr)
                    self.assertIn(f"simdspeed-chart: error: {path}: has no cycle counters", refused.stderr)
                    self.assertIn(why, refused.stderr)
                    self.assertEqual(refused.stdout, "")
        self.assertFalse(os.path.exists(in_workspace("no-cycles.svg")))


def widths_of(document):
    """The widths of the forms the file holds."""
    return sorted({bits for _, bits, _, _ in iterations(document)})


def absent_forms(document):
    """(row, bits) -> None where the file's object says the row has no form of that
    width, or the elements at which it has none."""
    absent = {}
    for entry in document[OBJECT]["absent"]:
        key = (entry["row"], entry["bits"])
        if "elements" not in entry:
            absent[key] = None
        elif absent.get(key, set()) is not None:
            absent[key] = absent.get(key, set()) | {entry["elements"]}
    return absent


class WideFormsTest(unittest.TestCase):
    """The wider forms of a real run: HADDPS has no 512-bit form, PSADBW none at
    100000 elements, and RCPPS's and RSQRTPS's 512-bit forms carry a note."""

    @classmethod
    def setUpClass(cls):
        cls.widths = widths_of(run_wide)
        if cls.widths == [128]:
            raise unittest.SkipTest("the processor offers no wider forms")
        cls.entries = iterations(run_wide)
        cls.absent = absent_forms(run_wide)
        cls.rows = list(repetitions(run_wide))

    def median(self, row, elements, bits, counter):
        """The median of the counter (or of counter(entry)) over the repetitions the
        file has, or "none" where the row has no form of that width at that size."""
        if (row, bits) in self.absent and (self.absent[(row, bits)] is None or elements in self.absent[(row, bits)]):
            return "none"
        value = counter if callable(counter) else lambda entry: entry[counter]
        return statistics.median(value(entry) for entry in self.entries[(row, bits, elements, 1)])

    def sizes(self):
        """(row, elements) of the table's lines, each row's sizes in the order of their working sets."""
        return [(row, elements) for row in self.rows for elements in sorted(
            (elements for (named, bits, elements, _) in self.entries if named == row and bits == 128),
            key=lambda elements: self.entries[(row, 128, elements, 1)][0]["working_set"])]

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
        shown = chart(in_workspace("wide.json"), "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        title = table_title(shown)
        self.assertTrue(title[0].startswith("packed/scalar speedup, ×"), title)
        self.assertIn("the median of over_128", title[0])
        wider = self.widths[1:]
        header, data = table_lines(shown)
        self.assertEqual(value_columns(header), [f"run 1 {bits}-bit" for bits in self.widths]
                         + [f"run 1 {bits}/128" for bits in wider])
        self.assertTrue(fixed_width(shown), "columns of fixed width")
        self.assert_table(data, [(row, elements, [self.median(row, elements, bits, "speedup") for bits in self.widths]
                                  + [self.median(row, elements, bits, "over_128") for bits in wider])
                                 for row, elements in self.sizes()])
        self.assertIn("none", [value for _, _, values in data for value in values], "HADDPS has no 512-bit form")

    def test_table_says_what_the_object_tells_of_the_widths_and_forms(self):
        shown = chart(in_workspace("wide.json"), "--table")
        title = table_title(shown)
        (widths,) = [line for line in title if line.startswith("widths: ")]
        for width in run_wide[OBJECT]["widths"]:
            with self.subTest(bits=width["bits"]):
                told = re.search(rf"\b{width['bits']}: ([^;]*)", widths)[1]
                if width["offered"]:
                    self.assertEqual(told, f"offered ({', '.join(width['extensions'])})")
                else:
                    self.assertEqual(told, f"not offered: {width['why']}")
        # Each missing form and note of the rows and widths the file holds, and no other.
        lines = " ".join(title[1:])
        for entry in run_wide[OBJECT]["absent"] + [form for form in run_wide[OBJECT]["forms"] if "note" in form]:
            held = entry["row"] in self.rows and entry["bits"] in self.widths
            with self.subTest(row=entry["row"], bits=entry["bits"]):
                self.assertEqual(re.search(rf"\b{entry['row']}\b", lines) is not None, held)
                if held:
                    self.assertIn(entry["note"] if "note" in entry else entry["why"], lines)

    def test_cycles_table_has_each_widths_cycles_per_element_and_the_scalars(self):
        shown = chart(in_workspace("wide.json"), "--metric", "cycles", "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertTrue(table_title(shown)[0].startswith("core cycles per element"))
        header, data = table_lines(shown)
        self.assertEqual(value_columns(header), [f"run 1 {bits}-bit packed" for bits in self.widths]
                         + ["run 1 scalar"])
        phases = [(bits, "packed") for bits in self.widths] + [(128, "scalar")]
        self.assert_table(data, [(row, elements, [self.median(row, elements, bits, lambda entry, row=row, bits=bits,
                                                              phase=phase: cycles_per_element(entry, row, bits, phase))
                                                  for bits, phase in phases])
                                 for row, elements in self.sizes()])

    def test_chart_draws_each_width_and_marks_what_a_panel_lacks(self):
        # (metric, the legend, each series by the name of its dots' group and the width of its entries)
        cases = [("speedup", [f"{bits}-bit" for bits in self.widths], {f"{bits}-bit": bits for bits in self.widths}),
                 ("cycles", [f"{bits}-bit" for bits in self.widths] + ["scalar"],
                  dict({f"{bits}-bit-packed": bits for bits in self.widths}, scalar=128))]
        for metric, legend, series in cases:
            with self.subTest(metric):
                root = draw_svg(f"wide-{metric}", in_workspace("wide.json"), "--metric", metric)
                self.assertEqual(texts(element(root, "legend")), legend)
                dots = collections.Counter()
                for (row, bits, _, _), entries in self.entries.items():
                    dots.update({f"row-{row}-{name}": len(entries) for name, of in series.items() if of == bits})
                self.assertEqual(dot_groups(root), dots)
                if 512 not in self.widths:
                    continue
                notes = {form["row"]: form for form in run_wide[OBJECT]["forms"]
                         if form["bits"] == 512 and "note" in form and form["row"] in self.rows}
                self.assertEqual(set(notes), {"RCPPS", "RSQRTPS"})
                # A form's note, whole, in its panel.
                self.assertEqual(marks(root), dict(
                    HADDPS=["no 512-bit form"], PSADBW=["no 512-bit form", "at 100000 elements"],
                    **{row: texts(element(root, f"forms-{row}")) for row in notes}))
                for row, form in notes.items():
                    self.assertEqual(" ".join(marks(root)[row]), f"512: {form['instruction']} {form['note']}")

    def test_two_runs_are_told_by_colour_and_the_widths_by_marker(self):
        if 512 not in self.widths:
            self.skipTest("the processor offers no 512-bit forms")

        def no_512(document):
            (width,) = [width for width in document[OBJECT]["widths"] if width["bits"] == 512]
            width.update(offered=False, extensions=[], why="the processor reports no AVX-512F")
        # The second run's machine offers no 512-bit forms.
        other = write_json("wide-no-512.json", changed(keeping(run_wide, lambda name: "/bits:512/" not in name), no_512))
        root = draw_svg("wide-two", in_workspace("wide.json"), other)
        self.assertEqual(texts(element(root, "legend")), ["run 1", "run 2", "128-bit", "256-bit", "512-bit"])
        groups = dot_groups(root)
        self.assertEqual(groups["row-ADDPS-1-512-bit"], len(self.entries[("ADDPS", 512, 2000, 1)]) * 2)
        self.assertEqual(groups["row-ADDPS-2-256-bit"], len(self.entries[("ADDPS", 256, 2000, 1)]) * 2)
        self.assertNotIn("row-ADDPS-2-512-bit", groups)
        # Both runs tell that HADDPS has no 512-bit form; only their widths differ.
        self.assertEqual(marks(root)["HADDPS"], ["no 512-bit form"])
        footer = " ".join(texts(element(root, "footer")))
        self.assertIn("run 2: widths: 128: offered (", footer)
        self.assertIn("512: not offered: the processor reports no AVX-512F", footer)

        shown = chart(in_workspace("wide.json"), other, "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        header, data = table_lines(shown)
        columns = value_columns(header)
        self.assertEqual(columns[10:], ["run 2 / run 1 128-bit", "run 2 / run 1 256-bit", "run 2 / run 1 512-bit"])
        values = {(row, elements): dict(zip(columns, shown)) for row, elements, shown in data}
        self.assertIsNone(values[("ADDPS", 2000)]["run 2 512-bit"])
        self.assertIsNone(values[("ADDPS", 2000)]["run 2 / run 1 512-bit"])
        self.assertEqual(values[("HADDPS", 2000)]["run 2 512-bit"], "none")
        self.assertAlmostEqual(values[("ADDPS", 2000)]["run 2 / run 1 256-bit"], 1.0, delta=0.0005)

    def test_a_file_without_wider_forms_is_shown_as_the_128_bit_rows_alone(self):
        # Whether or not it has the object, the chart of 128-bit benchmarks alone is
        # the same table, to the byte, and a chart whose series and marks are those of
        # the 128-bit rows alone, without a word of the widths. (Its sizes' levels,
        # which the object tells as well, name its lines and its gaps: they are left
        # out here, so that only what it tells of the widths differs.)
        narrow = changed(keeping(run_wide, lambda name: "/bits:" not in name),
                         lambda document: document[OBJECT].pop("sizes"))
        shown, drawn = [], []
        for what, document in (("with the object", narrow), ("an earlier file", without_object(narrow))):
            with self.subTest(what):
                # Files of one name, in directories of their own: the same table.
                os.makedirs(in_workspace(f"narrow-{len(drawn)}"))
                path = write_json(os.path.join(f"narrow-{len(drawn)}", "narrow.json"), document)
                shown.append(chart(path, "--table"))
                self.assertEqual(shown[-1].returncode, 0, shown[-1].stderr)
                self.assertEqual(value_columns(table_columns(shown[-1])[0]), ["run 1"])
                self.assertFalse([line for line in table_title(shown[-1]) if "widths" in line])
                root = draw_svg(f"narrow-{len(drawn)}", path)
                self.assertEqual(set(dot_groups(root)), {f"row-{row}" for row in self.rows})
                self.assertIn("simdspeed: packed SSE speedup over scalar code by working set", texts(root))
                self.assertEqual(marks(root), {})
                self.assertNotIn("widths:", " ".join(texts(element(root, "footer"))))
                with open(in_workspace(f"narrow-{len(drawn)}.svg"), "rb") as f:
                    drawn.append(f.read())
        self.assertEqual(shown[0].stdout, shown[1].stdout)
        self.assertEqual(drawn[0], drawn[1], "the same chart whatever the file tells of the widths")


COMPILED_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/compiled/bits:(?P<bits>\d+)/elements:(?P<elements>\d+)/")


def compiled_entries(document, run_type="iteration"):
    """(row, bits, elements) -> the entries of that compiled form of that run type, in the file's order."""
    found = collections.OrderedDict()
    for entry in document["benchmarks"]:
        match = COMPILED_NAME.match(entry["run_name"] + "/")
        if entry["run_type"] == run_type and match:
            found.setdefault((match["row"], int(match["bits"]), int(match["elements"])), []).append(entry)
    return found


# "ADDPS/elements:100000/..." or "ADDPS/bits:256/elements:100000/...": a hand-written form on one thread.
HAND_WRITTEN_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/(bits:(?P<bits>\d+)/)?elements:(?P<elements>\d+)/iterations:")


def hand_written_speedups(document):
    """(row, bits, elements) -> the median speedup of that hand-written form's repetitions."""
    found = collections.defaultdict(list)
    for entry in document["benchmarks"]:
        match = HAND_WRITTEN_NAME.match(entry["run_name"])
        if entry["run_type"] == "iteration" and match:
            found[(match["row"], int(match["bits"] or 128), int(match["elements"]))].append(entry["speedup"])
    return {key: statistics.median(values) for key, values in found.items()}


class CompiledFormsTest(unittest.TestCase):
    """The compiled forms of a real run (ROW/compiled/bits:W/...), beside the
    hand-written ones: a series of their own at each width, in the chart and the
    table, apart from the hand-written forms'."""

    @classmethod
    def setUpClass(cls):
        cls.entries = compiled_entries(run_compiled)
        if not cls.entries:
            raise unittest.SkipTest("this build has no compiled forms")
        cls.widths = sorted({bits for _, bits, _ in cls.entries})

    def table(self, *arguments):
        shown = chart(in_workspace("compiled.json"), "--table", "--table-format", "json", *arguments)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        return json.loads(shown.stdout)

    def assert_compiled_columns(self, table, counters, quoted):
        """Each compiled form's column of each counter holds quoted(its entries, counter)."""
        compiled = [column for column in table["columns"] if column["compiled"]]
        self.assertEqual([(column["counter"], column["bits"]) for column in compiled],
                         [(counter, bits) for counter in counters for bits in self.widths])
        for line in table["rows"]:
            for column in compiled:
                key = (line["row"], column["bits"], line["elements"])
                with self.subTest(key=key, counter=column["counter"]):
                    if key not in self.entries:
                        self.assertIsNone(line[column["name"]])
                    elif line[column["name"]] is not None:
                        self.assertAlmostEqual(line[column["name"]], quoted(key, column["counter"]), delta=1e-9)
                    else:  # no hand-written form at that width and size to set beside it
                        self.assertEqual(column["counter"], "packed_over_compiled")

    def median(self, key, counter):
        return statistics.median(entry[counter] for entry in self.entries[key] if counter in entry)

    def anchored(self, key, counter):
        """The median of the counter, a compiled form's speedup the hand-written speedup
        the table shows at its width and size (the 128-bit median, at a wider width
        times the median of its over_128) over the median of its packed_over_compiled."""
        row, bits, elements = key
        hand_written = iterations(run_compiled)
        if counter != "compiled_speedup" or (row, bits, elements, 1) not in hand_written:
            return self.median(key, counter)
        speedup = statistics.median(entry["speedup"] for entry in hand_written[(row, 128, elements, 1)])
        if bits > 128:
            speedup *= statistics.median(entry["over_128"] for entry in hand_written[(row, bits, elements, 1)])
        return speedup / self.median(key, "packed_over_compiled")

    def test_each_compiled_speedup_times_what_the_hand_written_loop_adds_is_the_hand_written_speedup(self):
        # In the file: in every repetition of every compiled form beside a
        # hand-written one, to 1e-9.
        hand_written = hand_written_speedups(run_compiled)
        anchored = 0
        for key, entries in self.entries.items():
            for entry in entries:
                if "packed_over_compiled" not in entry:
                    continue
                with self.subTest(key=key):
                    self.assertIn(key, hand_written, "its hand-written form ran in the same run")
                    self.assertAlmostEqual(entry["compiled_speedup"] * entry["packed_over_compiled"],
                                           hand_written[key], delta=1e-9 * hand_written[key])
                    anchored += 1
        self.assertGreaterEqual(anchored, REPETITIONS * len(self.widths))
        # In the table: to 1e-9 in its JSON, to the last digit it prints in Markdown.
        table = self.table()
        markdown = chart(in_workspace("compiled.json"), "--table", "--table-format", "markdown").stdout.splitlines()
        header = next(line for line in markdown if line.startswith("| row |"))
        names = [name.strip() for name in header.strip("|").split("|")]
        printed = [dict(zip(names, (cell.strip() for cell in line.strip("|").split("|"))))
                   for line in markdown[markdown.index(header) + 2:] if line.startswith("| ")]
        self.assertEqual(len(printed), len(table["rows"]))
        shown = 0
        for line, text in zip(table["rows"], printed):
            for bits in self.widths:
                hand, compiled, added = (f"run 1 {bits}-bit", f"run 1 {bits}-bit compiled",
                                         f"run 1 {bits}-bit/compiled")
                if not isinstance(line[added], float):
                    continue
                with self.subTest(row=line["row"], elements=line["elements"], bits=bits):
                    self.assertAlmostEqual(line[compiled] * line[added], line[hand], delta=1e-9 * line[hand])
                    self.assertEqual(f"{line[compiled] * line[added]:.3f}", text[hand])
                    shown += 1
        self.assertEqual(shown, len({key for key, entries in self.entries.items()
                                     if any("packed_over_compiled" in entry for entry in entries)}))

    def test_table_has_each_compiled_forms_speedup_and_what_the_hand_written_loop_adds(self):
        table = self.table()
        self.assertIn("compiled_speedup", table["title"][0])
        self.assertEqual([column["name"] for column in table["columns"] if column["compiled"]],
                         [f"run 1 {bits}-bit compiled" for bits in self.widths]
                         + [f"run 1 {bits}-bit/compiled" for bits in self.widths])
        self.assert_compiled_columns(table, ["compiled_speedup", "packed_over_compiled"], self.anchored)
        # The hand-written columns are those of the file without its compiled forms.
        without = write_json("compiled-none.json", keeping(run_compiled, lambda name: "/compiled/" not in name))
        alone = json.loads(chart(without, "--table", "--table-format", "json").stdout)
        for line, other in zip(table["rows"], alone["rows"]):
            self.assertEqual({name: value for name, value in line.items() if "compiled" not in name}, other)

    def test_cycles_and_the_best_repetition_are_the_compiled_phases_own(self):
        self.assert_compiled_columns(self.table("--metric", "cycles"), ["compiled_cycles_per_element"], self.median)
        bests = {key: entry for key, entries in compiled_entries(run_compiled, "aggregate").items()
                 for entry in entries if entry["aggregate_name"] == "best"}
        self.assertEqual(set(bests), set(self.entries), "simdspeed-stats writes the _best of each")
        for key, best in bests.items():
            self.assertEqual(best["compiled_cycles_per_element"],
                             min(entry["compiled_cycles_per_element"] for entry in self.entries[key]),
                             f"{key}: the best is its own phase's, not the hand-written phases' beside it")
        self.assert_compiled_columns(self.table("--metric", "cycles", "--statistic", "best"),
                                     ["compiled_cycles_per_element"], lambda key, counter: bests[key][counter])

    def test_compiled_forms_alone_or_beside_the_128_bit_rows_alone(self):
        compiled_alone = keeping(run_compiled, lambda name: "/compiled/" in name)
        narrow = keeping(run_compiled, lambda name: "/bits:" not in name or "/compiled/" in name)
        without = keeping(narrow, lambda name: "/compiled/" not in name)
        paths = {name: write_json(f"compiled-{name}.json", document) for name, document in
                 (("alone", compiled_alone), ("narrow", narrow), ("narrow-without", without))}
        tables = {name: json.loads(chart(path, "--table", "--table-format", "json").stdout)
                  for name, path in paths.items()}
        # A file of compiled forms alone is charted, their columns its own medians.
        self.assert_compiled_columns(tables["alone"], ["compiled_speedup", "packed_over_compiled"], self.median)
        # Beside the 128-bit rows alone, the rows' columns and elements keep their names.
        self.assertEqual([column["name"] for column in tables["narrow"]["columns"] if not column["compiled"]],
                         [column["name"] for column in tables["narrow-without"]["columns"]])
        self.assertEqual([column["name"] for column in tables["narrow-without"]["columns"]], ["run 1"])
        for line, other in zip(tables["narrow"]["rows"], tables["narrow-without"]["rows"]):
            self.assertEqual({name: value for name, value in line.items() if "compiled" not in name}, other)
        rows = {row for row, _, _ in self.entries}
        self.assertEqual({group for group in dot_groups(draw_svg("compiled-narrow", paths["narrow"]))
                          if "compiled" not in group}, {f"row-{row}" for row in rows})

    def test_what_the_build_recorded_of_a_loop_not_vectorised_at_its_width_is_told(self):
        def recorded(document):
            for form in document[OBJECT]["compiled"]:
                if (form["row"], form["bits"]) == ("ADDPS", 256):
                    form["vector_bits"] = 128
                if (form["row"], form["bits"]) == ("ADDPS", 512):
                    form.update(recorded=False)
                    for key in ("vectorised", "vector_bits", "instructions", "vectors_stored", "compiler"):
                        form.pop(key)
        cases = [("as recorded", run_compiled), ("changed", changed(run_compiled, recorded))]
        for what, document in cases:
            with self.subTest(what):
                told = collections.defaultdict(list)  # row -> (words, bits)
                for form in document[OBJECT]["compiled"]:
                    if (form["row"], form["bits"], 2000 if form["row"] == "ADDPS" else 8000) not in self.entries:
                        continue
                    reason = (form.get("compiler") or {}).get("reason")
                    words = ("not recorded" if not form["recorded"]
                             else f"not vectorised: {reason}" if not form["vectorised"] and reason
                             else "not vectorised" if not form["vectorised"]
                             else f"vectorised at {form['vector_bits']} bits" if form["vector_bits"] < form["bits"]
                             else None)
                    if words:
                        told[form["row"]].append((words, form["bits"]))
                self.assertIn("PSADBW", told, "neither compiler vectorises PSADBW")
                if any(form.get("compiler") for form in document[OBJECT]["compiled"]):
                    # The compiler's own reason is told with it.
                    self.assertTrue(all(words.startswith("not vectorised: ") for words, _ in told["PSADBW"]), told)
                path = write_json(f"compiled-recorded-{len(told['ADDPS'])}.json", document)
                root = draw_svg(f"compiled-recorded-{len(told['ADDPS'])}", path)
                for row in ("ADDPS", "PSADBW"):
                    # A panel names the widths of one record together: "compiled 256 and 512: not vectorised".
                    grouped = collections.OrderedDict()
                    for words, bits in told[row]:
                        grouped.setdefault(words, []).append(str(bits))
                    expected = [f"compiled {' and '.join(filter(None, [', '.join(widths[:-1]), widths[-1]]))}: {words}"
                                for words, widths in grouped.items()]
                    self.assertEqual([mark for mark in marks(root).get(row, []) if mark.startswith("compiled")],
                                     expected, row)
                title = " ".join(self.table()["title"] if what == "as recorded" else
                                 json.loads(chart(path, "--table", "--table-format", "json").stdout)["title"])
                for row, said in told.items():
                    for words, bits in said:
                        self.assertRegex(title, rf"compiled forms: .*{row} at [0-9, and]*\b{bits}\b[0-9, and]* bits: "
                                                rf"{words}")

    def test_chart_draws_each_compiled_form_apart_from_the_hand_written_ones(self):
        for metric in ("speedup", "cycles"):
            with self.subTest(metric):
                root = draw_svg(f"compiled-{metric}", in_workspace("compiled.json"), "--metric", metric)
                legend = texts(element(root, "legend"))
                self.assertEqual([text for text in legend if "compiled" in text],
                                 [f"{bits}-bit compiled" for bits in self.widths])
                groups = dot_groups(root)
                for (row, bits, _), entries in self.entries.items():
                    self.assertEqual(groups[f"row-{row}-{bits}-bit-compiled"],
                                     sum(len(found) for (named, width, _), found in self.entries.items()
                                         if (named, width) == (row, bits)))
                self.assertIn("hollow diamonds on dotted lines: the compiler's own loop",
                              " ".join(texts(element(root, "footer"))))


class EarlierFileTest(unittest.TestCase):
    """A file without the structured object, or with only some of its members, is
    read for its benchmarks; the chart says which notes it lacks and names none."""

    def test_the_chart_says_which_notes_a_file_lacks(self):
        def without(*members):
            return lambda document: [document[OBJECT].pop(member) for member in members]
        # (what, how the file differs from this simdspeed-stats', the notes the chart says it lacks)
        cases = [
            ("this simdspeed-stats'", lambda document: None, None),
            ("no object", lambda document: document.pop(OBJECT), "levels, widths, form notes and missing forms"),
            ("an unknown schema", lambda document: document[OBJECT].update(schema=0),
             "levels, widths, form notes and missing forms"),
            ("a later schema, which only adds keys", lambda document: document[OBJECT].update(schema=99), None),
            ("schema 5's, without the rows' shapes and the counters' names",
             lambda document: [document[OBJECT].update(schema=5)] + without("rows", "counters")(document), None),
            ("no sizes", without("sizes"), "levels"),
            ("no forms and no absent forms", without("forms", "absent"), "form notes and missing forms"),
        ]
        runs = [("speedup", run_wide)] + ([("threads", run_threads)] if run_threads else [])
        for index, (what, change, lacking) in enumerate(cases):
            for metric, document in runs:
                with self.subTest(what, metric=metric):
                    path = write_json(f"earlier-{index}-{metric}.json", changed(document, change))
                    shown = chart(path, "--metric", metric, "--table")
                    self.assertEqual(shown.returncode, 0, shown.stderr)
                    self.assertTrue(table_columns(shown)[1:], "the benchmarks are read")
                    told = [line for line in shown.stderr.splitlines() if " lacks " in line]
                    if lacking is None:
                        self.assertEqual(told, [])
                    else:
                        self.assertEqual(len(told), 1, shown.stderr)
                        self.assertTrue(told[0].startswith(f"simdspeed-chart: note: {path}: lacks the {lacking} "),
                                        told[0])

    def test_an_earlier_file_is_charted_without_marks_or_levels(self):
        path = write_json("earlier-wide.json", without_object(run_wide))
        shown = chart(path, "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        _, data = table_lines(shown)
        _, expected = table_lines(chart(in_workspace("wide.json"), "--table"))
        # The same numbers, and "-" where the object told that a form does not exist.
        self.assertEqual(data, [(row, elements, [None if value == "none" else value for value in values])
                                for row, elements, values in expected])
        self.assertEqual(table_title(shown)[3:], [], "nothing of the widths or forms")
        self.assertEqual(marks(draw_svg("earlier-wide", path)), {})


def split_table(result):
    """The lines above a --table's columns, and each line below as a dict by the header's columns."""
    header, *lines = table_columns(result)
    columns = re.split(r"\s{2,}", header.strip())
    return table_title(result), columns, [dict(zip(columns, re.split(r"\s{2,}", line.strip()))) for line in lines]


def shown_bytes(text):
    """The bytes of a working set as the table shows it: '16 KiB' -> 16384."""
    amount, unit = text.split()
    return float(amount) * {"B": 1, "KiB": 1 << 10, "MiB": 1 << 20, "GiB": 1 << 30}[unit]


def levels_of(document):
    return {(size["row"], size["elements"]): size["level"] for size in document[OBJECT]["sizes"]}


class ThreadsTest(unittest.TestCase):
    """The rows on threads of a real run, where PSADBW's own benchmark did not run at
    the report's size, which has no one-thread point, and its smallest size ran on
    one thread only."""

    COLUMNS = {"SSE Gop/s": ("SSE", 1e9), "NON Gop/s": ("NON", 1e9), "speedup": ("speedup", 1.0),
               "SSE scaling": ("SSE_scaling", 1.0), "NON scaling": ("NON_scaling", 1.0),
               "SSE GB/s": ("SSE_bytes_per_second", 1e9), "NON GB/s": ("NON_bytes_per_second", 1e9)}

    @classmethod
    def setUpClass(cls):
        if not run_threads:
            raise unittest.SkipTest("one core is allowed here: no rows on several threads")
        cls.document = keeping(run_threads, lambda name: not name.startswith(
            ("PSADBW/elements:100000/iterations:", "PSADBW/elements:8000/threads:")))
        cls.path = write_json("threads-cut.json", cls.document)
        cls.entries = iterations(cls.document)
        cls.levels = levels_of(cls.document)
        cls.rows = list(collections.OrderedDict.fromkeys(row for row, _, _, _ in cls.entries))

    def expected_lines(self, entries):
        """(row, elements, threads) of each line of the table, in its order: the sizes that ran on threads."""
        threaded = {(row, elements) for row, _, elements, threads in entries if threads > 1}
        return sorted(((row, elements, threads) for row, _, elements, threads in entries
                       if (row, elements) in threaded),
                      key=lambda key: (self.rows.index(key[0]), key[1], key[2]))

    def median(self, key, counter):
        row, elements, threads = key
        if threads == 1 and counter.endswith("_scaling"):
            return 1.0  # one thread's own rate over the median of its rates
        return statistics.median(entry[counter] for entry in self.entries[(row, 128, elements, threads)])

    def test_table_has_each_thread_counts_medians(self):
        shown = chart(self.path, "--metric", "threads", "--table")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        title, columns, lines = split_table(shown)
        self.assertTrue(title[0].startswith("on several threads: median aggregate rates, Gop/s "
                                            "(10^9 element operations a second)"), title)
        cores = self.document[OBJECT]["cores"]
        self.assertEqual(cores["used"], cores["allowed"][:max(THREAD_COUNTS)])
        (told,) = [line for line in title if line.startswith("cores: ")]
        self.assertIn(" of the cores allowed (", told)
        if cores["used"] == list(range(cores["used"][0], cores["used"][-1] + 1)):
            self.assertTrue(told.startswith(f"cores: {cores['used'][0]}-{cores['used'][-1]} of the cores allowed"),
                            told)
        self.assertEqual(columns, ["row", "elements", "working set", "level", "threads"] + list(self.COLUMNS))
        self.assertTrue(fixed_width(shown), "columns of fixed width")
        self.assertEqual([(line["row"], int(line["elements"]), int(line["threads"])) for line in lines],
                         self.expected_lines(self.entries))
        for line in lines:
            key = (line["row"], int(line["elements"]), int(line["threads"]))
            with self.subTest(key=key):
                self.assertEqual(line["level"], self.levels[key[:2]])
                working_set = self.entries[(key[0], 128, key[1], key[2])][0]["working_set"]
                self.assertAlmostEqual(shown_bytes(line["working set"]) / working_set, 1.0, delta=0.05)
                for column, (counter, unit) in self.COLUMNS.items():
                    self.assertAlmostEqual(float(line[column]), self.median(key, counter) / unit, delta=0.0005,
                                           msg=column)

    def test_sizes_are_named_by_the_level_the_object_gives_them(self):
        def leave_out(document):
            document[OBJECT]["sizes"] = [size for size in document[OBJECT]["sizes"]
                                         if (size["row"], size["elements"]) != ("ADDPS", 2000)]

        def one_level_twice(document):
            for size in document[OBJECT]["sizes"]:
                if (size["row"], size["elements"]) == ("ADDPS", 100000):
                    size["level"] = self.levels[("ADDPS", 2000)]
        # (what, how the file differs, whether the sizes are named by their levels)
        cases = [("the object's levels", lambda document: None, True),
                 ("no object", lambda document: document.pop(OBJECT), False),
                 ("a size the object leaves out", leave_out, False),
                 ("a row with two sizes of one level", one_level_twice, False)]
        for index, (what, change, by_level) in enumerate(cases):
            with self.subTest(what):
                path = write_json(f"levels-{index}.json", changed(self.document, change))
                shown = chart(path, "--metric", "threads", "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                _, columns, lines = split_table(shown)
                self.assertEqual("level" in columns, by_level)
                if by_level:
                    self.assertEqual({(line["row"], int(line["elements"])): line["level"] for line in lines},
                                     {key: self.levels[key] for key in
                                      {(line["row"], int(line["elements"])) for line in lines}})
                if index > 1:
                    continue  # the chart names them as the table does
                # The chart's legend names the levels, or the bytes alone.
                legend = texts(element(draw_svg(f"levels-{index}", path, "--metric", "threads"), "legend"))
                self.assertEqual(legend[-2:], ["packed", "scalar"])
                named = [re.fullmatch(r"[\d.]+ (B|KiB|MiB|GiB)", entry) is None for entry in legend[:-2]]
                self.assertEqual(named, [by_level] * len(named), legend)

    def test_chart_draws_rates_and_speedup_against_the_thread_count(self):
        root = draw_svg("threads", self.path, "--metric", "threads")
        drawn = self.expected_lines(self.entries)
        # The legend: each level drawn in the order of its working sets, then the phases.
        by_level = collections.defaultdict(list)
        for row, elements, threads in drawn:
            by_level[self.levels[(row, elements)]].append(self.entries[(row, 128, elements, threads)][0]["working_set"])
        levels = sorted(by_level, key=lambda level: (min(by_level[level]), level))
        legend = texts(element(root, "legend"))
        self.assertEqual([entry.split(", ")[0] for entry in legend],
                         ["report's size" if level == "report" else level for level in levels] + ["packed", "scalar"])
        dots = collections.Counter()
        for row, elements, threads in drawn:
            dots.update({f"row-{row}-{phase}-{self.levels[(row, elements)]}":
                         len(self.entries[(row, 128, elements, threads)]) for phase in ("packed", "scalar", "speedup")})
        self.assertEqual(dot_groups(root), dots)
        shown = set(texts(root))
        self.assertLessEqual({*self.rows, "threads", *map(str, THREAD_COUNTS), "aggregate rate,",
                              "simdspeed: aggregate rates and speedup by thread count"}, shown)
        for row in self.rows:
            element(root, f"parity-{row}")
        footer = " ".join(texts(element(root, "footer")))
        self.assertIn(machine_text(self.document[OBJECT]["machine"]), footer)
        self.assertIn("cores: ", footer)
        # On the rates' log axis, each median is drawn further right with each thread
        # count, and each rise as long as the logarithm of its factor.
        level = self.levels[("ADDPS", 2000)]
        (path,) = element(root, f"median-ADDPS-packed-{level}").iter(SVG + "path")
        points = [tuple(map(float, pair)) for pair in re.findall(r"([-\d.]+) ([-\d.]+)", path.get("d"))]
        self.assertEqual(len(points), len(THREAD_COUNTS))
        self.assertEqual(sorted(points), points)
        medians = [self.median(("ADDPS", 2000, threads), "SSE") for threads in THREAD_COUNTS]
        for (_, y), (_, next_y), median, next_median in zip(points, points[1:], medians, medians[1:]):
            self.assertEqual(next_y < y, next_median > median)
        if len(points) >= 3 and min(abs(math.log(b / a)) for a, b in zip(medians, medians[1:])) > 0.05:
            self.assertAlmostEqual((points[0][1] - points[1][1]) / (points[1][1] - points[2][1]),
                                   math.log(medians[1] / medians[0]) / math.log(medians[2] / medians[1]), delta=0.01)

    def test_two_runs_are_told_by_colour_and_the_sizes_by_marker(self):
        # The second run has no PSADBW.
        other_document = changed(keeping(self.document, lambda name: not name.startswith("PSADBW/")),
                                 lambda document: document[OBJECT]["machine"].update(processor="Other CPU"))
        other = write_json("threads-other.json", other_document)
        root = draw_svg("threads-two", self.path, other, "--metric", "threads", "--label", "before",
                        "--label", "after")
        self.assertEqual(texts(element(root, "legend"))[:2], ["before", "after"])
        groups = dot_groups(root)
        level = self.levels[("ADDPS", 2000)]
        every_count = sum(len(self.entries[("ADDPS", 128, 2000, threads)]) for threads in THREAD_COUNTS)
        self.assertEqual(groups[f"row-ADDPS-1-packed-{level}"], every_count)
        self.assertEqual(groups[f"row-ADDPS-2-scalar-{level}"], every_count)
        report = self.levels[("PSADBW", 100000)]
        self.assertIn(f"row-PSADBW-1-speedup-{report}", groups)
        self.assertNotIn(f"row-PSADBW-2-speedup-{report}", groups)

        shown = chart(self.path, other, "--metric", "threads", "--table", "--label", "before", "--label", "after")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        _, columns, lines = split_table(shown)
        self.assertEqual(columns[:6], ["row", "elements", "working set", "level", "threads", "run"])
        runs = collections.defaultdict(list)
        for line in lines:
            runs[(line["row"], int(line["elements"]), int(line["threads"]))].append(line["run"])
        self.assertEqual(list(runs), self.expected_lines(self.entries))
        for key, labels in runs.items():
            self.assertEqual(labels, ["before", "after"] if key[0] == "ADDPS" else ["before"], key)

    def test_a_file_without_threads_is_refused(self):
        path = in_workspace("a.json")
        for how in (["--output", in_workspace("one-thread.svg")], ["--table"]):
            with self.subTest(how=how[0]):
                refused = chart(path, "--metric", "threads", *how)
                self.assertEqual((refused.returncode, refused.stdout), (2, ""))
                self.assertIn(f"simdspeed-chart: error: {path}: no benchmarks on several threads", refused.stderr)
                self.assertIn("--simdspeed_threads", refused.stderr)
        self.assertFalse(os.path.exists(in_workspace("one-thread.svg")))

    def test_a_failed_repetition_is_left_out_with_a_warning(self):
        document = copy.deepcopy(self.document)
        (failed,) = [entry for entry in document["benchmarks"] if entry["run_type"] == "iteration"
                     and entry["name"].startswith("ADDPS/elements:2000/threads:2/") and entry["repetition_index"] == 1]
        failed.update(error_occurred=True, error_message="thread 1 cannot be pinned to core 1")
        for counter in ("SSE", "NON", "speedup"):
            del failed[counter]
        shown = chart(write_json("threads-failed.json", document), "--metric", "threads", "--table")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn("warning: ", shown.stderr)
        self.assertIn("skipped 1 of the iteration entries", shown.stderr)
        _, _, lines = split_table(shown)
        (line,) = [line for line in lines if (line["row"], line["elements"], line["threads"]) == ("ADDPS", "2000", "2")]
        kept = [entry["SSE"] for index, entry in enumerate(self.entries[("ADDPS", 128, 2000, 2)]) if index != 1]
        self.assertAlmostEqual(float(line["SSE Gop/s"]), statistics.median(kept) / 1e9, delta=0.0005)

    def test_the_working_set_charts_leave_the_threads_out(self):
        # A file's working-set chart and table, to the byte, are those of the same
        # file without its rows on threads, which a note on standard error points to.
        alone = keeping(self.document, lambda name: "/threads:" not in name)
        paths = []
        for kind, contents in (("threaded", self.document), ("alone", alone)):
            os.makedirs(in_workspace(kind), exist_ok=True)
            paths.append(write_json(os.path.join(kind, "run.json"), contents))
        for metric in ("speedup", "cycles"):
            with self.subTest(metric):
                shown = [chart(path, "--metric", metric, "--table") for path in paths]
                self.assertEqual(shown[0].stdout, shown[1].stdout)
                self.assertEqual((shown[1].returncode, shown[1].stderr), (0, ""))
                self.assertEqual(shown[0].stderr, f"simdspeed-chart: note: {paths[0]}: its rows on several "
                                                  f"threads are drawn and tabled by --metric threads, and on the "
                                                  f"page of --html\n")
                drawn = []
                for path, kind in zip(paths, ("threaded", "alone")):
                    draw_svg(os.path.join(kind, metric), path, "--metric", metric)
                    with open(in_workspace(os.path.join(kind, metric + ".svg")), "rb") as f:
                        drawn.append(f.read())
                self.assertEqual(drawn[0], drawn[1])


class ThreadsWidthsTest(unittest.TestCase):
    """The wider forms on threads of a real run: a line per width in the table, a
    series per width in the chart, each figure of the statistic asked for."""

    # header -> (the 128-bit line's counter, a wider form's (None: it has none), unit)
    COLUMNS = {"SSE Gop/s": ("SSE", "packed", 1e9), "NON Gop/s": ("NON", None, 1e9),
               "speedup": ("speedup", "speedup", 1.0), "over 128": (None, "over_128", 1.0),
               "SSE scaling": ("SSE_scaling", "packed_scaling", 1.0), "NON scaling": ("NON_scaling", None, 1.0),
               "SSE GB/s": ("SSE_bytes_per_second", "packed_bytes_per_second", 1e9),
               "NON GB/s": ("NON_bytes_per_second", None, 1e9)}
    SCALED = {"SSE_scaling": "SSE", "NON_scaling": "NON", "packed_scaling": "packed"}

    @classmethod
    def setUpClass(cls):
        if not run_threads_wide or not any("/bits:" in entry["name"] for entry in run_threads_wide["benchmarks"]):
            raise unittest.SkipTest("no rows on several threads, or no wider forms here")
        cls.entries = iterations(run_threads_wide)
        bests = {}
        for entry in run_threads_wide["benchmarks"]:
            if entry.get("aggregate_name") == "best":
                match = NAME.match(entry["run_name"] + "/")
                bests[(match["row"], int(match["bits"] or 128), int(match["elements"]),
                       int(match["threads"] or 1))] = entry
        cls.bests = bests

    def quoted(self, key, counter, statistic):
        if statistic == "best":
            return self.bests[key][counter]
        return statistics.median(entry[counter] for entry in self.entries[key])

    def expected(self, key, counter, statistic):
        """What the table quotes: the statistic of each counter, each scaling moved from
        the one-thread median to the one-thread figure quoted, a wider speedup the
        128-bit one quoted on as many threads times its over_128 quoted."""
        row, bits, elements, threads = key
        if counter in self.SCALED:
            rate, one = self.SCALED[counter], (row, bits, elements, 1)
            if threads == 1:
                return 1.0
            return self.quoted(key, counter, statistic) * statistics.median(
                entry[rate] for entry in self.entries[one]) / self.quoted(one, rate, statistic)
        if bits != 128 and counter == "speedup":
            return self.quoted((row, 128, elements, threads), "speedup", statistic) \
                * self.quoted(key, "over_128", statistic)
        return self.quoted(key, counter, statistic)

    def test_each_width_is_a_line_of_the_table_of_the_statistic_asked_for(self):
        threaded = {(row, elements) for row, _, elements, threads in self.entries if threads > 1}
        for statistic in ("median", "best"):
            with self.subTest(statistic=statistic):
                shown = chart(in_workspace("threads-wide.json"), "--metric", "threads", "--table",
                              "--table-format", "json", "--statistic", statistic)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                told = json.loads(shown.stdout)
                self.assertEqual(told["keys"], ["row", "elements", "working_set", "level", "threads", "bits"])
                self.assertEqual([column["name"] for column in told["columns"]], list(self.COLUMNS))
                self.assertIn("bits: the form's width", " ".join(told["title"]))
                lines = {(line["row"], line["bits"], line["elements"], line["threads"]): line for line in told["rows"]}
                self.assertEqual(set(lines), {key for key in self.entries if key[::2] in threaded})
                for key, line in lines.items():
                    for header, (narrow, wide, unit) in self.COLUMNS.items():
                        counter = narrow if key[1] == 128 else wide
                        with self.subTest(key=key, column=header):
                            if counter is None:
                                self.assertIsNone(line[header])
                            else:
                                self.assertAlmostEqual(line[header], self.expected(key, counter, statistic) / unit,
                                                       delta=1e-9 * abs(line[header]))
                    if key[1] != 128:
                        # The ratio of the figures shown: N-bit speedup over the 128-bit one is "over 128".
                        narrow_line = lines[(key[0], 128) + key[2:]]
                        self.assertAlmostEqual(line["speedup"] / narrow_line["speedup"], line["over 128"],
                                               delta=1e-12)

    def test_each_width_is_a_series_of_the_chart(self):
        root = draw_svg("threads-wide", in_workspace("threads-wide.json"), "--metric", "threads")
        levels = levels_of(run_threads_wide)
        dots = collections.Counter()
        for (row, bits, elements, threads), entries in self.entries.items():
            width = "" if bits == 128 else f"-{bits}-bit"
            phases = ("packed", "scalar", "speedup") if bits == 128 else ("packed", "speedup")
            dots.update({f"row-{row}{width}-{phase}-{levels[(row, elements)]}": len(entries) for phase in phases})
        self.assertEqual(dot_groups(root), dots)
        widths = sorted({bits for _, bits, _, _ in self.entries})
        self.assertEqual(texts(element(root, "legend"))[:len(widths)], [f"{bits}-bit" for bits in widths])
        self.assertIn("one colour per width", " ".join(texts(element(root, "footer"))))


def asked(document, sizes=None, widths=None):
    """The document as a run asked for those levels and widths (its object's "chosen") wrote it."""
    def change(copied):
        copied[OBJECT]["chosen"].update({key: value for key, value in (("sizes", sizes), ("widths", widths))
                                         if value is not None})
    return changed(document, change)


class HeldNotesTest(unittest.TestCase):
    """The notes of the table and the chart (its footer and its panels' marks) name
    only the rows, widths and sizes the runs hold: a run of some sizes or widths, or
    of some rows' forms, names none of the others, and keeps the notes of those it holds."""

    def cases(self):
        """(what, document, arguments, patterns no note may match, row -> a pattern none of its
        panel's marks may match, what a note still says), of the runs this machine makes."""
        cases = []
        widths = widths_of(run_wide)
        if 512 in widths:
            (rcpps,) = [form for form in run_wide[OBJECT]["forms"] if (form["row"], form["bits"]) == ("RCPPS", 512)]
            cases += [
                ("sizes of the L1d alone", asked(keeping(run_wide, lambda name: "/elements:100000/" not in name),
                                                 sizes=["L1d"]), [],
                 [r"\b100000\b"], {"PSADBW": r"100000"}, ["HADDPS: no 512-bit form", "RSQRTPS at 512 bits: "]),
                ("widths of 128 and 256 bits asked for", asked(keeping(run_wide, lambda name: "/bits:512/" not in name),
                                                               widths=[128, 256]), [],
                 [r"\b512\b"], {row: r"512" for row in ("HADDPS", "PSADBW", "RCPPS", "RSQRTPS")},
                 ["widths: 128: offered", "256: offered"]),
                ("RCPPS at 128 bits alone", keeping(run_wide, lambda name: not name.startswith("RCPPS/bits:")), [],
                 [r"\bRCPPS\b[^;]* at 512 bits", re.escape(f"512: {rcpps['instruction']}")], {"RCPPS": r"512"},
                 ["RSQRTPS at 512 bits: ", "not at 100000 elements"]),
            ]
        if compiled_entries(run_compiled):
            cases.append(("the compiled forms of ADDPS alone",
                          keeping(run_compiled, lambda name: not name.startswith("PSADBW/compiled/")), [],
                          [r"\bPSADBW at [0-9, and]+ bits: (not vectorised|vectorised at|not recorded)"], {"PSADBW": r"^compiled"}, []))
        if run_threads_wide and 512 in widths_of(run_threads_wide):
            cases.append(("on threads at the L1d size", run_threads_wide, ["--metric", "threads"],
                          [r"\b100000\b"], {}, ["HADDPS"] if "HADDPS" in repetitions(run_threads_wide) else []))
        return cases

    def test_notes_name_only_what_the_runs_hold(self):
        cases = self.cases()
        if not cases:
            self.skipTest("the processor offers no 512-bit forms and this build has no compiled forms")
        for index, (what, document, arguments, unnamed, unmarked, kept) in enumerate(cases):
            with self.subTest(what):
                path = write_json(f"held-{index}.json", document)
                shown = chart(path, *arguments, "--table", "--table-format", "json")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                root = draw_svg(f"held-{index}", path, *arguments)
                said = {"the table": "\n".join(json.loads(shown.stdout)["title"]),
                        "the footer": " ".join(texts(element(root, "footer")))}
                for where, text in said.items():
                    for pattern in unnamed:
                        self.assertNotRegex(text, pattern, where)
                    for words in kept:
                        self.assertIn(words, text, where)
                for row, pattern in unmarked.items():
                    for mark in marks(root).get(row, []):
                        self.assertNotRegex(mark, pattern, row)


def other_caches(document, scale=3):
    """The document as a machine whose caches are scale times as large wrote it: each
    size of a cache level (not the report's) scale times the elements, its
    benchmarks renamed and their working sets scaled."""
    levels = levels_of(document)

    def change(copied):
        copied[OBJECT]["machine"]["processor"] = "Other CPU"
        for size in copied[OBJECT]["sizes"]:
            if size["level"] != "report":
                size.update(elements=size["elements"] * scale, bytes=size["bytes"] * scale)
        for entry in copied["benchmarks"]:
            match = NAME.match(entry["run_name"] + "/")
            elements = int(match["elements"])
            if levels.get((match["row"], elements), "report") != "report":
                for key in ("name", "run_name"):
                    entry[key] = entry[key].replace(f"elements:{elements}/", f"elements:{elements * scale}/", 1)
                entry["working_set"] *= scale
    return changed(document, change)


def median_strokes(root):
    """The pieces of each median line ("median-ADDPS-128-bit" -> 2 where a gap breaks it once)."""
    return {item.get("id"): sum(path.get("d").count("M") for path in item.iter(SVG + "path")) for item in root.iter()
            if (item.get("id") or "").startswith("median-")}


class LevelsTest(unittest.TestCase):
    """The cache levels of a run's sizes: the working-set table's level column, runs
    matched level by level, and lines that break where the run left out a size."""

    def setUp(self):
        self.levels = levels_of(run_wide)

    def gaps(self, document):
        """(row, bits) -> the levels left out between two sizes measured of its speedup."""
        levels = levels_of(document) if "sizes" in document.get(OBJECT, {}) else {}
        found = {}
        for (row, bits, elements, threads), _ in iterations(document).items():
            found.setdefault((row, bits), []).append(elements)
        return {key: [levels[(key[0], between)] for low, high in zip(sorted(held), sorted(held)[1:])
                      for between in sorted(elements for named, elements in levels if named == key[0])
                      if low < between < high and between not in held] for key, held in found.items()}

    def test_a_line_breaks_where_a_size_between_two_was_left_out(self):
        # (what, the document)
        cases = [("the object's sizes", run_wide),
                 ("no sizes told", changed(run_wide, lambda document: document[OBJECT].pop("sizes"))),
                 ("every size between measured", keeping(run_wide, lambda name: "/elements:100000/" not in name))]
        for index, (what, document) in enumerate(cases):
            with self.subTest(what):
                gaps = self.gaps(document)
                root = draw_svg(f"gaps-{index}", write_json(f"gaps-{index}.json", document))
                strokes = median_strokes(root)
                for (row, bits), left in gaps.items():
                    self.assertEqual(strokes[f"median-{row}-{bits}-bit"], 1 + len(left), (row, bits, left))
                footer = " ".join(texts(element(root, "footer")))
                left = sorted({level for levels in gaps.values() for level in levels})
                self.assertEqual("a gap in a line: a size between two measured that the run left out" in footer,
                                 bool(left), footer)
                for level in left:
                    self.assertIn(level, footer.split("left out:")[1])
        self.assertTrue(self.gaps(run_wide)[("ADDPS", 128)], "ADDPS's L2 lies between its L1d and report's sizes")

    def test_runs_of_other_caches_line_up_level_by_level(self):
        other = other_caches(run_a)
        paths = [in_workspace("a.json"), write_json("other-caches.json", other)]
        # (what, the second file, whether matched by level, whether each run shows its own sizes)
        cases = [("the same sizes", paths[0], True, False),
                 ("other caches", paths[1], True, True),
                 ("other caches, no levels told", write_json("other-caches-bare.json", without_object(other)),
                  False, False)]
        expected = {(row, self.levels_a()[(row, elements)]): elements for row, sizes in repetitions(run_a).items()
                    for elements in sizes}
        for what, second, by_level, own in cases:
            with self.subTest(what):
                shown = chart(paths[0], second, "--table", "--table-format", "csv")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                header, *lines = parsed_csv(shown)
                self.assertEqual(header[:4], ["row", "elements", "working_set"] + (["level"] if by_level else
                                                                                  [header[3]]))
                self.assertEqual("level" in header, by_level)
                self.assertEqual(header[4:6] == ["run 2 elements", "run 2 working_set"], own, header)
                records = [dict(zip(header, line)) for line in lines]
                if not by_level:
                    # By elements: where the sizes differ, each run's lines have the other's "-".
                    self.assertGreater(len(records), len(expected))
                    continue
                self.assertEqual({(record["row"], record["level"]): int(record["elements"]) for record in records},
                                 expected)
                for record in records:
                    with self.subTest(row=record["row"], level=record["level"]):
                        # The runs' medians and the later over the first: run 1, run 2, run 2 / run 1.
                        values = [record[name] for name in header[-4:-1]]
                        self.assertNotIn("", values, "every run has the line's level")
                        self.assertAlmostEqual(float(values[2]), float(values[1]) / float(values[0]), delta=1e-9)
                        if own:
                            scale = 1 if record["level"] == "report" else 3
                            self.assertEqual(int(record["run 2 elements"]), int(record["elements"]) * scale)
                            self.assertAlmostEqual(float(record["run 2 working_set"]),
                                                   float(record["working_set"]) * scale, delta=1)
        # The chart: each run's size of a level at one place, named by the level.
        root = draw_svg("other-caches", *paths)
        shown = texts(root)
        self.assertIn("cache level of the working set", shown)
        self.assertLessEqual({"L1d"}, set(shown))
        for row in repetitions(run_a):
            (first,) = element(root, f"median-{row}-1").iter(SVG + "path")
            (second,) = element(root, f"median-{row}-2").iter(SVG + "path")
            xs = [[float(x) for x, _ in re.findall(r"([-\d.]+) ([-\d.]+)", path.get("d"))] for path in (first, second)]
            self.assertEqual(len(xs[0]), len(xs[1]))
            # Side by side at one place a level: the second run's points are the first's
            # moved by one offset, a small part of the decade between two levels (at their
            # own bytes the report's size, the same on both machines, would stand apart).
            offsets = [other_x - x for x, other_x in zip(*xs)]
            self.assertLess(max(offsets) - min(offsets), 0.01, (row, xs))
            self.assertLess(abs(offsets[0]), 0.25 * (xs[0][-1] - xs[0][0]) / 3, (row, xs))

    def levels_a(self):
        return levels_of(run_a)


class SplitTest(unittest.TestCase):
    # A point whose repetitions ran in two modes, as simdspeed-stats lists it: the
    # first row's scalar phase at its smallest size.
    def split(self):
        row, sizes = next(iter(repetitions(run_a).items()))
        return row, {"benchmark": f"{row}/elements:{min(sizes)}", "phase": "scalar", "low_rate": 3.0e9,
                     "low_repetitions": 1, "high_rate": 3.9e9, "high_repetitions": 1}

    def test_the_table_and_the_chart_mark_a_point_that_ran_in_two_modes(self):
        row, split = self.split()
        elements = split["benchmark"].split(":")[1]

        def listed(document):
            document[OBJECT]["splits"] = document["simdspeed_split"] = [split]

        def listed_earlier(document):
            document.pop(OBJECT)
            document["simdspeed_split"] = [split]
        for index, (what, change) in enumerate((("the object's", listed), ("an earlier file's", listed_earlier))):
            with self.subTest(what):
                path = write_json(f"split-{index}.json", changed(run_a, change))
                table = chart(path, "--table")
                self.assertEqual(table.returncode, 0, table.stderr)
                self.assertIn(f"two modes: {row} {elements} elements 128-bit, scalar phase: 3e+09 in 1 repetitions and "
                              "3.9e+09 in 1: quote both, not the median", unwrapped(table))
                root = draw_svg(f"split-{index}", path)
                self.assertEqual([item.get("id") for item in root.iter() if (item.get("id") or "").startswith("split-")],
                                 [f"split-{row}"])

    def test_no_split_marks_nothing(self):
        def none_listed(document):
            document[OBJECT]["splits"] = document["simdspeed_split"] = []
        path = write_json("no-split.json", changed(run_a, none_listed))
        table = chart(path, "--table")
        self.assertEqual(table.returncode, 0, table.stderr)
        self.assertNotIn("two modes", table.stdout)
        self.assertFalse([item for item in draw_svg("no-split", path).iter()
                          if (item.get("id") or "").startswith("split-")])


    def test_the_cycles_and_threads_charts_mark_the_phase_that_ran_in_two_modes(self):
        row, split = self.split()
        elements = int(split["benchmark"].split(":")[1])

        def listed(document, entry):
            document[OBJECT]["splits"] = document["simdspeed_split"] = [entry]
        # (what, the file, the split, the arguments, the rings drawn)
        cases = [("cycles", run_a, split, ["--metric", "cycles"], [f"split-{row}-scalar"])]
        if run_threads and len(THREAD_COUNTS) > 1:
            level = levels_of(run_threads)[("ADDPS", 2000)]
            threaded = dict(split, benchmark=f"ADDPS/elements:2000/threads:{THREAD_COUNTS[1]}", phase="packed")
            cases.append(("threads", run_threads, threaded, ["--metric", "threads"],
                          [f"split-ADDPS-packed-{level}", f"split-ADDPS-speedup-{level}"]))
        for index, (what, document, entry, arguments, rings) in enumerate(cases):
            with self.subTest(what):
                path = write_json(f"split-{what}.json", changed(document, lambda copied: listed(copied, entry)))
                root = draw_svg(f"split-{what}", path, *arguments)
                self.assertEqual(sorted(item.get("id") for item in root.iter()
                                        if (item.get("id") or "").startswith("split-")), sorted(rings))
                self.assertIn("a black diamond", " ".join(texts(element(root, "footer"))))
                table = chart(path, *arguments, "--table")
                self.assertEqual(table.returncode, 0, table.stderr)
                if what == "threads":
                    self.assertIn(f"two modes: ADDPS 2000 elements on {THREAD_COUNTS[1]} threads, packed phase",
                                  unwrapped(table))
                    marked = [record for record in json.loads(chart(path, *arguments, "--table", "--table-format",
                                                                    "json").stdout)["rows"] if record["two_modes"]]
                    self.assertEqual([(record["row"], record["elements"], record["threads"], record["two_modes"])
                                      for record in marked], [("ADDPS", 2000, THREAD_COUNTS[1], ["packed"])])
                else:
                    self.assertIn(f"two modes: {row} {elements} elements 128-bit, scalar phase", unwrapped(table))


# A benchmark's line in simdspeed-stats' console table.
RUN_LINE = re.compile(r"^[A-Z][A-Z0-9]*/elements:\d+/")


class PartialTest(unittest.TestCase):
    """The partial file of a real run interrupted midway, and the same file as an
    earlier simdspeed-stats' (without its object), both named partial."""

    @classmethod
    def setUpClass(cls):
        # Interrupted once it has reported the first of its benchmarks, before the others.
        target = in_workspace("interrupted.json")
        running = subprocess.Popen(stats_command("interrupted.json", NARROW_FILTER), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        for line in running.stdout:
            if RUN_LINE.match(line):
                break
        running.send_signal(signal.SIGINT)
        _, errors = running.communicate(timeout=120)
        if not os.path.exists(target + ".partial"):
            raise unittest.SkipTest(f"no run was interrupted midway: {errors}")
        cls.document = read_json(target + ".partial")

    def test_a_partial_input_is_named(self):
        cases = [("the object's", self.document, self.document["context"]["simdspeed_partial"]),
                 ("an earlier file's", without_object(self.document), self.document["context"]["simdspeed_partial"]),
                 ("the object's alone", changed(self.document, lambda document: document["context"].pop(
                     "simdspeed_partial")), f"interrupted by {self.document[OBJECT]['partial']['interrupted_by']}")]
        for index, (what, document, told) in enumerate(cases):
            with self.subTest(what):
                path = write_json(f"partial-{index}.json", document)
                shown = chart(path, "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertIn(f"simdspeed-chart: note: {path}: a partial file, {told}", shown.stderr)
                self.assertIn(f"partial file: {told}", unwrapped(shown))
                root = draw_svg(f"partial-{index}", path)
                self.assertIn(f"partial file: {told}", " ".join(texts(element(root, "footer"))))
        whole = chart(in_workspace("a.json"), "--table")
        self.assertNotIn("partial", whole.stdout + whole.stderr)

class ShapesTest(unittest.TestCase):
    def test_the_rows_shapes_are_the_programs(self):
        # The object's shape of every row and the blocks of its wider forms, against
        # the figures of a real run of every row and of the wider forms: a packed phase
        # reads the row's buffers and writes A, so that its bytes per element operation
        # less the buffers' bytes per element are one element's bytes, and a scalar
        # phase's those of the buffers it writes; a scalar phase's cycles per step over
        # its cycles per element (or, where the file has none, by the clock of the
        # packed phase beside it) are the step's elements.
        rows, blocks = object_rows(run_rows), object_blocks(run_wide)
        self.assertEqual(list(rows), list(collections.OrderedDict.fromkeys(
            size["row"] for size in run_rows[OBJECT]["sizes"])), "every row, in table order")
        passes = {(size["row"], size["elements"]): size["passes"] for size in run_rows[OBJECT]["sizes"]}
        entries = list(iterations(run_rows).items()) + [(key, found) for key, found in iterations(run_wide).items()
                                                        if key[1] > 128]
        self.assertEqual({row for (row, _, _, _), _ in entries}, set(rows))
        for (row, bits, elements, _), (entry, *_) in entries:
            with self.subTest(row=row, bits=bits):
                shape = rows[row]
                rate, bytes_rate = ("SSE", "SSE_bytes_per_second") if bits == 128 else \
                    ("packed", "packed_bytes_per_second")
                operations = elements * passes[(row, elements)] / 1e8
                buffers_bytes = entry["working_set"] / elements
                element_bytes = entry[bytes_rate] / entry[rate] / operations - buffers_bytes
                self.assertAlmostEqual(element_bytes, shape["element_bytes"], delta=1e-6)
                block = shape["block_elements"] if bits == 128 else blocks[(row, bits)]
                self.assertAlmostEqual(bits // 8 / element_bytes, block, delta=1e-6)
                if bits > 128:
                    continue
                self.assertAlmostEqual(buffers_bytes / element_bytes, shape["buffers"], delta=1e-6)
                written = entry["NON_bytes_per_second"] / entry["NON"] / operations - buffers_bytes
                self.assertAlmostEqual(written / element_bytes, shape["scalar_buffers_written"], delta=1e-6)
                step = shape["scalar_stride"]
                if "NON_cycles_per_element" in entry:
                    self.assertAlmostEqual(entry["NON_cycles_per_step"] / entry["NON_cycles_per_element"], step,
                                           delta=1e-6)
                packed_hz = entry["SSE_cycles_per_block"] * entry["SSE"] * operations / block
                measured = entry["NON_cycles_per_step"] * entry["NON"] * operations / packed_hz
                self.assertTrue(0.75 < measured / step < 1.33, (measured, step))

    def test_cycles_per_block_are_per_element_by_the_shapes_the_file_tells(self):
        # A file without the counters per element (an earlier simdspeed-stats'), whose
        # object tells the rows' shapes: its cycles per block and per step over the
        # elements the object gives them, the same figures as those it counts; and a
        # shape told otherwise, figures by that shape.
        def per_unit(document):
            for entry in document["benchmarks"]:
                for counter in ("SSE_cycles_per_element", "NON_cycles_per_element", "packed_cycles_per_element"):
                    entry.pop(counter, None)

        def told_otherwise(document):
            per_unit(document)
            for row in document[OBJECT]["rows"]:
                if row["row"] == "ADDPS":
                    row.update(block_elements=2 * row["block_elements"], scalar_stride=2 * row["scalar_stride"])
            for form in document[OBJECT]["forms"]:
                if form["row"] == "ADDPS":
                    form["block_elements"] *= 2
        # (what, the file, how it differs, the factor of ADDPS' figures)
        cases = [("the rows'", "a.json", per_unit, 1), ("the rows' told otherwise", "a.json", told_otherwise, 0.5)]
        if widths_of(run_wide) != [128]:
            cases += [("the wider forms'", "wide.json", per_unit, 1),
                      ("the wider forms' told otherwise", "wide.json", told_otherwise, 0.5)]
        for index, (what, name, change, factor) in enumerate(cases):
            with self.subTest(what):
                counted = self.cycles_table(in_workspace(name))
                path = write_json(f"per-unit-{index}.json", changed(read_json(in_workspace(name)), change))
                reckoned = self.cycles_table(path)
                self.assertEqual([column["name"] for column in reckoned["columns"]],
                                 [column["name"] for column in counted["columns"]])
                for line, other in zip(reckoned["rows"], counted["rows"], strict=True):
                    for column in counted["columns"]:
                        expected = other[column["name"]]
                        if isinstance(expected, float):
                            expected *= factor if line["row"] == "ADDPS" else 1
                        self.assert_same(line[column["name"]], expected,
                                         (line["row"], line["elements"], column["name"]))

    def cycles_table(self, path):
        shown = chart(path, "--metric", "cycles", "--table", "--table-format", "json")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        table = json.loads(shown.stdout)
        self.assertTrue(table["title"][0].startswith("core cycles per element"), table["title"])
        return table

    def assert_same(self, value, expected, where):
        if isinstance(expected, float):
            self.assertAlmostEqual(value, expected, delta=1e-9 * abs(expected), msg=where)
        else:
            self.assertEqual(value, expected, where)

    def test_a_row_of_unknown_shape_keeps_its_cycles_per_block(self):
        # A row whose shape the file does not tell, in a file without the counters per
        # element (an earlier version's), which only its shape would give: a row the
        # object does not know, and a file without the object.
        def renamed(document):
            for entry in document["benchmarks"]:
                entry["name"], entry["run_name"] = (entry[key].replace("PSLLDQ/", "PNEWDQ/")
                                                    for key in ("name", "run_name"))
                for counter in ("SSE_cycles_per_element", "NON_cycles_per_element"):
                    entry.pop(counter, None)

        def no_object(document):
            document.pop(OBJECT)
            for entry in document["benchmarks"]:
                for counter in ("SSE_cycles_per_element", "NON_cycles_per_element"):
                    entry.pop(counter, None)
        # (what, how the file differs, the rows whose shape the chart says it does not know)
        cases = [("a row the object does not tell", renamed, "PNEWDQ"),
                 ("no object", no_object, ", ".join(repetitions(run_a)))]
        for index, (what, change, unknown) in enumerate(cases):
            with self.subTest(what):
                path = write_json(f"unknown-shape-{index}.json", changed(run_a, change))
                shown = chart(path, "--metric", "cycles", "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(table_title(shown)[0], "core cycles per packed block and per scalar step")
                self.assertIn(f"note: {path}: the chart does not know the shape of {unknown} ", shown.stderr)
                _, data = table_lines(shown)
                for row, elements, values in data:
                    entries = iterations(run_a)[(row.replace("PNEWDQ", "PSLLDQ"), 128, elements, 1)]
                    for value, counter in zip(values, CYCLES, strict=True):
                        self.assertAlmostEqual(value, statistics.median(entry[counter] for entry in entries),
                                               delta=0.0005)


def other_machine(document):
    """The document as if another machine and compiler had written it."""
    return changed(document, lambda copied: copied[OBJECT]["machine"].update(
        processor="Intel(R) Xeon(R) Platinum 8480+ Processor", compiler="clang++ 14.0.6"))


def parsed_csv(result):
    return list(csv.reader(io.StringIO(result.stdout)))


def markdown_table(result):
    """The header and the data lines of a Markdown --table, each its cells."""
    rows = [[cell.strip() for cell in line.strip()[1:-1].split(" | ")] for line in result.stdout.splitlines()
            if line.startswith("|")]
    header, rule, *data = rows
    assert set(rule) <= {"---", "---:"} and len(rule) == len(header), rule
    return header, data


class TableFormatTest(unittest.TestCase):
    """The same table as text, CSV, JSON and Markdown, of one run, of two machines,
    of the wider forms, of the cycles and of the rows on threads."""

    def cases(self):
        wide, other = in_workspace("wide.json"), write_json("wide-other.json", other_machine(run_wide))
        # (what, the inputs, the options)
        cases = [("one run", [in_workspace("a.json")], []),
                 ("two machines", [wide, other], []),
                 ("two machines' cycles", [wide, other], ["--metric", "cycles"]),
                 ("two runs by label, best", [in_workspace("a.json"), in_workspace("b.json")],
                  ["--label", "before", "--label", "after", "--statistic", "best"])]
        if run_threads:
            cases.append(("two machines on threads", [in_workspace("threads.json"), write_json(
                "threads-other-machine.json", other_machine(run_threads))], ["--metric", "threads"]))
        return cases

    def test_each_format_has_the_text_tables_numbers(self):
        for what, inputs, options in self.cases():
            with self.subTest(what):
                shown = {kind: chart(*inputs, *options, "--table", *(["--table-format", kind] if kind else []))
                         for kind in (None, "text", "csv", "json", "markdown")}
                for kind, result in shown.items():
                    self.assertEqual(result.returncode, 0, (kind, result.stderr))
                self.assertEqual(shown[None].stdout, shown["text"].stdout, "text by default")
                columns, lines = merged_table(shown["text"])
                self.assertLessEqual(max(map(len, shown["text"].stdout.splitlines())), 120)
                # A text table too wide for its runs' labels numbers them, and names them above.
                numbered = [line for line in table_title(shown["text"]) if line.startswith("run 1: ")
                            and "; run 2: " in line]
                if numbered and "run" in columns:
                    labels = dict(part.split(": ", 1) for part in numbered[0].split("; "))
                    at = columns.index("run")
                    lines = [cells[:at] + [labels[cells[at]]] + cells[at + 1:] for cells in lines]
                self.assertTrue(fixed_width(shown["text"]))
                keys = [column for column in columns if column in KEY_COLUMNS]
                names = [column.replace(" ", "_") if column in KEY_COLUMNS else column for column in columns]

                header, *rows = parsed_csv(shown["csv"])
                self.assertEqual(header, names + ["two_modes"])
                document = json.loads(shown["json"].stdout)
                self.assertEqual([column["name"] for column in document["columns"]], columns[len(keys):])
                self.assertEqual([run["file"] for run in document["runs"]], [os.path.basename(path) for path in inputs])
                markdown_header, markdown_rows = markdown_table(shown["markdown"])
                self.assertEqual(markdown_header, columns)
                self.assertEqual(markdown_rows, lines, "the text table's cells")

                self.assertEqual(len(rows), len(lines))
                self.assertEqual(len(document["rows"]), len(lines))
                for cells, csv_cells, record in zip(lines, rows, document["rows"]):
                    self.assertEqual(list(record), names + ["two_modes"])
                    for column, text, csv_text, value in zip(names, cells, csv_cells, record.values()):
                        if column == "working_set":
                            self.assertAlmostEqual(shown_bytes(text) / float(csv_text), 1.0, delta=0.05)
                            self.assertEqual(float(csv_text), value)
                        elif column in ("row", "level", "run"):
                            self.assertEqual((csv_text, value), (text, text))
                        elif column in ("elements", "threads"):
                            self.assertEqual((int(csv_text), value), (int(text), int(text)))
                        elif text in ("-", "none"):
                            self.assertEqual((csv_text, value), ("" if text == "-" else text,
                                                                 None if text == "-" else text))
                        else:
                            self.assertEqual(float(csv_text), value)
                            self.assertAlmostEqual(value, float(text), delta=0.0005)

    def test_a_table_too_wide_is_split_by_run_and_a_narrow_one_is_not(self):
        wide, other = in_workspace("wide.json"), write_json("wide-other-2.json", other_machine(run_wide))
        # (what, the arguments, the names of the blocks)
        names = [f"{run_wide[OBJECT]['machine']['processor']}, {run_wide[OBJECT]['machine']['compiler']}",
                 "Intel(R) Xeon(R) Platinum 8480+ Processor, clang++ 14.0.6"]
        cases = [("one run", [in_workspace("a.json")], [None]),
                 ("two machines", [wide, other], names + [f"{names[1]} / {names[0]}"])]
        for what, arguments, blocks in cases:
            with self.subTest(what):
                shown = chart(*arguments, "--table")
                self.assertEqual([name for name, _ in text_table(shown)[1]], blocks)

    def test_a_format_without_table_is_refused(self):
        refused = chart(in_workspace("a.json"), "--table-format", "csv")
        self.assertEqual(refused.returncode, 2)
        self.assertIn("--table-format is the format of --table", refused.stderr)
        refused = chart(in_workspace("a.json"), "--table", "--table-format", "xml")
        self.assertEqual(refused.returncode, 2)


def best_entries(entries, bits):
    """The repetition a file without _best aggregates is quoted by: the lowest packed
    cycles per element (per block where it has none)."""
    kind = "SSE" if bits == 128 else "packed"
    for counter in (f"{kind}_cycles_per_element", f"{kind}_cycles_per_block"):
        if all(counter in entry for entry in entries):
            return min(entries, key=lambda entry: entry[counter])
    raise AssertionError("no cycles to rank the repetitions by")


def without_best(document):
    """The document without any _best aggregate, as an earlier simdspeed-stats wrote it."""
    return changed(document, lambda copied: copied.update(benchmarks=[
        entry for entry in copied["benchmarks"] if entry.get("aggregate_name") != "best"]))


def with_best(document, choose):
    """The document with a _best aggregate of each benchmark after its others: the
    repetition choose(entries, bits) picks, as an aggregate."""
    document = without_best(document)
    chosen = {(row, bits, elements, threads): choose(entries, bits)
              for (row, bits, elements, threads), entries in iterations(document).items()}
    benchmarks, last = [], {}
    for entry in document["benchmarks"]:
        match = NAME.match(entry["run_name"] + "/")
        if match:
            key = (match["row"], int(match["bits"] or 128), int(match["elements"]), int(match["threads"] or 1))
            last[key] = len(benchmarks)
        benchmarks.append(entry)
    for key, index in sorted(last.items(), key=lambda item: -item[1]):
        best = dict(chosen[key], run_type="aggregate", aggregate_name="best", aggregate_unit="time",
                    name=chosen[key]["run_name"] + "_best")
        benchmarks.insert(index + 1, best)
    return dict(document, benchmarks=benchmarks)


class StatisticTest(unittest.TestCase):
    """--statistic best: each benchmark's _best aggregate where the file has them,
    else the repetition with the lowest packed cycles per element."""

    def expected(self, document, choose):
        """(row, elements) -> each width's speedup and over_128 of the chosen repetition,
        a wider form's speedup the 128-bit one's chosen times its own chosen over_128."""
        found = {}
        held = iterations(document)
        for (row, bits, elements, _), entries in held.items():
            chosen = choose(entries, bits)
            if bits == 128:
                found.setdefault((row, elements), {})["128-bit"] = chosen["speedup"]
            else:
                narrow = choose(held[(row, 128, elements, 1)], 128)
                found.setdefault((row, elements), {})[f"{bits}-bit"] = narrow["speedup"] * chosen["over_128"]
                found[(row, elements)][f"{bits}/128"] = chosen["over_128"]
        return found

    def test_best_is_the_aggregate_or_the_lowest_cycles(self):
        earlier = without_best(run_wide)
        # The aggregate, however it was chosen, is what the chart quotes: here the
        # repetition with the highest packed cycles.
        kind = {128: "SSE_cycles_per_block"}

        def worst(entries, bits):
            return max(entries, key=lambda entry: entry[kind.get(bits, "packed_cycles_per_block")])
        # (what, the file, the repetition it quotes, whether the chart says it chose it)
        cases = [("without _best aggregates", earlier, best_entries, True),
                 ("with _best aggregates", with_best(run_wide, worst), worst, False)]
        if any(entry.get("aggregate_name") == "best" for entry in run_wide["benchmarks"]):
            own = {(row, bits, elements): entry for entry in run_wide["benchmarks"]
                   if entry.get("aggregate_name") == "best"
                   for row, bits, elements in [(lambda m: (m["row"], int(m["bits"] or 128), int(m["elements"])))(
                       NAME.match(entry["run_name"] + "/"))]}
            cases.append(("simdspeed-stats' own", run_wide, lambda entries, bits: own[(
                NAME.match(entries[0]["run_name"] + "/")["row"], bits,
                int(NAME.match(entries[0]["run_name"] + "/")["elements"]))], False))
        for index, (what, document, choose, chosen) in enumerate(cases):
            with self.subTest(what):
                path = write_json(f"best-{index}.json", document)
                shown = chart(path, "--table", "--statistic", "best")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                told = [line for line in shown.stderr.splitlines() if "_best" in line]
                self.assertEqual(len(told), 1 if chosen else 0, shown.stderr)
                self.assertIn("best: each benchmark's best repetition", " ".join(table_title(shown)))
                columns, lines = merged_table(shown)
                expected = self.expected(document, choose)
                for cells in lines:
                    keys = key_count(columns)
                    for column, text in zip(columns[keys:], cells[keys:]):
                        value = expected[(cells[0], int(cells[1]))].get(column.replace("run 1 ", ""))
                        with self.subTest(row=cells[0], elements=cells[1], column=column):
                            if text == "none":
                                self.assertIsNone(value)
                            else:
                                self.assertAlmostEqual(float(text), value, delta=0.0005)
                # The median is the default, whatever the file holds.
                self.assertEqual(chart(path, "--table").stdout, chart(in_workspace("wide.json"), "--table").stdout
                                 .replace("wide.json", os.path.basename(path)))

    def test_best_lines_in_the_chart(self):
        path = write_json("best-chart.json", without_best(run_a))
        root = draw_svg("best-chart", path, "--statistic", "best")
        footer = " ".join(texts(element(root, "footer")))
        self.assertIn("line: best repetition", footer)
        self.assertIn("best: each benchmark's best repetition", footer)
        # The line of each row goes through its best repetitions' dots.
        for row, sizes in repetitions(run_a).items():
            (line,) = element(root, f"median-{row}").iter(SVG + "path")
            ys = [float(y) for y in re.findall(r"[-\d.]+ ([-\d.]+)", line.get("d"))]
            dots = [float(dot.get("y")) for dot in element(root, f"row-{row}").iter(SVG + "use")]
            self.assertEqual(len(ys), len(sizes))
            for y in ys:
                self.assertTrue(any(abs(y - dot) < 0.01 for dot in dots), (y, dots))

    def test_every_ratio_is_the_ratio_of_the_figures_shown(self):
        # (file, statistic, the words the title and footer quote a counter in)
        cases = [(name, statistic, of) for name in ("wide.json", "compiled.json")
                 for statistic, of in (("median", "the median of "), ("best", "the best repetition's "))]
        # A ratio column's counter -> (the column over, the column under) at the same width.
        ratios = {"over_128": ("run 1 {bits}-bit", "run 1 128-bit"),
                  "packed_over_compiled": ("run 1 {bits}-bit", "run 1 {bits}-bit compiled")}
        for name, statistic, of in cases:
            with self.subTest(file=name, statistic=statistic):
                arguments = [in_workspace(name), "--statistic", statistic]
                table = json.loads(chart(*arguments, "--table", "--table-format", "json").stdout)
                held = [column for column in table["columns"] if column["counter"] in ratios]
                self.assertTrue(held, "the file has ratio columns")
                compared = 0
                for line in table["rows"]:
                    for column in held:
                        over, under = (line.get(cell.format(bits=column["bits"]))
                                       for cell in ratios[column["counter"]])
                        figures = (line[column["name"]], over, under)
                        if all(isinstance(value, float) for value in figures):
                            compared += 1
                            with self.subTest(row=line["row"], elements=line["elements"], column=column["name"]):
                                self.assertAlmostEqual(over / under / figures[0], 1.0, delta=1e-9)
                self.assertGreater(compared, 0)
                # In the text table, to the printed digits: 512-bit / 128-bit is 512/128.
                columns, lines = merged_table(chart(*arguments, "--table"))
                half = 0.0005
                for cells in lines:
                    shown = dict(zip(columns, cells))
                    for bits in (256, 512):
                        figures = [shown.get(f"run 1 {header}") for header in (f"{bits}-bit", "128-bit", f"{bits}/128")]
                        if all(figure not in (None, "-", "none") for figure in figures):
                            wide, narrow, ratio = map(float, figures)
                            with self.subTest(row=cells[0], elements=cells[1], bits=bits, text=True):
                                self.assertLessEqual(abs(wide / narrow - ratio), half * (1 + ratio) / narrow + half)
                # The title and the chart's footer name the rule, in the statistic's words.
                title = " ".join(table["title"])
                footer = " ".join(texts(element(draw_svg(f"ratios-{statistic}-{name}", *arguments), "footer")))
                self.assertIn(f"N/128: {of}over_128", title)
                self.assertIn("N-bit: the 128-bit speedup times N/128", title)
                self.assertIn(f"N-bit: the 128-bit one times {of}over_128", footer)
                if name == "compiled.json":
                    self.assertIn(f"the N-bit speedup over N-bit/compiled; N-bit/compiled: the hand-written N-bit "
                                  f"packed rate over it, {of}packed_over_compiled", title)
                    self.assertIn(f"its speedup the N-bit one over {of}packed_over_compiled", footer)
                self.assertEqual("best: each benchmark's best repetition" in title, statistic == "best")

    def test_the_best_lines_of_every_form_go_through_its_best_repetitions_dots(self):
        for name, series in (("wide.json", ["128-bit", "256-bit", "512-bit"]),
                             ("compiled.json", ["128-bit", "256-bit", "512-bit", "128-bit-compiled",
                                                "256-bit-compiled", "512-bit-compiled"])):
            root = draw_svg(f"best-lines-{name}", in_workspace(name), "--statistic", "best")
            ids = {item.get("id") for item in root.iter()}
            drawn = 0
            for row in repetitions(read_json(in_workspace(name))):
                for one in series:
                    if f"median-{row}-{one}" not in ids:
                        continue
                    (line,) = element(root, f"median-{row}-{one}").iter(SVG + "path")
                    ys = [float(y) for y in re.findall(r"[-\d.]+ ([-\d.]+)", line.get("d"))]
                    dots = [float(dot.get("y")) for dot in element(root, f"row-{row}-{one}").iter(SVG + "use")]
                    drawn += 1
                    for y in ys:
                        with self.subTest(file=name, row=row, series=one):
                            self.assertTrue(any(abs(y - dot) < 0.01 for dot in dots), (y, dots))
            self.assertGreater(drawn, len(series), name)


class CounterNamesTest(unittest.TestCase):
    """The counters' names as simdspeed-stats lists them in its object ("counters",
    written from catalogue/counter_names.h), which the chart reads them by."""

    def test_the_chart_reads_counters_that_simdspeed_stats_lists(self):
        # Each COUNTER_X of the chart is the identifier x of a counter of the list, and
        # a file without the list (counters.EARLIER_NAMES) names each as the list does.
        listed = run_compiled[OBJECT]["counters"]
        read = {name[len("COUNTER_"):].lower(): value for name, value in vars(chart_module("metrics")).items()
                if name.startswith("COUNTER_")}
        self.assertTrue(read)
        for constant, identifier in read.items():
            with self.subTest(counter=identifier):
                self.assertEqual(constant, identifier)
                self.assertIn(identifier, listed)
        earlier = chart_module("counters").EARLIER_NAMES
        self.assertEqual(set(earlier), set(read.values()))
        for identifier, name in earlier.items():
            with self.subTest(earlier=identifier):
                self.assertEqual(listed[identifier], name)
        # Every run lists the same.
        for document in (run_a, run_b, run_wide, run_rows, run_threads or run_a):
            self.assertEqual(document[OBJECT]["counters"], listed)

    def test_simdspeed_stats_reports_every_counter_it_lists(self):
        # A row's at one size, its 256-bit form's where the processor offers AVX, its
        # compiled form's, and a row's on threads where it ran on several.
        listed = run_compiled[OBJECT]["counters"]
        self.assertEqual(len(set(listed.values())), len(listed), "each counter a name of its own")
        entries = [entry for entry in run_compiled["benchmarks"] if entry["run_type"] == "iteration"]
        reported = set().union(*entries)
        wide_only = {name for identifier, name in listed.items() if identifier.startswith("wide_")
                     or identifier == "over_128"}
        threaded = {name for identifier, name in listed.items() if identifier.startswith("threaded_")}
        expected = set(listed.values()) - threaded
        if not any("/bits:" in entry["name"] for entry in entries):
            expected -= wide_only  # no AVX here: only the row's own counters
        self.assertLessEqual(expected, reported)
        if run_threads:
            # Those of a wider form on threads aside, which no run here measures.
            on_threads = [entry for entry in run_threads["benchmarks"] if entry["run_type"] == "iteration"
                          and "/threads:" in entry["name"]]
            self.assertLessEqual(threaded - {listed["threaded_wide_packed_scaling"]}, set().union(*on_threads))

    def test_the_chart_reads_each_counter_by_the_name_its_file_lists(self):
        # A file whose list and benchmarks name two counters otherwise: the same tables,
        # each column of the counter by the file's name; a list naming one otherwise than
        # the benchmarks: a file without that counter.
        renames = {"speedup": "speedup_renamed", "packed_cycles_per_element": "SSE_cycles_renamed"}

        def renamed(document, entries=True):
            for identifier, name in renames.items():
                earlier = document[OBJECT]["counters"][identifier]
                document[OBJECT]["counters"][identifier] = name
                for entry in document["benchmarks"] if entries else []:
                    if earlier in entry:
                        entry[name] = entry.pop(earlier)
        path = write_json("renamed.json", changed(run_a, renamed))
        for metric in ("speedup", "cycles"):
            with self.subTest(metric):
                shown, counted = (chart(file, "--metric", metric, "--table") for file in (path, in_workspace("a.json")))
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                self.assertEqual(shown.stdout, counted.stdout.replace("a.json", "renamed.json"))
        columns = json.loads(chart(path, "--table", "--table-format", "json").stdout)["columns"]
        self.assertEqual([column["counter"] for column in columns], ["speedup_renamed"])
        listed_alone = write_json("renamed-list.json", changed(run_a, lambda document: renamed(document, False)))
        refused = chart(listed_alone, "--table")
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertIn(f"simdspeed-chart: error: {listed_alone}: no iteration entries", refused.stderr)
        self.assertIn("numeric speedup_renamed and working_set counters", refused.stderr)


class HelpTest(unittest.TestCase):
    def test_each_option_says_what_it_does(self):
        # (the option, what its text must say, what it must not)
        shown = chart("--help")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        # Each option's entry: its line, and the lines indented under it.
        options, entry = {}, None
        for line in shown.stdout.splitlines():
            started = re.match(r"^  (--[a-z-]+)", line)
            if started:
                entry = started.group(1)
                options[entry] = ""
            elif not line.startswith("   "):
                entry = None
            if entry:
                options[entry] = " ".join((options[entry] + " " + line).split())
        formats = chart_module("table_formats").FORMATS
        cases = [
            ("--metric", ["cycles: core cycles per element"], ["cycles: core cycles per packed block"]),
            ("--table", [f"{kind}" for kind in formats], ["plain-text"]),
        ]
        for option, says, never in cases:
            with self.subTest(option):
                self.assertIn(option, options, shown.stdout)
                for words in says:
                    self.assertIn(words, options[option])
                for words in never:
                    self.assertNotIn(words, options[option])


class VersionTest(unittest.TestCase):
    def test_the_source_trees_chart_says_it_has_no_version(self):
        # The built chart has the project's (a test of the build checks it).
        shown = chart("--version")
        self.assertEqual((shown.returncode, shown.stdout), (0, "simdspeed-chart unknown (source tree)\n"))


class InstalledTest(unittest.TestCase):
    def test_the_installed_command_runs_from_any_directory(self):
        # The build installed into a prefix of its own, and its chart run from elsewhere:
        # the same version as the build tree's, and the same table as the source tree's.
        if not BUILD:
            self.skipTest("no build directory to install (--install)")
        prefix, elsewhere = tempfile.mkdtemp(dir=workspace), tempfile.mkdtemp(dir=workspace)
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], stdout=subprocess.DEVNULL, check=True,
                       timeout=120)
        installed = os.path.join(prefix, "bin", "simdspeed-chart")
        shown = [subprocess.run([command, *arguments], capture_output=True, text=True, cwd=elsewhere, timeout=120)
                 for command in (installed, os.path.join(BUILD, "simdspeed-chart"))
                 for arguments in (["--version"], [in_workspace("wide.json"), "--table"])]
        self.assertEqual([result.returncode for result in shown], [0] * 4, [result.stderr for result in shown])
        self.assertRegex(shown[0].stdout, r"^simdspeed-chart \d+\.\d+\.\d+\n\Z")
        self.assertEqual(shown[0].stdout, shown[2].stdout)
        self.assertEqual(shown[1].stdout, chart(in_workspace("wide.json"), "--table").stdout)
        self.assertEqual(shown[1].stdout, shown[3].stdout)
        drawn = subprocess.run([installed, in_workspace("a.json"), "--output", "chart.png"], capture_output=True,
                               text=True, cwd=elsewhere, timeout=120)
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        self.assertEqual(os.listdir(elsewhere), ["chart.png"])

    def test_the_pages_the_help_texts_name_are_installed(self):
        # docs/ and the README in share/doc/simdspeed, and every page that a program's
        # --help names, with the place it is installed in, among them.
        if not BUILD:
            self.skipTest("no build directory to install (--install)")
        prefix = tempfile.mkdtemp(dir=workspace)
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], stdout=subprocess.DEVNULL, check=True,
                       timeout=120)
        installed = os.path.join(prefix, "share", "doc", "simdspeed")
        source = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "docs")
        self.assertEqual(sorted(os.listdir(installed)), sorted(os.listdir(source) + ["README.md"]))
        programs = [name for name in ("simdspeed-chart", "simdspeed-stats", "simdspeed-inspect")
                    if os.path.exists(os.path.join(prefix, "bin", name))]
        self.assertIn("simdspeed-chart", programs)
        for program in programs:
            with self.subTest(program):
                shown = subprocess.run([os.path.join(prefix, "bin", program), "--help"], capture_output=True,
                                       text=True, timeout=120)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                text = " ".join(shown.stdout.split())
                self.assertIn("share/doc/simdspeed", text)
                pages = set(re.findall(r"\b([a-z]+\.md)\b", text))
                self.assertTrue(pages, shown.stdout)
                for page in pages:
                    self.assertTrue(os.path.isfile(os.path.join(installed, page)), page)


# ROW[/compiled][/bits:W]/elements:N/..., a form on one thread.
FORM_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/(?P<compiled>compiled/)?(?:bits:(?P<bits>\d+)/)?"
                       r"elements:(?P<elements>\d+)/(?!threads:|phase:)")
INTERVAL_LINE_START = "[low, high]: the interval meant to hold the next run's median"
FEWER_LINE = "intervals need 3 repetitions: none where a benchmark has fewer"
INTERVAL_CELL = re.compile(r"^(?P<median>[\d.]+) \[(?P<low>-?[\d.]+), (?P<high>-?[\d.]+)\](?P<wide>~?)$")


def form_entries(document):
    """(row, bits, compiled, elements) -> the iteration entries of that form on one thread."""
    found = collections.defaultdict(list)
    for entry in document["benchmarks"]:
        match = FORM_NAME.match(entry["run_name"] + "/")
        if entry["run_type"] == "iteration" and match:
            found[(match["row"], int(match["bits"] or 128), bool(match["compiled"]),
                   int(match["elements"]))].append(entry)
    return found


def quoted_values(document, column, row, elements):
    """The values of each repetition of which a --table JSON column quotes the
    median at that row and size, and that median: the file's own, or a derived
    speedup's from the median of its anchor (a wider form's: the 128-bit speedup
    times each over_128; a compiled form's: the hand-written speedup at its width
    over each packed_over_compiled, the figure quoted over their median)."""
    forms, bits, compiled = form_entries(document), column["bits"], column["compiled"]

    def values(bits, compiled, counter):
        return [entry[counter] for entry in forms.get((row, bits, compiled, elements), [])]
    anchor = values(128, False, "speedup")
    if column["counter"] == "speedup" and bits != 128 and anchor:
        derived = [statistics.median(anchor) * ratio for ratio in values(bits, False, "over_128")]
        return derived, statistics.median(derived)
    if column["counter"] == "compiled_speedup" and anchor and (bits == 128 or values(bits, False, "over_128")):
        base = statistics.median(anchor) * (statistics.median(values(bits, False, "over_128")) if bits != 128 else 1)
        ratios = values(bits, True, "packed_over_compiled")
        return [base / ratio for ratio in ratios], base / statistics.median(ratios)
    own = values(bits, compiled, column["counter"])
    return own, statistics.median(own) if own else None


def json_table(*arguments):
    shown = chart(*arguments, "--table", "--table-format", "json")
    assert shown.returncode == 0, shown.stderr
    return json.loads(shown.stdout)


def figure_columns(document):
    """The JSON table's columns of figures (not ratios of two runs)."""
    return [column for column in document["columns"] if column["over"] is None]


def no_intervals_under_the_best(test, name, path, *metric):
    """Under --statistic best, the table's title says there are no intervals and why,
    and neither the table, its JSON nor the chart has one."""
    shown = chart(path, *metric, "--table", "--statistic", "best")
    test.assertEqual(shown.returncode, 0, shown.stderr)
    test.assertIn("best: no intervals: an interval is meant to hold the next run's median", unwrapped(shown))
    test.assertNotIn("[", "\n".join(table_columns(shown)))
    test.assertNotIn("intervals", json_table(path, *metric, "--statistic", "best"))
    root = draw_svg(name, path, *metric, "--statistic", "best")
    test.assertFalse([item for item in root.iter() if (item.get("id") or "").startswith(("interval-", "wide-"))])


def spread_out(document, prefix, counter):
    """The document with the counter of the benchmark (its run name's prefix) spread out:
    its first repetition's value times 1, 1.1, 1.2, ... in its repetitions, a tenth
    apart however steady or noisy the machine that measured them was."""
    def change(copied):
        entries = [entry for entry in copied["benchmarks"]
                   if entry["run_type"] == "iteration" and entry["run_name"].startswith(prefix)]
        for entry in entries:
            entry[counter] = entries[0][counter] * (1 + 0.1 * entry["repetition_index"])
    return changed(document, change)


class IntervalTest(unittest.TestCase):
    """The interval meant to hold the next run's median, of each figure the chart
    quotes, drawn and tabled; wide ones marked; two runs compared with their noise."""

    @classmethod
    def setUpClass(cls):
        cls.intervals = chart_module("intervals")
        cls.path = in_workspace("intervals.json")

    def test_the_statistic_on_the_table_of_samples(self):
        cases = read_json(INTERVAL_CASES)
        self.assertEqual(list(self.intervals.T_QUANTILES_0_95), cases["t_quantiles_0_95"])
        self.assertEqual(self.intervals.LEAST_REPETITIONS, cases["least_repetitions"])
        for case in cases["cases"]:
            with self.subTest(case["case"]):
                found = self.intervals.interval(case["samples"])
                if case["interval"] is None:
                    self.assertIsNone(found)
                else:
                    for got, expected in zip(found, case["interval"]):
                        self.assertAlmostEqual(got, expected, delta=1e-12)
        self.assertEqual(self.intervals.t_quantile(31), 1.645)

    def test_wide_and_differs_rules(self):
        # (interval, wide): wide above 10% of the median, the interval's centre
        wide = [(None, False), ((2.375, 2.625), False), ((2.37, 2.63), True), ((1.0, 1.0), False),
                ((3.2569822202571723, 4.143017779742828), True), ((-0.5, 0.5), False)]
        for bounds, expected in wide:
            with self.subTest(bounds=bounds):
                self.assertEqual(self.intervals.is_wide(bounds), expected)
        # (interval, the figure's median, wide): of the median where it is given, an
        # asymmetric interval's (a pool's) not its centre
        of_median = [((1.0, 1.105), 1.0, True), ((1.0, 1.105), 1.105, False), ((1.0, 1.0999), 1.0, False),
                     ((2.375, 2.625), 2.5, False), (None, 1.0, False), ((-0.5, 0.5), 0.0, False)]
        for bounds, median, expected in of_median:
            with self.subTest(bounds=bounds, median=median):
                self.assertEqual(self.intervals.is_wide(bounds, median), expected)
        # (first, later, differ): only intervals apart differ; touching ones do not
        differ = [((1.0, 2.0), (1.5, 2.5), False), ((1.0, 2.0), (2.0, 3.0), False), ((1.0, 2.0), (2.01, 3.0), True),
                  ((2.01, 3.0), (1.0, 2.0), True), ((1.0, 4.0), (2.0, 3.0), False), ((2.0, 3.0), (1.0, 4.0), False),
                  (None, (1.0, 2.0), None), ((1.0, 2.0), None, None)]
        for first, later, expected in differ:
            with self.subTest(first=first, later=later):
                self.assertEqual(self.intervals.differ(first, later), expected)

    def test_each_figure_has_the_interval_of_the_values_it_is_the_median_of(self):
        for metric in ("speedup", "cycles"):
            with self.subTest(metric=metric):
                document = json_table(self.path, "--metric", metric)
                self.assertEqual(document["intervals"], {"statistic": "next-run median, 90%",
                                                         "least_repetitions": 3, "wide_above": 0.1})
                checked = set()
                for record in document["rows"]:
                    wide = []
                    for column in figure_columns(document):
                        values, median = quoted_values(run_intervals, column, record["row"], record["elements"])
                        if not isinstance(record[column["name"]], float):
                            self.assertEqual((record[column["low"]], record[column["high"]]), (None, None))
                            continue
                        self.assertEqual(len(values), INTERVAL_REPETITIONS)
                        expected = self.intervals.interval(values)
                        self.assertAlmostEqual(record[column["name"]], median, delta=1e-9)
                        self.assertAlmostEqual(record[column["low"]], expected[0], delta=1e-9)
                        self.assertAlmostEqual(record[column["high"]], expected[1], delta=1e-9)
                        checked.add((column["bits"], column["compiled"], column["counter"]))
                        if self.intervals.is_wide(expected):
                            wide.append(column["name"])
                    self.assertEqual(record["wide"], wide)
                # Every width's hand-written and compiled forms, their speedups derived or not.
                self.assertEqual({(bits, compiled) for bits, compiled, _ in checked},
                                 {(bits, compiled) for bits in (128, 256, 512) for compiled in (False, True)})

    def test_every_format_prints_the_intervals(self):
        shown = {kind: chart(self.path, "--table", "--table-format", kind) for kind in ("text", "csv", "markdown")}
        for kind, result in shown.items():
            self.assertEqual(result.returncode, 0, (kind, result.stderr))
        document = json_table(self.path)
        self.assertTrue(table_title(shown["text"])[1].startswith(INTERVAL_LINE_START), table_title(shown["text"]))
        columns, lines = merged_table(shown["text"])
        names = [column["name"] for column in document["columns"]]
        header, *rows = parsed_csv(shown["csv"])
        self.assertEqual(header[:4], ["row", "elements", "working_set", "level"])
        self.assertEqual(header[4:], [name for column in names for name in (column, f"{column} low", f"{column} high")]
                         + ["wide", "two_modes"])
        self.assertEqual(markdown_table(shown["markdown"])[1], lines, "the text table's cells")
        for cells, csv_cells, record in zip(lines, rows, document["rows"]):
            for column, text in zip(columns[4:], cells[4:]):
                with self.subTest(row=record["row"], elements=record["elements"], column=column):
                    self.assertEqual(column, names[columns[4:].index(column)])
                    if text == "none":
                        continue
                    parts = INTERVAL_CELL.match(text)
                    self.assertTrue(parts, text)
                    for part, key in (("median", column), ("low", f"{column} low"), ("high", f"{column} high")):
                        self.assertAlmostEqual(float(parts[part]), record[key], delta=0.0005)
                        self.assertEqual(float(csv_cells[header.index(key)]), record[key])
                    self.assertEqual(parts["wide"] == "~", column in record["wide"])

    def test_below_three_repetitions_it_says_so_once(self):
        # (what, the inputs, the words after the line's own)
        cases = [("one run of 2", [in_workspace("a.json")], ""),
                 ("a run of 2 beside one of 4", [in_workspace("a.json"), self.path], " (run 1)")]
        for what, inputs, which in cases:
            with self.subTest(what):
                shown = chart(*inputs, "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(unwrapped(shown).count("intervals need 3 repetitions"), 1, shown.stdout)
                self.assertIn(FEWER_LINE + which + "\n", unwrapped(shown))
                footer = " ".join(texts(element(draw_svg(f"fewer-{len(inputs)}", *inputs), "footer")))
                self.assertEqual(footer.count("intervals need 3 repetitions"), 1, footer)
        alone = chart(in_workspace("a.json"), "--table", "--table-format", "csv")
        self.assertFalse([name for name in parsed_csv(alone)[0] if name.endswith((" low", " high"))])
        self.assertNotIn("[", chart(in_workspace("a.json"), "--table").stdout)
        self.assertNotIn("intervals need", chart(self.path, "--table").stdout)

    def test_under_the_best_there_are_none_and_the_title_says_why(self):
        no_intervals_under_the_best(self, "intervals-best", self.path)

    def test_the_chart_draws_each_interval_and_rings_a_wide_one(self):
        path = write_json("intervals-spread.json", spread_out(run_intervals, "ADDPS/elements:2000/", "speedup"))
        document = json_table(path)
        self.assertIn(figure_columns(document)[0]["name"], [record for record in document["rows"]
                                                            if record["row"] == "ADDPS"][0]["wide"])
        root = draw_svg("intervals-spread", path)
        groups = {item.get("id"): item for item in root.iter() if (item.get("id") or "").startswith(("interval-", "wide-"))}
        for column in figure_columns(document):
            if column["series"] in ("256/128", "512/128") or column["series"].endswith("/compiled"):
                continue  # tabled only
            for row in ("ADDPS", "PSADBW"):
                with self.subTest(row=row, series=column["series"]):
                    suffix = column["series"].replace(" ", "-")
                    records = [record for record in document["rows"] if record["row"] == row
                               and isinstance(record[column["name"]], float)]
                    bars = groups[f"interval-{row}-{suffix}"]
                    self.assertEqual(len(list(bars.iter(SVG + "path"))), len(records))
                    wide = [record for record in records if column["name"] in record["wide"]]
                    ring = groups.get(f"wide-{row}-{suffix}")
                    self.assertEqual(len(list(ring.iter(SVG + "use"))) if ring is not None else 0, len(wide))
        footer = " ".join(texts(element(root, "footer")))
        self.assertIn("bars: the interval meant to hold the next run's median (90%); a hollow ring: wide", footer)

    def test_two_runs_say_which_figures_differ_beyond_their_noise(self):
        # PSADBW's 128-bit speedup, and so every speedup derived from it, made faster by
        # twice the widest of its figures' high over low: their intervals then stand apart.
        alone = json_table(self.path)
        factor = 2 * max(record[column["high"]] / record[column["low"]] for record in alone["rows"]
                         if record["row"] == "PSADBW" for column in figure_columns(alone)
                         if isinstance(record[column["low"]], float) and record[column["low"]] > 0)

        def faster(document):
            for entry in document["benchmarks"]:
                if entry["run_type"] == "iteration" and entry["run_name"].startswith("PSADBW/") \
                        and "speedup" in entry and "/bits:" not in entry["run_name"]:
                    entry["speedup"] *= factor
        later = write_json("intervals-faster.json", changed(run_intervals, faster))
        document = json_table(self.path, later)
        ratios = [column for column in document["columns"] if column["over"] is not None]
        self.assertTrue(ratios)
        verdicts = []
        for record in document["rows"]:
            for column in ratios:
                with self.subTest(row=record["row"], elements=record["elements"], column=column["name"]):
                    first, other = (next(one for one in figure_columns(document) if one["run"] == run
                                         and one["series"] == column["series"]) for run in (column["over"], column["run"]))
                    bounds = [(record[one["low"]], record[one["high"]]) for one in (first, other)]
                    if None in bounds[0] + bounds[1]:
                        self.assertIsNone(record[column["differs"]])
                        continue
                    self.assertEqual(record[column["differs"]], bounds[0][1] < bounds[1][0] or bounds[1][1] < bounds[0][0])
                    # The row made faster differs, in each width's figure (but where its interval
                    # reaches 0); the other is the same run.
                    if record["row"] == "ADDPS" or bounds[0][0] > 0:
                        self.assertEqual(record[column["differs"]], record["row"] == "PSADBW")
                    verdicts.append(record[column["differs"]])
        self.assertEqual(document["differ"], {"figures": len(verdicts), "differ": sum(verdicts)})
        text = chart(self.path, later, "--table")
        self.assertIn(f"{sum(verdicts)} of {len(verdicts)} figures differ beyond their noise", table_title(text)[2])
        _, lines = merged_table(text)
        self.assertEqual(sum(cell.endswith(" differs") for line in lines for cell in line), sum(verdicts))

    def test_the_companions_intervals_agree_where_the_file_has_them(self):
        aggregates = {(entry["run_name"], entry["aggregate_name"]): entry for entry in run_intervals["benchmarks"]
                      if entry["run_type"] == "aggregate" and entry.get("aggregate_name") in ("interval_low",
                                                                                              "interval_high")}
        if not aggregates:
            self.skipTest("the file has no interval_low and interval_high aggregates")
        document = json_table(self.path, "--metric", "cycles")
        for record in document["rows"]:
            name = f"{record['row']}/elements:{record['elements']}/iterations:1/manual_time"
            for column in figure_columns(document):
                if column["bits"] == 128 and not column["compiled"] and (name, "interval_low") in aggregates:
                    for bound in ("low", "high"):
                        self.assertAlmostEqual(record[column[bound]],
                                               aggregates[(name, f"interval_{bound}")][column["counter"]], delta=1e-9)


class CompareTest(unittest.TestCase):
    def test_compare_has_a_line_for_every_run(self):
        compared = subprocess.run(
            [sys.executable, COMPARE, "--no-color", "benchmarks",
             in_workspace("a.json"), in_workspace("b.json")],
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


# The threads table's columns: the counter each quotes on a 128-bit line and on a
# wider form's (None: none there), and its unit; and the column of each series the
# threads chart draws.
THREADS_TABLE_COUNTERS = {"SSE Gop/s": ("SSE", "packed", 1e9), "NON Gop/s": ("NON", None, 1e9),
                          "speedup": ("speedup", "speedup", 1.0), "over 128": (None, "over_128", 1.0),
                          "SSE scaling": ("SSE_scaling", "packed_scaling", 1.0),
                          "NON scaling": ("NON_scaling", None, 1.0),
                          "SSE GB/s": ("SSE_bytes_per_second", "packed_bytes_per_second", 1e9),
                          "NON GB/s": ("NON_bytes_per_second", None, 1e9)}
THREADS_DRAWN = {"packed": "SSE Gop/s", "scalar": "NON Gop/s", "speedup": "speedup"}
DIFFER_ON_THREADS = ("figures differ beyond their noise: \"differs\" after a later run's figure whose interval "
                     "does not overlap the first run's")


def threads_key(record):
    """(row, bits, elements, threads) of a line of the JSON threads table."""
    return record["row"], record.get("bits", 128), int(record["elements"]), int(record["threads"])


class ThreadsIntervalTest(unittest.TestCase):
    """The intervals of the figures of the rows on threads, tabled and drawn as the
    working-set charts' are, two runs compared by them, and the page of files of
    rows on threads: a real run of enough repetitions, and copies of it changed."""

    @classmethod
    def setUpClass(cls):
        if not run_threads_intervals:
            raise unittest.SkipTest("one core is allowed here: no rows on several threads")
        cls.intervals = chart_module("intervals")
        cls.path = in_workspace("threads-intervals.json")
        cls.entries = iterations(run_threads_intervals)

    def repetitions_of(self, key, column):
        """The values of each repetition of which the column quotes the median on the
        line of that key (none where it quotes none, or a scaling on one thread, 1 by
        definition), in the column's unit: the file's own, a wider form's speedup the
        128-bit one's median on as many threads times each over_128."""
        row, bits, elements, threads = key
        narrow, wide, unit = THREADS_TABLE_COUNTERS[column]
        counter = narrow if bits == 128 else wide
        if counter is None or (threads == 1 and counter.endswith("_scaling")):
            return [], counter
        if counter == "speedup" and bits != 128:
            base = statistics.median(entry["speedup"] for entry in self.entries[(row, 128, elements, threads)])
            return [base * entry["over_128"] / unit for entry in self.entries[key]], counter
        return [entry[counter] / unit for entry in self.entries[key]], counter

    def test_each_figure_has_the_interval_of_the_values_it_is_the_median_of(self):
        document = json_table(self.path, "--metric", "threads")
        self.assertEqual(document["intervals"], {"statistic": "next-run median, 90%", "least_repetitions": 3,
                                                 "wide_above": 0.1})
        # What simdspeed-stats says of the same figures: its interval_low and interval_high aggregates.
        aggregates = {(entry["run_name"], entry["aggregate_name"]): entry
                      for entry in run_threads_intervals["benchmarks"] if entry["run_type"] == "aggregate"
                      and entry.get("aggregate_name") in ("interval_low", "interval_high")}
        checked, told = set(), 0
        for record in document["rows"]:
            key, wide = threads_key(record), []
            for column in document["columns"]:
                with self.subTest(key=key, column=column["name"]):
                    values, counter = self.repetitions_of(key, column["name"])
                    if not values:
                        self.assertEqual((record[column["low"]], record[column["high"]]), (None, None))
                        continue
                    self.assertEqual(len(values), INTERVAL_REPETITIONS)
                    expected = self.intervals.interval(values)
                    self.assertAlmostEqual(record[column["name"]], statistics.median(values), delta=1e-9)
                    self.assertAlmostEqual(record[column["low"]], expected[0], delta=1e-9)
                    self.assertAlmostEqual(record[column["high"]], expected[1], delta=1e-9)
                    checked.add((column["name"], key[1]))
                    if self.intervals.is_wide(expected):
                        wide.append(column["name"])
                    unit = THREADS_TABLE_COUNTERS[column["name"]][2]
                    name = self.entries[key][0]["run_name"]
                    if (name, "interval_low") in aggregates and counter in aggregates[(name, "interval_low")]:
                        told += 1
                        for bound, value in (("low", expected[0]), ("high", expected[1])):
                            self.assertAlmostEqual(aggregates[(name, f"interval_{bound}")][counter] / unit, value,
                                                   delta=1e-9 * max(1.0, abs(value)))
            self.assertEqual(record["wide"], wide)
        # Every column, of the 128-bit lines and the wider form's where the file has them.
        self.assertEqual({name for name, bits in checked if bits == 128}, set(THREADS_TABLE_COUNTERS) - {"over 128"})
        if any(bits != 128 for _, bits, _, _ in self.entries):
            self.assertEqual({name for name, bits in checked if bits != 128},
                             {name for name, (_, wide, _) in THREADS_TABLE_COUNTERS.items() if wide})
        if any(run_type == "interval_low" for _, run_type in aggregates):
            self.assertGreater(told, 0)

    def test_every_format_prints_the_intervals(self):
        shown = {kind: chart(self.path, "--metric", "threads", "--table", "--table-format", kind)
                 for kind in ("text", "csv", "markdown")}
        for kind, result in shown.items():
            self.assertEqual(result.returncode, 0, (kind, result.stderr))
        document = json_table(self.path, "--metric", "threads")
        title = table_title(shown["text"])
        self.assertEqual(sum(line.startswith(INTERVAL_LINE_START) for line in title), 1, title)
        self.assertLessEqual(max(map(len, shown["text"].stdout.splitlines())), 120)
        self.assertTrue(fixed_width(shown["text"]))
        columns, lines = merged_table(shown["text"])
        keys, names = document["keys"], [column["name"] for column in document["columns"]]
        self.assertEqual(columns[len(keys):], names)
        header, *rows = parsed_csv(shown["csv"])
        self.assertEqual(header, keys + [name for column in names for name in (column, f"{column} low",
                                                                               f"{column} high")]
                         + ["wide", "two_modes"])
        self.assertEqual(markdown_table(shown["markdown"]), (columns, lines), "the text table's cells")
        self.assertEqual(len(lines), len(document["rows"]))
        bounded = 0
        for cells, csv_cells, record in zip(lines, rows, document["rows"]):
            for column, text in zip(names, cells[len(keys):]):
                with self.subTest(key=threads_key(record), column=column):
                    if text == "-":
                        self.assertIsNone(record[column])
                        continue
                    parts = INTERVAL_CELL.match(text)
                    if record[f"{column} low"] is None:
                        self.assertIsNone(parts, text)  # a scaling on one thread: 1, no interval
                        self.assertAlmostEqual(float(text), record[column], delta=0.0005)
                        continue
                    self.assertTrue(parts, text)
                    bounded += 1
                    for part, name in (("median", column), ("low", f"{column} low"), ("high", f"{column} high")):
                        self.assertAlmostEqual(float(parts[part]), record[name], delta=0.0005)
                        self.assertEqual(float(csv_cells[header.index(name)]), record[name])
                    self.assertEqual(parts["wide"] == "~", column in record["wide"])
        self.assertGreater(bounded, 0)

    def test_below_three_repetitions_it_says_so_once(self):
        # (what, the inputs, the words after the line's own)
        cases = [("one run of 2", [in_workspace("threads.json")], ""),
                 ("a run of 2 beside one of 4", [in_workspace("threads.json"), self.path], " (run 1)")]
        for index, (what, inputs, which) in enumerate(cases):
            with self.subTest(what):
                shown = chart(*inputs, "--metric", "threads", "--table")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(unwrapped(shown).count("intervals need 3 repetitions"), 1, shown.stdout)
                self.assertIn(FEWER_LINE + which + "\n", unwrapped(shown))
                root = draw_svg(f"threads-fewer-{index}", *inputs, "--metric", "threads")
                footer = " ".join(texts(element(root, "footer")))
                self.assertEqual(footer.count("intervals need 3 repetitions"), 1, footer)
        alone = [in_workspace("threads.json"), "--metric", "threads", "--table"]
        self.assertFalse([name for name in parsed_csv(chart(*alone, "--table-format", "csv"))[0]
                          if name.endswith((" low", " high", " differs"))])
        self.assertNotIn("[", "\n".join(table_columns(chart(*alone))))
        self.assertNotIn("intervals need", chart(self.path, "--metric", "threads", "--table").stdout)
        root = draw_svg("threads-fewer-alone", in_workspace("threads.json"), "--metric", "threads")
        self.assertFalse([item for item in root.iter() if (item.get("id") or "").startswith(("interval-", "wide-"))])

    def test_under_the_best_there_are_none_and_the_title_says_why(self):
        no_intervals_under_the_best(self, "threads-intervals-best", self.path, "--metric", "threads")

    def test_the_chart_draws_each_interval_and_rings_a_wide_one(self):
        path = write_json("threads-intervals-spread.json",
                          spread_out(run_threads_intervals, "ADDPS/elements:2000/threads:2/", "SSE"))
        document = json_table(path, "--metric", "threads")
        (spread_line,) = [record for record in document["rows"] if threads_key(record) == ("ADDPS", 128, 2000, 2)]
        self.assertIn("SSE Gop/s", spread_line["wide"])
        # Each series' bars and rings: interval-ROW[-N-bit]-PHASE-LEVEL, as its dots are named.
        bars, rings = collections.Counter(), collections.Counter()
        for record in document["rows"]:
            row, bits, _, _ = threads_key(record)
            for phase, column in THREADS_DRAWN.items():
                if record[column] is not None and record[f"{column} low"] is not None:
                    series = f"{row}{f'-{bits}-bit' if bits != 128 else ''}-{phase}-" \
                        + re.sub(r"[^A-Za-z0-9.]+", "", record["level"])
                    bars[f"interval-{series}"] += 1
                    rings[f"wide-{series}"] += column in record["wide"]
        root = draw_svg("threads-intervals-spread", path, "--metric", "threads")
        groups = {item.get("id"): item for item in root.iter()
                  if (item.get("id") or "").startswith(("interval-", "wide-"))}
        self.assertEqual({name: len(list(item.iter(SVG + "path"))) for name, item in groups.items()
                          if name.startswith("interval-")}, dict(bars))
        self.assertEqual({name: len(list(item.iter(SVG + "use"))) for name, item in groups.items()
                          if name.startswith("wide-")}, {name: count for name, count in rings.items() if count})
        footer = " ".join(texts(element(root, "footer")))
        self.assertIn("bars: the interval meant to hold the next run's median (90%); a hollow ring: wide", footer)

    def test_two_runs_say_which_figures_differ_beyond_their_noise(self):
        # The 128-bit packed rates at the L1d size, on every thread count, made all but
        # the same in every repetition (a thousandth apart) and twice the highest end of
        # their intervals: their intervals then stand apart, however loaded the machine
        # that measured them was; every other figure is the same run's.
        alone = json_table(self.path, "--metric", "threads")
        rate = 2e9 * max(record["SSE Gop/s high"] for record in alone["rows"]
                         if threads_key(record)[1:3] == (128, 2000))

        def faster(document):
            entries = [entry for entry in document["benchmarks"]
                       if entry["run_type"] == "iteration" and entry["run_name"].startswith("ADDPS/elements:2000/")]
            for index, entry in enumerate(entries):
                entry["SSE"] = rate * (1 + 1e-3 * index)
        later = write_json("threads-intervals-faster.json", changed(run_threads_intervals, faster))
        arguments = [self.path, later, "--metric", "threads", "--label", "before", "--label", "after"]
        document = json_table(*arguments)
        firsts = {threads_key(record): record for record in document["rows"] if record["run"] == "before"}
        verdicts = []
        for record in document["rows"]:
            key = threads_key(record)
            for column in document["columns"]:
                with self.subTest(key=key, run=record["run"], column=column["name"]):
                    if record["run"] == "before":
                        self.assertIsNone(record[column["differs"]])
                        continue
                    bounds = [(one[column["low"]], one[column["high"]]) for one in (firsts[key], record)]
                    if None in bounds[0] + bounds[1]:
                        self.assertIsNone(record[column["differs"]])
                        continue
                    self.assertEqual(record[column["differs"]],
                                     bounds[0][1] < bounds[1][0] or bounds[1][1] < bounds[0][0])
                    self.assertEqual(record[column["differs"]],
                                     column["name"] == "SSE Gop/s" and key[1:3] == (128, 2000))
                    verdicts.append(record[column["differs"]])
        self.assertEqual(sum(verdicts), len(THREAD_COUNTS[:2]))
        self.assertEqual(document["differ"], {"figures": len(verdicts), "differ": sum(verdicts)})
        header = parsed_csv(chart(*arguments, "--table", "--table-format", "csv"))[0]
        for column in document["columns"]:
            at = header.index(column["name"])
            self.assertEqual(header[at + 1:at + 4], [column["low"], column["high"], column["differs"]])
        text = chart(*arguments, "--table")
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertIn(f"{sum(verdicts)} of {len(verdicts)} {DIFFER_ON_THREADS}", "\n".join(table_title(text)))
        _, lines = merged_table(text)
        self.assertEqual(sum(cell.endswith(" differs") for line in lines for cell in line), sum(verdicts))

    def test_the_page_of_rows_on_threads_holds_their_chart_and_table(self):
        alone = write_json("threads-alone.json", keeping(run_threads_intervals, lambda name: "/threads:" in name))
        # (what, the arguments, whether the page has the working sets' part, and the threads')
        cases = [("rows on one thread and on threads", [self.path], True, True),
                 ("rows on threads alone", [alone], False, True),
                 ("two runs on threads", [in_workspace("threads.json"), self.path], True, True),
                 ("one of two runs without threads", [self.path, in_workspace("a.json")], True, False),
                 ("--metric threads, a run without threads", [in_workspace("a.json"), "--metric", "threads"], True,
                  False)]
        for index, (what, arguments, working_sets, threads) in enumerate(cases):
            with self.subTest(what):
                text = written_page(f"threads-page-{index}.html", *arguments)
                parsed = PageParser(text, "threads")
                stands_alone(self, text, parsed)
                self.assertEqual(("chart-speedup" in parsed.charts, 'id="working-sets"' in text),
                                 (working_sets, working_sets))
                # The threads' chart and table, each in its section, each in the contents.
                self.assertEqual([anchor in parsed.charts + parsed.ids and f'href="#{anchor}"' in text
                                  for anchor in ("chart-threads", "threads-table")], [threads, threads])
                if not threads:
                    self.assertEqual(parsed.rows, [])
                    continue
                header, *lines = parsed.rows
                tabled = chart(*arguments, "--metric", "threads", "--table", "--table-format", "markdown")
                self.assertEqual((header, lines), markdown_table(tabled), "the table's cells")
                self.assertIn('<th scope="row">', text)
                if index == 0:
                    self.assertTrue([cell for line in lines for cell in line if INTERVAL_CELL.match(cell)])
                    # --metric threads changes nothing of the page.
                    self.assertEqual(written_page("threads-page-metric.html", *arguments, "--metric", "threads"), text)


class PageTables(html.parser.HTMLParser):
    """What a page says in its summary and tables: the summary's paragraphs, the
    text of each heading by its id, the contents' anchors, and each table by its
    id, a list of lines, each of its cells as (tag, scope, text)."""

    def __init__(self, text):
        super().__init__()
        self.summary, self.headings, self.contents, self.tables = [], {}, [], {}
        self.in_summary = self.in_nav = False
        self.paragraph = self.heading = self.table = self.line = None
        self.feed(text)

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag in ("h2", "h3") and "id" in attributes:
            self.heading = attributes["id"]
            self.headings[self.heading] = ""
            self.in_summary = attributes["id"] == "summary"
        self.in_nav = self.in_nav or tag == "nav"
        if self.in_nav and tag == "a":
            self.contents.append(attributes["href"].lstrip("#"))
        if self.in_summary and tag == "p":
            self.paragraph = ""
        if tag == "table":
            self.table = attributes.get("id")
            self.tables[self.table] = []
        if self.table is not None and tag == "tr":
            self.line = []
        if self.line is not None and tag in ("th", "td"):
            self.line.append((tag, attributes.get("scope"), ""))

    def handle_endtag(self, tag):
        if tag in ("h2", "h3"):
            self.heading = None
        if tag == "nav":
            self.in_nav = False
        if tag == "section":
            self.in_summary = False
        if tag == "p" and self.paragraph is not None:
            self.summary.append(self.paragraph)
            self.paragraph = None
        if tag == "tr" and self.line is not None:
            self.tables[self.table].append(self.line)
            self.line = None
        if tag == "table":
            self.table = None

    def handle_data(self, data):
        if self.heading is not None:
            self.headings[self.heading] += data
        if self.paragraph is not None:
            self.paragraph += data
        if self.line:
            tag, scope, text = self.line[-1]
            self.line[-1] = (tag, scope, text + data)


def other_gains(document, factors, scale=3):
    """The document as another machine wrote it: another processor, caches scale
    times as large and the sizes of its cache levels (not the report's) scale times
    the elements, and each row's 128-bit speedup (which its wider and compiled
    forms' are derived from) times its factor in every repetition."""
    levels = levels_of(document)

    def change(copied):
        copied[OBJECT]["machine"]["processor"] = "Other CPU"
        for cache in copied[OBJECT]["caches"]:
            cache["bytes"] *= scale
        for size in copied[OBJECT]["sizes"]:
            if size["level"] != "report":
                size.update(elements=size["elements"] * scale, bytes=size["bytes"] * scale)
        for entry in copied["benchmarks"]:
            row = entry["run_name"].split("/")[0]
            elements = int(re.search(r"/elements:(\d+)/", entry["run_name"] + "/")[1])
            if levels.get((row, elements), "report") != "report":
                for key in ("name", "run_name"):
                    entry[key] = entry[key].replace(f"elements:{elements}/", f"elements:{elements * scale}/", 1)
                if "working_set" in entry:
                    entry["working_set"] *= scale
            if entry["run_type"] == "iteration" and "speedup" in entry:
                entry["speedup"] *= factors[row]
    return changed(document, change)


def as_memory(document):
    """The document with each row's report's size told as its memory level, and its
    memory size as the report's: its wider forms, measured at the report's size, read from memory."""
    def change(copied):
        for size in copied[OBJECT]["sizes"]:
            size["level"] = {"report": "memory", "memory": "report"}.get(size["level"], size["level"])
    return changed(document, change)


def compared_machine(document=None, name="page-other-gains.json"):
    """The intervals' run (or the document) as another machine wrote it, whose ADDPS gains more and PSADBW less."""
    return write_json(name, other_gains(document or run_intervals, {"ADDPS": 1.5, "PSADBW": 0.6}))


def steady(document):
    """The document with each benchmark's 128-bit speedup all but the same in every
    repetition (its median, a thousandth apart): two runs' intervals of it then stand
    apart by their factor, however loaded the machine that measured it was."""
    def change(copied):
        entries = collections.defaultdict(list)
        for entry in copied["benchmarks"]:
            if entry["run_type"] == "iteration" and "speedup" in entry:
                entries[entry["run_name"]].append(entry)
        for same in entries.values():
            median = statistics.median(entry["speedup"] for entry in same)
            for index, entry in enumerate(same):
                entry["speedup"] = median * (1 + 1e-3 * index)
    return changed(document, change)


def one_row():
    """The intervals' run of ADDPS alone."""
    return write_json("page-one-row.json", keeping(run_intervals, lambda name: name.startswith("ADDPS/")))


made_pages = {}  # the arguments -> the page's text, made once for the tests of the summary and the comparison


def page_of(name, *arguments):
    """written_page, made once for the arguments."""
    if arguments not in made_pages:
        made_pages[arguments] = written_page(name, *arguments)
    return made_pages[arguments]


def is_figure(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def speedup_columns(told, run):
    """The JSON table's columns of the run's speedups (each width's, hand-written and
    compiled), not their ratios to another width or run."""
    return [column for column in told["columns"] if column["run"] == run and column["over"] is None
            and "/" not in column["series"]]


def place_of(told):
    return "level" if "level" in told["keys"] else "elements"


def lines_at(told, level):
    """The JSON table's rows of that level, or of each row's smallest size (None) where it has no levels."""
    if level is None:
        return [record for index, record in enumerate(told["rows"])
                if record["row"] not in {earlier["row"] for earlier in told["rows"][:index]}]
    return [record for record in told["rows"] if record.get("level") == level]


def compared_figures(told):
    """(row, level or elements, series) -> (each run's figure, the later run's over the
    first's, its verdict) of each figure that some run quotes, of every series the
    JSON table compares between runs, the later runs' in run order."""
    labels = [run["label"] for run in told["runs"]]
    ratios = [column for column in told["columns"] if column["over"] is not None]
    found = collections.OrderedDict()
    for record in told["rows"]:
        for series in dict.fromkeys(column["series"] for column in ratios):
            own = [next(column for column in told["columns"] if column["run"] == label and column["over"] is None
                        and column["series"] == series) for label in labels]
            values = [record[column["name"]] for column in own]
            if not any(is_figure(value) for value in values):
                continue
            later = [column for column in ratios if column["series"] == series]
            found[(record["row"], str(record[place_of(told)]), series)] = (
                values, [record[column["name"]] for column in later],
                [record.get(column.get("differs")) if column.get("differs") else None for column in later])
    return found


def figure_text(value):
    """A figure as the page's tables print it, without its interval."""
    return "-" if value is None else value if value == "none" else f"{value:.3f}"


class PageSummaryTest(unittest.TestCase):
    """Every sentence of the page's summary against the figures it quotes, each
    recomputed from the JSON table of the same files."""
    LEVEL_WORDS = {"At L1d": "L1d", "From memory": "memory", "At the report's size": "report",
                   "At each row's smallest size": None}
    # (kind, the sentence's pattern)
    SENTENCES = [
        ("compared", r"(\d+) runs compared(?:, of one processor and compiler \((.+?)\))?: (.+)\."),
        ("differ", r"(\d+) of (\d+) figures differ beyond their noise: (\d+) higher on run 2(?: \((.+)\))?, "
                   r"(\d+) lower\."),
        ("differ", r"(\d+) of (\d+) figures differ beyond their noise, each later run's against run 1"
                   r"(?: \((.+)\))?\."),
        ("differ", r"No figure has an interval \(too few repetitions\), so none can be said to differ beyond its "
                   r"noise\."),
        ("differ", r"Under the best repetition no figure has an interval, so none can be said to differ beyond its "
                   r"noise\."),
        ("gains of", r"The gains below are of run 1(?: \((.+)\))?\."),
        ("gains", r"(At L1d|From memory|At each row's smallest size), ([A-Z0-9]+) at (\d+) bits gains most: a "
                  r"speedup of ([\d.]+) over scalar code\."),
        ("wider", r"From memory no row gains (?:more than ([\d.]+) times|at 512 bits over 256 bits: at most "
                  r"([\d.]+) times)(?: at 512 bits over 256 bits)? \(([A-Z0-9]+)\)\."),
        ("compiled", r"(At L1d|At the report's size|At each row's smallest size), the compiler's loop comes within "
                     r"10% of the hand-written one for ((?:\d+ of \d+ rows at \d+ bits(?:, | and )?)+)"
                     r"(?:; it falls short at some width for ([A-Z0-9, ]+))?\."),
        ("wide", r"(\d+) of (\d+) figures(?: of the (\d+) runs)? have a wide interval \(more than 10% of their "
                 r"median\), not to be quoted alone; (?:every row (?:but ([A-Z0-9, ]+?) )?has one|these rows have "
                 r"one: ([A-Z0-9, ]+))\."),
        ("wide", r"None of the (\d+) figures(?: of the (\d+) runs)? with an interval has a wide one \(more than "
                 r"10% of its median\)\."),
        ("wide", r"No figure has an interval: the runs have too few repetitions \(3 at least\)\."),
        ("wide", r"Under the best repetition no figure has an interval: an interval is of a median\."),
    ]

    @classmethod
    def setUpClass(cls):
        cls.other, cls.one_row = compared_machine(), one_row()
        cls.memory = write_json("summary-memory.json", as_memory(run_wide))
        cls.report = write_json("summary-report.json", keeping(
            run_compiled, lambda name: "/compiled/" not in name or "/elements:100000/" in name))
        cls.bare = write_json("summary-bare.json", without_object(run_a))

    def cases(self):
        intervals = in_workspace("intervals.json")
        # (what, the arguments)
        return [("intervals", [intervals]), ("one row's intervals", [self.one_row]),
                ("wider forms from memory", [self.memory]),
                ("compiled forms at the report's size alone", [self.report]), ("no levels told", [self.bare]),
                ("the best repetition", [intervals, "--statistic", "best"]),
                ("two machines", [intervals, self.other]),
                ("two machines, the best repetition", [intervals, self.other, "--statistic", "best"]),
                ("two runs without intervals", [in_workspace("a.json"), in_workspace("b.json")]),
                ("three runs", [intervals, self.other, self.one_row])]

    def test_each_sentence_quotes_the_tables_figures(self):
        for index, (what, arguments) in enumerate(self.cases()):
            with self.subTest(what):
                told = json_table(*arguments)
                sentences = PageTables(page_of(f"summary-{index}.html", *arguments)).summary
                kinds = []
                for sentence in sentences:
                    matched = [(kind, re.fullmatch(pattern, sentence)) for kind, pattern in self.SENTENCES
                               if re.fullmatch(pattern, sentence)]
                    self.assertEqual(len(matched), 1, sentence)
                    kind, match = matched[0]
                    kinds.append(kind)
                    getattr(self, "check_" + kind.replace(" ", "_"))(match, told, sentence)
                self.assertEqual(collections.Counter(kinds), self.expected_kinds(told), sentences)

    def expected_kinds(self, told):
        """How many sentences of each kind the summary of that table says."""
        labels = [run["label"] for run in told["runs"]]
        hand = [column for column in speedup_columns(told, labels[0]) if not column["compiled"]]
        levels = ["L1d", "memory"] if "level" in told["keys"] else [None]
        kinds = collections.Counter(
            gains=sum(any(is_figure(record[column["name"]]) for record in lines_at(told, level) for column in hand)
                      for level in levels),
            wider=int(bool(self.wider_ratios(told))), compiled=int(bool(self.compiled_figures(told)[1])))
        if len(labels) > 1:
            kinds.update(["compared", "differ", "gains of"])
        if len(labels) == 1 or "intervals" in told:
            kinds["wide"] += 1
        return +kinds

    def check_compared(self, match, told, sentence):
        runs = told["runs"]
        self.assertEqual(int(match[1]), len(runs))
        machines = {machine_text(run["machine"]) for run in runs}
        self.assertEqual(match[2], machines.pop() if len(machines) == 1 else None)
        for run in runs:
            self.assertIn(run["label"], match[3])
            self.assertIn(run["file"], match[3])

    def check_differ(self, match, told, sentence):
        labels = [run["label"] for run in told["runs"]]
        if "intervals" not in told:
            self.assertEqual(sentence.startswith("Under the best"), told["statistic"] == "best", sentence)
            return
        self.assertEqual((int(match[1]), int(match[2])), (told["differ"]["differ"], told["differ"]["figures"]))
        # Of two runs the sentence names run 2, of more run 1, each by its label where that is not its number.
        index, named = (1, match[4]) if len(labels) == 2 else (0, match[3])
        self.assertEqual(named, None if labels[index] == f"run {index + 1}" else labels[index])
        if len(labels) == 2:
            ratios = [(record[column["name"]], record[column["differs"]]) for record in told["rows"]
                      for column in told["columns"] if column["over"] is not None]
            self.assertEqual((int(match[3]), int(match[5])), (sum(differs and ratio > 1 for ratio, differs in ratios),
                                                              sum(differs and ratio < 1 for ratio, differs in ratios)))

    def check_gains_of(self, match, told, sentence):
        label = told["runs"][0]["label"]
        self.assertEqual(match[1], None if label == "run 1" else label)

    def check_gains(self, match, told, sentence):
        hand = [column for column in speedup_columns(told, told["runs"][0]["label"]) if not column["compiled"]]
        figures = [(record[column["name"]], record["row"], column["bits"])
                   for record in lines_at(told, self.LEVEL_WORDS[match[1]]) for column in hand
                   if is_figure(record[column["name"]])]
        value, row, bits = max(figures)
        self.assertEqual((match[2], int(match[3]), match[4]), (row, bits, f"{value:.2f}"))

    def wider_ratios(self, told):
        """(512-bit speedup over 256-bit, row) of the first run's rows from memory."""
        hand = {column["bits"]: column["name"] for column in speedup_columns(told, told["runs"][0]["label"])
                if not column["compiled"]}
        if "level" not in told["keys"] or not {256, 512} <= set(hand):
            return []
        return [(record[hand[512]] / record[hand[256]], record["row"]) for record in lines_at(told, "memory")
                if is_figure(record[hand[512]]) and is_figure(record[hand[256]])]

    def check_wider(self, match, told, sentence):
        value, row = max(self.wider_ratios(told))
        self.assertEqual((match[1] or match[2], match[3]), (f"{value:.2f}", row))
        self.assertEqual(match[1] is not None, value > 1)

    def compiled_figures(self, told):
        """The level the summary quotes the compiled forms at (the first of L1d and the
        report's size where the first run has some), and bits -> (row, compiled, hand-written) there."""
        columns = speedup_columns(told, told["runs"][0]["label"])
        for level in (("L1d", "report") if "level" in told["keys"] else (None,)):
            records = lines_at(told, level)
            held = [column for column in columns if column["compiled"]
                    and any(is_figure(record[column["name"]]) for record in records)]
            if held:
                hand = {column["bits"]: column["name"] for column in columns if not column["compiled"]}
                pairs = {column["bits"]: [(record["row"], record[column["name"]], record[hand[column["bits"]]])
                                          for record in records if column["bits"] in hand
                                          and is_figure(record[column["name"]])
                                          and is_figure(record[hand[column["bits"]]])] for column in held}
                return level, {bits: found for bits, found in pairs.items() if found}
        return None, {}

    def check_compiled(self, match, told, sentence):
        level, pairs = self.compiled_figures(told)
        self.assertEqual(self.LEVEL_WORDS[match[1]], level)
        counts = [(int(bits), int(close), int(of)) for close, of, bits in re.findall(r"(\d+) of (\d+) rows at (\d+) bits",
                                                                                   match[2])]
        short = set()
        expected = []
        for bits, found in sorted(pairs.items()):
            close = [row for row, compiled, hand in found if compiled >= 0.9 * hand]
            expected.append((bits, len(close), len(found)))
            short |= {row for row, _, _ in found if row not in close}
        self.assertEqual(counts, expected)
        self.assertEqual(match[3].split(", ") if match[3] else [],
                         [row for row in dict.fromkeys(record["row"] for record in told["rows"]) if row in short])

    def check_wide(self, match, told, sentence):
        if "intervals" not in told:
            self.assertEqual(sentence.startswith("Under the best"), told["statistic"] == "best", sentence)
            self.assertTrue(sentence.startswith(("No figure", "Under the best")), sentence)
            return
        held = [(record["row"], column["name"]) for record in told["rows"] for column in told["columns"]
                if column.get("low") and record[column["low"]] is not None]
        wide = [(record["row"], name) for record in told["rows"] for name in record["wide"]]
        rows = list(dict.fromkeys(row for row, _ in wide))
        several = len(told["runs"]) if len(told["runs"]) > 1 else None
        if sentence.startswith("None"):
            self.assertEqual((int(match[1]), match[2] and int(match[2]), wide), (len(held), several, []))
            return
        self.assertEqual((int(match[1]), int(match[2]), match[3] and int(match[3])), (len(wide), len(held), several))
        every = list(dict.fromkeys(record["row"] for record in told["rows"]))
        if match[5]:
            self.assertEqual(match[5].split(", "), rows)
            self.assertFalse(len(every) > 2 and len(rows) * 2 > len(every), "most of many rows are named by the rest")
        else:
            # Most rows of more than two, named by those that have no wide figure.
            self.assertGreater(len(every), 2)
            self.assertGreater(len(rows) * 2, len(every))
            self.assertEqual(re.split(r", | and ", match[4]) if match[4] else [],
                             [row for row in every if row not in rows])


class PageSideBySideTest(unittest.TestCase):
    """The page's section of several runs: their machines in columns and each
    figure of the working-set table, of two runs with the table's ratio and verdict."""
    ROWS = ["file", "processor", "CPUID", "caches", "clock during the phases", "compiler", "build type", "pages"]

    @classmethod
    def setUpClass(cls):
        kept = steady(run_intervals)
        cls.inputs = [write_json("side-steady.json", kept), compared_machine(kept, "side-other-gains.json")]
        cls.documents = [read_json(path) for path in cls.inputs]

    def test_the_machines_stand_in_columns(self):
        tables = PageTables(page_of("side-machines.html", *self.inputs))
        self.assertIn("side-by-side", tables.contents)
        self.assertEqual(tables.headings["side-by-side"], "Machines side by side")
        labels = [run["label"] for run in json_table(*self.inputs)["runs"]]
        header, *lines = tables.tables["compare-machines"]
        self.assertEqual(header, [("th", "col", "")] + [("th", "col", label) for label in labels])
        self.assertEqual([line[0] for line in lines], [("th", "row", name) for name in self.ROWS])
        shown = {line[0][2]: [text for _, _, text in line[1:]] for line in lines}
        format_bytes = chart_module("captions").format_bytes
        for index, document in enumerate(self.documents):
            told = document[OBJECT]
            self.assertEqual(shown["file"][index], os.path.basename(self.inputs[index]))
            self.assertTrue(shown["processor"][index].startswith(told["machine"]["processor"]))
            machine = told["machine"]
            self.assertEqual(shown["CPUID"][index],
                             f"family {machine['family']}, model {machine['model']}, stepping {machine['stepping']}")
            self.assertEqual(shown["caches"][index], ", ".join(f"{cache['level']} {format_bytes(cache['bytes'])}"
                                                               for cache in told["caches"]))
            clock = told["clock"]
            self.assertTrue(shown["clock during the phases"][index].startswith(
                f"{clock['phases_lowest_hz'] / 1e9:.2f} GHz to {clock['phases_highest_hz'] / 1e9:.2f} GHz"))
            self.assertEqual((shown["compiler"][index], shown["build type"][index]),
                             (told["machine"]["compiler"], told["machine"]["build_type"]))
            self.assertEqual(shown["pages"][index], format_bytes(told["pages"]["page_bytes"]))
        self.assertNotEqual(shown["caches"][0], shown["caches"][1])
        alone = PageTables(page_of("side-alone.html", self.inputs[0]))
        self.assertNotIn("side-by-side", alone.contents + list(alone.headings))
        self.assertNotIn("compare-machines", alone.tables)

    def figure_lines(self, inputs, name):
        """The figures' table of the page and the JSON table's figures of the same inputs."""
        text = page_of(name, *inputs)
        tables = PageTables(text)
        told = json_table(*inputs)
        header, *lines = tables.tables["compare-figures"]
        return text, [text for _, _, text in header], [[text for _, _, text in line] for line in lines], told

    def test_two_runs_give_each_figure_its_ratio_and_verdict(self):
        text, header, lines, told = self.figure_lines(self.inputs, "side-machines.html")
        labels = [run["label"] for run in told["runs"]]
        self.assertEqual(header, ["row", "level", "figure", *labels, f"{labels[1]} / {labels[0]}", "beyond noise"])
        expected = compared_figures(told)
        self.assertEqual([tuple(line[:3]) for line in lines], list(expected), "every figure, in the table's order")
        verdicts = {True: "differs", False: "within noise", None: "no interval"}
        for line in lines:
            with self.subTest(line=line[:3]):
                values, (ratio,), (differs,) = expected[tuple(line[:3])]
                self.assertEqual([cell.split()[0] for cell in line[3:5]], [figure_text(value) for value in values])
                self.assertEqual(line[5], figure_text(ratio))
                if is_figure(ratio):
                    self.assertAlmostEqual(ratio, values[1] / values[0], delta=1e-9 * ratio)
                    self.assertEqual(line[6], verdicts[differs])
                else:
                    self.assertEqual(line[6], "-")
        higher = sum(bool(differs) and ratio > 1 for _, (ratio,), (differs,) in expected.values())
        lower = sum(bool(differs) and ratio < 1 for _, (ratio,), (differs,) in expected.values())
        self.assertTrue(higher and lower, "the other machine's ADDPS gains more, its PSADBW less")
        self.assertIn(html.escape(f"{told['differ']['differ']} of {told['differ']['figures']} figures differ beyond "
                                  f"their noise: {higher} higher on run 2 ({labels[1]}), {lower} lower."), text)

    def test_three_runs_stand_side_by_side_without_ratios(self):
        inputs = self.inputs + [one_row()]
        text, header, lines, told = self.figure_lines(inputs, "side-three.html")
        labels = [run["label"] for run in told["runs"]]
        self.assertEqual(header, ["row", "level", "figure", *labels])
        expected = compared_figures(told)
        self.assertEqual([tuple(line[:3]) for line in lines], list(expected))
        for line in lines:
            values, _, _ = expected[tuple(line[:3])]
            self.assertEqual([cell.split()[0] for cell in line[3:]], [figure_text(value) for value in values])
        self.assertIn("figures side by side, without ratios", text)

class SectionParser(html.parser.HTMLParser):
    """Each section of a page by its heading's id: its labelled <svg> count, its
    tables (each a list of lines, each of its cells' texts), its <pre> texts and
    all its text."""

    def __init__(self, text):
        super().__init__()
        self.sections, self.section, self.cells, self.pre = collections.OrderedDict(), None, None, None
        self.feed(text)

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "h2":
            self.section = self.sections.setdefault(attributes.get("id"), dict(svgs=0, tables=[], pres=[], text=""))
        elif self.section is None:
            return
        elif tag == "svg":
            self.section["svgs"] += attributes.get("role") == "img" and bool(attributes.get("aria-label"))
        elif tag == "table":
            self.section["tables"].append([])
        elif tag == "tr":
            self.cells = []
        elif tag in ("th", "td") and self.cells is not None:
            self.cells.append("")
        elif tag == "pre":
            self.pre = ""

    def handle_endtag(self, tag):
        if tag == "tr" and self.cells is not None:
            self.section["tables"][-1].append(self.cells)
            self.cells = None
        elif tag == "pre" and self.pre is not None:
            self.section["pres"].append(self.pre)
            self.pre = None

    def handle_data(self, data):
        if self.section is not None:
            self.section["text"] += data
        if self.cells:
            self.cells[-1] += data
        if self.pre is not None:
            self.pre += data


def inspects():
    """Whether the test was given a simdspeed-inspect that reads this build (--inspect)
    and an llvm-mca is on the PATH."""
    return INSPECT is not None and any(
        name.startswith("llvm-mca") for directory in os.environ.get("PATH", "").split(os.pathsep)
        if os.path.isdir(directory) for name in os.listdir(directory))


class RowSectionsTest(unittest.TestCase):
    """The page's section of each row: its panel, its figures, its compiled record
    and, with --inspect, its timed loops."""

    @classmethod
    def setUpClass(cls):
        cls.path = in_workspace("intervals.json")
        cls.text = written_page("page-sections.html", cls.path)
        cls.sections = SectionParser(cls.text).sections

    def test_each_row_has_its_section_with_its_panel_and_its_tables_figures(self):
        parsed = PageParser(self.text)
        main_header, *main = parsed.rows
        rows = list(collections.OrderedDict.fromkeys(row for row, _ in table_keys(self.path)))
        self.assertEqual([anchor for anchor in self.sections if (anchor or "").startswith("row-")],
                         [f"row-{row}" for row in rows])
        self.assertEqual([reference for reference in parsed.references if reference.startswith("#row-")],
                         [f"#row-{row}" for row in rows], "each in the contents")
        for row in rows:
            with self.subTest(row):
                section = self.sections[f"row-{row}"]
                self.assertEqual(section["svgs"], 1)
                header, *lines = section["tables"][0]
                self.assertEqual(header, main_header[1:len(header) + 1])
                self.assertEqual(lines, [line[1:len(header) + 1] for line in main if line[0] == row])
                self.assertTrue(any("[" in value for line in lines for value in line), "medians with intervals")

    def test_each_rows_compiled_record_gives_the_compilers_reason(self):
        records = [entry for entry in run_intervals[OBJECT]["compiled"] if isinstance(entry.get("compiler"), dict)
                   and f"row-{entry['row']}" in self.sections]
        self.assertTrue(any(entry["compiler"].get("reason") for entry in records), "a loop left scalar")
        for entry in records:
            with self.subTest(row=entry["row"], bits=entry["bits"]):
                _, *lines = self.sections[f"row-{entry['row']}"]["tables"][1]
                line = next(line for line in lines if line[0] == str(entry["bits"]))
                self.assertEqual(line[-1], entry["compiler"].get("reason") or "-")

    def test_a_page_without_inspect_shows_no_loops(self):
        self.assertNotIn("Timed loops", self.text)
        self.assertEqual([section["pres"] for section in self.sections.values() if section["pres"]], [])

    def test_inspect_shows_each_rows_loops_and_their_prediction(self):
        if not inspects():
            self.skipTest("no simdspeed-inspect that reads this build (an optimised one without sanitizers), or no "
                          "llvm-mca")
        # What simdspeed-inspect shows, asked while the page is written.
        inspecting = subprocess.Popen([INSPECT, STATS, "--json"], stdout=subprocess.PIPE, text=True)
        text = written_page("page-inspected.html", self.path, "--inspect", STATS)
        section = SectionParser(text).sections["row-ADDPS"]
        shown = json.loads(inspecting.communicate(timeout=120)[0])
        own = next(form for form in shown["rows"] if form["row"] == "ADDPS")
        loops = [own["packed"], own["scalar"]] + [form["packed"] for form in shown["rows"]
                                                  if form["row"].startswith("ADDPS/")] \
            + [form["loop"] for form in shown["compiled"] if form["form"].startswith("ADDPS/")]
        self.assertEqual(section["pres"], ["\n".join(loop["code"]) for loop in loops])
        self.assertIn(f"predicted: {own['packed']['predicted_cycles']:.2f} cycles per block", section["text"])
        self.assertIn(f"The loops of {STATS} as {INSPECT} shows them.", section["text"], "which simdspeed-inspect ran")
        measured = [line for table in section["tables"] if table[0][-1] == "measured / predicted" for line in table[1:]]
        # simdspeed-inspect measures the sizes that stand for a cache level.
        self.assertIn(["L1d", "2000"], [line[:2] for line in measured])
        self.assertTrue(all(re.fullmatch(r"\d+\.\d\dx", line[-1]) for line in measured), measured)

    def test_inspect_that_fails_writes_no_page(self):
        no_path = lambda: os.environ.update(PATH=os.path.join(workspace, "no-such-directory"))  # noqa: E731
        # (what, the program, the process's setup)
        cases = [("no such program", os.path.join(os.path.dirname(STATS), "no-such-program"), None),
                 ("no simdspeed-inspect to find", in_workspace("no-such-program"), no_path)]
        path = {}
        if run_threads_intervals:
            # A page of rows on threads alone has no row's section for the loops.
            cases.append(("rows on threads alone", STATS, None))
            path["rows on threads alone"] = write_json("inspect-threads-alone.json", keeping(
                run_threads_intervals, lambda name: "/threads:" in name))
        for what, program, setup in cases:
            with self.subTest(what):
                page = in_workspace("refused-inspect.html")
                refused = chart(path.get(what, self.path), "--html", page, "--inspect", program, preexec_fn=setup)
                self.assertEqual(refused.returncode, 2, refused.stderr)
                self.assertRegex(refused.stderr, rf"^simdspeed-chart: error: --inspect {re.escape(program)}: .+\n\Z")
                self.assertFalse(os.path.exists(page))


class PoolTest(unittest.TestCase):
    """--pool: three processes of one selection (a.json, b.json and a third made of
    a.json) as one run, each figure the median of their medians with the pooled
    interval, the lowest to the highest of them, which holds 2 in 4 next medians;
    the refusals."""

    @classmethod
    def setUpClass(cls):
        cls.intervals = chart_module("intervals")
        # The third process: a.json a little faster, interrupted before ADDPS at its
        # largest size, which two processes then have: a figure without an interval.
        cls.dropped = max(elements for row, _, elements, _ in iterations(run_a) if row == "ADDPS")
        faster = changed(run_a, lambda copied: [entry.update(speedup=entry["speedup"] * 1.03)
                                                for entry in copied["benchmarks"] if "speedup" in entry]
                         + [copied[OBJECT].update(partial={"interrupted_by": "SIGINT"})])
        third = keeping(faster, lambda name: not name.startswith(f"ADDPS/elements:{cls.dropped}/"))
        cls.documents = [run_a, run_b, third]
        cls.paths = [in_workspace("a.json"), in_workspace("b.json"), write_json("pool-third.json", third)]

    def test_the_pooled_statistic_on_the_table_of_samples(self):
        for case in read_json(INTERVAL_CASES)["pooled_medians"]["cases"]:
            with self.subTest(case["case"]):
                found = self.intervals.pooled_interval(case["medians"])
                share = self.intervals.pooled_share(len(case["medians"]))
                if case["interval"] is None:
                    self.assertIsNone(found)
                    self.assertIsNone(share)
                else:
                    for got, expected in zip(found, case["interval"], strict=True):
                        self.assertAlmostEqual(got, expected, delta=1e-12)
                    self.assertAlmostEqual(share, case["holds"], delta=1e-12)
        # The share from 3 processes to 60: the largest j whose (P + 1 - 2j) / (P + 1) is 90% or
        # more, else their range, 1; 19 processes the fewest whose range holds 90%.
        self.assertEqual(self.intervals.POOLED_FROM, 19)
        for count in range(3, 61):
            with self.subTest(count=count):
                j = self.intervals.pooled_rank(count)
                share = (count + 1 - 2 * j) / (count + 1)
                self.assertAlmostEqual(self.intervals.pooled_share(count), share, delta=1e-12)
                self.assertEqual(j, 1 if count < 39 else 2 if count < 59 else 3)
                self.assertEqual(share >= 0.9, count >= 19)

    def test_each_figure_is_the_median_of_the_medians_with_their_interval(self):
        for metric in ("speedup", "cycles"):
            with self.subTest(metric=metric):
                document = json_table("--pool", *self.paths, "--metric", metric)
                self.assertEqual([run["pool"] for run in document["runs"]],
                                 [{"processes": 3, "files": self.paths, "holds": 0.5}])
                self.assertEqual(document["intervals"]["statistic"], "next-process median, 50% (3 processes pooled)")
                self.assertTrue(document["title"][1].startswith("pooled: run 1 is 3 processes of one selection"))
                self.assertIn("[low, high]: the lowest to the highest of those medians, which holds the next "
                              "process's median 50% of the time with 3 processes (run 19 for 90%)",
                              document["title"][1])
                self.assertNotIn("intervals need", " ".join(document["title"] + document["notes"]))
                without = 0
                for record in document["rows"]:
                    for column in figure_columns(document):
                        with self.subTest(row=record["row"], elements=record["elements"], column=column["name"]):
                            medians = [median for median in (quoted_values(one, column, record["row"],
                                                                           record["elements"])[1]
                                                             for one in self.documents) if median is not None]
                            self.assertAlmostEqual(record[column["name"]], statistics.median(medians), delta=1e-9)
                            expected = self.intervals.pooled_interval(medians)
                            if expected is None:
                                without += 1
                                self.assertEqual(record["elements"], self.dropped)
                                self.assertEqual((record[column["low"]], record[column["high"]]), (None, None))
                                continue
                            self.assertAlmostEqual(record[column["low"]], expected[0], delta=1e-9)
                            self.assertAlmostEqual(record[column["high"]], expected[1], delta=1e-9)
                            self.assertEqual(column["name"] in record["wide"],
                                             self.intervals.is_wide(expected, statistics.median(medians)))
                self.assertTrue(without)

    def test_the_wide_mark_is_of_the_figures_median(self):
        # Two processes alike and a third 10.5% faster: each speedup's interval is its
        # median m to 1.105 m, wider than 10% of m, though not of its centre.
        faster = changed(run_a, lambda copied: [entry.update(speedup=entry["speedup"] * 1.105)
                                                for entry in copied["benchmarks"] if "speedup" in entry])
        paths = [in_workspace("a.json"), write_json("pool-same.json", run_a), write_json("pool-faster.json", faster)]
        document = json_table("--pool", *paths)
        wide = 0
        for record in document["rows"]:
            for column in figure_columns(document):
                with self.subTest(row=record["row"], elements=record["elements"], column=column["name"]):
                    bounds, median = (record[column["low"]], record[column["high"]]), record[column["name"]]
                    if not isinstance(median, float):
                        continue  # no such form there
                    self.assertAlmostEqual(bounds[0], median, delta=1e-9 * median)
                    self.assertAlmostEqual(bounds[1], 1.105 * median, delta=1e-9 * median)
                    self.assertFalse(self.intervals.is_wide(bounds))
                    self.assertIn(column["name"], record["wide"])
                    wide += 1
        self.assertTrue(wide)
        columns, lines = merged_table(chart("--pool", *paths, "--table"))
        cells = [INTERVAL_CELL.match(cell) for line in lines for cell in line[key_count(columns):]]
        self.assertEqual([cell["wide"] for cell in cells if cell], ["~"] * wide)
        root = draw_svg("pool-wide", "--pool", *paths)
        rings = sum(len(list(item.iter(SVG + "use"))) for item in root.iter()
                    if (item.get("id") or "").startswith("wide-"))
        self.assertTrue(rings)
        page = in_workspace("pool-wide.html")
        made = chart("--pool", *paths, "--html", page)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(page, encoding="utf-8") as f:
            self.assertIn(f"{wide} of {wide} figures have a wide interval", f.read())

    def test_every_format_chart_and_page_say_it_pools_three_processes(self):
        text = chart("--pool", *self.paths, "--table")
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertIn("pooled: run 1 is 3 processes of one selection (a.json, b.json, pool-third.json;",
                      unwrapped(text))
        self.assertNotIn(INTERVAL_LINE_START, unwrapped(text))
        columns, lines = merged_table(text)
        self.assertTrue(any(INTERVAL_CELL.match(cell) for line in lines for cell in line[key_count(columns):]))
        self.assertEqual(markdown_table(chart("--pool", *self.paths, "--table", "--table-format", "markdown"))[1],
                         lines)
        header = parsed_csv(chart("--pool", *self.paths, "--table", "--table-format", "csv"))[0]
        self.assertIn("run 1 low", header)
        root = draw_svg("pool", "--pool", *self.paths)
        footer = " ".join(texts(element(root, "footer")))
        self.assertIn("pooled: run 1 is 3 processes", footer)
        self.assertIn("bars: the lowest to the highest of those medians, which holds the next process's median 50% "
                      "of the time with 3 processes (run 19 for 90%)", footer)
        self.assertNotIn("the interval meant to hold the next run's median (90%)", footer)
        # Every process's repetitions are dots.
        self.assertEqual(dot_groups(root)["row-ADDPS"],
                         sum(len(values) for one in self.documents for values in repetitions(one)["ADDPS"].values()))
        page = in_workspace("pool.html")
        made = chart("--pool", *self.paths, "--html", page)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("<title>simdspeed: pooled, a.json, b.json, pool-third.json</title>", text)
        rows = len(repetitions(self.documents[0]))
        self.assertEqual(text.count("pooled: run 1 is 3 processes"), 3 + rows,
                         "the table's title, both charts' footers and each row's panel's")
        self.assertIn("<p>The figures pool 3 processes of one selection: each the median of their medians, its "
                      "interval holding the next process&#x27;s median 50% of the time.</p>", text, "the summary")

    def test_a_wider_widths_pooled_speedup_is_said_to_be_each_processs_own(self):
        # Three processes of the wider forms' run: itself, and two copies a little apart.
        def scaled(factor):
            return changed(run_wide, lambda copied: [entry.update(speedup=entry["speedup"] * factor)
                                                     for entry in copied["benchmarks"] if "speedup" in entry])
        paths = [in_workspace("wide.json")] + [write_json(f"pool-wide-{index}.json", scaled(factor))
                                               for index, factor in enumerate((1.01, 0.99))]
        text = unwrapped(chart("--pool", *paths, "--table"))
        self.assertIn("N-bit: the median of each process's 128-bit speedup times its N/128", text)
        self.assertNotIn("N-bit: the 128-bit speedup times N/128", text)
        footer = " ".join(texts(element(draw_svg("pool-wide", "--pool", *paths), "footer")))
        self.assertIn("N-bit: the median of each process's 128-bit one times its median of over_128", footer)
        alone = unwrapped(chart(paths[0], "--table"))
        self.assertIn("N-bit: the 128-bit speedup times N/128", alone, "one run's title keeps its own words")

    def test_refusals_write_nothing(self):
        other = write_json("pool-other.json", other_machine(run_b))
        fewer = write_json("pool-fewer.json", keeping(run_b, lambda name: name.startswith("ADDPS/")))
        a, b, third = self.paths
        # (what, the arguments, what the line says)
        cases = [("two processes", [a, b], "--pool needs the files of 3 processes or more, not 2"),
                 ("labels", [a, b, third, "--label", "x", "--label", "y", "--label", "z"], "--pool takes no --label"),
                 ("the best", [a, b, third, "--statistic", "best"], "--pool takes no --statistic best"),
                 ("threads", [a, b, third, "--metric", "threads"], "--pool takes no --metric threads"),
                 ("another machine", [a, other, b], f"--pool: {other} is not of the machine and build of {a}"),
                 ("a file twice", [a, b, a], f"--pool: {a} is {a} again: pool each process once"),
                 ("another selection", [a, b, fewer], f"--pool: {fewer} is not of the selection of {a}")]
        for what, arguments, words in cases:
            for output in (["--table"], ["--output", "pool-refused.svg"], ["--html", "pool-refused.html"]):
                with self.subTest(what, output=output[0]):
                    directory = tempfile.mkdtemp(dir=workspace)
                    refused = chart("--pool", *arguments, *output, cwd=directory)
                    self.assertEqual(refused.returncode, 2, refused.stderr)
                    self.assertRegex(refused.stderr, rf"^simdspeed-chart: error: {re.escape(words)}[^\n]*\n\Z")
                    self.assertEqual((refused.stdout, os.listdir(directory)), ("", []))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--stats", required=True, help="the simdspeed-stats program")
    parser.add_argument("--chart", required=True, help="chart/simdspeed-chart")
    parser.add_argument("--compare", default=COMPARE, help="Google Benchmark's compare.py")
    parser.add_argument("--install", help="the build directory, whose installed chart is tested")
    parser.add_argument("--cmake", default=CMAKE, help="the cmake that installs it")
    parser.add_argument("--inspect", help="the build's simdspeed-inspect, where it reads the build's timed loops")
    options, rest = parser.parse_known_args()
    INSPECT = options.inspect and os.path.abspath(options.inspect)
    STATS, CHART, COMPARE = os.path.abspath(options.stats), os.path.abspath(options.chart), os.path.abspath(
        options.compare)
    BUILD, CMAKE = options.install and os.path.abspath(options.install), options.cmake
    if rest:  # unittest's own options (-k, a test's name): unittest runs them, here
        unittest.main(argv=[sys.argv[0], *rest])
    # The classes in workers of their own, each with a copy of the fixture runs' files.
    sys.exit(parallel_classes.run(sys.modules[__name__], min(WORKERS, len(os.sched_getaffinity(0))), own_workspace))
