#!/usr/bin/env python3
"""Draws, or tables, the speedup or core cycles of every simdspeed row against its
working set, for one run or several side by side.

Reads the JSON that simdspeed-stats writes (--benchmark_format=json, or
--benchmark_out=F --benchmark_out_format=json) and draws one small panel per
row: every repetition as a dot, the median of each size joined by a line, a
dashed line where packed and scalar code are equally fast, and the machine's
data caches as faint vertical lines. A footer names the processor and compiler
of every run drawn.

Given several files (two machines, two builds, two compilers), it draws them in
the same panels, side by side at each size, one colour per run, each run named
by its machine (processor and compiler, from the file's context) or by its
--label. Runs that all share one machine are numbered instead, "run 1", "run 2",
..., and the machine is named once, with each run's file. A row or size that
only some of the files hold is drawn where it is.

Where a file holds a row's wider forms (ROW/bits:256/..., ROW/bits:512/...), each
panel draws the 128-, 256- and 512-bit forms as series of their own, "128-bit",
"256-bit" and "512-bit" in the legend: with one run, each width in its own colour,
marker and line; with several, the runs in their colours and the widths by marker
and line. A width drawn at which a row has no form, or at some sizes none, is
marked as such at the top right of its panel, and so is a form's note (a 512-bit
form that is another instruction), as simdspeed-stats tells them in the file's
context; the footer shows what it says of the widths, the missing forms and the
notes, as written.

Where a file holds rows on several threads at once (simdspeed-stats
--simdspeed_threads=1,2,4: ROW/elements:N/threads:T), --metric threads draws
them against the thread count instead: for each row, its aggregate packed and
scalar rates above (log scale) and the speedup below, one line per working set,
named by the cache level that simdspeed-stats chose it for (by its bytes where
the file does not say), the one-thread point being the row's own benchmark at
that size. The working-set chart stays what it is whatever the file holds, so
that both are drawn from one run.

    simdspeed-chart.py RUN.json [RUN.json ...] [--label TEXT ...] [--metric speedup|cycles|threads]
                       [--output chart.png] [--output chart.svg] [--title TEXT]
    simdspeed-chart.py RUN.json [RUN.json ...] [--label TEXT ...] [--metric speedup|cycles|threads] --table

  --label TEXT      names a run: one per file, in the files' order (default: the
                    run's processor and compiler, or its number where all runs
                    share them)
  --metric speedup  the packed/scalar speedup (the default), of each width
  --metric cycles   core cycles per packed block and per scalar step, side by side
                    (the SSE_cycles_per_block and NON_cycles_per_step counters), and
                    per block of each wider form (packed_cycles_per_block)
  --metric threads  each row on 1, 2, 4, ... threads: the aggregate rates (SSE and
                    NON, threads x 10^8 element operations over the phase's time
                    from the threads' common start to the last end) and the speedup
  --output PATH     the chart to write, .png or .svg by its name; may be repeated
                    (default: simdspeed-chart.png and simdspeed-chart.svg here). The
                    files take their names only once all are drawn whole: a run that
                    fails leaves those of an earlier run as they were
  --title TEXT      the chart's title
  --table           prints a plain-text table instead of drawing, and writes no
                    file: under a line naming the metric and its unit, each run's
                    median at every row and size and, with several runs, each
                    later run's median over the first run's. Where a file holds
                    wider forms: each width's median, for the speedup each wider
                    width's over the 128-bit one (256/128, 512/128: the median of
                    over_128, both rates of the same repetition), "none" where
                    the row has no form of that width at that size, and what the
                    file says of the widths above the columns. With --metric
                    threads: a line per row, size, thread count and run, with the
                    median aggregate rates, the speedup, each phase's scaling
                    (SSE_scaling, NON_scaling: its aggregate rate over one
                    thread's) and each phase's aggregate bytes per second
  --version         the project's version, which CMake writes into the chart it
                    builds (the source tree's says it has none)

Exit status: 0 when done; 2 for bad arguments or input (a file that cannot be
read, is not simdspeed-stats JSON, has no cycle counters for --metric cycles, or
no benchmarks on several threads for --metric threads); 1 when a chart or the
table cannot be written.

Drawing needs matplotlib (Debian: python3-matplotlib); --table needs only Python.
"""

import argparse
import collections
import json
import math
import os
import re
import statistics
import sys
import tempfile
import textwrap

PROGRAM = "simdspeed-chart"
# The project's version, which CMake writes here in the chart it builds and installs.
VERSION = "@SIMDSPEED_VERSION@"

# The counters of simdspeed-stats read here, each a COUNTER_ constant named as
# companion/counter_names.h names it (tests/chart_test.py checks that they agree).
COUNTER_SPEEDUP = "speedup"
COUNTER_WORKING_SET = "working_set"
COUNTER_PACKED_CYCLES_PER_BLOCK = "SSE_cycles_per_block"
COUNTER_SCALAR_CYCLES_PER_STEP = "NON_cycles_per_step"
# A wider form's: its packed rate over the 128-bit form's in the same repetition,
# and its core cycles per block of its width. Its speedup is COUNTER_SPEEDUP.
COUNTER_OVER_128 = "over_128"
COUNTER_WIDE_PACKED_CYCLES_PER_BLOCK = "packed_cycles_per_block"
# A row's packed and scalar rates (10^8 element operations over the phase's time)
# and the bytes of its buffers each phase reads and writes a second. On several
# threads (ROW/elements:N/threads:T) they are the aggregates of all threads, and
# the entry has each phase's aggregate rate over one thread's besides.
COUNTER_PACKED_RATE = "SSE"
COUNTER_SCALAR_RATE = "NON"
COUNTER_PACKED_BYTES_PER_SECOND = "SSE_bytes_per_second"
COUNTER_SCALAR_BYTES_PER_SECOND = "NON_bytes_per_second"
COUNTER_THREADED_PACKED_SCALING = "SSE_scaling"
COUNTER_THREADED_SCALAR_SCALING = "NON_scaling"

# What simdspeed-stats says of the wider forms in the file's context: the widths
# the machine offers, the rows or sizes that have no form at a width, and the forms
# that are not the 128-bit instruction made wider. Shown as written.
CONTEXT_WIDTHS = "simdspeed_widths"
CONTEXT_NO_FORM = "simdspeed_no_form"
CONTEXT_FORM_NOTES = "simdspeed_form_notes"

DEFAULT_OUTPUTS = ["simdspeed-chart.png", "simdspeed-chart.svg"]
FORMATS = {".png": "png", ".svg": "svg"}

# "ADDPS/elements:100000/iterations:1/manual_time": the row, then the elements per buffer;
# "ADDPS/bits:256/elements:100000/...": the row's wider form at that size.
# A phase's own benchmark (simdspeed-stats --simdspeed_phases=true),
# ".../phase:packed/...", carries no counters and is not drawn.
RUN_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/(?:bits:(?P<bits>\d+)/)?elements:(?P<elements>\d+)"
                      r"(?!/phase:|/threads:)(?:/|$)")
NARROW = 128
WIDE = (256, 512)
# "ADDPS/elements:2000/threads:4/iterations:1/manual_time": the row at that size on
# four threads at once; its one thread is the row's own benchmark, without /threads:.
THREADED_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/elements:(?P<elements>\d+)/threads:(?P<threads>\d+)(?:/|$)")

PANEL_COLUMNS = 5
# The series drawn side by side at one size (runs, packed and scalar) spread over
# this factor of working set: less than the closest sizes of a row stand apart.
SIDE_BY_SIDE_SPREAD = 1.3
# A panel whose values span more than this factor gets a logarithmic y axis.
WIDE_RANGE = 20.0
# One run: orange dots, blue medians. Several: one colour each, dots and medians.
SINGLE_RUN_COLOURS = ("tab:orange", "tab:blue")
RUN_COLOURS = ("tab:blue", "tab:orange", "tab:green", "tab:red", "tab:purple",
               "tab:brown", "tab:pink", "tab:olive", "tab:cyan")
CYCLE_COUNTERS = (COUNTER_PACKED_CYCLES_PER_BLOCK, COUNTER_SCALAR_CYCLES_PER_STEP)
# Each width's look where a file holds wider forms: (line style, marker, colour of
# its series in a chart of one run). Told apart by line and marker as well as by
# colour, in colours that stay distinct to colour-blind eyes (Okabe and Ito's);
# 256 bits' long dashes are thrice as long as the equal-speed line's, and neither
# line is the scalar series' dots.
LONG_DASHES = (0, (5, 2))
WIDTH_LOOKS = {NARROW: ("-", "o", "#0072B2"), 256: (LONG_DASHES, "s", "#D55E00"), 512: ("-.", "^", "#009E73")}
SCALAR_COLOUR = "0.25"
# The text that marks a width or size with no form, or a form's note, in its panel.
MARK_FONT_SIZE = 6.5

# One counter of each repetition, drawn as its own dots and median line.
# bits: the width of the form whose entries carry it. drawn: a series of the chart
# (else of the table only). compared: given a ratio to the first run's in the table.
# colour: its colour in a chart of one run (None: SINGLE_RUN_COLOURS).
Series = collections.namedtuple("Series", "counter name legend filled line_style bits marker drawn compared colour",
                                defaults=(NARROW, "o", True, True, None))
# absent: the error for a file none of whose entries has the metric's counters
# (None: the general one).
# table_title: what the table's numbers are, and in what unit.
# wide: the Metric drawn and tabled instead where some file holds wider forms, with
# series for every width; widen() keeps those of the widths the files hold.
Metric = collections.namedtuple("Metric", "series axis_label title table_title note parity absent wide",
                                defaults=(None,))


def width_series(counter, bits, name, legend, **style):
    """A width's series, in the width's look."""
    line_style, marker, colour = WIDTH_LOOKS[bits]
    return Series(counter, name, legend, True, line_style, bits, marker, colour=colour, **style)


SPEEDUP_TABLE_TITLE = "packed/scalar speedup, ×"
CYCLES_NOTE = "dots: repetitions, filled packed, hollow scalar; lines: medians"

METRICS = {
    "speedup": Metric(
        series=(Series(COUNTER_SPEEDUP, "speedup", "speedup", True, "-"),),
        axis_label="speedup (packed / scalar)",
        title="simdspeed: packed SSE speedup over scalar code by working set",
        table_title=SPEEDUP_TABLE_TITLE,
        note="dots: repetitions; line: median; dashed: equal speed",
        parity=True,
        absent=None,
        wide=Metric(
            # Each wider form's over the 128-bit one is the median of its over_128: both
            # rates of one repetition, measured back to back, so that a repetition the
            # machine slowed as a whole counts once and not in one width only.
            series=tuple(width_series(COUNTER_SPEEDUP, bits, f"{bits}-bit", f"{bits}-bit")
                         for bits in (NARROW,) + WIDE)
            + tuple(width_series(COUNTER_OVER_128, bits, f"{bits}/{NARROW}", None, drawn=False, compared=False)
                    for bits in WIDE),
            axis_label="speedup (packed / scalar)",
            title="simdspeed: packed speedup over scalar code by working set, at each vector width",
            table_title=f"{SPEEDUP_TABLE_TITLE}, at each width; N/{NARROW}: the median of {COUNTER_OVER_128}, "
                        f"the N-bit packed rate over the {NARROW}-bit one of the same repetition",
            note="dots: repetitions; lines: medians, one style per width; grey dashes: equal speed",
            parity=True,
            absent=None)),
    "cycles": Metric(
        series=(Series(CYCLE_COUNTERS[0], "packed", "packed, per block", True, "-"),
                Series(CYCLE_COUNTERS[1], "scalar", "scalar, per step", False, ":")),
        axis_label="core cycles per block (packed)\n/ per step (scalar)",
        title="simdspeed: core cycles of packed SSE and scalar code by working set",
        table_title="core cycles per packed block and per scalar step",
        note=CYCLES_NOTE,
        parity=False,
        absent=lambda path, context: no_cycle_counters(path, context),
        wide=Metric(
            series=(width_series(CYCLE_COUNTERS[0], NARROW, f"{NARROW}-bit packed", f"{NARROW}-bit, per block"),)
            + tuple(width_series(COUNTER_WIDE_PACKED_CYCLES_PER_BLOCK, bits, f"{bits}-bit packed", f"{bits}-bit, per block")
                    for bits in WIDE)
            + (Series(CYCLE_COUNTERS[1], "scalar", "scalar, per step", False, ":", colour=SCALAR_COLOUR),),
            axis_label="core cycles per block (packed)\n/ per step (scalar)",
            title="simdspeed: core cycles of packed and scalar code by working set, at each vector width",
            table_title="core cycles per packed block, a block being one register of the form's width, "
                        "and per scalar step",
            note=CYCLES_NOTE,
            parity=False,
            absent=None)),
}

# One size of one row's form in one run: its working set in bytes and, for each
# counter the metric reads, the value of every repetition (counter -> list).
Size = collections.namedtuple("Size", "working_set samples")
# One input file: rows maps each row, in the file's order, to the sizes of its
# 128-bit form (elements -> Size) in the order of their working sets; wide maps
# each wider width the file holds (bits) to the same of its rows' forms.
# splits: the (row, bits, elements) whose repetitions simdspeed-stats found in
# two modes (its "simdspeed_split" list), each with its phases' modes.
Run = collections.namedtuple("Run", "path context rows label wide splits", defaults=({},))


class ChartError(Exception):
    """A failure the program reports in one line; status is its exit status."""

    def __init__(self, message, status=1):
        super().__init__(message)
        self.status = status


class InputError(ChartError):
    def __init__(self, message):
        super().__init__(message, status=2)


def version():
    """The project's version, or what stands for it where the chart runs from the source tree."""
    return "unknown (source tree)" if VERSION.startswith("@") else VERSION


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def load_document(path):
    try:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
    except FileNotFoundError:
        raise InputError(f"{path}: no such file")
    except OSError as e:
        raise InputError(f"{path}: cannot read: {e.strerror}")
    except (json.JSONDecodeError, UnicodeDecodeError) as e:
        raise InputError(f"{path}: not valid JSON: {e}")
    if not isinstance(document, dict) or not isinstance(document.get("benchmarks"), list):
        raise InputError(f'{path}: not Google Benchmark JSON (no "benchmarks" list)')
    return document


def counter_names(metric):
    """'speedup and working_set', or 'SSE_cycles_per_block, NON_cycles_per_step and working_set'."""
    return ", ".join(series.counter for series in metric.series) + " and " + COUNTER_WORKING_SET


def core_hz(context):
    """The core clock simdspeed-stats estimated, in Hz; None where the file does not say."""
    try:
        return float(context["simdspeed_core_hz"])
    except (KeyError, TypeError, ValueError):
        return None


def no_cycle_counters(path, context):
    if core_hz(context) == 0:
        why = "simdspeed-stats could not estimate the core clock on that machine"
    else:
        why = "made by an older simdspeed-stats, from before they were counted"
    return InputError(f"{path}: has no cycle counters ({', '.join(CYCLE_COUNTERS)}): {why}")


def width_counters(metric, bits):
    """The counters an entry of that width must have (those of the metric's series
    at that width, drawn), and those the table shows where an entry has them."""
    if bits == NARROW:
        return [series.counter for series in metric.series], []
    series = [series for series in metric.wide.series if series.bits == bits]
    return ([one.counter for one in series if one.drawn], [one.counter for one in series if not one.drawn])


def by_working_set(samples):
    """row -> elements -> Size, each row's sizes in the order of their working sets."""
    return collections.OrderedDict(
        (row, collections.OrderedDict(sorted(sizes.items(), key=lambda item: (item[1].working_set, item[0]))))
        for row, sizes in samples.items())


def read_run(path, metric):
    """The Run of one file, with the metric's counters of every usable repetition."""
    document = load_document(path)
    context = document.get("context")
    if not isinstance(context, dict):
        context = {}

    samples = {bits: collections.OrderedDict() for bits in (NARROW,) + WIDE}  # bits -> row -> elements -> Size
    unusable = {bits: 0 for bits in samples}
    counted = False  # whether any entry has one of the metric's counters at all
    threaded = False  # whether the file holds rows on several threads, which this chart leaves out
    for entry in document["benchmarks"]:
        if not isinstance(entry, dict) or entry.get("run_type") != "iteration":
            continue
        threaded = threaded or bool(THREADED_NAME.match(str(entry.get("run_name", entry.get("name", "")))))
        match = RUN_NAME.match(str(entry.get("run_name", entry.get("name", ""))))
        bits = int(match["bits"] or NARROW) if match else None
        if bits not in samples:
            continue
        counters, optional = width_counters(metric, bits)
        counted = counted or any(counter in entry for counter in counters)
        values = [entry.get(counter) for counter in counters]
        working_set = entry.get(COUNTER_WORKING_SET)
        if entry.get("error_occurred") or not all(is_number(value) for value in values) \
                or not is_number(working_set) or working_set <= 0:
            unusable[bits] += 1
            continue
        sizes = samples[bits].setdefault(match["row"], collections.OrderedDict())
        # Every repetition of one size has the same working set.
        size = sizes.setdefault(int(match["elements"]),
                                Size(float(working_set), {counter: [] for counter in counters + optional}))
        for counter, value in zip(counters, values):
            size.samples[counter].append(float(value))
        for counter in optional:
            if is_number(entry.get(counter)):
                size.samples[counter].append(float(entry[counter]))

    held = any(samples.values())
    if not document["benchmarks"]:
        raise InputError(f"{path}: holds no benchmarks")
    if not held and any(unusable.values()) and not counted and metric.absent:
        raise metric.absent(path, context)
    if not held:
        raise InputError(
            f"{path}: no iteration entries named ROW/elements:N with numeric {counter_names(metric)} "
            f"counters; is it the JSON of simdspeed-stats' working-set sweep?")
    if unusable[NARROW]:
        print(f"{PROGRAM}: warning: {path}: skipped {unusable[NARROW]} of the iteration entries "
              f"(failed, or without numeric {counter_names(metric)} counters)", file=sys.stderr)
    skipped_wide = sum(unusable[bits] for bits in WIDE)
    if skipped_wide:
        counters = sorted({counter for bits in WIDE for counter in width_counters(metric, bits)[0]})
        print(f"{PROGRAM}: warning: {path}: skipped {skipped_wide} of the wider forms' iteration entries "
              f"(failed, or without numeric {', '.join(counters)} and {COUNTER_WORKING_SET} counters)",
              file=sys.stderr)
    if threaded:
        print(f"{PROGRAM}: note: {path}: its rows on several threads are drawn and tabled by --metric {THREADS}",
              file=sys.stderr)

    wide = collections.OrderedDict((bits, by_working_set(samples[bits])) for bits in WIDE if samples[bits])
    return Run(path, context, by_working_set(samples[NARROW]), label=None, wide=wide, splits=splits_of(document))


def splits_of(document):
    """(row, bits, elements) -> the phases that ran in two modes, each with
    (low rate, its repetitions, high rate, its repetitions), from simdspeed-stats'
    simdspeed_split list; nothing where the file has none."""
    splits = {}
    listed = document.get("simdspeed_split")
    for split in listed if isinstance(listed, list) else []:
        if not isinstance(split, dict):
            continue
        match = RUN_NAME.match(str(split.get("benchmark", "")))
        values = [split.get(key) for key in ("low_rate", "low_repetitions", "high_rate", "high_repetitions")]
        if match and all(is_number(value) for value in values):
            key = (match["row"], int(match["bits"] or NARROW), int(match["elements"]))
            splits.setdefault(key, []).append((str(split.get("phase", "")), *values))
    return splits


def split_lines(runs):
    """What the runs say ran in two modes, one line each, for the table."""
    lines = []
    for run in runs:
        for (row, bits, elements), phases in run.splits.items():
            for phase, low, low_count, high, high_count in phases:
                lines.append(f"two modes: {row} {elements} elements {bits}-bit{' (' + run.label + ')' if len(runs) > 1 else ''}"
                             f", {phase} phase: {low:.4g} in {low_count:g} repetitions and {high:.4g} in "
                             f"{high_count:g}: quote both, not the median")
    return lines


def form(run, bits):
    """row -> elements -> Size of the run's forms of that width."""
    return run.rows if bits == NARROW else run.wide.get(bits, {})


def widths_held(runs):
    """The wider widths that some run holds, narrowest first."""
    return [bits for bits in WIDE if any(bits in run.wide for run in runs)]


def widen(metric, runs):
    """The metric for these runs: itself where none holds a wider form, else its
    wide Metric with the series of the widths that some run holds."""
    widths = widths_held(runs)
    if not widths:
        return metric
    return metric.wide._replace(series=tuple(series for series in metric.wide.series
                                             if series.bits == NARROW or series.bits in widths))


def context_text(context, key):
    value = context.get(key)
    return str(value).strip() if value is not None else ""


def processor_name(context, details=False):
    """The CPUID brand string; with details, its family and model as well."""
    name = context_text(context, "simdspeed_processor") or "unknown processor"
    if details:
        core = [f"{field} {context_text(context, 'simdspeed_' + field)}" for field in ("family", "model")
                if context_text(context, "simdspeed_" + field)]
        if core:
            name += f" ({', '.join(core)})"
    return name


def compiler_name(context):
    return context_text(context, "simdspeed_compiler") or "unknown compiler"


def machine(context):
    """'AMD EPYC (family 25, model 17), g++ 12.2.0, Release'."""
    parts = [processor_name(context, details=True), compiler_name(context)]
    if context_text(context, "simdspeed_build_type"):
        parts.append(context_text(context, "simdspeed_build_type"))
    return ", ".join(parts)


def file_names(runs):
    """Each run's file by its name, or by its path where two files share a name."""
    names = collections.Counter(os.path.basename(run.path) for run in runs)
    return [os.path.basename(run.path) if names[os.path.basename(run.path)] == 1 else run.path for run in runs]


def shared_machine(runs):
    """The processor and compiler that every run shares, or None where they differ."""
    machines = {f"{processor_name(run.context, details=True)}, {compiler_name(run.context)}" for run in runs}
    return machines.pop() if len(machines) == 1 else None


def default_labels(runs):
    """Each run's processor and compiler; where two runs share them, their files tell them apart."""
    names = [f"{processor_name(run.context)}, {compiler_name(run.context)}" for run in runs]
    shared = collections.Counter(names)
    return [name if shared[name] == 1 else f"{name} ({file_name})"
            for name, file_name in zip(names, file_names(runs))]


def read_runs(paths, labels, read):
    """The runs, each read by read(path) and with its label, and the processor and
    compiler that they all share where their labels are their numbers (else None).
    Runs of one machine are numbered "run 1", "run 2", ..., so that their names stay
    short and the machine is named once; a --label names a run whatever its machine."""
    runs = [read(path) for path in paths]
    shared = None if labels else shared_machine(runs)
    if shared:
        labels = [f"run {index + 1}" for index in range(len(runs))]
    labels = labels or default_labels(runs)
    return [run._replace(label=label) for run, label in zip(runs, labels)], shared


def shared_machine_lines(runs, shared):
    """The machine the runs share, and each run's file by its label."""
    return [f"machine: {shared}", ", ".join(f"{run.label}: {name}" for run, name in zip(runs, file_names(runs)))]


def forms_of(run):
    """The run's forms, row -> elements -> Size, of each width it holds, 128 bits first."""
    return [run.rows] + list(run.wide.values())


def row_order(runs):
    """Every row of every run: the first file's order, then the rows only later files hold."""
    return list(collections.OrderedDict.fromkeys(row for run in runs for rows in forms_of(run) for row in rows))


def sizes_of(runs, row):
    """(elements, working set) of every size some run has of the row, smallest first."""
    sizes = {}
    for run in runs:
        for rows in forms_of(run):
            for elements, size in rows.get(row, {}).items():
                sizes.setdefault(elements, size.working_set)
    return sorted(sizes.items(), key=lambda item: (item[1], item[0]))


# The clauses of simdspeed_no_form and simdspeed_form_notes read here: "HADDPS,
# HSUBPS: no 512-bit form", "PSADBW at 512 bits: not at 100000 elements (...)",
# "RCPPS, RSQRTPS at 512 bits: VRCP14PS and VRSQRT14PS, ...". A clause of any
# other shape is only shown as written.
ROW_LIST = r"[A-Z][A-Z0-9]*(?:\s*(?:,|\band\b)\s*[A-Z][A-Z0-9]*)*"
NO_FORM = re.compile(rf"^(?P<rows>{ROW_LIST})\s*:\s*no (?P<bits>\d+)-bit form\b")
AT_WIDTH = re.compile(rf"^(?P<rows>{ROW_LIST}) at (?P<bits>\d+) bits\s*:\s*(?P<body>.+)$")
NOT_AT = re.compile(r"^not at (?P<elements>\d+(?:\s*(?:,|\band\b|\bor\b)\s*\d+)*) elements\b")
MNEMONIC = re.compile(r"\b[A-Z][A-Z0-9]+\b")


def clauses(context, key):
    return [clause.strip() for clause in context_text(context, key).split(";") if clause.strip()]


def missing_forms(context):
    """(row, bits) -> None where the row has no form of that width, or the
    elements of the sizes at which it has none."""
    missing = {}
    for clause in clauses(context, CONTEXT_NO_FORM):
        whole, sizes = NO_FORM.match(clause), AT_WIDTH.match(clause)
        not_at = NOT_AT.match(sizes["body"]) if sizes else None
        if whole:
            missing.update(((row, int(whole["bits"])), None) for row in re.findall(r"[A-Z][A-Z0-9]*", whole["rows"]))
        elif not_at:
            elements = {int(number) for number in re.findall(r"\d+", not_at["elements"])}
            for row in re.findall(r"[A-Z][A-Z0-9]*", sizes["rows"]):
                key = (row, int(sizes["bits"]))
                known = missing.get(key, frozenset())
                if known is not None:  # else the row has no form of that width at all
                    missing[key] = known | elements
    return missing


def form_notes(context):
    """(row, bits) -> the short mark of a form's note in the row's panel: "512: VRCP14PS,
    another approximation", its instruction paired with the row by their order."""
    notes = {}
    for clause in clauses(context, CONTEXT_FORM_NOTES):
        match = AT_WIDTH.match(clause)
        if not match:
            continue
        rows = re.findall(r"[A-Z][A-Z0-9]*", match["rows"])
        instructions = MNEMONIC.findall(match["body"].split(",")[0])
        if len(instructions) == 1:
            instructions *= len(rows)
        kind = "another approximation" if "approximation" in match["body"] else "another instruction"
        for index, row in enumerate(rows):
            # Where the note's instructions cannot be told apart, the footer has the note whole.
            mark = f"{instructions[index]},\n{kind}" if len(instructions) == len(rows) else f"{kind},\nsee below"
            notes[(row, int(match["bits"]))] = f"{match['bits']}: {mark}"
    return notes


def panel_marks(runs, row, widths):
    """The marks of the row's panel: each width drawn at which it has no form, or no
    form at some sizes, and each of its forms' notes, as the runs holding wider forms
    tell them; one that only some of those runs tell names them."""
    tellers = [index for index, run in enumerate(runs) if run.wide]
    told = collections.OrderedDict()  # mark -> the runs that tell it
    for index in tellers:
        missing, notes = missing_forms(runs[index].context), form_notes(runs[index].context)
        for bits in widths:
            if (row, bits) in missing:
                elements = missing[(row, bits)]
                mark = f"no {bits}-bit form" if elements is None else \
                    f"no {bits}-bit form\nat {', '.join(str(number) for number in sorted(elements))} elements"
                told.setdefault(mark, []).append(index)
            if (row, bits) in notes:
                told.setdefault(notes[(row, bits)], []).append(index)
    return [mark if len(indices) == len(tellers) else f"{mark} ({', '.join(runs[index].label for index in indices)})"
            for mark, indices in told.items()]


def lacks_form(run, row, bits, elements):
    """Whether the run's context says that the row has no form of that width at that size."""
    if bits == NARROW or not run.wide:
        return False
    missing = missing_forms(run.context)
    return (row, bits) in missing and (missing[(row, bits)] is None or elements in missing[(row, bits)])


def form_lines(runs):
    """What the runs holding wider forms say of them (the widths offered, the forms
    that are not there, the forms' notes), each as written: once where every run
    holds wider forms and says the same, else each run's after its label."""
    tellers = [run for run in runs if run.wide]
    lines = []
    for key, prefix in ((CONTEXT_WIDTHS, "widths: "), (CONTEXT_NO_FORM, ""), (CONTEXT_FORM_NOTES, "")):
        told = [(run.label, prefix + context_text(run.context, key) if context_text(run.context, key) else "")
                for run in tellers]
        if len(tellers) == len(runs) and len({text for _, text in told}) == 1:
            lines += [told[0][1]] if told[0][1] else []
        else:
            lines += [f"{label}: {text}" for label, text in told if text]
    return lines


def data_caches(context):
    """(label, bytes) of each level's data or unified cache, smallest first."""
    caches = {}
    for cache in context.get("caches") or []:
        if not isinstance(cache, dict) or cache.get("type") not in ("Data", "Unified"):
            continue
        level, size = cache.get("level"), cache.get("size")
        if not isinstance(level, int) or not is_number(size) or size <= 0:
            continue
        label = f"L{level}d" if cache["type"] == "Data" else f"L{level}"
        caches.setdefault(label, size)
    return sorted(((label, size) for label, size in caches.items()), key=lambda c: c[1])


def format_bytes(value):
    for unit, scale in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if value >= scale:
            amount = value / scale
            digits = 0 if amount >= 10 or amount == int(amount) else 1
            return f"{amount:.{digits}f} {unit}"
    return f"{value:.0f} B"


def byte_ticks(low, high):
    """Powers of two within [low, high], at most five, one of them 1 MiB when the
    spacing allows (so the labels read 16 KiB, 128 KiB, 1 MiB, ...)."""
    first, last = math.ceil(math.log2(low)), math.floor(math.log2(high))
    step = 1
    while (last - first) // step + 1 > 5:
        step += 1
    start = first + (20 - first) % step
    return [2.0 ** e for e in range(start, last + 1, step)]


def footer_fields(context):
    """The machine, build and run of one file."""
    parts = [machine(context)]
    if context.get("host_name"):
        parts.append(str(context["host_name"]))
    if is_number(context.get("num_cpus")) and is_number(context.get("mhz_per_cpu")):
        parts.append(f"{context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz")
    if core_hz(context):
        parts.append(f"core clock {core_hz(context) / 1e9:.2f} GHz (estimated)")
    caches = data_caches(context)
    if caches:
        parts.append(", ".join(f"{label} {format_bytes(size)}" for label, size in caches))
    if context.get("date"):
        parts.append(str(context["date"]))
    if context.get("library_build_type") == "debug":
        parts.append("Google Benchmark built as debug")
    return parts


def wrap_fields(fields, width):
    """The fields joined by " | " into lines of at most width characters where they allow."""
    lines = [fields[0]]
    for field in fields[1:]:
        if len(lines[-1]) + 3 + len(field) <= width:
            lines[-1] += " | " + field
        else:
            lines.append(field)
    return lines


# A table's cell where the run's context says that the row has no form of that
# width at that size: "none", where "-" is a size the run does not hold.
NONE = "none"


def median_of(run, row, elements, series):
    size = form(run, series.bits).get(row, {}).get(elements)
    values = size.samples.get(series.counter) if size else None
    if values:
        return statistics.median(values)
    return NONE if lacks_form(run, row, series.bits, elements) else None


def quotient(value, base):
    if NONE in (value, base):
        return NONE
    return value / base if value is not None and base else None


def cell(value):
    return "-" if value is None else NONE if value == NONE else f"{value:.3f}"


def table_lines(runs, metric, shared=None):
    """The comparison as lines: what its numbers are (and the machine the runs
    share, where their labels do not name it), then in fixed-width columns a header
    naming the runs and one line per row and size with each run's medians and each
    later run's over the first's."""
    several_series = len(metric.series) > 1

    def heading(name, series):
        return f"{name} {series.name}" if several_series else name

    first = runs[0].label
    compared = [index for index, series in enumerate(metric.series) if series.compared]
    header = ["row", "elements", "working set"]
    header += [heading(run.label, series) for run in runs for series in metric.series]
    header += [heading(f"{run.label} / {first}", metric.series[index]) for run in runs[1:] for index in compared]
    lines = [header]
    for row in row_order(runs):
        for elements, working_set in sizes_of(runs, row):
            medians = [[median_of(run, row, elements, series) for series in metric.series] for run in runs]
            ratios = [quotient(later[index], medians[0][index]) for later in medians[1:] for index in compared]
            values = [value for run_medians in medians for value in run_medians] + ratios
            lines.append([row, str(elements), format_bytes(working_set)] + [cell(value) for value in values])

    widths = [max(len(line[column]) for line in lines) for column in range(len(header))]
    title = [metric.table_title] + (shared_machine_lines(runs, shared) if shared else []) + form_lines(runs)
    return title + ["  ".join(cell.ljust(width) if column == 0 else cell.rjust(width)
                      for column, (cell, width) in enumerate(zip(line, widths))).rstrip()
                    for line in lines] + split_lines(runs)


def print_table(lines):
    try:
        sys.stdout.write("".join(line + "\n" for line in lines))
        sys.stdout.flush()
    except OSError as e:
        raise ChartError(f"standard output: cannot write: {e.strerror or e}")


def load_matplotlib():
    try:
        import matplotlib
        matplotlib.use("Agg")
        from matplotlib import ticker
        from matplotlib.figure import Figure
        from matplotlib.lines import Line2D
    except ImportError:
        raise ChartError(f"{sys.executable} has no matplotlib (Debian: python3-matplotlib, "
                         f"for /usr/bin/python3)")
    matplotlib.rcParams["svg.fonttype"] = "none"
    matplotlib.rcParams["svg.hashsalt"] = PROGRAM  # the same input gives the same SVG
    return ticker, Figure, Line2D


class Look:
    """How each run's series are drawn: colours, offsets, markers, element ids."""

    def __init__(self, runs, metric):
        self.series = drawn_series(metric)
        self.several_runs = len(runs) > 1
        self.several_series = len(self.series) > 1
        self.slots = len(runs) * len(self.series)

    def colours(self, run_index, series=None):
        """(dots, median line): one run's in the series' colour where it has one."""
        if not self.several_runs:
            return (series.colour, series.colour) if series and series.colour else SINGLE_RUN_COLOURS
        colour = RUN_COLOURS[run_index % len(RUN_COLOURS)]
        return colour, colour

    def offset(self, slot):
        """Factor of working set at which the slot-th series of a size is drawn."""
        if self.slots == 1:
            return 1.0
        return SIDE_BY_SIDE_SPREAD ** ((slot - (self.slots - 1) / 2) / (self.slots - 1))

    def suffix(self, run_index, series):
        names = ([str(run_index + 1)] if self.several_runs else []) \
            + ([series.name.replace(" ", "-")] if self.several_series else [])
        return "".join("-" + name for name in names)

    @staticmethod
    def markers(series, colour):
        if series.filled:
            return dict(marker=series.marker, markersize=3.2, alpha=0.55, color=colour, markeredgewidth=0)
        return dict(marker=series.marker, markersize=3.4, alpha=0.75, color=colour, markerfacecolor="none",
                    markeredgewidth=0.8)


def drawn_series(metric):
    return [series for series in metric.series if series.drawn]


def cache_lines(runs, low, high):
    """(label, bytes, colour, name in the element id) of each cache to mark: grey where every run has
    it, else in the colour of the run it belongs to."""
    owners = collections.OrderedDict()
    for index, run in enumerate(runs):
        for label, size in data_caches(run.context):
            if low < size < high:
                owners.setdefault((label, size), []).append(index)
    lines = []
    for (label, size), indices in owners.items():
        if len(indices) == len(runs):
            lines.append((label, size, "tab:gray", label))
        else:
            lines.append((label, size, RUN_COLOURS[indices[0] % len(RUN_COLOURS)], f"{label}-{indices[0] + 1}"))
    return sorted(lines, key=lambda line: line[1])


def draw_series(axes, row, runs, metric, look):
    """Every run's dots and median lines in one panel; returns the values drawn."""
    drawn = []
    for run_index, run in enumerate(runs):
        for series_index, series in enumerate(look.series):
            sizes = [size for size in form(run, series.bits).get(row, {}).values() if size.samples[series.counter]]
            if not sizes:
                continue
            dots, line = look.colours(run_index, series)
            factor = look.offset(run_index * len(look.series) + series_index)
            points = [(size.working_set * factor, size.samples[series.counter]) for size in sizes]
            xs = [x for x, _ in points]
            medians = [statistics.median(values) for _, values in points]
            dot_x = [x for x, values in points for _ in values]
            dot_y = [value for _, values in points for value in values]
            suffix = look.suffix(run_index, series)
            axes.plot(xs, medians, color=line, linewidth=1.6, linestyle=series.line_style,
                      gid=f"median-{row}{suffix}")
            axes.plot(dot_x, dot_y, linestyle="none", gid=f"row-{row}{suffix}",
                      **look.markers(series, dots))
            # A median of repetitions in two modes stands for neither: ringed.
            split = [(size.working_set * factor, statistics.median(size.samples[series.counter]))
                     for elements, size in form(run, series.bits).get(row, {}).items()
                     if size.samples[series.counter] and (row, series.bits, elements) in run.splits]
            if split:
                axes.plot([x for x, _ in split], [y for _, y in split], linestyle="none", marker="D",
                          markersize=11, markerfacecolor="none", markeredgecolor="black", markeredgewidth=1.2,
                          gid=f"split-{row}{suffix}")
            drawn += dot_y
    return drawn


def set_value_axis(axes, metric, values):
    if metric.parity:
        axes.set_ylim(0, max(values + [1.0]) * 1.15)
    elif min(values) > 0 and max(values) / min(values) > WIDE_RANGE:
        axes.set_yscale("log")
    else:
        axes.set_ylim(0, max(values) * 1.15)


def legend_handles(runs, metric, look, Line2D):
    handles = []
    if look.several_runs:
        handles += [Line2D([], [], color=look.colours(index)[0], marker="o", linewidth=1.6, label=run.label)
                    for index, run in enumerate(runs)]
    if look.several_series:
        # Grey where the colours name the runs, else the one run's colours.
        for series in look.series:
            dots, line = ("0.3", "0.3") if look.several_runs else look.colours(0, series)
            style = dict(look.markers(series, dots), alpha=1.0, color=line, markeredgecolor=dots)
            if series.filled:
                style["markerfacecolor"] = dots
            handles.append(Line2D([], [], linestyle=series.line_style, label=series.legend, **style))
    return handles


def footer(runs, metric, caches, width, shared=None):
    """Each run's machine, build and run (several of one shared machine: that machine
    once, then each run's file), then what the marks mean: at most width characters a line."""
    lines = machine_lines(runs, width, shared)
    lines += [part for line in form_lines(runs) for part in textwrap.wrap(line, width, subsequent_indent="  ")]
    if any(run.splits for run in runs):
        lines.append("a black diamond: a point whose repetitions ran in two modes (simdspeed_split); "
                     "quote both modes, not the median")
    note = metric.note
    if caches:
        note += "; grey: data caches" if all(colour == "tab:gray" for _, _, colour, _ in caches) \
            else "; vertical lines: data caches, grey where every run has it"
    return "\n".join(lines + [note])


def machine_lines(runs, width, shared=None):
    """The footer's lines of each run's machine, build and run."""
    lines = []
    numbered = shared is not None and len(runs) > 1
    if numbered:
        lines.append(shared_machine_lines(runs, shared)[0])
    for run, file_name in zip(runs, file_names(runs)):
        fields = footer_fields(run.context)
        if numbered:
            build = context_text(run.context, "simdspeed_build_type")
            fields[0] = f"{run.label}: {file_name}" + (f", {build}" if build else "")
        elif len(runs) > 1:
            fields[0] = f"{run.label}: {fields[0]}"
        lines += wrap_fields(fields, width)
    return lines


def draw_panel(axes, row, runs, metric, look, caches, ticker, ticks):
    axes.set_xscale("log")
    if metric.parity:
        axes.axhline(1.0, color="0.35", linestyle="--", linewidth=0.9, gid=f"parity-{row}")
    for label, size, colour, name in caches:
        axes.axvline(size, color=colour, alpha=0.35, linewidth=1.0, gid=f"cache-{name}-{row}")
        axes.text(size, 0.98, f" {label}", transform=axes.get_xaxis_transform(),
                  rotation=90, ha="right", va="top", fontsize=6.5, color="0.45")
    set_value_axis(axes, metric, draw_series(axes, row, runs, metric, look))

    widths = widths_held(runs)
    if widths:
        # The row's name to the left, the marks of its forms to the right, so that
        # neither covers the other nor the data.
        axes.set_title(row, fontsize=10, fontweight="bold", pad=3, loc="left")
        marks = panel_marks(runs, row, widths)
        if marks:
            axes.set_title("\n".join(marks), fontsize=MARK_FONT_SIZE, color="0.3", pad=3, loc="right",
                           linespacing=1.1).set_gid(f"forms-{row}")
    else:
        axes.set_title(row, fontsize=10, fontweight="bold", pad=3)
    axes.xaxis.set_major_locator(ticker.FixedLocator(ticks))
    axes.xaxis.set_minor_locator(ticker.NullLocator())
    axes.xaxis.set_major_formatter(ticker.FuncFormatter(lambda value, _: format_bytes(value)))
    axes.tick_params(labelsize=7)
    axes.grid(axis="y", color="0.92", linewidth=0.6)


def draw(runs, metric, title, shared=None):
    ticker, Figure, Line2D = load_matplotlib()
    rows = row_order(runs)
    look = Look(runs, metric)
    handles = legend_handles(runs, metric, look, Line2D)

    columns = min(PANEL_COLUMNS, len(rows))
    lines = math.ceil(len(rows) / columns)
    width = max(3.3 * columns, 7.5)
    # The characters of 8-point text a line of the figure holds.
    text_width = int(width * 72 / (8 * 0.56))
    # One x range for all panels, so that the cache lines stand at the same place in each.
    all_sizes = [size.working_set for run in runs for rows in forms_of(run) for sizes in rows.values()
                 for size in sizes.values()]
    low, high = min(all_sizes) / 1.6, max(all_sizes) * 1.6
    caches = cache_lines(runs, low, high)
    ticks = byte_ticks(low, high)
    notes = footer(runs, metric, caches, text_width, shared)

    legend_lines = 1 if handles else 0
    figure = Figure(figsize=(width, 2.5 * lines + 0.72 + 0.14 * notes.count("\n") + 0.4 * legend_lines),
                    dpi=100, layout="constrained")
    figure.suptitle(title, fontsize=13)
    grid = figure.add_gridspec(lines + legend_lines, columns, height_ratios=[0.08] * legend_lines + [1] * lines)
    first = None
    for index, row in enumerate(rows):
        axes = figure.add_subplot(grid[legend_lines + index // columns, index % columns], sharex=first)
        first = first or axes
        draw_panel(axes, row, runs, metric, look, caches, ticker, ticks)
        # Size labels only on the lowest panel of each column.
        if index + columns < len(rows):
            axes.tick_params(labelbottom=False)
        else:
            axes.set_xlabel("working set", fontsize=8)
        if index % columns == 0:
            axes.set_ylabel(metric.axis_label, fontsize=8)
    first.set_xlim(low, high)

    if handles:
        holder = figure.add_subplot(grid[0, :])
        holder.axis("off")
        # As many entries a line as fit, each as wide as the longest.
        entry = max(len(handle.get_label()) for handle in handles) + 8
        holder.legend(handles=handles, loc="center", ncol=max(1, min(len(handles), text_width // entry)),
                      fontsize=8, frameon=False).set_gid("legend")
    figure.supxlabel(notes, fontsize=8, color="0.3").set_gid("footer")
    return figure


# Rows on several threads at once (--metric threads): each row's aggregate rates
# and speedup against the thread count, one series per working set.
THREADS = "threads"
THREADS_TITLE = "simdspeed: aggregate rates and speedup by thread count"
# Every entry must have those drawn; the table shows the others where it has them.
THREADED_DRAWN = (COUNTER_PACKED_RATE, COUNTER_SCALAR_RATE, COUNTER_SPEEDUP)
THREADED_TABLED = (COUNTER_THREADED_PACKED_SCALING, COUNTER_THREADED_SCALAR_SCALING,
                   COUNTER_PACKED_BYTES_PER_SECOND, COUNTER_SCALAR_BYTES_PER_SECOND)
# One size of a row: its working set (one thread's buffers) and, for each thread
# count, counter -> the value of every repetition.
ThreadedSize = collections.namedtuple("ThreadedSize", "working_set threads")
CONTEXT_CORES = "simdspeed_cores"
# The caches simdspeed-stats chose the sizes for: "L1d 49152, L2 1048576, L3 33554432
# bytes (0: not reported)", and the sizes it takes for those not reported
# (companion/working_sets.h), by which each size is named after its level.
CONTEXT_CACHES = "simdspeed_caches"
CHOSEN_CACHES = re.compile(r"^L1d (\d+), L2 (\d+), L3 (\d+) bytes")
FALLBACK_CACHES = (32 * 1024, 256 * 1024, 16 * 1024 * 1024)
REPORT_ELEMENTS = 100000
LEVEL_LEGENDS = {"report": "report's size"}
GIGA = 1e9
# Each working set's look with one run, in Okabe and Ito's colours and a marker of
# its own; with several runs the colours name the runs and the markers the sizes.
WORKING_SET_COLOURS = ("#0072B2", "#E69F00", "#009E73", "#D55E00", "#CC79A7", "#56B4E9", "#000000")
WORKING_SET_MARKERS = ("o", "s", "^", "D", "v", "P", "X")
# (name, counter, line style, filled) of the rate panel's two phases, and the speedup's.
RATE_PHASES = (("packed", COUNTER_PACKED_RATE, "-", True), ("scalar", COUNTER_SCALAR_RATE, ":", False))
SPEEDUP_PHASE = ("speedup", COUNTER_SPEEDUP, "-", True)
# The series of one thread count spread over this factor of threads: less than the
# factor of two between thread counts that double.
THREADS_SPREAD = 1.15
THREADS_TABLE_TITLE = ("on several threads: median aggregate rates, Gop/s (10^9 element operations a second); "
                       "speedup, × (SSE/NON); scaling, × (a phase's aggregate rate over one thread's); "
                       "bytes, GB/s (10^9 bytes of the buffers a phase reads and writes a second)")
# (header, counter, the unit it is divided by) of the table's columns.
THREADS_COLUMNS = (("SSE Gop/s", COUNTER_PACKED_RATE, GIGA), ("NON Gop/s", COUNTER_SCALAR_RATE, GIGA),
                   ("speedup", COUNTER_SPEEDUP, 1.0),
                   ("SSE scaling", COUNTER_THREADED_PACKED_SCALING, 1.0),
                   ("NON scaling", COUNTER_THREADED_SCALAR_SCALING, 1.0),
                   ("SSE GB/s", COUNTER_PACKED_BYTES_PER_SECOND, GIGA),
                   ("NON GB/s", COUNTER_SCALAR_BYTES_PER_SECOND, GIGA))


def add_threaded(size, threads, entry):
    samples = size.threads.setdefault(threads, {counter: [] for counter in THREADED_DRAWN + THREADED_TABLED})
    for counter in THREADED_DRAWN + THREADED_TABLED:
        if is_number(entry.get(counter)):
            samples[counter].append(float(entry[counter]))


def read_threaded_run(path):
    """The Run of one file's rows on several threads: rows maps each row that has
    any, in the file's order, to its sizes (elements -> ThreadedSize) in the order
    of their working sets, each size's thread counts in order; one thread is the
    row's own benchmark at that size."""
    document = load_document(path)
    context = document.get("context")
    if not isinstance(context, dict):
        context = {}
    if not document["benchmarks"]:
        raise InputError(f"{path}: holds no benchmarks")

    rows = collections.OrderedDict()  # row -> elements -> ThreadedSize
    alone = collections.OrderedDict()  # (row, elements) -> the row's own entries at that size
    skipped, skipped_alone = 0, collections.Counter()
    for entry in document["benchmarks"]:
        if not isinstance(entry, dict) or entry.get("run_type") != "iteration":
            continue
        name = str(entry.get("run_name", entry.get("name", "")))
        threaded = THREADED_NAME.match(name)
        match = threaded or RUN_NAME.match(name)
        if not match or (not threaded and match["bits"]):
            continue
        key = (match["row"], int(match["elements"]))
        working_set = entry.get(COUNTER_WORKING_SET)
        if entry.get("error_occurred") or not all(is_number(entry.get(counter)) for counter in THREADED_DRAWN) \
                or not is_number(working_set) or working_set <= 0:
            if threaded:
                skipped += 1
            else:
                skipped_alone[key] += 1
            continue
        if not threaded:
            alone.setdefault(key, []).append(entry)
            continue
        sizes = rows.setdefault(key[0], collections.OrderedDict())
        add_threaded(sizes.setdefault(key[1], ThreadedSize(float(working_set), {})), int(threaded["threads"]), entry)

    if not rows:
        raise InputError(f"{path}: no benchmarks on several threads (ROW/elements:N/threads:T with numeric "
                         f"{', '.join(THREADED_DRAWN)} and {COUNTER_WORKING_SET} counters); simdspeed-stats "
                         f"--simdspeed_threads=1,2,4 measures them")
    for (row, elements), entries in alone.items():
        size = rows.get(row, {}).get(elements)
        if size is None or 1 in size.threads:
            continue
        for entry in entries:
            add_threaded(size, 1, entry)
        # One thread's scaling, as simdspeed-stats reckons the others': its rate over
        # the median of the row's own repetitions.
        samples = size.threads[1]
        for scaling, rate in ((COUNTER_THREADED_PACKED_SCALING, COUNTER_PACKED_RATE),
                              (COUNTER_THREADED_SCALAR_SCALING, COUNTER_SCALAR_RATE)):
            median = statistics.median(samples[rate])
            samples[scaling] = [value / median for value in samples[rate]] if median > 0 else []
    skipped += sum(count for (row, elements), count in skipped_alone.items() if elements in rows.get(row, {}))
    if skipped:
        print(f"{PROGRAM}: warning: {path}: skipped {skipped} of the iteration entries of the rows on threads "
              f"(failed, or without numeric {', '.join(THREADED_DRAWN)} and {COUNTER_WORKING_SET} counters)",
              file=sys.stderr)

    ordered = collections.OrderedDict()
    for row, sizes in by_working_set(rows).items():
        ordered[row] = collections.OrderedDict(
            (elements, size._replace(threads=collections.OrderedDict(sorted(size.threads.items()))))
            for elements, size in sizes.items())
    return Run(path, context, ordered, label=None, wide=collections.OrderedDict())


def chosen_caches(context):
    """(level, bytes) of the caches simdspeed-stats chose the run's sizes for; None
    where the file does not say."""
    match = CHOSEN_CACHES.match(context_text(context, CONTEXT_CACHES))
    if not match:
        return None
    return [(level, int(size) or fallback)
            for level, size, fallback in zip(("L1d", "L2", "L3"), match.groups(), FALLBACK_CACHES)]


def level_of(elements, working_set, caches):
    """The level a size stands for, by the rule that chose it: the report's own
    size, else the smallest level whose half holds its buffers, else memory."""
    if elements == REPORT_ELEMENTS:
        return "report"
    for level, size in caches:
        if working_set <= size // 2:
            return level
    return "memory"


def working_set_names(runs):
    """The series of every size, (run index, row, elements) -> its name; the names
    in the order of their working sets, each with its legend; and whether they are
    levels. A size is named by the cache level it was chosen for where every run
    says its caches and no row has two sizes of one level, else by its bytes."""
    sizes = [(index, row, elements, size) for index, run in enumerate(runs)
             for row, row_sizes in run.rows.items() for elements, size in row_sizes.items()]
    caches = [chosen_caches(run.context) for run in runs]
    names = {}
    if all(caches):
        names = {(index, row, elements): level_of(elements, size.working_set, caches[index])
                 for index, row, elements, size in sizes}
        if max(collections.Counter((index, row, name) for (index, row, _), name in names.items()).values()) > 1:
            names = {}
    by_level = bool(names)
    if not by_level:
        names = {(index, row, elements): format_bytes(size.working_set) for index, row, elements, size in sizes}
    working_sets = collections.defaultdict(set)
    for index, row, elements, size in sizes:
        working_sets[names[(index, row, elements)]].add(size.working_set)
    legends = collections.OrderedDict()
    for name in sorted(working_sets, key=lambda name: (min(working_sets[name]), name)):
        legend = LEVEL_LEGENDS.get(name, name)
        # A level's bytes, where they are the same in every panel.
        if by_level and len({format_bytes(size) for size in working_sets[name]}) == 1:
            legend += f", {format_bytes(min(working_sets[name]))}"
        legends[name] = legend
    return names, legends, by_level


def cores_lines(runs):
    """The cores the runs' threads ran on, as simdspeed-stats names them: once where
    every run names the same, else each run's after its label."""
    told = [(run.label, context_text(run.context, CONTEXT_CORES)) for run in runs]
    if len({text for _, text in told}) == 1:
        return [f"cores: {told[0][1]}"] if told[0][1] else []
    return [f"{label}: cores: {text}" for label, text in told if text]


def threads_table_lines(runs, shared=None):
    """The rows on threads as lines: what the numbers are (and the machine the runs
    share, the cores they ran on), then in fixed-width columns one line per row,
    size, thread count and run with its medians."""
    names, _, by_level = working_set_names(runs)
    several = len(runs) > 1
    header = ["row", "elements", "working set"] + (["level"] if by_level else []) + ["threads"] \
        + (["run"] if several else []) + [heading for heading, _, _ in THREADS_COLUMNS]
    text_columns = {0, 3} if by_level else {0}
    if several:
        text_columns.add(len(header) - len(THREADS_COLUMNS) - 1)
    lines = [header]
    for row in row_order(runs):
        for elements, _ in sizes_of(runs, row):
            held = [run.rows.get(row, {}).get(elements) for run in runs]
            for threads in sorted({threads for size in held if size for threads in size.threads}):
                for index, (run, size) in enumerate(zip(runs, held)):
                    if not size or threads not in size.threads:
                        continue
                    samples = size.threads[threads]
                    values = [statistics.median(samples[counter]) / unit if samples[counter] else None
                              for _, counter, unit in THREADS_COLUMNS]
                    lines.append([row, str(elements), format_bytes(size.working_set)]
                                 + ([names[(index, row, elements)]] if by_level else []) + [str(threads)]
                                 + ([run.label] if several else []) + [cell(value) for value in values])

    widths = [max(len(line[column]) for line in lines) for column in range(len(header))]
    title = [THREADS_TABLE_TITLE] + (shared_machine_lines(runs, shared) if shared else []) + cores_lines(runs)
    return title + ["  ".join(text.ljust(width) if column in text_columns else text.rjust(width)
                              for column, (text, width) in enumerate(zip(line, widths))).rstrip()
                    for line in lines]


class ThreadsLook:
    """How each run's series of each working set are drawn: colour, marker, offset."""

    def __init__(self, runs, legends):
        self.several_runs = len(runs) > 1
        self.names = list(legends)
        self.slots = len(runs) * len(self.names)

    def colour(self, run_index, name):
        if self.several_runs:
            return RUN_COLOURS[run_index % len(RUN_COLOURS)]
        return WORKING_SET_COLOURS[self.names.index(name) % len(WORKING_SET_COLOURS)]

    def marker(self, name):
        return WORKING_SET_MARKERS[self.names.index(name) % len(WORKING_SET_MARKERS)]

    def offset(self, run_index, name):
        """Factor of threads at which the series is drawn, beside the others of its thread count."""
        if self.slots == 1:
            return 1.0
        slot = run_index * len(self.names) + self.names.index(name)
        return THREADS_SPREAD ** ((slot - (self.slots - 1) / 2) / (self.slots - 1))

    def suffix(self, run_index, phase, name):
        return (f"-{run_index + 1}" if self.several_runs else "") + f"-{phase}-" + re.sub(r"[^A-Za-z0-9.]+", "", name)


def phase_markers(marker, colour, filled):
    if filled:
        return dict(marker=marker, markersize=3.4, alpha=0.6, color=colour, markeredgewidth=0)
    return dict(marker=marker, markersize=3.6, alpha=0.8, color=colour, markerfacecolor="none", markeredgewidth=0.8)


def draw_threaded_series(axes, row, runs, names, look, phases, unit):
    """Every run's dots and median lines of each working set and phase in one panel;
    returns the values drawn."""
    drawn = []
    for run_index, run in enumerate(runs):
        for elements, size in run.rows.get(row, {}).items():
            name = names[(run_index, row, elements)]
            colour, factor = look.colour(run_index, name), look.offset(run_index, name)
            for phase, counter, line_style, filled in phases:
                points = [(threads * factor, [value / unit for value in samples[counter]])
                          for threads, samples in size.threads.items() if samples[counter]]
                if not points:
                    continue
                suffix = look.suffix(run_index, phase, name)
                axes.plot([x for x, _ in points], [statistics.median(values) for _, values in points], color=colour,
                          linewidth=1.4, linestyle=line_style, gid=f"median-{row}{suffix}")
                dot_y = [value for _, values in points for value in values]
                axes.plot([x for x, values in points for _ in values], dot_y, linestyle="none", gid=f"row-{row}{suffix}",
                          **phase_markers(look.marker(name), colour, filled))
                drawn += dot_y
    return drawn


def threads_legend(runs, legends, look, Line2D):
    handles = []
    if look.several_runs:
        handles += [Line2D([], [], color=look.colour(index, None), linewidth=1.4, label=run.label)
                    for index, run in enumerate(runs)]
    for name, legend in legends.items():
        colour = "0.3" if look.several_runs else look.colour(0, name)
        handles.append(Line2D([], [], linestyle="-", linewidth=1.4, label=legend,
                              **dict(phase_markers(look.marker(name), colour, True), alpha=1.0, markersize=5)))
    for phase, _, line_style, filled in RATE_PHASES:
        handles.append(Line2D([], [], linestyle=line_style, linewidth=1.4, label=phase,
                              **dict(phase_markers("o", "0.3", filled), alpha=1.0, markersize=5)))
    return handles


def threads_footer(runs, width, shared, look, by_level):
    lines = machine_lines(runs, width, shared) + cores_lines(runs)
    sizes = "one colour per run and one marker per working set" if look.several_runs \
        else "one colour and marker per working set"
    named = ", named by the cache level it was chosen for" if by_level else ""
    note = (f"dots: repetitions; lines: medians, {sizes}{named}; rates: solid, filled packed, "
            f"dotted, hollow scalar; one thread: the row's own benchmark; dashed: equal speed")
    return "\n".join(lines + textwrap.wrap(note, width, subsequent_indent="  "))


def draw_threads(runs, title, shared=None):
    """Each row's two panels, its aggregate rates above and its speedup below, against
    the thread count: one line per working set in each, and a legend of them all."""
    ticker, Figure, Line2D = load_matplotlib()
    rows = row_order(runs)
    names, legends, by_level = working_set_names(runs)
    look = ThreadsLook(runs, legends)
    handles = threads_legend(runs, legends, look, Line2D)
    counts = sorted({threads for run in runs for sizes in run.rows.values() for size in sizes.values()
                     for threads in size.threads})

    columns = min(PANEL_COLUMNS, len(rows))
    lines = math.ceil(len(rows) / columns)
    width = max(3.3 * columns, 7.5)
    text_width = int(width * 72 / (8 * 0.56))
    notes = threads_footer(runs, text_width, shared, look, by_level)
    entry = max(len(handle.get_label()) for handle in handles) + 8
    per_line = max(1, min(len(handles), text_width // entry))
    legend_lines = math.ceil(len(handles) / per_line)

    figure = Figure(figsize=(width, 4.1 * lines + 0.72 + 0.14 * notes.count("\n") + 0.25 * legend_lines + 0.15),
                    dpi=100, layout="constrained")
    figure.suptitle(title, fontsize=13)
    grid = figure.add_gridspec(1 + 2 * lines, columns, height_ratios=[0.11 * legend_lines] + [1.45, 1.0] * lines)
    first = None
    for index, row in enumerate(rows):
        line, column = divmod(index, columns)
        rate = figure.add_subplot(grid[1 + 2 * line, column], sharex=first)
        first = first or rate
        speedup = figure.add_subplot(grid[2 + 2 * line, column], sharex=first)
        for axes in (rate, speedup):
            axes.set_xscale("log", base=2)
            axes.xaxis.set_major_locator(ticker.FixedLocator(counts))
            axes.xaxis.set_minor_locator(ticker.NullLocator())
            axes.xaxis.set_major_formatter(ticker.FuncFormatter(lambda value, _: f"{value:g}"))
            axes.tick_params(labelsize=7)
            axes.grid(axis="y", color="0.92", linewidth=0.6)

        values = draw_threaded_series(rate, row, runs, names, look, RATE_PHASES, GIGA)
        rate.set_yscale("log")
        rate.set_ylim(min(values) / 1.5, max(values) * 1.5)
        rate.yaxis.set_major_locator(ticker.LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
        rate.yaxis.set_minor_locator(ticker.NullLocator())
        rate.yaxis.set_major_formatter(ticker.FuncFormatter(lambda value, _: f"{value:g}"))
        rate.tick_params(labelbottom=False)
        rate.set_title(row, fontsize=10, fontweight="bold", pad=3)

        speedup.axhline(1.0, color="0.35", linestyle="--", linewidth=0.9, gid=f"parity-{row}")
        values = draw_threaded_series(speedup, row, runs, names, look, (SPEEDUP_PHASE,), 1.0)
        speedup.set_ylim(0, max(values + [1.0]) * 1.15)
        if index + columns >= len(rows):
            speedup.set_xlabel("threads", fontsize=8)
        if column == 0:
            rate.set_ylabel("aggregate rate,\n10⁹ element operations/s", fontsize=8)
            speedup.set_ylabel("speedup\n(packed / scalar)", fontsize=8)
    first.set_xlim(counts[0] / 1.4, counts[-1] * 1.4)

    holder = figure.add_subplot(grid[0, :])
    holder.axis("off")
    holder.legend(handles=handles, loc="center", ncol=per_line, fontsize=8, frameon=False).set_gid("legend")
    figure.supxlabel(notes, fontsize=8, color="0.3").set_gid("footer")
    return figure


def new_file_mode():
    """The mode that creating a file gives it (mkstemp's are private)."""
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask


def write_charts(figure, outputs):
    """Each chart is drawn beside its file under a temporary name, and every one takes
    its name only once all are complete: a run that fails, or is interrupted, leaves
    the files of an earlier run as they were and no partial file beside them."""
    drawn = []  # (temporary file, output)
    try:
        for output in outputs:
            kind = FORMATS[os.path.splitext(output)[1].lower()]
            metadata = {"Date": None} if kind == "svg" else None
            try:
                descriptor, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(output)}.", suffix=".tmp",
                                                         dir=os.path.dirname(output) or ".")
                drawn.append((temporary, output))
                with os.fdopen(descriptor, "wb") as f:
                    if hasattr(os, "fchmod"):  # not on Windows, whose files have no such mode
                        os.fchmod(f.fileno(), new_file_mode())
                    figure.savefig(f, format=kind, metadata=metadata)
            except OSError as e:
                raise ChartError(f"{output}: cannot write: {e.strerror or e}")
        for temporary, output in drawn:
            try:
                os.replace(temporary, output)
            except OSError as e:
                raise ChartError(f"{output}: cannot write: {e.strerror or e}")
    finally:
        for temporary, _ in drawn:
            try:
                os.unlink(temporary)
            except FileNotFoundError:
                pass  # it took its name


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Chart, or table, the packed/scalar speedup or the core cycles of every "
                    "simdspeed row against its working set, or its rates and speedup against "
                    "the thread count, from the JSON of simdspeed-stats: one run, or several "
                    "compared side by side.")
    parser.add_argument("inputs", nargs="+", metavar="INPUT.json", help="simdspeed-stats JSON output")
    parser.add_argument("--label", action="append", metavar="TEXT",
                        help="the name of a run: one per input, in order (default: each run's "
                             "processor and compiler, or its number where all runs share them)")
    parser.add_argument("--metric", choices=sorted(list(METRICS) + [THREADS]), default="speedup",
                        help="speedup: packed over scalar (the default); cycles: core cycles per "
                             "packed block and per scalar step; each of the widths a file holds; "
                             "threads: each row's aggregate rates and speedup on 1, 2, 4, ... threads")
    parser.add_argument("--output", action="append", metavar="PATH",
                        help="file to write, .png or .svg (may be repeated; default: "
                             + " and ".join(DEFAULT_OUTPUTS) + " in the current directory)")
    parser.add_argument("--title", metavar="TEXT", help="the chart's title")
    parser.add_argument("--table", action="store_true",
                        help="print the medians (and, with several inputs, their ratios to the "
                             "first input's; with wider forms, each width's and for the speedup "
                             "its median over_128; with --metric threads, each thread count's "
                             "rates, speedup, scaling and bytes per second) as a plain-text table "
                             "instead of drawing")
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {version()}")
    arguments = parser.parse_args(argv)

    if arguments.table and arguments.output:
        parser.error("--table prints the table instead of drawing: it takes no --output")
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


def main(argv=None):
    arguments = parse_arguments(argv)
    try:
        # Python has no standard output where the program was started without one.
        if arguments.table and sys.stdout is None:
            raise ChartError("standard output is closed: there is nowhere to print the table")
        if arguments.metric == THREADS:
            runs, shared = read_runs(arguments.inputs, arguments.label, read_threaded_run)
            if arguments.table:
                print_table(threads_table_lines(runs, shared))
            else:
                write_charts(draw_threads(runs, arguments.title or THREADS_TITLE, shared),
                             arguments.output or DEFAULT_OUTPUTS)
            return 0
        metric = METRICS[arguments.metric]
        runs, shared = read_runs(arguments.inputs, arguments.label, lambda path: read_run(path, metric))
        metric = widen(metric, runs)
        if arguments.table:
            print_table(table_lines(runs, metric, shared))
        else:
            write_charts(draw(runs, metric, arguments.title or metric.title, shared),
                         arguments.output or DEFAULT_OUTPUTS)
    except ChartError as e:
        print(f"{PROGRAM}: error: {e}", file=sys.stderr)
        return e.status
    return 0


if __name__ == "__main__":
    sys.exit(main())
