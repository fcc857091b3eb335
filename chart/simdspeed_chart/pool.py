"""One run of several processes (--pool): K files of one selection, each a process
of simdspeed-stats on one machine and build, read as one run that the charts,
tables and page show as any other.

Each file is read as a run of its own (runs.read_run), every figure the median of
its repetitions, a derived speedup from that process's own anchor (anchors.py).
The pooled run holds every row, width and size that some process holds: its dots
are every process's repetitions, its figure the median of the processes' figures,
and its interval the lowest to the highest of those figures (or, of 39 processes or
more, the j-th lowest to the j-th highest: intervals.pooled_interval), which holds
the next process's median with a share that the number of processes sets
(intervals.pooled_share: 67% of 5, 90% from 19 on); a figure fewer than
LEAST_REPETITIONS processes have has none. Its machine, context and notes are the
first file's (one machine and build: the files are refused where they differ);
what ran in two modes is every process's, and it is partial where some process
was."""

import collections
import os
import statistics

from .errors import InputError
from .intervals import LEAST_REPETITIONS, POOLED_FROM, POOLED_LEVEL, WIDE_ABOVE, pooled_interval, pooled_rank, \
    pooled_share
from .metrics import POOLED_WIDER
from .noise import FOOTER_BARS, INTERVAL_LINE, WIDE_MARK
from .notes import object_of
from .runs import by_working_set, load_document, read_runs

# The files a pooled run is made of, in the order given.
Pool = collections.namedtuple("Pool", "files")

# What must be the same in every file pooled: the machine and build the object (or
# an earlier file's context) names, the program's version, the host and the
# subnormals' mode. (what, how it is read of a run and its document)
IDENTITY = (
    ("machine", lambda run, document: run.notes.machine),
    ("program", lambda run, document: object_of(document).get("program")),
    ("host", lambda run, document: run.context.get("host_name")),
    ("subnormals", lambda run, document: run.subnormals),
)


def fields(identity):
    """(what, value) of each field of the identity, a dict's by its keys ("machine compiler")."""
    return [(f"{what} {key}", item) for what, value in identity for key, item in
            (value.items() if isinstance(value, dict) else [("", value)])]


def selection(document):
    """The names of the benchmarks a file's process measured (each repetition's run name)."""
    return {entry.get("run_name") for entry in document.get("benchmarks") or []
            if isinstance(entry, dict) and entry.get("run_type") == "iteration"}


def check_one_selection(runs):
    """Raises InputError where a file is given twice, or some file's process did not
    measure the selection of the others (a partial file, of an interrupted process,
    may hold a part of it)."""
    for index, run in enumerate(runs):
        for earlier in runs[:index]:
            if os.path.samefile(run.path, earlier.path):
                raise InputError(f"--pool: {run.path} is {earlier.path} again: pool each process once")
    whole = [(run, selection(load_document(run.path))) for run in runs if not run.notes.partial]
    parts = [(run, selection(load_document(run.path))) for run in runs if run.notes.partial]
    for run, names in whole[1:] + parts:
        first, expected = whole[0] if whole else parts[0]
        if (names != expected) if not run.notes.partial else not names <= expected:
            other = sorted(names ^ expected if not run.notes.partial else names - expected)[0]
            raise InputError(f"--pool: {run.path} is not of the selection of {first.path} ({other} is in one of "
                             f"them alone): pool the processes of one run")


def check_one_run(runs):
    """Raises InputError where some file is not of the first's machine and build, or of its selection."""
    check_one_selection(runs)
    first = None
    for run in runs:
        document = load_document(run.path)
        identity = fields([(what, read(run, document)) for what, read in IDENTITY])
        first = first or identity
        for (what, value), (_, expected) in zip(identity, first):
            if value != expected:
                raise InputError(f"--pool: {run.path} is not of the machine and build of {runs[0].path} (its "
                                 f"{what.strip()}: {value}, not {expected}): pool the processes of one run")
        if len(identity) != len(first):
            raise InputError(f"--pool: {run.path} does not name its machine and build as {runs[0].path} does: "
                             f"pool the processes of one run")


def pooled_size(sizes):
    """One runs.Size of the sizes of the processes that have it."""
    counters = list(collections.OrderedDict.fromkeys(counter for size in sizes for counter in size.samples))
    samples, shown, intervals = {}, {}, {}
    for counter in counters:
        samples[counter] = [value for size in sizes for value in size.samples.get(counter, [])]
        figures = [size.shown[counter] for size in sizes
                   if size.samples.get(counter) and size.shown.get(counter) is not None]
        shown[counter] = statistics.median(figures) if figures else None
        if len(figures) >= LEAST_REPETITIONS:
            intervals[counter] = pooled_interval(figures)
    return sizes[0]._replace(samples=samples, best={}, shown=shown, intervals=intervals)


def pooled_forms(forms):
    """row -> elements -> the pooled Size, of the processes' forms of one kind (each row -> elements -> Size)."""
    held = collections.OrderedDict()
    for rows in forms:
        for row, sizes in rows.items():
            for elements, size in sizes.items():
                held.setdefault(row, collections.OrderedDict()).setdefault(elements, []).append(size)
    return by_working_set(collections.OrderedDict(
        (row, {elements: pooled_size(found) for elements, found in sizes.items()}) for row, sizes in held.items()))


def pooled_widths(maps):
    """bits -> the pooled forms, of the processes' bits -> forms, narrowest first."""
    widths = sorted({bits for forms in maps for bits in forms})
    return collections.OrderedDict((bits, pooled_forms([forms[bits] for forms in maps if bits in forms]))
                                   for bits in widths)


def pooled_run(runs, paths):
    """The one run of the processes' runs (runs.Run each)."""
    first = runs[0]
    splits = {}
    for run in runs:
        for key, phases in run.splits.items():
            splits.setdefault(key, []).extend(phases)
    partial = "; ".join(f"{os.path.basename(run.path)}: {run.notes.partial}" for run in runs if run.notes.partial)
    return first._replace(notes=first.notes._replace(partial=partial or None),
                          rows=pooled_forms([run.rows for run in runs]),
                          wide=pooled_widths([run.wide for run in runs]),
                          compiled=pooled_widths([run.compiled for run in runs]),
                          splits=splits, pool=Pool(list(paths)))


def read_pool(paths, labels, read):
    """As runs.read_runs, of the processes pooled: ([the one run], the machine
    shared); read(path) reads each (runs.read_run)."""
    runs, _ = read_runs(paths, None, read)
    check_one_run(runs)
    return read_runs([paths[0]], labels, lambda _: pooled_run(runs, paths))


def file_list(paths):
    names = [os.path.basename(path) for path in paths]
    return ", ".join(names) if len(names) <= 4 else f"{names[0]}, {names[1]}, ..., {names[-1]}"


def ordinal(number):
    """1st, 2nd, 3rd, 4th, ..., 11th, ..., 21st."""
    teen = 10 <= number % 100 <= 20
    return f"{number}{'th' if teen else {1: 'st', 2: 'nd', 3: 'rd'}.get(number % 10, 'th')}"


def pooled_words(processes):
    """What the interval of that many processes' medians is and the share of next
    medians it holds, in words: "the lowest to the highest of those medians, which
    holds the next process's median 67% of the time with 5 processes (run 19 for 90%)"."""
    j = pooled_rank(processes)
    ends = "the lowest to the highest" if j == 1 else f"the {ordinal(j)} lowest to the {ordinal(j)} highest"
    more = "" if pooled_share(processes) >= POOLED_LEVEL else f" (run {POOLED_FROM} for {float(POOLED_LEVEL):.0%})"
    return (f"{ends} of those medians, which holds the next process's median {pooled_share(processes):.0%} of the "
            f"time with {processes} processes{more}; where fewer processes have a figure, of theirs, none below "
            f"{LEAST_REPETITIONS}")


def pool_line(run, footer=False):
    """What a pooled run's figures are, for the table's title and the chart's footer."""
    files = run.pool.files
    head = (f"pooled: {run.label} is {len(files)} processes of one selection ({file_list(files)}; its machine "
            f"and context are the first's): ")
    if footer:
        return head + (f"dots: every process's repetitions; lines: the median of the processes' medians; bars: "
                       f"{pooled_words(len(files))}; a hollow ring: wide, more than {WIDE_ABOVE:.0%} of its median")
    return head + (f"each figure the median of the processes' medians (a derived speedup's from each process's own); "
                   f"[low, high]: {pooled_words(len(files))}; "
                   f"{WIDE_MARK}: wide, more than {WIDE_ABOVE:.0%} of its median: not a figure to quote alone")


def pool_lines(runs, footer=False):
    """The lines on the pooled runs, none where no run is pooled."""
    return [pool_line(run, footer) for run in runs if run.pool]


def pooled_title(runs, lines):
    """The table's lines on its intervals (noise.title_lines), with the line on the
    intervals of one process's repetitions replaced by the pool's where the runs are
    pooled."""
    pooled = pool_lines(runs)
    if not pooled:
        return lines
    if INTERVAL_LINE not in lines:
        return lines + pooled
    at = lines.index(INTERVAL_LINE)
    return lines[:at] + pooled + lines[at + 1:]


def pooled_footer(runs, lines):
    """The chart's footer lines on its intervals (noise.footer_lines) after the
    pool's, without the line on the bars of one process's repetitions where the
    runs are pooled (the pool's says what its bars are)."""
    pooled = pool_lines(runs, footer=True)
    return pooled + [line for line in lines if line != FOOTER_BARS] if pooled else lines


def pooled_note(runs, text):
    """The metric's note (its table's title, its chart's footer) as it reads of the
    runs: of a pool, a wider width's speedup is each process's own, their median."""
    if not any(run.pool for run in runs):
        return text
    for one, pooled in POOLED_WIDER.items():
        text = text.replace(one, pooled)
    return text


def pool_of(run):
    """What the JSON table says of a run's pool: its processes, their files and the
    share of next processes' medians its intervals hold; None where it is one process."""
    return {"processes": len(run.pool.files), "files": list(run.pool.files),
            "holds": pooled_share(len(run.pool.files))} if run.pool else None
