#!/usr/bin/env python3
"""Opens the pages of simdspeed-chart --html in a real browser, headless Chromium,
and checks what a reader gets: the page loads with no console message and fetches
nothing; the DOM after load has the files' names in its title and heading (and a
flushed run's charts say so), a line of the working-set table for every row and
level of the files, an <svg> drawn at a real size for every chart the page
promises, and a target for every in-page link; the screenshot of its top is not
blank; nothing is wider than the window but a table in a box that scrolls, so
nothing is cut. A page made to have each fault must fail each check.

The pages are of files kept in data/ (see its README.md), made by real runs of
simdspeed-stats: a default sweep of every row, the same sweep beside a second
machine's (an edited copy, second_machine.py), a run with subnormals flushed and a
run on threads. The files, pages, screenshots and browser profiles of a run are in
a directory of its own, removed when every check passed (--keep DIR keeps them).

Without Chromium (PATH's chromium or chromium-browser, the setting
SIMDSPEED_CHROMIUM, or --browser) the test is skipped, with exit status 77.

    /usr/bin/python3 tests/chart/browser_test.py --chart chart/simdspeed-chart \
        [--browser PATH] [--keep DIR] [unittest options]
"""

import argparse
import collections
import concurrent.futures
import html.parser
import json
import lzma
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import matplotlib.image
import numpy

import headless
from second_machine import second_machine

SKIPPED = 77  # CTest's SKIP_RETURN_CODE for this test
CHART = None
BROWSER = None
KEEP = None
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
# The kept files (compressed where large), each unpacked into the run's directory
# under the name without .xz; and the second machine's file, made from the sweep.
FILES = ("sweep.json.xz", "flush.json.xz", "threads.json.xz")
SECOND = ("second.json", "sweep.json")
# The pages: (what, the page's file, its inputs).
PAGES = [("a default sweep", "sweep.html", ["sweep.json"]),
         ("two machines", "machines.html", ["sweep.json", "second.json"]),
         ("subnormals flushed", "flush.html", ["flush.json"]),
         ("rows on threads", "threads.html", ["threads.json"])]
# A page made to fail each check: a console message, a box wider than the window,
# a picture from elsewhere (an address reserved for documentation, which no network
# reaches) and nothing drawn. Each check must see its fault there, or it could not see one.
CONTROL_FETCH = "http://192.0.2.1/control.png"
CONTROL = f"""<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>control</title></head>
<body><div style="width:3000px;height:1px"></div><img src="{CONTROL_FETCH}" alt="" width="0" height="0">
<script>console.error("control message");</script></body></html>
"""
CONTROL_MESSAGE = "control message"
# A screenshot is blank where less than this share of its pixels differs from its
# commonest colour, or where they fill less than this share of its rows or columns.
INKED_PIXELS = 0.02
INKED_LINES = 0.4
OBJECT = "simdspeed"
# A benchmark's row and elements: "ADDPS/bits:256/elements:2000/...", "ADDPS/compiled/bits:128/...".
NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/(?:compiled/)?(?:bits:\d+/)?elements:(?P<elements>\d+)")
FLUSH_TAG = "/subnormals:flush"

workspace = None
# (what, the page's headless.Visit, its Dom, its inputs) of each page.
PAGE_VISITS = []
control = None
documents = {}  # input's name -> its parsed JSON


class Dom(html.parser.HTMLParser):
    """What the dumped DOM holds: its ids, its in-page links (href and xlink:href),
    the contents' links, each <figure>'s <svg> count and the section (h2 id) it is
    in, the working-set table's lines, each a list of its cells' texts, and the
    texts of its <title>, <h1> and <h2>s."""

    def __init__(self, text):
        super().__init__()
        self.ids, self.links, self.contents, self.figures, self.lines = set(), [], [], [], []
        self.section, self.in_nav, self.in_table, self.cells = None, False, False, None
        self.titles, self.heading = {}, None  # the text of <title>, <h1> and each <h2> (by its id)
        self.feed(text)

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag in ("title", "h1", "h2") and tag not in self.titles:
            self.heading = attributes.get("id") if tag == "h2" else tag
            self.titles[self.heading] = ""
        if attributes.get("id"):
            self.ids.add(attributes["id"])
        links = [value for name, value in attributes.items() if name in ("href", "xlink:href") and value]
        self.links += [link[1:] for link in links if link.startswith("#")]
        if tag == "nav":
            self.in_nav = True
        if self.in_nav and tag == "a" and attributes.get("href", "").startswith("#"):
            self.contents.append(attributes["href"][1:])
        if tag == "h2":
            self.section = attributes.get("id")
        if tag == "figure":
            self.figures.append([self.section, 0])
        if tag == "svg" and self.figures:
            self.figures[-1][1] += 1
        if tag == "table":
            self.in_table = attributes.get("id") == "working-sets"
        if self.in_table and tag == "tr":
            self.cells = []
        if self.cells is not None and tag in ("th", "td"):
            self.cells.append("")

    def handle_endtag(self, tag):
        if tag in ("title", "h1", "h2"):
            self.heading = None
        if tag == "nav":
            self.in_nav = False
        if tag == "table":
            self.in_table = False
        if tag == "tr" and self.cells is not None:
            self.lines.append(self.cells)
            self.cells = None

    def handle_data(self, data):
        if self.heading:
            self.titles[self.heading] += data
        if self.cells:
            self.cells[-1] += data


def rows_and_levels(names):
    """(row, level) of every size of every row that the files measured, each once:
    the lines the working-set table must have, one per row and level."""
    found = set()
    for name in names:
        document = documents[name]
        levels = {(size["row"], size["elements"]): size["level"] for size in document[OBJECT]["sizes"]}
        for benchmark in document["benchmarks"]:
            if benchmark.get("run_type") != "iteration" or benchmark.get("error_occurred"):
                continue
            named = NAME.match(benchmark["name"].replace(FLUSH_TAG, ""))
            if named:
                found.add((named["row"], levels[(named["row"], int(named["elements"]))]))
    return found


def blank(screenshot):
    """Why the screenshot is blank, or None: the share of its pixels that are not
    its commonest colour, and of its rows and columns that hold any."""
    image = matplotlib.image.imread(screenshot)
    rgb = numpy.rint(image[..., :3] * 255).astype(numpy.int64)
    codes = (rgb[..., 0] << 16) | (rgb[..., 1] << 8) | rgb[..., 2]
    values, counts = numpy.unique(codes, return_counts=True)
    inked = codes != values[counts.argmax()]
    shares = (inked.mean(), inked.any(axis=1).mean(), inked.any(axis=0).mean())
    if shares[0] < INKED_PIXELS or min(shares[1:]) < INKED_LINES:
        return f"{shares[0]:.1%} of the pixels, {shares[1]:.0%} of the rows, {shares[2]:.0%} of the columns inked"
    return None


def run_chart(page, inputs):
    made = subprocess.run([sys.executable, CHART, *inputs, "--html", page], capture_output=True, text=True,
                          cwd=workspace, timeout=120)
    if made.returncode != 0:
        raise AssertionError(f"simdspeed-chart {' '.join(inputs)} --html {page} failed: {made.stderr}")
    return page


def setUpModule():
    global workspace, control
    workspace = tempfile.mkdtemp(prefix="simdspeed-browser-test-") if KEEP is None else KEEP
    os.makedirs(workspace, exist_ok=True)
    for name in FILES:
        opener = lzma.open if name.endswith(".xz") else open
        with opener(os.path.join(DATA, name), "rb") as source, \
                open(os.path.join(workspace, name.removesuffix(".xz")), "wb") as target:
            shutil.copyfileobj(source, target)
    for name in {name.removesuffix(".xz") for name in FILES}:
        with open(os.path.join(workspace, name), encoding="utf-8") as f:
            documents[name] = json.load(f)
    documents[SECOND[0]] = second_machine(documents[SECOND[1]])
    with open(os.path.join(workspace, SECOND[0]), "w", encoding="utf-8") as f:
        json.dump(documents[SECOND[0]], f)
    with open(os.path.join(workspace, "control.html"), "w", encoding="utf-8") as f:
        f.write(CONTROL)
    workers = max(1, min(len(PAGES), len(os.sched_getaffinity(0))))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        pages = [pool.submit(run_chart, page, inputs) for _, page, inputs in PAGES]
        control_visit = pool.submit(headless.visit, BROWSER, os.path.join(workspace, "control.html"),
                                    os.path.join(workspace, "visit-control"))
        seen = {page.result(): pool.submit(headless.visit, BROWSER, os.path.join(workspace, page.result()),
                                           os.path.join(workspace, "visit-" + page.result().removesuffix(".html")))
                for page in pages}
        visits = {page: visit.result() for page, visit in seen.items()}
        control = control_visit.result()
    PAGE_VISITS.extend((what, visits[page], Dom(visits[page].dom), inputs) for what, page, inputs in PAGES)


class PageInBrowserTest(unittest.TestCase):
    def test_the_checks_see_their_faults_on_a_page_made_to_have_them(self):
        self.assertTrue(any(CONTROL_MESSAGE in line for line in control.console), control.console)
        self.assertIsNotNone(control.probe, "the probe wrote its findings")
        self.assertIn(CONTROL_FETCH, control.probe["resources"])
        self.assertTrue(control.probe["cut"], control.probe)
        self.assertGreater(control.probe["scroll_width"], control.probe["viewport_width"])
        self.assertIsNotNone(blank(control.screenshot))

    def test_each_page_loads_with_no_console_message_and_fetches_nothing(self):
        for what, visit, _, _ in PAGE_VISITS:
            with self.subTest(what):
                self.assertEqual(visit.console, [])
                self.assertIsNotNone(visit.probe, "the probe wrote its findings")
                self.assertEqual(visit.probe["resources"], [])

    def test_the_table_has_a_line_for_every_row_and_level_of_the_files(self):
        for what, _, dom, inputs in PAGE_VISITS:
            with self.subTest(what):
                header, *lines = dom.lines
                self.assertEqual(header[0], "row")
                self.assertIn("level", header)
                at = header.index("level")
                shown = collections.Counter((line[0], line[at]) for line in lines)
                self.assertEqual([line for line, count in shown.items() if count > 1], [], "each line once")
                self.assertEqual(sorted(shown), sorted(rows_and_levels(inputs)))

    def test_every_chart_the_page_promises_is_an_svg_the_browser_drew(self):
        for what, visit, dom, _ in PAGE_VISITS:
            with self.subTest(what):
                charts = [anchor for anchor in dom.contents if anchor.startswith("chart-")]
                self.assertIn("chart-speedup", charts)
                self.assertEqual([figure for figure in dom.figures if figure[1] != 1], [], "one <svg> in each figure")
                drawn = {section for section, _ in dom.figures}
                self.assertEqual([chart for chart in charts if chart not in drawn], [], "a figure in each chart")
                self.assertEqual(len(visit.probe["svgs"]), len(dom.figures))
                self.assertEqual([svg for svg in visit.probe["svgs"] if svg["width"] < 100 or svg["height"] < 100], [])

    def test_the_page_is_named_for_its_files(self):
        # The default title: "simdspeed: " and the files' names, in the window's title and at the top.
        for what, _, dom, inputs in PAGE_VISITS:
            with self.subTest(what):
                self.assertEqual((dom.titles["title"], dom.titles["h1"]), ("simdspeed: " + ", ".join(inputs),) * 2)

    def test_the_charts_of_a_flushed_run_say_so(self):
        for what, _, dom, inputs in PAGE_VISITS:
            with self.subTest(what):
                flushed = all(documents[name][OBJECT]["subnormals"] == "flush" for name in inputs)
                charts = [text for anchor, text in dom.titles.items() if anchor and anchor.startswith("chart-")]
                self.assertTrue(charts)
                self.assertEqual([text.endswith(" (subnormals flushed)") for text in charts], [flushed] * len(charts))

    def test_every_in_page_link_has_its_target(self):
        for what, _, dom, _ in PAGE_VISITS:
            with self.subTest(what):
                self.assertTrue(dom.contents)
                self.assertEqual(sorted({link for link in dom.links if link not in dom.ids}), [])

    def test_the_screenshot_is_not_blank(self):
        for what, visit, _, _ in PAGE_VISITS:
            with self.subTest(what):
                self.assertEqual(matplotlib.image.imread(visit.screenshot).shape[:2], (headless.HEIGHT, headless.WIDTH))
                self.assertIsNone(blank(visit.screenshot), visit.screenshot)

    def test_nothing_is_wider_than_the_window(self):
        for what, visit, _, _ in PAGE_VISITS:
            with self.subTest(what):
                probe = visit.probe
                self.assertLessEqual(probe["scroll_width"], probe["viewport_width"], probe["cut"][:10])
                self.assertEqual(probe["cut"], [])
                self.assertEqual([svg for svg in probe["svgs"] if svg["right"] > probe["viewport_width"] + 0.5], [])
                # A table may be wider than the window, in a box of its own that scrolls sideways: nothing else.
                self.assertEqual([found for found in probe["scrolled"] if not found["in_table"]], [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--chart", required=True, help="chart/simdspeed-chart")
    parser.add_argument("--browser", help="the Chromium to run (default: $SIMDSPEED_CHROMIUM, or chromium on PATH)")
    parser.add_argument("--keep", help="a directory for the run's files, kept after it")
    options, rest = parser.parse_known_args()
    CHART, KEEP = os.path.abspath(options.chart), options.keep and os.path.abspath(options.keep)
    named = options.browser or os.environ.get(headless.SETTING)
    BROWSER = headless.find_browser(options.browser)
    if BROWSER is None and named:
        # A browser named and not there is a fault of the set-up, not a machine without one.
        print(f"no Chromium at {named}, which --browser or ${headless.SETTING} names")
        sys.exit(1)
    if BROWSER is None:
        print(f"skipped: no Chromium found: neither {' nor '.join(headless.NAMES)} on PATH, nor a "
              f"${headless.SETTING} (Debian: apt-get install chromium)")
        sys.exit(SKIPPED)
    passed = unittest.main(argv=[sys.argv[0], *rest], exit=False).result.wasSuccessful()
    if workspace and KEEP is None and passed:
        shutil.rmtree(workspace, ignore_errors=True)
    elif workspace:
        print(f"the run's files: {workspace}")
    sys.exit(0 if passed else 1)
