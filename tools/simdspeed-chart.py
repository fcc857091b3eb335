#!/usr/bin/env python3
"""Draws the speedup of every simdspeed row against its working set.

Reads the JSON that simdspeed-stats writes (--benchmark_format=json, or
--benchmark_out=F --benchmark_out_format=json) and draws one small panel per
row: every repetition as a dot, the median of each size joined by a line, a
dashed line where packed and scalar code are equally fast, and the machine's
data caches as faint vertical lines.

    simdspeed-chart.py rows.json [--output chart.png] [--output chart.svg] [--title TEXT]

Needs matplotlib (Debian: python3-matplotlib).
"""

import argparse
import json
import math
import os
import re
import statistics
import sys
from collections import OrderedDict

PROGRAM = "simdspeed-chart"
DEFAULT_OUTPUTS = ["simdspeed-chart.png", "simdspeed-chart.svg"]
FORMATS = {".png": "png", ".svg": "svg"}

# "ADDPS/elements:100000/iterations:1/manual_time": the row, then the elements per buffer.
RUN_NAME = re.compile(r"^(?P<row>[A-Z][A-Z0-9]*)/elements:(?P<elements>\d+)(?:/|$)")

PANEL_COLUMNS = 5


class ChartError(Exception):
    pass


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def read_runs(path):
    """Returns (context, rows): rows maps each row, in the file's order, to a
    list of (working_set, [speedup of each repetition]) sorted by working set."""
    try:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
    except FileNotFoundError:
        raise ChartError(f"{path}: no such file")
    except OSError as e:
        raise ChartError(f"{path}: cannot read: {e.strerror}")
    except (json.JSONDecodeError, UnicodeDecodeError) as e:
        raise ChartError(f"{path}: not valid JSON: {e}")

    if not isinstance(document, dict) or not isinstance(document.get("benchmarks"), list):
        raise ChartError(f'{path}: not Google Benchmark JSON (no "benchmarks" list)')
    context = document.get("context")
    if not isinstance(context, dict):
        context = {}

    # row -> elements -> [(working_set, speedup)]
    samples = OrderedDict()
    unusable = 0
    for entry in document["benchmarks"]:
        if not isinstance(entry, dict) or entry.get("run_type") != "iteration":
            continue
        match = RUN_NAME.match(str(entry.get("run_name", entry.get("name", ""))))
        if not match:
            continue
        speedup = entry.get("speedup")
        working_set = entry.get("working_set")
        if entry.get("error_occurred") or not is_number(speedup) or not is_number(working_set) \
                or working_set <= 0:
            unusable += 1
            continue
        sizes = samples.setdefault(match["row"], OrderedDict())
        sizes.setdefault(int(match["elements"]), []).append((float(working_set), float(speedup)))

    if not document["benchmarks"]:
        raise ChartError(f"{path}: holds no benchmarks")
    if not samples:
        raise ChartError(
            f"{path}: no iteration entries named ROW/elements:N with numeric speedup and "
            f"working_set counters; is it the JSON of simdspeed-stats' working-set sweep?")
    if unusable:
        print(f"{PROGRAM}: warning: {path}: skipped {unusable} of the iteration entries "
              f"(failed, or without numeric speedup and working_set counters)", file=sys.stderr)

    rows = OrderedDict()
    for row, sizes in samples.items():
        points = []
        for runs in sizes.values():
            # Every repetition of one size has the same working set.
            points.append((runs[0][0], [speedup for _, speedup in runs]))
        rows[row] = sorted(points)
    return context, rows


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


def subtitle(context):
    parts = []
    if context.get("host_name"):
        parts.append(str(context["host_name"]))
    if is_number(context.get("num_cpus")) and is_number(context.get("mhz_per_cpu")):
        parts.append(f"{context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz")
    caches = data_caches(context)
    if caches:
        parts.append(", ".join(f"{label} {format_bytes(size)}" for label, size in caches))
    if context.get("date"):
        parts.append(str(context["date"]))
    if context.get("library_build_type") == "debug":
        parts.append("Google Benchmark built as debug")
    return " | ".join(parts)


def draw(context, rows, title):
    try:
        import matplotlib
        matplotlib.use("Agg")
        from matplotlib import ticker
        from matplotlib.figure import Figure
    except ImportError:
        raise ChartError(f"{sys.executable} has no matplotlib (Debian: python3-matplotlib, "
                         f"for /usr/bin/python3)")

    matplotlib.rcParams["svg.fonttype"] = "none"
    matplotlib.rcParams["svg.hashsalt"] = PROGRAM  # the same input gives the same SVG

    columns = min(PANEL_COLUMNS, len(rows))
    lines = math.ceil(len(rows) / columns)
    figure = Figure(figsize=(max(3.3 * columns, 7.5), 2.5 * lines + 1.0), dpi=100,
                    layout="constrained")
    figure.suptitle(title, fontsize=13)
    # One x range for all panels, so that the cache lines stand at the same place in each.
    all_sizes = [size for points in rows.values() for size, _ in points]
    low, high = min(all_sizes) / 1.6, max(all_sizes) * 1.6
    caches = [(label, size) for label, size in data_caches(context) if low < size < high]
    ticks = byte_ticks(low, high)

    first = None
    for index, (row, points) in enumerate(rows.items()):
        axes = figure.add_subplot(lines, columns, index + 1, sharex=first)
        first = first or axes
        sizes = [size for size, _ in points]
        medians = [statistics.median(speedups) for _, speedups in points]
        dot_x = [size for size, speedups in points for _ in speedups]
        dot_y = [speedup for _, speedups in points for speedup in speedups]

        axes.set_xscale("log")
        axes.axhline(1.0, color="0.35", linestyle="--", linewidth=0.9, gid=f"parity-{row}")
        for label, size in caches:
            axes.axvline(size, color="tab:gray", alpha=0.35, linewidth=1.0, gid=f"cache-{label}-{row}")
            axes.text(size, 0.98, f" {label}", transform=axes.get_xaxis_transform(),
                      rotation=90, ha="right", va="top", fontsize=6.5, color="0.45")
        axes.plot(sizes, medians, color="tab:blue", linewidth=1.6, gid=f"median-{row}")
        axes.plot(dot_x, dot_y, linestyle="none", marker="o", markersize=3.2, alpha=0.55,
                  color="tab:orange", markeredgewidth=0, gid=f"row-{row}")

        axes.set_title(row, fontsize=10, fontweight="bold", pad=3)
        axes.set_ylim(0, max(dot_y + [1.0]) * 1.15)
        axes.xaxis.set_major_locator(ticker.FixedLocator(ticks))
        axes.xaxis.set_minor_locator(ticker.NullLocator())
        axes.xaxis.set_major_formatter(ticker.FuncFormatter(lambda value, _: format_bytes(value)))
        axes.tick_params(labelsize=7)
        axes.grid(axis="y", color="0.92", linewidth=0.6)
        # Size labels only on the lowest panel of each column.
        if index + columns < len(rows):
            axes.tick_params(labelbottom=False)
        else:
            axes.set_xlabel("working set", fontsize=8)
        if index % columns == 0:
            axes.set_ylabel("speedup (packed / scalar)", fontsize=8)
    first.set_xlim(low, high)

    note = "dots: repetitions; line: median; dashed: equal speed; grey: data caches"
    info = subtitle(context)
    figure.supxlabel(f"{info}\n{note}" if info else note, fontsize=8, color="0.3")
    return figure


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Chart the packed/scalar speedup of every simdspeed row against its "
                    "working set, from the JSON of simdspeed-stats.")
    parser.add_argument("input", metavar="INPUT.json", help="simdspeed-stats JSON output")
    parser.add_argument("--output", action="append", metavar="PATH",
                        help="file to write, .png or .svg (may be repeated; default: "
                             + " and ".join(DEFAULT_OUTPUTS) + " in the current directory)")
    parser.add_argument("--title", metavar="TEXT",
                        default="simdspeed: packed SSE speedup over scalar code by working set",
                        help="the chart's title")
    arguments = parser.parse_args(argv)

    outputs = arguments.output or DEFAULT_OUTPUTS
    for output in outputs:
        if os.path.splitext(output)[1].lower() not in FORMATS:
            parser.error(f"--output {output}: the name must end in .png or .svg")

    try:
        context, rows = read_runs(arguments.input)
        figure = draw(context, rows, arguments.title)
        for output in outputs:
            kind = FORMATS[os.path.splitext(output)[1].lower()]
            metadata = {"Date": None} if kind == "svg" else None
            try:
                figure.savefig(output, format=kind, metadata=metadata)
            except OSError as e:
                raise ChartError(f"{output}: cannot write: {e.strerror or e}")
    except ChartError as e:
        print(f"{PROGRAM}: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
