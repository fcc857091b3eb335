"""The page's section of several runs side by side: their machines in columns and,
of two runs, each figure of the working-set table with its ratio and whether the
runs differ beyond their noise (the table's own verdict); of three runs or more,
each figure of every run side by side.

Every figure here is one the working-set table (tables.table) quotes, at the lines
it matches the runs by (each cache level where the runs tell their sizes' levels),
so that the section and the table say the same."""

import collections

from .captions import data_caches, file_names, format_bytes
from .figures import BEST
from .page_markup import e, paragraphs, text_table
from .notes import object_of
from .runs import load_document
from .table_formats import cell

ANCHOR = "side-by-side"
HEADING = "Machines side by side"

# One figure of the table: its row, where (the level, else the elements), its
# series' name ("128-bit", "256-bit compiled"), each run's value (a number, None or
# NONE) and interval ((low, high) or None), and, of a later run, its value over the
# first's and whether they differ beyond their noise (None: not known), each in
# run order from the second run on.
Figure = collections.namedtuple("Figure", "row place series values bounds ratios differs")


def figures(shown):
    """Each figure of the working-set table (tables.Table) that some run quotes: of
    every series that the table compares between runs (each width's hand-written
    and compiled speedups), line by line, in the table's order."""
    names = [key.name for key in shown.keys]
    place = names.index("level") if "level" in names else names.index("elements")
    values_of = [index for index, column in enumerate(shown.columns) if column.over is None]
    per_run = len(values_of) // len(shown.runs)
    ratios = [index for index, column in enumerate(shown.columns) if column.over is not None]
    compared = list(dict.fromkeys(shown.columns[index].short for index in ratios))
    found = []
    for line, (keys, values) in enumerate(shown.lines):
        for series in compared:
            own = [run * per_run + next(index for index in range(per_run) if shown.columns[index].short == series)
                   for run in range(len(shown.runs))]
            if not any(isinstance(values[index], float) for index in own):
                continue
            later = [index for index in ratios if shown.columns[index].short == series]
            found.append(Figure(keys[0], keys[place], series, [values[index] for index in own],
                                [shown.bounds[line][index] if shown.bounds else None for index in own],
                                [values[index] for index in later],
                                [shown.differs[line][index] if shown.differs else None for index in later]))
    return found


def counted(found):
    """(figures compared, those that differ, those of them higher on the second run,
    those lower) of two runs."""
    verdicts = [(figure.differs[0], figure.ratios[0]) for figure in found if figure.differs[0] is not None]
    differing = [ratio for differs, ratio in verdicts if differs]
    return len(verdicts), len(differing), sum(ratio > 1 for ratio in differing), sum(ratio < 1 for ratio in differing)


def run_words(runs, index):
    """'run 2', or 'run 2 (LABEL)' where the run's label is not its number."""
    number = f"run {index + 1}"
    return number if runs[index].label == number else f"{number} ({runs[index].label})"


def verdict_text(differs):
    return "no interval" if differs is None else "differs" if differs else "within noise"


def differ_sentence(runs, shown, found):
    """How many figures differ beyond their noise; of two runs, which way."""
    if shown.statistic == BEST:
        return "Under the best repetition no figure has an interval, so none can be said to differ beyond its noise."
    if not shown.differs:
        return "No figure has an interval (too few repetitions), so none can be said to differ beyond its noise."
    if len(runs) == 2:
        compared, differing, higher, lower = counted(found)
        return (f"{differing} of {compared} figures differ beyond their noise: {higher} higher on "
                f"{run_words(runs, 1)}, {lower} lower.")
    verdicts = [verdict for figure in found for verdict in figure.differs if verdict is not None]
    return (f"{sum(verdicts)} of {len(verdicts)} figures differ beyond their noise, each later run's against "
            f"{run_words(runs, 0)}.")


def hertz(value):
    return f"{value / 1e9:.2f} GHz"


def clock_text(told, run):
    """The clock during the timed phases: the lowest and highest, and the estimate."""
    clock = told.get("clock") if isinstance(told.get("clock"), dict) else {}
    low, high, count = (clock.get(key) for key in ("phases_lowest_hz", "phases_highest_hz", "phases_clocked"))
    estimate = f"estimate {hertz(run.notes.core_hz)}" if run.notes.core_hz else "no estimate"
    if all(isinstance(value, (int, float)) for value in (low, high, count)) and count:
        return f"{hertz(low)} to {hertz(high)} over {count} phases ({estimate})"
    return f"not told ({estimate})"


def caches_text(told, run):
    """Each cache level the sizes were chosen for, as the object tells them, else the context's."""
    caches = [cache for cache in told.get("caches") or [] if isinstance(cache, dict)
              and isinstance(cache.get("bytes"), (int, float))]
    if caches:
        return ", ".join(f"{cache.get('level')} {format_bytes(cache['bytes'])}"
                         + ("" if cache.get("reported", True) else " (not reported: assumed)") for cache in caches)
    return ", ".join(f"{label} {format_bytes(size)}" for label, size in data_caches(run.context)) or "-"


def pages_text(told):
    pages = told.get("pages") if isinstance(told.get("pages"), dict) else {}
    if pages.get("huge_pages") is True:
        granted = [pages.get(key) for key in ("buffers_granted", "buffers_asked")]
        text = f"{format_bytes(pages['huge_page_bytes'])} pages asked" if isinstance(
            pages.get("huge_page_bytes"), (int, float)) else "huge pages asked"
        if isinstance(pages.get("huge_pages_from_bytes"), (int, float)):
            text += f" for buffers of {format_bytes(pages['huge_pages_from_bytes'])} and more"
        return text + (f", {granted[0]} of {granted[1]} buffers granted"
                       if all(isinstance(value, int) for value in granted) else "")
    if isinstance(pages.get("page_bytes"), (int, float)):
        return f"{format_bytes(pages['page_bytes'])}"
    return "-"


def cpuid_text(told, machine):
    fields = [(field, told.get(field, machine.get(field))) for field in ("family", "model", "stepping")]
    return ", ".join(f"{field} {value}" for field, value in fields if value not in (None, "")) or "-"


# The machines' table: each line's name and its text of a run (its object's
# machine, the object, the run).
MACHINE_LINES = (
    ("processor", lambda machine, told, run: (run.notes.machine["processor"] or "-")
        + (f" ({machine['vendor']})" if machine.get("vendor") else "")),
    ("CPUID", lambda machine, told, run: cpuid_text(machine, run.notes.machine)),
    ("caches", lambda machine, told, run: caches_text(told, run)),
    ("clock during the phases", lambda machine, told, run: clock_text(told, run)),
    ("compiler", lambda machine, told, run: run.notes.machine["compiler"] or "-"),
    ("build type", lambda machine, told, run: run.notes.machine["build_type"] or "-"),
    ("pages", lambda machine, told, run: pages_text(told)),
)


def machines_table(runs):
    columns = []
    for run in runs:
        document = load_document(run.path)
        told = object_of(document)
        machine = told.get("machine") if isinstance(told.get("machine"), dict) else {}
        columns.append([text(machine, told, run) for _, text in MACHINE_LINES])
    lines = [["file", *file_names(runs)]] + [[name, *(column[index] for column in columns)]
                                            for index, (name, _) in enumerate(MACHINE_LINES)]
    return text_table("each run's machine and build, one column a run", ["", *(run.label for run in runs)],
                        lines, "compare-machines", left=len(runs) + 1)


def figures_part(runs, shown, found):
    where = "level" if "level" in [key.name for key in shown.keys] else "elements"
    if len(runs) == 2:
        ratio = f"{runs[1].label} / {runs[0].label}"
        header = ["row", where, "figure", runs[0].label, runs[1].label, ratio, "beyond noise"]
        lines = [[figure.row, figure.place, figure.series,
                  *(cell(value, bounds) for value, bounds in zip(figure.values, figure.bounds)),
                  cell(figure.ratios[0]),
                  verdict_text(figure.differs[0]) if isinstance(figure.ratios[0], float) else "-"]
                 for figure in found]
        said = [differ_sentence(runs, shown, found),
                f"{ratio}: the working-set table's ratio; \"differs\": the two figures' intervals do not overlap."]
        caption = f"each figure of {runs[0].label} and {runs[1].label}, their ratio and whether they differ"
    else:
        header = ["row", where, "figure", *(run.label for run in runs)]
        lines = [[figure.row, figure.place, figure.series,
                  *(cell(value, bounds) for value, bounds in zip(figure.values, figure.bounds))] for figure in found]
        said = [f"The {len(runs)} runs' figures side by side, without ratios: the working-set table has each later "
                f"run's over {run_words(runs, 0)}.", differ_sentence(runs, shown, found)]
        caption = f"each figure of the {len(runs)} runs"
    heading = f"Each figure: {run_words(runs, 1)} against {run_words(runs, 0)}" if len(runs) == 2 \
        else f"Each figure of the {len(runs)} runs"
    return (f'<h3 id="compare-figures-heading">{e(heading)}</h3>' + paragraphs(said)
            + text_table(caption, header, lines, "compare-figures", left=3))


def section(runs, shown):
    """The section of several runs, or "" of one."""
    if len(runs) < 2:
        return ""
    return (f'<section><h2 id="{ANCHOR}">{HEADING}</h2><h3 id="compare-machines-heading">The machines</h3>'
            + machines_table(runs) + figures_part(runs, shown, figures(shown)) + "</section>")


def sections(runs):
    """The section's entry in the page's contents, where there are several runs."""
    return [(ANCHOR, HEADING)] if len(runs) > 1 else []
