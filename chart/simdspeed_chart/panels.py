"""The working-set chart: one panel per row, its repetitions and medians of each
run and width against the working set, and the machines' caches."""

import collections
import math
import textwrap

from .captions import data_caches, format_bytes, machine_lines
from .counters import in_words
from .figures import MEDIAN, line_note, statistic_line
from .forms import MARK_WIDTH, form_lines, panel_marks
from .intervals import is_wide
from .noise import footer_lines
from .metrics import COUNTER_SCALAR_CYCLES_PER_STEP, COUNTER_SCALAR_CYCLES_PER_ELEMENT, drawn_series
from .output import load_matplotlib
from .levels import LEVEL_PLACES, level_names, level_place, left_out, sizes_differ
from .pool import pooled_footer, pooled_note
from .runs import LEVEL_LEGENDS, compiled_widths_held, form, forms_of, row_order, widths_held

PANEL_COLUMNS = 5
# The series drawn side by side at one size (runs, packed and scalar) spread over
# this factor of working set: less than the closest sizes of a row stand apart.
SIDE_BY_SIDE_SPREAD = 1.3
# A figure one of whose panels' values span more than this factor gets logarithmic
# y axes, every panel: one scale kind per figure.
WIDE_RANGE = 20.0
# The series of a scalar phase's figures, whose splits are the scalar phase's; the
# other series' are the packed phase's (the speedup's, either phase's).
SCALAR_SERIES = (COUNTER_SCALAR_CYCLES_PER_ELEMENT, COUNTER_SCALAR_CYCLES_PER_STEP)
# One run: orange dots, blue medians. Several: one colour each, dots and medians.
SINGLE_RUN_COLOURS = ("tab:orange", "tab:blue")
RUN_COLOURS = ("tab:blue", "tab:orange", "tab:green", "tab:red", "tab:purple",
               "tab:brown", "tab:pink", "tab:olive", "tab:cyan")

# The text that marks a width or size with no form, or a form's note, in its panel.
MARK_FONT_SIZE = 6.5


def value_ticks(low, high):
    """Ticks of a logarithmic value axis from low to high: at 1, 2 and 5 times the
    powers of ten, or finer where those give fewer than three; where they give
    more than eight, at 1 and 3 times the powers of ten, so that a range of
    several decades still reads between them, and only at the powers of ten
    where even those are more than eight."""
    def at(multiples):
        return [multiple * 10.0 ** exponent for exponent in range(math.floor(math.log10(low)) - 1,
                                                                  math.ceil(math.log10(high)) + 1)
                for multiple in multiples if low <= multiple * 10.0 ** exponent <= high]
    ticks = at((1, 2, 5))
    if len(ticks) < 3:
        return at((1, 1.5, 2, 3, 4, 5, 6, 7, 8, 9))
    for multiples in ((1, 2, 5), (1, 3)):
        ticks = at(multiples)
        if len(ticks) <= 8:
            return ticks
    return at((1,))


def tick_text(value, _=None):
    return f"{value:g}"


def marks_split(metric, series, phase):
    """Whether a split of that phase marks the series' points."""
    return metric.parity or (phase == "scalar") == (series.counter in SCALAR_SERIES)


def byte_ticks(low, high):
    """Powers of two within [low, high], at most five, one of them 1 MiB when the
    spacing allows (so the labels read 16 KiB, 128 KiB, 1 MiB, ...)."""
    first, last = math.ceil(math.log2(low)), math.floor(math.log2(high))
    step = 1
    while (last - first) // step + 1 > 5:
        step += 1
    start = first + (20 - first) % step
    return [2.0 ** e for e in range(start, last + 1, step)]


class Look:
    """How each run's series are drawn: colours, offsets, markers, element ids."""

    def __init__(self, runs, metric, statistic=MEDIAN):
        self.statistic = statistic
        # Runs of machines whose sizes of one level differ stand level by level.
        self.names = level_names(runs, forms_of) if len(runs) > 1 else {}
        self.by_level = bool(self.names) and sizes_differ(self.names)
        self.runs = runs
        self.series = drawn_series(metric)
        self.several_runs = len(runs) > 1
        self.several_series = len(self.series) > 1
        # The hand-written series are named in the elements' ids only where there
        # are several, so that they keep their ids whether or not compiled forms
        # are drawn beside them.
        self.several_hand_written = len([series for series in self.series if not series.compiled]) > 1
        self.slots = len(runs) * len(self.series)

    def colours(self, run_index, series=None):
        """(dots, median line): one run's in the series' colour where it has one."""
        if not self.several_runs:
            return (series.colour, series.colour) if series and series.colour else SINGLE_RUN_COLOURS
        colour = RUN_COLOURS[run_index % len(RUN_COLOURS)]
        return colour, colour

    def x(self, run_index, run, row, elements, size):
        """Where a size stands: at its working set, or, level by level, at its level's place."""
        if not self.by_level:
            return size.working_set
        # The report's size, the same on every machine, where the first run that tells its levels puts it.
        level = self.names[(run_index, row, elements)]
        return 10.0 ** next(place for place in (level_place(one, row, level) for one in self.runs)
                            if place is not None)

    def offset(self, slot):
        """Factor of working set at which the slot-th series of a size is drawn."""
        if self.slots == 1:
            return 1.0
        return SIDE_BY_SIDE_SPREAD ** ((slot - (self.slots - 1) / 2) / (self.slots - 1))

    def suffix(self, run_index, series):
        names = ([str(run_index + 1)] if self.several_runs else []) \
            + ([series.name.replace(" ", "-")] if self.several_hand_written or series.compiled else [])
        return "".join("-" + name for name in names)

    @staticmethod
    def markers(series, colour):
        if series.filled:
            return dict(marker=series.marker, markersize=3.2, alpha=0.55, color=colour, markeredgewidth=0)
        return dict(marker=series.marker, markersize=3.4, alpha=0.75, color=colour, markerfacecolor="none",
                    markeredgewidth=0.8)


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


def measured_sizes(run, row, series, statistic):
    """(elements, Size, the value quoted) of each size the series has of the row, in order."""
    return [(elements, size, size.shown.get(series.counter))
            for elements, size in form(run, series.bits, series.compiled).get(row, {}).items()
            if size.samples[series.counter]]


def broken_line(run, row, points):
    """The (x, value) of a median line through points (elements, x, value), each two
    joined only where the run left out no size of the row between them: else a gap
    (NaN), where no line stands for what was not measured."""
    # In the order they stand in (level by level, a run's report's size may stand after a level it is below).
    points = sorted((point for point in points if point[2] is not None), key=lambda point: point[1])
    gaps = left_out(run, row, [elements for elements, _, _ in points])
    line = []
    for index, (_, x, value) in enumerate(points):
        if index and gaps[index - 1]:
            line.append((math.nan, math.nan))
        line.append((x, value))
    return line


def gap_note(runs, look):
    """The footer's line on the gaps in the lines: the levels left out, each with its rows; None where none is."""
    rows = collections.OrderedDict()  # level -> the rows with a gap at it
    for run in runs:
        for row in row_order(runs):
            for series in look.series:
                measured = [elements for elements, _, value in measured_sizes(run, row, series, look.statistic)
                            if value is not None]
                for levels in left_out(run, row, measured):
                    for level in levels:
                        rows.setdefault(level, collections.OrderedDict())[row] = None
    if not rows:
        return None
    every = len(row_order(runs))
    told = [f"{LEVEL_LEGENDS.get(level, level)} ({'every row' if len(named) == every else ', '.join(named)})"
            for level, named in rows.items()]
    return "a gap in a line: a size between two measured that the run left out: " + "; ".join(told)


def draw_series(axes, row, runs, metric, look):
    """Every run's dots and median lines in one panel; returns the values drawn."""
    drawn = []
    for run_index, run in enumerate(runs):
        for series_index, series in enumerate(look.series):
            sizes = [(elements, size) for elements, size in form(run, series.bits, series.compiled).get(row, {}).items()
                     if size.samples[series.counter]]
            if not sizes:
                continue
            dots, line = look.colours(run_index, series)
            factor = look.offset(run_index * len(look.series) + series_index)
            points = [(look.x(run_index, run, row, elements, size) * factor, size.samples[series.counter],
                       size.shown.get(series.counter))
                      for elements, size in sizes]
            lines = broken_line(run, row, [(elements, x, value) for (elements, _), (x, _, value) in zip(sizes, points)])
            dot_x = [x for x, values, _ in points for _ in values]
            dot_y = [value for _, values, _ in points for value in values]
            suffix = look.suffix(run_index, series)
            axes.plot([x for x, _ in lines], [value for _, value in lines], color=line, linewidth=1.6,
                      linestyle=series.line_style, gid=f"median-{row}{suffix}")
            axes.plot(dot_x, dot_y, linestyle="none", gid=f"row-{row}{suffix}",
                      **look.markers(series, dots))
            # A point of repetitions in two modes stands for neither: ringed. The
            # splits are the hand-written forms'.
            split = [(x, value)
                     for (elements, size), (x, _, value) in zip(sizes, points)
                     if value is not None and not series.compiled and any(
                         marks_split(metric, series, phase) for phase, *_ in
                         run.splits.get((row, series.bits, elements, 1), []))]
            if split:
                axes.plot([x for x, _ in split], [y for _, y in split], linestyle="none", marker="D",
                          markersize=11, markerfacecolor="none", markeredgecolor="black", markeredgewidth=1.2,
                          gid=f"split-{row}{suffix}")
            drawn += dot_y + draw_intervals(axes, row, suffix, line, series,
                                            [(x, value, size) for (_, size), (x, _, value) in zip(sizes, points)])
    return drawn


def draw_intervals(axes, row, suffix, colour, series, points):
    """Each median's interval of the series' points (x, value, Size); returns the
    bars' ends, for the value axis."""
    return draw_bounds(axes, f"{row}{suffix}", colour, [
        (x, value, size.intervals.get(series.counter)) for x, value, size in points
        if value is not None and size.intervals and size.intervals.get(series.counter)])


def draw_bounds(axes, name, colour, held):
    """Each median's interval, held (x, median, (low, high)), as a thin bar in its
    series' colour (id interval-NAME), and a hollow ring on a median whose interval
    is wide (wide-NAME); returns the bars' ends above 0, for the value axis."""
    if not held:
        return []
    axes.vlines([x for x, _, _ in held], [low for _, _, (low, _) in held], [high for _, _, (_, high) in held],
                colors=colour, linewidth=0.8, gid=f"interval-{name}")
    wide = [(x, value) for x, value, bounds in held if is_wide(bounds, value)]
    if wide:
        axes.plot([x for x, _ in wide], [value for _, value in wide], linestyle="none", marker="o", markersize=9,
                  markerfacecolor="none", markeredgecolor=colour, markeredgewidth=1.0, gid=f"wide-{name}")
    return [bound for _, _, bounds in held for bound in bounds if bound > 0]


def interval_lines(runs, look):
    """The footer's lines on the intervals: what the bars and rings are, where some
    figure has one, and that intervals need more repetitions, where some has none
    for that."""
    figures = [size.intervals.get(series.counter) for run in runs for series in look.series
               for sizes in form(run, series.bits, series.compiled).values() for size in sizes.values()
               if size.samples.get(series.counter) and size.intervals and series.counter in size.intervals]
    fewer = [run.label for run in runs if any(
        size.samples.get(series.counter) and (size.intervals or {}).get(series.counter, ()) is None
        for series in look.series for sizes in form(run, series.bits, series.compiled).values()
        for size in sizes.values())]
    return footer_lines(any(figures), fewer, len(runs) > 1)


def logarithmic(metric, panels_values):
    """Whether the figure's value axes are logarithmic, all of them: where the metric
    is not a speedup (whose panels stay linear, about the equal-speed line) and one
    panel's values span more than WIDE_RANGE."""
    return not metric.parity and any(values and min(values) > 0 and max(values) / min(values) > WIDE_RANGE
                                     for values in panels_values)


def set_value_axis(axes, metric, values, log, ticker):
    if not values:
        return
    if metric.parity:
        axes.set_ylim(0, max(values + [1.0]) * 1.15)
    elif log:
        low, high = min(values) / 1.25, max(values) * 1.25
        axes.set_yscale("log")
        axes.set_ylim(low, high)
        axes.yaxis.set_major_locator(ticker.FixedLocator(value_ticks(low, high)))
        axes.yaxis.set_minor_locator(ticker.NullLocator())
        axes.yaxis.set_major_formatter(ticker.FuncFormatter(tick_text))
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


def footer(runs, metric, caches, width, look, shared=None, statistic=MEDIAN):
    """Each run's machine, build and run (several of one shared machine: that machine
    once, then each run's file), then what the marks mean: at most width characters a line."""
    lines = machine_lines(runs, width, shared)
    lines += [part for line in form_lines(runs, row_order(runs), widths_held(runs), compiled_widths_held(runs))
              + statistic_line(statistic)
              for part in textwrap.wrap(line, width, subsequent_indent="  ")]
    if any(key[3] == 1 for run in runs for key in run.splits):
        lines.append(SPLIT_NOTE)
    if look.by_level:
        lines += textwrap.wrap(LEVEL_NOTE, width, subsequent_indent="  ")
    for line in pooled_footer(runs, interval_lines(runs, look)):
        lines += textwrap.wrap(line, width, subsequent_indent="  ")
    gaps = gap_note(runs, look)
    if gaps:
        lines += textwrap.wrap(gaps, width, subsequent_indent="  ")
    note = in_words(line_note(pooled_note(runs, metric.note), statistic), runs[0].notes.counters)
    if caches:
        note += "; grey: data caches" if all(colour == "tab:gray" for _, _, colour, _ in caches) \
            else "; vertical lines: data caches, grey where every run has it"
    return "\n".join(lines + textwrap.wrap(note, width, subsequent_indent="  ", break_on_hyphens=False))


LEVEL_NOTE = ("runs of machines whose sizes of a level differ, level by level: each run at its own size of each "
              "cache level, the report's size between the levels next to it by its bytes")
SPLIT_NOTE = ("a black diamond: a point whose repetitions ran in two modes (simdspeed_split); "
              "quote both modes, not the median")


def draw_panel(axes, row, runs, metric, look, caches, ticker, ticks, tick_names):
    """Draws the row's panel but for its value axis; returns the values drawn."""
    axes.set_xscale("log")
    if metric.parity:
        axes.axhline(1.0, color="0.35", linestyle="--", linewidth=0.9, gid=f"parity-{row}")
    for label, size, colour, name in caches:
        axes.axvline(size, color=colour, alpha=0.35, linewidth=1.0, gid=f"cache-{name}-{row}")
        axes.text(size, 0.98, f" {label}", transform=axes.get_xaxis_transform(),
                  rotation=90, ha="right", va="top", fontsize=6.5, color="0.45")
    drawn = draw_series(axes, row, runs, metric, look)

    widths, compiled_widths = widths_held(runs), compiled_widths_held(runs)
    if widths or compiled_widths:
        # The row's name to the left, the marks of its forms to the right, so that
        # neither covers the other nor the data.
        axes.set_title(row, fontsize=10, fontweight="bold", pad=3, loc="left")
        marks = panel_marks(runs, row, widths, compiled_widths)
        if marks:
            # Each line wrapped to the right part of the panel, clear of the row's
            # name; what a line wraps onto is indented, so that it reads as its own.
            lines = [part for mark in marks for line in mark.split("\n")
                     for part in textwrap.wrap(line, MARK_WIDTH, subsequent_indent="  ", break_on_hyphens=False)
                     or [""]]
            axes.set_title("\n".join(lines), fontsize=MARK_FONT_SIZE, color="0.3", pad=3, loc="right",
                           linespacing=1.1).set_gid(f"forms-{row}")
    else:
        axes.set_title(row, fontsize=10, fontweight="bold", pad=3)
    axes.xaxis.set_major_locator(ticker.FixedLocator(ticks))
    axes.xaxis.set_minor_locator(ticker.NullLocator())
    axes.xaxis.set_major_formatter(ticker.FuncFormatter(tick_names))
    axes.tick_params(labelsize=7)
    axes.grid(axis="y", color="0.92", linewidth=0.6)
    return drawn


def draw(runs, metric, title, shared=None, statistic=MEDIAN):
    ticker, Figure, Line2D = load_matplotlib()
    rows = row_order(runs)
    look = Look(runs, metric, statistic)
    handles = legend_handles(runs, metric, look, Line2D)

    columns = min(PANEL_COLUMNS, len(rows))
    lines = math.ceil(len(rows) / columns)
    width = max(3.3 * columns, 7.5)
    # The characters of 8-point text a line of the figure holds.
    text_width = int(width * 72 / (8 * 0.56))
    # One x range for all panels, so that the cache lines stand at the same place in each.
    all_sizes = [look.x(index, run, row, elements, size) for index, run in enumerate(runs) for rows in forms_of(run)
                 for row, sizes in rows.items() for elements, size in sizes.items()]
    low, high = min(all_sizes) / 1.6, max(all_sizes) * 1.6
    if look.by_level:
        # Level by level: the levels' places, no cache's bytes.
        caches, places = [], {10.0 ** place: level for level, place in LEVEL_PLACES.items()}
        ticks = [x for x in places if low < x < high]
        tick_names = lambda value, _: places.get(value, "")  # noqa: E731
    else:
        caches, ticks = cache_lines(runs, low, high), byte_ticks(low, high)
        tick_names = lambda value, _: format_bytes(value)  # noqa: E731
    notes = footer(runs, metric, caches, text_width, look, shared, statistic)

    legend_lines = 1 if handles else 0
    figure = Figure(figsize=(width, 2.5 * lines + 0.72 + 0.14 * notes.count("\n") + 0.4 * legend_lines),
                    dpi=100, layout="constrained")
    figure.suptitle(title, fontsize=13)
    grid = figure.add_gridspec(lines + legend_lines, columns, height_ratios=[0.08] * legend_lines + [1] * lines)
    first, panels = None, []
    for index, row in enumerate(rows):
        axes = figure.add_subplot(grid[legend_lines + index // columns, index % columns], sharex=first)
        first = first or axes
        panels.append((axes, draw_panel(axes, row, runs, metric, look, caches, ticker, ticks, tick_names)))
        # Size labels only on the lowest panel of each column.
        if index + columns < len(rows):
            axes.tick_params(labelbottom=False)
        else:
            axes.set_xlabel("cache level of the working set" if look.by_level else "working set", fontsize=8)
        if index % columns == 0:
            axes.set_ylabel(metric.axis_label, fontsize=8)
    first.set_xlim(low, high)
    log = logarithmic(metric, [values for _, values in panels])
    for axes, values in panels:
        set_value_axis(axes, metric, values, log, ticker)

    if handles:
        holder = figure.add_subplot(grid[0, :])
        holder.axis("off")
        # As many entries a line as fit, each as wide as the longest.
        entry = max(len(handle.get_label()) for handle in handles) + 8
        holder.legend(handles=handles, loc="center", ncol=max(1, min(len(handles), text_width // entry)),
                      fontsize=8, frameon=False).set_gid("legend")
    figure.supxlabel(notes, fontsize=8, color="0.3").set_gid("footer")
    return figure
