"""The runs: each input file's repetitions, by row, width and size, and what it
says of itself."""

import collections
import json
import re
import statistics

from .captions import default_labels, format_bytes, numbered_labels, shared_machine
from .counters import keyed, named
from .anchors import intervals_of, with_figures
from .errors import InputError, NoThreads, say
from .figures import (BEST, MEDIAN, best_repetition, carries, figure, is_best_aggregate, quoted, unconvertible,
                      with_per_element)
from .metrics import (ALL_WIDTHS, COMPILED_NOTE, COUNTER_OVER_128, COUNTER_SPEEDUP,
                      COUNTER_WORKING_SET, NARROW,
                      THREADED_SCALINGS, THREADS, WIDE, counter_names, is_number, threaded_counters,
                      width_counters)
from .levels import level_names
from .notes import FLUSH, KEEP, OBJECT, notes_of

# "ADDPS/elements:100000/iterations:1/manual_time": the row, then the elements per buffer;
# "ADDPS/bits:256/elements:100000/...": the row's wider form at that size.
# A phase's own benchmark (simdspeed-stats --simdspeed_phases=true),
# ".../phase:packed/...", carries no counters and is not drawn.
RUN_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/(?:bits:(?P<bits>\d+)/)?elements:(?P<elements>\d+)"
                      r"(?!/phase:|/threads:)(?:/|$)")

# "ADDPS/compiled/bits:256/elements:100000/...": the row's compiled form at that
# width and size, the row's scalar loop as the compiler vectorised it.
COMPILED_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/compiled/bits:(?P<bits>\d+)/elements:(?P<elements>\d+)"
                           r"(?!/phase:|/threads:)(?:/|$)")

# "ADDPS/elements:2000/threads:4/iterations:1/manual_time": the row at that size on
# four threads at once; its one thread is the row's own benchmark, without /threads:.
# "ADDPS/bits:512/elements:2000/threads:4/...": the row's wider form on four threads,
# whose one thread is the form's own benchmark.
THREADED_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/(?:bits:(?P<bits>\d+)/)?elements:(?P<elements>\d+)"
                           r"/threads:(?P<threads>\d+)(?:/|$)")

# A run with --simdspeed_subnormals=flush names every benchmark with this after its
# width ("ADDPS/bits:256/subnormals:flush/elements:2000"): the chart reads it as the
# name without it, and the file as one run with subnormals flushed.
FLUSH_TAG = "/subnormals:flush"

# The legend of a size named by its level, where it is not the level's name.
LEVEL_LEGENDS = {"report": "report's size"}

# One size of one row's form in one run: its working set in bytes and, for each
# counter the metric reads, the value of every repetition (counter -> list), its
# best repetition's (counter -> value, figures.py) and the figure the chart
# quotes of it by the statistic asked for (counter -> value, anchors.py), and the
# interval of each counter's median (counter -> (low, high) or None: fewer
# repetitions than an interval needs; empty under the best, intervals.py).
Size = collections.namedtuple("Size", "working_set samples best shown intervals", defaults=(None, None))
# One input file: rows maps each row, in the file's order, to the sizes of its
# 128-bit form (elements -> Size) in the order of their working sets; wide maps
# each wider width the file holds (bits) to the same of its rows' forms.
# splits: the (row, bits, elements) whose repetitions simdspeed-stats found in
# two modes (its "simdspeed_split" list), each with its phases' modes.
# context: the library's context (the host, its CPUs and caches, the date); notes:
# what simdspeed-stats says of the run (notes.Notes). compiled maps each width of
# the compiled forms the file holds (bits) to the same of its rows' compiled forms.
# subnormals: KEEP or FLUSH, the floating-point control state of every timed phase.
# pool: the files of the processes the run is pooled from (pool.Pool), None for one file's.
Run = collections.namedtuple("Run", "path context notes rows label wide splits compiled subnormals pool",
                             defaults=({}, {}, KEEP, None))


def untagged(name):
    """The benchmark's name without its /subnormals:flush, and whether it had it."""
    return (name.replace(FLUSH_TAG, "", 1), True) if FLUSH_TAG in name else (name, False)


def subnormals_of(path, notes, tagged):
    """FLUSH where the file's object says so or its benchmarks' names carry the tag
    (tagged: whether each name the chart read did), else KEEP; a file of both is no
    one run's."""
    if len(tagged) > 1:
        raise InputError(f"{path}: holds benchmarks with subnormals kept and flushed (.../subnormals:flush/...): "
                         f"give each run its own file")
    return FLUSH if True in tagged or notes.subnormals == FLUSH else KEEP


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


class UnknownShapes(Exception):
    """A file whose cycles per block or per step of these rows cannot be turned
    into cycles per element: the file does not tell the rows' shapes."""

    def __init__(self, path, rows):
        super().__init__(f"{path}: {', '.join(rows)}")
        self.path, self.rows = path, rows


def best_of(entries, best_entry, counters, bits, compiled=False):
    """counter -> the best repetition's value: the _best aggregate's where the file
    has one (best_entry), else the repetition's that figures.best_repetition picks."""
    chosen = best_entry if best_entry is not None else best_repetition(entries, bits, compiled)
    if chosen is None:
        return {}
    return {counter: figure(chosen, counter) for counter in counters}


# The forms a file may hold, each (bits, compiled): the hand-written ones at each
# width, 128 bits first, then the compiled ones.
FORM_KINDS = tuple((bits, False) for bits in ALL_WIDTHS) + tuple((bits, True) for bits in ALL_WIDTHS)


def form_kind(name):
    """(the name's match, (bits, compiled)) of a benchmark of a form on one thread; (None, None) else."""
    match = RUN_NAME.match(name)
    if match:
        return match, (int(match["bits"] or NARROW), False)
    match = COMPILED_NAME.match(name)
    if match:
        return match, (int(match["bits"]), True)
    return None, None


def read_run(path, metric, statistic=MEDIAN):
    """The Run of one file, with the metric's counters of every usable repetition
    and of its best one."""
    document = load_document(path)
    context, notes = context_of(document), notes_of(document)

    held = {kind: collections.OrderedDict() for kind in FORM_KINDS}  # kind -> row -> elements -> entries
    bests = {}  # (kind, row, elements) -> the benchmark's _best aggregate
    unusable = {kind: 0 for kind in held}
    unknown = []  # the rows whose cycles per element the chart cannot reckon
    counted = False  # whether any entry has one of the metric's counters at all
    threaded = False  # whether the file holds rows on several threads, which this chart leaves out
    tagged = set()  # whether each benchmark read has subnormals flushed
    for entry in document["benchmarks"]:
        if not isinstance(entry, dict):
            continue
        name, flushed = untagged(str(entry.get("run_name", entry.get("name", ""))))
        match, kind = form_kind(name)
        if match:
            tagged.add(flushed)
        if kind not in held:
            threaded = threaded or (entry.get("run_type") == "iteration" and bool(THREADED_NAME.match(name)))
            continue
        bits, compiled = kind
        entry = with_per_element(keyed(entry, notes.counters), notes.shapes, match["row"], bits)
        if is_best_aggregate(entry):
            bests[(kind, match["row"], int(match["elements"]))] = entry
        if entry.get("run_type") != "iteration":
            continue
        row = match["row"]
        counters, _ = width_counters(metric, bits, compiled)
        if not counters:
            continue  # a compiled form, of which the metric draws nothing
        counted = counted or any(carries(entry, counter) for counter in counters)
        if any(unconvertible(entry, counter) for counter in counters):
            if row not in unknown:
                unknown.append(row)
            continue
        working_set = entry.get(COUNTER_WORKING_SET)
        if entry.get("error_occurred") or any(figure(entry, counter) is None for counter in counters) \
                or not is_number(working_set) or working_set <= 0:
            unusable[kind] += 1
            continue
        held[kind].setdefault(row, collections.OrderedDict()).setdefault(int(match["elements"]), []).append(entry)

    if not document["benchmarks"]:
        raise InputError(f"{path}: holds no benchmarks")
    subnormals = subnormals_of(path, notes, tagged)
    if unknown:
        raise UnknownShapes(path, unknown)
    if not any(held.values()) and any(unusable.values()) and not counted and metric.absent:
        raise metric.absent(path, notes)
    if not any(held.values()):
        raise InputError(
            f"{path}: no iteration entries named ROW/elements:N (or ROW/compiled/bits:W/elements:N) with numeric "
            f"{counter_names(metric, notes.counters)} counters; is it the JSON of simdspeed-stats' working-set sweep?")
    if unusable[(NARROW, False)]:
        say("warning", path, f"skipped {unusable[(NARROW, False)]} of the iteration entries "
                             f"(failed, or without numeric {counter_names(metric, notes.counters)} counters)")
    for compiled, forms in ((False, "wider forms'"), (True, "compiled forms'")):
        kinds = [(bits, compiled) for bits in (ALL_WIDTHS if compiled else WIDE)]
        skipped = sum(unusable[kind] for kind in kinds)
        if skipped:
            counters = sorted(set(named(notes.counters, {counter for bits, _ in kinds
                                                         for counter in width_counters(metric, bits, compiled)[0]})))
            say("warning", path, f"skipped {skipped} of the {forms} iteration entries (failed, or without "
                                 f"numeric {', '.join(counters)} and {working_set_name(notes)} counters)")
    if threaded:
        say("note", path, f"its rows on several threads are drawn and tabled by --metric {THREADS}, and on the page "
                          f"of --html")
    say_lacking(path, notes)
    say_partial(path, notes)

    samples, reckoned = {}, 0  # kind -> row -> elements -> Size; the sizes without a _best aggregate
    for kind, rows in held.items():
        bits, compiled = kind
        samples[kind] = collections.OrderedDict()
        for row, sizes in rows.items():
            counters, optional = width_counters(metric, bits, compiled)
            for elements, entries in sizes.items():
                best_entry = bests.get((kind, row, elements))
                reckoned += best_entry is None
                values = {counter: [figure(entry, counter) for entry in entries] for counter in counters}
                values.update({counter: [value for value in (figure(entry, counter) for entry in entries)
                                         if value is not None] for counter in optional})
                # Every repetition of one size has the same working set.
                samples[kind].setdefault(row, collections.OrderedDict())[elements] = Size(
                    float(entries[0][COUNTER_WORKING_SET]), values,
                    best_of(entries, best_entry, counters + optional, bits, compiled))
    if statistic == BEST:
        say_reckoned_best(path, reckoned, len(bests))
    samples = with_figures(samples, statistic)

    wide = collections.OrderedDict((bits, by_working_set(samples[(bits, False)]))
                                   for bits in WIDE if samples[(bits, False)])
    compiled = collections.OrderedDict((bits, by_working_set(samples[(bits, True)]))
                                       for bits in ALL_WIDTHS if samples[(bits, True)])
    return Run(path, context, notes, by_working_set(samples[(NARROW, False)]), label=None, wide=wide,
               splits=splits_of(notes), compiled=compiled, subnormals=subnormals)


def working_set_name(notes):
    """The working set's counter, as the file names it."""
    return named(notes.counters, [COUNTER_WORKING_SET])[0]


def say_reckoned_best(path, reckoned, aggregates):
    """A note on standard error, once per file, that the best of some benchmarks is
    the chart's choice of a repetition: the file has no _best aggregate of theirs."""
    if not reckoned:
        return
    which = "has no _best aggregates (an earlier simdspeed-stats wrote none; a run of one repetition has no " \
            "aggregates)" if not aggregates else f"lacks the _best aggregate of {reckoned} benchmarks"
    say("note", path, f"{which}: the best of each is the repetition with the lowest packed cycles per element (a "
                      f"compiled form's own; the highest rate where there are no cycles), every figure from it")


def say_partial(path, notes):
    """A note on standard error that the file is what an interrupted run kept."""
    if notes.partial:
        say("note", path, f"a partial file, {notes.partial}: only the benchmarks that ran "
                          f"before are shown")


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
        say("note", path, f"lacks the {lacking} that simdspeed-stats tells in its structured object "
                          f'("{OBJECT}"; an earlier simdspeed-stats wrote none): the chart and table name none')


def splits_of(notes):
    """(row, bits, elements, threads) -> the phases that ran in two modes, each with
    (low rate, its repetitions, high rate, its repetitions), from simdspeed-stats'
    list of them; nothing where the file has none. A row's own benchmark, and its
    wider forms', are on one thread."""
    splits = {}
    for split in notes.splits:
        if not isinstance(split, dict):
            continue
        name, _ = untagged(str(split.get("benchmark", "")))
        match = RUN_NAME.match(name) or THREADED_NAME.match(name)
        values = [split.get(key) for key in ("low_rate", "low_repetitions", "high_rate", "high_repetitions")]
        if match and all(is_number(value) for value in values):
            groups = match.groupdict()
            key = (match["row"], int(groups.get("bits") or NARROW), int(match["elements"]),
                   int(groups.get("threads") or 1))
            splits.setdefault(key, []).append((str(split.get("phase", "")), *values))
    return splits


def form(run, bits, compiled=False):
    """row -> elements -> Size of the run's forms of that width, hand-written or compiled."""
    if compiled:
        return run.compiled.get(bits, {})
    return run.rows if bits == NARROW else run.wide.get(bits, {})


def widths_held(runs):
    """The wider widths that some run holds, narrowest first."""
    return [bits for bits in WIDE if any(bits in run.wide for run in runs)]


def read_runs(paths, labels, read):
    """The runs, each read by read(path) and with its label, and the processor and
    compiler that they all share where their labels are their numbers (else None).
    Runs of one machine are numbered "run 1", "run 2", ..., so that their names stay
    short and the machine is named once (a kept and a flushed run of one machine are
    "keep" and "flush"); a --label names a run whatever its machine."""
    runs = [read(path) for path in paths]
    shared = None if labels else shared_machine(runs)
    if shared:
        labels = numbered_labels(runs)
    labels = labels or default_labels(runs)
    return [run._replace(label=label) for run, label in zip(runs, labels)], shared


def compiled_widths_held(runs):
    """The widths of the compiled forms that some run holds, narrowest first."""
    return [bits for bits in ALL_WIDTHS if any(bits in run.compiled for run in runs)]


def forms_of(run):
    """The run's forms, row -> elements -> Size, of each width it holds, 128 bits
    first, then its compiled forms."""
    return [run.rows] + list(run.wide.values()) + list(run.compiled.values())


def widen(metric, runs):
    """The metric for these runs: itself where none holds a wider form, else its
    wide Metric with the series of the widths that some run holds; and either
    with the series of the compiled forms that some run holds, after its own."""
    widths, compiled = widths_held(runs), compiled_widths_held(runs)
    chosen = metric.wide if widths else metric
    hand_written = tuple(series for series in chosen.series
                         if not series.compiled and (series.bits == NARROW or series.bits in widths))
    compiled_series = tuple(series for series in metric.wide.series if series.compiled and series.bits in compiled)
    if not compiled_series:
        return chosen._replace(series=hand_written)
    return chosen._replace(series=hand_written + compiled_series,
                           note=f"{chosen.note}; {COMPILED_NOTE}{metric.compiled_note}",
                           table_title=f"{chosen.table_title}; {metric.compiled_title}")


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

# One size of a row's form: its working set (one thread's buffers) and, for each
# thread count, counter -> the value of every repetition (threads), counter -> the
# value of its best repetition (best), counter -> the figure the chart quotes of
# it by the statistic asked for (shown, threaded_figures) and counter -> the
# interval of that figure, of the values it is the median of (intervals: (low,
# high), or None where they are too few; empty under the best, anchors.intervals_of).
ThreadedSize = collections.namedtuple("ThreadedSize", "working_set threads best shown intervals", defaults=(None,))


def threaded_bounds(size, threads, counter, unit=1.0):
    """The interval of the figure quoted of the counter on that many threads, in that unit; None where it has none."""
    bounds = (size.intervals or {}).get(threads, {}).get(counter)
    return (bounds[0] / unit, bounds[1] / unit) if bounds else None


def lacks_threaded_interval(size, threads, counter):
    """Whether the figure quoted there has no interval for too few repetitions."""
    held = (size.intervals or {}).get(threads, {})
    return bool(size.threads.get(threads, {}).get(counter)) and counter in held and held[counter] is None


def threaded_samples(entries, counters):
    return {counter: [float(entry[counter]) for entry in entries if is_number(entry.get(counter))]
            for counter in counters}


def threaded_figures(samples, best, statistic, bits, narrow=None):
    """threads -> counter -> the figure quoted of each counter of one size of a form
    on threads (samples and best: threads -> counter -> every repetition's values and
    the best one's), by one rule for both statistics:

    - each phase's scaling is the file's (its rate over the one-thread rate that
      simdspeed-stats compares it with, the median of the one-thread benchmark's),
      moved from that median to the one-thread rate quoted: times its median over
      the figure quoted; so it is the same under the median, and under the best the
      best rate on T threads over the best one-thread rate, by the file's measure
      of one thread's phase;
    - a wider form's speedup is the 128-bit speedup quoted on as many threads
      (narrow: threads -> counter -> the 128-bit form's figures) times its over_128
      quoted, as on one thread (anchors.py).

    Each repetition's wider speedup (samples, best) is derived from the same anchor.
    Where the form has no one-thread point, or the 128-bit form none at that thread
    count, the figure is the file's own."""
    shown = {threads: {counter: quoted(values, best.get(threads, {}).get(counter), statistic)
                       for counter, values in counters.items()} for threads, counters in samples.items()}
    alone = shown.get(1, {})
    for scaling, rate in THREADED_SCALINGS[NARROW if bits == NARROW else "wide"]:
        one = alone.get(rate)
        if not one or not samples[1][rate]:
            continue
        factor = statistics.median(samples[1][rate]) / one
        for threads, figures in shown.items():
            if threads == 1:
                figures[scaling] = 1.0
            elif figures.get(scaling) is not None:
                figures[scaling] *= factor
    for threads, figures in shown.items():
        base = (narrow or {}).get(threads, {}).get(COUNTER_SPEEDUP)
        ratios = samples[threads].get(COUNTER_OVER_128) or []
        if base is None or figures.get(COUNTER_OVER_128) is None \
                or len(ratios) != len(samples[threads][COUNTER_SPEEDUP]):
            continue
        # Each repetition's dot from the same anchor, so that the line goes through the best one's.
        samples[threads][COUNTER_SPEEDUP] = [base * ratio for ratio in ratios]
        if best.get(threads, {}).get(COUNTER_OVER_128) is not None:
            best[threads][COUNTER_SPEEDUP] = base * best[threads][COUNTER_OVER_128]
        figures[COUNTER_SPEEDUP] = base * figures[COUNTER_OVER_128]
    return shown


def read_threaded_run(path, statistic=MEDIAN):
    """The Run of one file's rows on several threads: rows maps each row that has
    any, in the file's order, to its sizes (elements -> ThreadedSize) in the order
    of their working sets, each size's thread counts in order; one thread is the
    row's own benchmark at that size. wide maps each wider width (bits) to the same
    of its forms on threads, whose one thread is the form's own benchmark."""
    document = load_document(path)
    context, notes = context_of(document), notes_of(document)
    if not document["benchmarks"]:
        raise InputError(f"{path}: holds no benchmarks")

    held = collections.OrderedDict()  # (bits, row) -> elements -> threads -> entries
    alone = collections.OrderedDict()  # (bits, row, elements) -> the form's own entries at that size
    bests = {}  # (bits, row, elements, threads) -> the benchmark's _best aggregate
    skipped, skipped_alone = 0, collections.Counter()
    tagged = set()  # whether each benchmark read has subnormals flushed
    for entry in document["benchmarks"]:
        if not isinstance(entry, dict):
            continue
        name, flushed = untagged(str(entry.get("run_name", entry.get("name", ""))))
        threaded = THREADED_NAME.match(name)
        match = threaded or RUN_NAME.match(name)
        if not match:
            continue
        tagged.add(flushed)
        bits = int(match["bits"] or NARROW)
        key = (bits, match["row"], int(match["elements"]))
        threads = int(threaded["threads"]) if threaded else 1
        entry = keyed(entry, notes.counters)
        if is_best_aggregate(entry):
            bests[key + (threads,)] = entry
        if entry.get("run_type") != "iteration":
            continue
        working_set = entry.get(COUNTER_WORKING_SET)
        drawn, _ = threaded_counters(bits)
        if entry.get("error_occurred") or not all(is_number(entry.get(counter)) for counter in drawn) \
                or not is_number(working_set) or working_set <= 0:
            if threaded:
                skipped += 1
            else:
                skipped_alone[key] += 1
            continue
        if not threaded:
            alone.setdefault(key, []).append(entry)
            continue
        held.setdefault(key[:2], collections.OrderedDict()).setdefault(key[2], {}).setdefault(threads, []).append(
            entry)

    subnormals = subnormals_of(path, notes, tagged)
    drawn = ", ".join(named(notes.counters, threaded_counters(NARROW)[0]))
    if not held:
        raise NoThreads(f"{path}: no benchmarks on several threads (ROW/elements:N/threads:T with numeric "
                         f"{drawn} and {working_set_name(notes)} counters); simdspeed-stats "
                         f"--simdspeed_threads=1,2,4 measures them")
    skipped += sum(count for (bits, row, elements), count in skipped_alone.items()
                   if elements in held.get((bits, row), {}))
    if skipped:
        say("warning", path, f"skipped {skipped} of the iteration entries of the rows on threads "
                             f"(failed, or without numeric {drawn} and {working_set_name(notes)} counters)")
    say_lacking(path, notes)
    say_partial(path, notes)

    forms, reckoned = {}, 0  # bits -> row -> elements -> ThreadedSize
    # The 128-bit forms first: a wider form's speedup is derived from theirs.
    for (bits, row), sizes in sorted(held.items(), key=lambda item: item[0][0] != NARROW):
        counters = list(sum(threaded_counters(bits), ()))
        for elements, counts in sizes.items():
            chosen = {threads: (entries, bests.get((bits, row, elements, threads))) for threads, entries in counts.items()}
            if 1 not in chosen and (bits, row, elements) in alone:
                chosen[1] = (alone[(bits, row, elements)], bests.get((bits, row, elements, 1)))
            reckoned += sum(best_entry is None for _, best_entry in chosen.values())
            ordered = collections.OrderedDict(sorted(chosen.items()))
            samples = collections.OrderedDict((threads, threaded_samples(entries, counters))
                                              for threads, (entries, _) in ordered.items())
            best = {threads: best_of(entries, best_entry, counters, bits) for threads, (entries, best_entry)
                    in ordered.items()}
            narrow = forms.get(NARROW, {}).get(row, {}).get(elements) if bits != NARROW else None
            shown = threaded_figures(samples, best, statistic, bits, narrow.shown if narrow else None)
            # Of the values each figure is the median of, a derived speedup's derived ones.
            forms.setdefault(bits, collections.OrderedDict()).setdefault(row, collections.OrderedDict())[elements] = \
                ThreadedSize(float(next(iter(counts.values()))[0][COUNTER_WORKING_SET]), samples, best, shown,
                             {threads: intervals_of(values, statistic) for threads, values in samples.items()})
    if statistic == BEST:
        say_reckoned_best(path, reckoned, len(bests))
    # The file's order of the rows.
    order = list(collections.OrderedDict.fromkeys(row for _, row in held))
    ordered = {bits: collections.OrderedDict((row, rows[row]) for row in order if row in rows)
               for bits, rows in forms.items()}
    return Run(path, context, notes, by_working_set(ordered.get(NARROW, {})), label=None,
               wide=collections.OrderedDict((bits, by_working_set(ordered[bits])) for bits in WIDE if bits in ordered),
               splits=splits_of(notes), subnormals=subnormals)


def working_set_names(runs):
    """The series of every size, (run index, row, elements) -> its name; the names
    in the order of their working sets, each with its legend; and whether they are
    levels. A size is named by the cache level simdspeed-stats chose it for where
    every run says the level of each of its sizes and no row has two sizes of one
    level, else by its bytes."""
    sizes = [(index, row, elements, size) for index, run in enumerate(runs) for rows in [run.rows, *run.wide.values()]
             for row, row_sizes in rows.items() for elements, size in row_sizes.items()]
    names = level_names(runs, lambda run: [run.rows, *run.wide.values()])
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
