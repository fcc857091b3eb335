"""The threads chart: each row's aggregate rates and speedup against the thread
count, one series per working set."""

import math
import re
import textwrap

from .captions import cores_lines, machine_lines
from .figures import MEDIAN, line_note, statistic_line
from .forms import form_lines
from .metrics import GIGA, NARROW, RATE_PHASES, SPEEDUP_PHASE, WIDE_RATE_PHASES, WIDTH_LOOKS
from .noise import footer_lines
from .output import load_matplotlib
from .panels import PANEL_COLUMNS, RUN_COLOURS, SPLIT_NOTE, draw_bounds
from .runs import form, lacks_threaded_interval, row_order, threaded_bounds, widths_held, working_set_names

# Each working set's look with one run, in Okabe and Ito's colours and a marker of
# its own; with several runs the colours name the runs and the markers the sizes.
WORKING_SET_COLOURS = ("#0072B2", "#E69F00", "#009E73", "#D55E00", "#CC79A7", "#56B4E9", "#000000")
WORKING_SET_MARKERS = ("o", "s", "^", "D", "v", "P", "X")

# The series of one thread count spread over this factor of threads: less than the
# factor of two between thread counts that double.
THREADS_SPREAD = 1.15


class ThreadsLook:
    """How each run's series of each working set are drawn: colour, marker, offset."""

    def __init__(self, runs, legends, statistic=MEDIAN):
        self.statistic = statistic
        self.several_runs = len(runs) > 1
        self.names = list(legends)
        # Where some run holds wider forms on threads, each width's series is in its
        # colour (with one run) and line, as in the working-set charts.
        self.widths = [NARROW] + widths_held(runs) if widths_held(runs) else [NARROW]
        self.slots = len(runs) * len(self.names) * len(self.widths)

    def colour(self, run_index, name, bits=NARROW):
        if self.several_runs:
            return RUN_COLOURS[run_index % len(RUN_COLOURS)]
        if len(self.widths) > 1:
            return WIDTH_LOOKS[bits][2]
        return WORKING_SET_COLOURS[self.names.index(name) % len(WORKING_SET_COLOURS)]

    def line_style(self, bits, phase_style):
        """A packed phase's (or speedup's) line in its width's style where there are widths; the scalar's dotted."""
        return WIDTH_LOOKS[bits][0] if len(self.widths) > 1 and phase_style == "-" else phase_style

    def marker(self, name):
        return WORKING_SET_MARKERS[self.names.index(name) % len(WORKING_SET_MARKERS)]

    def offset(self, run_index, name, bits=NARROW):
        """Factor of threads at which the series is drawn, beside the others of its thread count."""
        if self.slots == 1:
            return 1.0
        slot = (run_index * len(self.names) + self.names.index(name)) * len(self.widths) + self.widths.index(bits)
        return THREADS_SPREAD ** ((slot - (self.slots - 1) / 2) / (self.slots - 1))

    def suffix(self, run_index, phase, name, bits=NARROW):
        width = f"-{bits}-bit" if bits != NARROW else ""
        return (f"-{run_index + 1}" if self.several_runs else "") + f"{width}-{phase}-" \
            + re.sub(r"[^A-Za-z0-9.]+", "", name)


def phase_markers(marker, colour, filled):
    if filled:
        return dict(marker=marker, markersize=3.4, alpha=0.6, color=colour, markeredgewidth=0)
    return dict(marker=marker, markersize=3.6, alpha=0.8, color=colour, markerfacecolor="none", markeredgewidth=0.8)


def split_phases(run, row, bits, elements, threads):
    """The phases of the benchmark at that thread count that ran in two modes."""
    return {phase for phase, *_ in run.splits.get((row, bits, elements, threads), [])}


def draw_threaded_series(axes, row, runs, names, look, phases, unit, wide_phases=None):
    """Every run's dots and median (or best) lines of each working set, width and
    phase in one panel (a wider form's phases: wide_phases, else phases), a ring at
    each point whose repetitions ran in two modes (the rates' of that phase, the
    speedup's of either), each median's interval and a ring on a wide one; returns
    the values drawn."""
    drawn = []
    for run_index, run in enumerate(runs):
        for bits, elements, size in [(bits, elements, size) for bits in look.widths
                                     for elements, size in form(run, bits).get(row, {}).items()]:
            name = names[(run_index, row, elements)]
            colour, factor = look.colour(run_index, name, bits), look.offset(run_index, name, bits)
            for phase, counter, line_style, filled in (phases if bits == NARROW else wide_phases or phases):
                points = [(threads, threads * factor, [value / unit for value in samples[counter]],
                           size.shown[threads].get(counter), threaded_bounds(size, threads, counter, unit))
                          for threads, samples in size.threads.items() if samples[counter]]
                if not points:
                    continue
                suffix = look.suffix(run_index, phase, name, bits)
                lines = [(x, value / unit) for _, x, _, value, _ in points if value is not None]
                axes.plot([x for x, _ in lines], [y for _, y in lines], color=colour,
                          linewidth=1.4, linestyle=look.line_style(bits, line_style), gid=f"median-{row}{suffix}")
                dot_y = [value for _, _, values, _, _ in points for value in values]
                axes.plot([x for _, x, values, _, _ in points for _ in values], dot_y, linestyle="none",
                          gid=f"row-{row}{suffix}", **phase_markers(look.marker(name), colour, filled))
                split = [(x, value / unit) for threads, x, _, value, _ in points if value is not None
                         and split_phases(run, row, bits, elements, threads) & ({phase} if phase != "speedup"
                                                                          else {"packed", "scalar"})]
                if split:
                    axes.plot([x for x, _ in split], [y for _, y in split], linestyle="none", marker="D",
                              markersize=10, markerfacecolor="none", markeredgecolor="black", markeredgewidth=1.2,
                              gid=f"split-{row}{suffix}")
                drawn += dot_y + draw_bounds(axes, f"{row}{suffix}", colour, [
                    (x, value / unit, bounds) for _, x, _, value, bounds in points if value is not None and bounds])
    return drawn


def drawn_counters(bits):
    """The counters the chart draws of a form of that width on threads: its rates and its speedup."""
    return [counter for _, counter, _, _ in (RATE_PHASES if bits == NARROW else WIDE_RATE_PHASES) + (SPEEDUP_PHASE,)]


def threads_interval_lines(runs, look):
    """The footer's lines on the intervals of the figures drawn (noise.footer_lines)."""
    figures = [(index, size, threads, counter) for index, run in enumerate(runs) for bits in look.widths
               for sizes in form(run, bits).values() for size in sizes.values() for threads in size.threads
               for counter in drawn_counters(bits)]
    fewer = [run.label for index, run in enumerate(runs)
             if any(lacks_threaded_interval(size, threads, counter) for held, size, threads, counter in figures
                    if held == index)]
    return footer_lines(any(threaded_bounds(size, threads, counter) for _, size, threads, counter in figures),
                        fewer, len(runs) > 1)


def threads_legend(runs, legends, look, Line2D):
    handles = []
    if look.several_runs:
        handles += [Line2D([], [], color=look.colour(index, None), linewidth=1.4, label=run.label)
                    for index, run in enumerate(runs)]
    if len(look.widths) > 1:
        handles += [Line2D([], [], color="0.3" if look.several_runs else look.colour(0, None, bits),
                           linestyle=look.line_style(bits, "-"), linewidth=1.4, label=f"{bits}-bit")
                    for bits in look.widths]
    for name, legend in legends.items():
        colour = "0.3" if look.several_runs or len(look.widths) > 1 else look.colour(0, name)
        handles.append(Line2D([], [], linestyle="-", linewidth=1.4, label=legend,
                              **dict(phase_markers(look.marker(name), colour, True), alpha=1.0, markersize=5)))
    for phase, _, line_style, filled in RATE_PHASES:
        handles.append(Line2D([], [], linestyle=line_style, linewidth=1.4, label=phase,
                              **dict(phase_markers("o", "0.3", filled), alpha=1.0, markersize=5)))
    return handles


def splits_drawn(runs):
    """Whether a point of the chart is ringed: a benchmark at a size that ran on threads."""
    return any(key[2] in form(run, key[1]).get(key[0], {}) for run in runs for key in run.splits)


def threads_footer(runs, width, shared, look, by_level):
    lines = machine_lines(runs, width, shared) + cores_lines(runs) \
        + [part for line in statistic_line(look.statistic) for part in textwrap.wrap(line, width, subsequent_indent="  ")] \
        + ([SPLIT_NOTE] if splits_drawn(runs) else []) \
        + [part for line in threads_interval_lines(runs, look)
           for part in textwrap.wrap(line, width, subsequent_indent="  ")]
    widths = len(look.widths) > 1
    sizes = "one colour per run and one marker per working set" if look.several_runs \
        else "one colour per width and one marker per working set" if widths \
        else "one colour and marker per working set"
    if widths:
        sizes += (f", one line per width (N-bit speedup: the {NARROW}-bit one on as many threads times "
                  f"the median of over_128; a wider form has no scalar phase of its own)")
    named = ", named by the cache level it was chosen for" if by_level else ""
    note = (f"dots: repetitions; lines: medians, {sizes}{named}; rates: solid, filled packed, "
            f"dotted, hollow scalar; one thread: the row's own benchmark; dashed: equal speed")
    forms = [part for line in form_lines(runs, row_order(runs), look.widths[1:]) if widths
             for part in textwrap.wrap(line, width, subsequent_indent="  ")]
    return "\n".join(lines + forms + textwrap.wrap(line_note(note, look.statistic), width, subsequent_indent="  "))


def draw_threads(runs, title, shared=None, statistic=MEDIAN):
    """Each row's two panels, its aggregate rates above and its speedup below, against
    the thread count: one line per working set in each, and a legend of them all."""
    ticker, Figure, Line2D = load_matplotlib()
    rows = row_order(runs)
    names, legends, by_level = working_set_names(runs)
    look = ThreadsLook(runs, legends, statistic)
    handles = threads_legend(runs, legends, look, Line2D)
    counts = sorted({threads for run in runs for bits in look.widths for sizes in form(run, bits).values()
                     for size in sizes.values() for threads in size.threads})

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

        values = draw_threaded_series(rate, row, runs, names, look, RATE_PHASES, GIGA, WIDE_RATE_PHASES)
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
