"""The runs: each input file's repetitions, by row, width and size, and what it
says of itself."""

import collections
import json
import re
import statistics
import sys

from .captions import default_labels, format_bytes, shared_machine
from .errors import PROGRAM, InputError
from .metrics import (COUNTER_PACKED_RATE, COUNTER_SCALAR_RATE, COUNTER_THREADED_PACKED_SCALING,
                      COUNTER_THREADED_SCALAR_SCALING, COUNTER_WORKING_SET, NARROW, THREADED_DRAWN,
                      THREADED_TABLED, THREADS, WIDE, counter_names, is_number, width_counters)
from .notes import OBJECT, notes_of

# "ADDPS/elements:100000/iterations:1/manual_time": the row, then the elements per buffer;
# "ADDPS/bits:256/elements:100000/...": the row's wider form at that size.
# A phase's own benchmark (simdspeed-stats --simdspeed_phases=true),
# ".../phase:packed/...", carries no counters and is not drawn.
RUN_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/(?:bits:(?P<bits>\d+)/)?elements:(?P<elements>\d+)"
                      r"(?!/phase:|/threads:)(?:/|$)")

# "ADDPS/elements:2000/threads:4/iterations:1/manual_time": the row at that size on
# four threads at once; its one thread is the row's own benchmark, without /threads:.
THREADED_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/elements:(?P<elements>\d+)/threads:(?P<threads>\d+)(?:/|$)")

# The legend of a size named by its level, where it is not the level's name.
LEVEL_LEGENDS = {"report": "report's size"}

# One size of one row's form in one run: its working set in bytes and, for each
# counter the metric reads, the value of every repetition (counter -> list).
Size = collections.namedtuple("Size", "working_set samples")
# One input file: rows maps each row, in the file's order, to the sizes of its
# 128-bit form (elements -> Size) in the order of their working sets; wide maps
# each wider width the file holds (bits) to the same of its rows' forms.
# splits: the (row, bits, elements) whose repetitions simdspeed-stats found in
# two modes (its "simdspeed_split" list), each with its phases' modes.
# context: the library's context (the host, its CPUs and caches, the date); notes:
# what simdspeed-stats says of the run (notes.Notes).
Run = collections.namedtuple("Run", "path context notes rows label wide splits", defaults=({},))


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


def by_working_set(samples):
    """row -> elements -> Size, each row's sizes in the order of their working sets."""
    return collections.OrderedDict(
        (row, collections.OrderedDict(sorted(sizes.items(), key=lambda item: (item[1].working_set, item[0]))))
        for row, sizes in samples.items())


def read_run(path, metric):
    """The Run of one file, with the metric's counters of every usable repetition."""
    document = load_document(path)
    context, notes = context_of(document), notes_of(document)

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
        raise metric.absent(path, notes)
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
    say_lacking(path, notes)

    wide = collections.OrderedDict((bits, by_working_set(samples[bits])) for bits in WIDE if samples[bits])
    return Run(path, context, notes, by_working_set(samples[NARROW]), label=None, wide=wide, splits=splits_of(notes))


def context_of(document):
    context = document.get("context")
    return context if isinstance(context, dict) else {}


def say_lacking(path, notes):
    """A note on standard error of what the file lacks of the notes of simdspeed-stats'
    structured object, without which the chart names no sizes' levels, no widths and
    no forms' notes or missing forms."""
    if notes.lacking:
        lacking = notes.lacking[0] if len(notes.lacking) == 1 else \
            ", ".join(notes.lacking[:-1]) + " and " + notes.lacking[-1]
        print(f"{PROGRAM}: note: {path}: lacks the {lacking} that simdspeed-stats tells in its structured object "
              f'("{OBJECT}"; an earlier simdspeed-stats wrote none): the chart and table name none',
              file=sys.stderr)


def splits_of(notes):
    """(row, bits, elements) -> the phases that ran in two modes, each with
    (low rate, its repetitions, high rate, its repetitions), from simdspeed-stats'
    list of them; nothing where the file has none."""
    splits = {}
    for split in notes.splits:
        if not isinstance(split, dict):
            continue
        match = RUN_NAME.match(str(split.get("benchmark", "")))
        values = [split.get(key) for key in ("low_rate", "low_repetitions", "high_rate", "high_repetitions")]
        if match and all(is_number(value) for value in values):
            key = (match["row"], int(match["bits"] or NARROW), int(match["elements"]))
            splits.setdefault(key, []).append((str(split.get("phase", "")), *values))
    return splits


def form(run, bits):
    """row -> elements -> Size of the run's forms of that width."""
    return run.rows if bits == NARROW else run.wide.get(bits, {})


def widths_held(runs):
    """The wider widths that some run holds, narrowest first."""
    return [bits for bits in WIDE if any(bits in run.wide for run in runs)]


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


def forms_of(run):
    """The run's forms, row -> elements -> Size, of each width it holds, 128 bits first."""
    return [run.rows] + list(run.wide.values())


def widen(metric, runs):
    """The metric for these runs: itself where none holds a wider form, else its
    wide Metric with the series of the widths that some run holds."""
    widths = widths_held(runs)
    if not widths:
        return metric
    return metric.wide._replace(series=tuple(series for series in metric.wide.series
                                             if series.bits == NARROW or series.bits in widths))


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

# One size of a row: its working set (one thread's buffers) and, for each thread
# count, counter -> the value of every repetition.
ThreadedSize = collections.namedtuple("ThreadedSize", "working_set threads")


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
    context, notes = context_of(document), notes_of(document)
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
    say_lacking(path, notes)

    ordered = collections.OrderedDict()
    for row, sizes in by_working_set(rows).items():
        ordered[row] = collections.OrderedDict(
            (elements, size._replace(threads=collections.OrderedDict(sorted(size.threads.items()))))
            for elements, size in sizes.items())
    return Run(path, context, notes, ordered, label=None, wide=collections.OrderedDict())


def working_set_names(runs):
    """The series of every size, (run index, row, elements) -> its name; the names
    in the order of their working sets, each with its legend; and whether they are
    levels. A size is named by the cache level simdspeed-stats chose it for where
    every run says the level of each of its sizes and no row has two sizes of one
    level, else by its bytes."""
    sizes = [(index, row, elements, size) for index, run in enumerate(runs)
             for row, row_sizes in run.rows.items() for elements, size in row_sizes.items()]
    names = {}
    if all((row, elements) in (runs[index].notes.levels or {}) for index, row, elements, _ in sizes):
        names = {(index, row, elements): runs[index].notes.levels[(row, elements)]
                 for index, row, elements, _ in sizes}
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
