"""The counters of simdspeed-stats that the chart reads, and what each metric
draws and tables of them."""

import collections
import math

from .counters import named
from .errors import InputError

# The counters of simdspeed-stats read here, each a COUNTER_ constant of its
# identifier in simdspeed-stats (catalogue/counter_names.h), by which a file's
# object lists the name its benchmarks carry it by (counters.py).
COUNTER_SPEEDUP = "speedup"
COUNTER_WORKING_SET = "working_set"
COUNTER_PACKED_CYCLES_PER_BLOCK = "packed_cycles_per_block"
COUNTER_SCALAR_CYCLES_PER_STEP = "scalar_cycles_per_step"
# A wider form's: its packed rate over the 128-bit form's in the same repetition,
# its packed rate, and its core cycles per block of its width. Its speedup is
# COUNTER_SPEEDUP.
COUNTER_OVER_128 = "over_128"
COUNTER_WIDE_PACKED_RATE = "wide_packed_rate"
COUNTER_WIDE_PACKED_CYCLES_PER_BLOCK = "wide_packed_cycles_per_block"
# A row's packed and scalar rates (10^8 element operations over the phase's time)
# and the bytes of its buffers each phase reads and writes a second. On several
# threads (ROW/elements:N/threads:T) they are the aggregates of all threads, and
# the entry has each phase's aggregate rate over one thread's besides.
COUNTER_PACKED_RATE = "packed_rate"
COUNTER_SCALAR_RATE = "scalar_rate"
COUNTER_PACKED_BYTES_PER_SECOND = "packed_bytes_per_second"
COUNTER_SCALAR_BYTES_PER_SECOND = "scalar_bytes_per_second"
COUNTER_THREADED_PACKED_SCALING = "threaded_packed_scaling"
COUNTER_THREADED_SCALAR_SCALING = "threaded_scalar_scaling"
# A compiled form's (ROW/compiled/bits:W/...: the row's scalar loop as the compiler
# vectorised it at that width): its rate; its speedup over scalar code, by the
# 128-bit packed phase timed beside it; the hand-written packed phase at its width
# over it; and its core cycles per element.
COUNTER_COMPILED_RATE = "compiled_rate"
COUNTER_COMPILED_SPEEDUP = "compiled_speedup"
COUNTER_PACKED_OVER_COMPILED = "packed_over_compiled"
COUNTER_COMPILED_CYCLES_PER_ELEMENT = "compiled_cycles_per_element"
# Each phase's core cycles per element (a wider form's packed phase's, the last),
# where simdspeed-stats counts them; else the chart reckons them (figures.py).
COUNTER_PACKED_CYCLES_PER_ELEMENT = "packed_cycles_per_element"
COUNTER_SCALAR_CYCLES_PER_ELEMENT = "scalar_cycles_per_element"
COUNTER_WIDE_PACKED_CYCLES_PER_ELEMENT = "wide_packed_cycles_per_element"

NARROW = 128
WIDE = (256, 512)

CYCLE_COUNTERS = (COUNTER_PACKED_CYCLES_PER_BLOCK, COUNTER_SCALAR_CYCLES_PER_STEP)

# Each width's look where a file holds wider forms: (line style, marker, colour of
# its series in a chart of one run). Told apart by line and marker as well as by
# colour, in colours that stay distinct to colour-blind eyes (Okabe and Ito's);
# 256 bits' long dashes are thrice as long as the equal-speed line's, and neither
# line is the scalar series' dots.
LONG_DASHES = (0, (5, 2))
WIDTH_LOOKS = {NARROW: ("-", "o", "#0072B2"), 256: (LONG_DASHES, "s", "#D55E00"), 512: ("-.", "^", "#009E73")}
SCALAR_COLOUR = "0.25"
# A compiled form's look, apart from every hand-written one: hollow diamonds on a
# fine dotted line, in its width's colour.
COMPILED_LOOK = ((0, (1, 1.5)), "D")

# One counter of each repetition, drawn as its own dots and median line.
# bits: the width of the form whose entries carry it. drawn: a series of the chart
# (else of the table only). compared: given a ratio to the first run's in the table.
# colour: its colour in a chart of one run (None: SINGLE_RUN_COLOURS).
# compiled: of the compiled forms at that width, not the hand-written ones.
Series = collections.namedtuple("Series",
                                "counter name legend filled line_style bits marker drawn compared colour compiled",
                                defaults=(NARROW, "o", True, True, None, False))
# absent: the error for a file none of whose entries has the metric's counters
# (None: the general one).
# table_title: what the table's numbers are, and in what unit, a counter in it
# named {identifier}, which the table writes as the file names it (counters.in_words).
# wide: the Metric drawn and tabled instead where some file holds wider forms, with
# series for every width and every compiled form; widen() keeps those of the
# widths and compiled forms the files hold. compiled_title: what the table says of
# the compiled forms' columns, where there are some.
# compiled_note: what the chart's footer adds of the compiled forms' figures.
Metric = collections.namedtuple("Metric",
                                "series axis_label title table_title note parity absent wide compiled_title "
                                "compiled_note", defaults=(None, "", ""))


def width_series(counter, bits, name, legend, **style):
    """A width's series, in the width's look."""
    line_style, marker, colour = WIDTH_LOOKS[bits]
    return Series(counter, name, legend, True, line_style, bits, marker, colour=colour, **style)


def compiled_series(counter, bits, name, legend, **style):
    """A width's compiled form's series, in the compiled look and the width's colour."""
    line_style, marker = COMPILED_LOOK
    return Series(counter, name, legend, False, line_style, bits, marker, colour=WIDTH_LOOKS[bits][2], compiled=True,
                  **style)


ALL_WIDTHS = (NARROW,) + WIDE
# What a chart's footer adds where it draws compiled forms.
COMPILED_NOTE = "hollow diamonds on dotted lines: the compiler's own loop"


SPEEDUP_TABLE_TITLE = "packed/scalar speedup, ×"
CYCLES_NOTE = "dots: repetitions, filled packed, hollow scalar; lines: medians"
CYCLES_PER_ELEMENT_AXIS = "core cycles per element"

# How a wider width's speedup is made of the 128-bit one, in the table's title and the
# chart's footer; and, of a pool of processes (pool.py), where each process makes its own.
WIDER_FIGURE = f"N-bit: the {NARROW}-bit speedup times N/{NARROW}"
WIDER_LINE = f"N-bit: the {NARROW}-bit one times the median of {{{COUNTER_OVER_128}}}"
COMPILED_FIGURE = "the N-bit speedup over N-bit/compiled"
POOLED_WIDER = {WIDER_FIGURE: f"N-bit: the median of each process's {NARROW}-bit speedup times its N/{NARROW}",
                WIDER_LINE: f"N-bit: the median of each process's {NARROW}-bit one times its median of "
                            f"{{{COUNTER_OVER_128}}}",
                COMPILED_FIGURE: "the median of each process's N-bit speedup over its N-bit/compiled"}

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
            # machine slowed as a whole counts once and not in one width only. Its
            # speedup is the 128-bit one shown times that (anchors.py).
            series=tuple(width_series(COUNTER_SPEEDUP, bits, f"{bits}-bit", f"{bits}-bit")
                         for bits in ALL_WIDTHS)
            + tuple(compiled_series(COUNTER_COMPILED_SPEEDUP, bits, f"{bits}-bit compiled", f"{bits}-bit compiled")
                    for bits in ALL_WIDTHS)
            + tuple(width_series(COUNTER_OVER_128, bits, f"{bits}/{NARROW}", None, drawn=False, compared=False)
                    for bits in WIDE)
            + tuple(compiled_series(COUNTER_PACKED_OVER_COMPILED, bits, f"{bits}-bit/compiled", None, drawn=False,
                                    compared=False) for bits in ALL_WIDTHS),
            axis_label="speedup (packed / scalar)",
            title="simdspeed: packed speedup over scalar code by working set, at each vector width",
            table_title=f"{SPEEDUP_TABLE_TITLE}, at each width; N/{NARROW}: the median of {{{COUNTER_OVER_128}}}, "
                        f"the N-bit packed rate over the {NARROW}-bit one of the same repetition; {WIDER_FIGURE}",
            note=f"dots: repetitions; lines: medians, one style per width, {WIDER_LINE}; grey dashes: equal speed",
            parity=True,
            absent=None),
        compiled_title=f"N-bit compiled: the compiler's own loop at N bits over scalar code "
                       f"({{{COUNTER_COMPILED_SPEEDUP}}}), {COMPILED_FIGURE}; "
                       f"N-bit/compiled: the hand-written N-bit packed rate over it, "
                       f"the median of {{{COUNTER_PACKED_OVER_COMPILED}}}",
        compiled_note=f", its speedup the N-bit one over the median of {{{COUNTER_PACKED_OVER_COMPILED}}}"),
    "cycles": Metric(
        series=(Series(COUNTER_PACKED_CYCLES_PER_ELEMENT, "packed", "packed", True, "-"),
                Series(COUNTER_SCALAR_CYCLES_PER_ELEMENT, "scalar", "scalar", False, ":")),
        axis_label=CYCLES_PER_ELEMENT_AXIS,
        title="simdspeed: core cycles per element of packed SSE and scalar code by working set",
        table_title="core cycles per element, packed and scalar",
        note=CYCLES_NOTE,
        parity=False,
        absent=lambda path, notes: no_cycle_counters(path, notes),
        wide=Metric(
            series=(width_series(COUNTER_PACKED_CYCLES_PER_ELEMENT, NARROW, f"{NARROW}-bit packed", f"{NARROW}-bit"),)
            + tuple(width_series(COUNTER_WIDE_PACKED_CYCLES_PER_ELEMENT, bits, f"{bits}-bit packed", f"{bits}-bit")
                    for bits in WIDE)
            + tuple(compiled_series(COUNTER_COMPILED_CYCLES_PER_ELEMENT, bits, f"{bits}-bit compiled",
                                    f"{bits}-bit compiled") for bits in ALL_WIDTHS)
            + (Series(COUNTER_SCALAR_CYCLES_PER_ELEMENT, "scalar", "scalar", False, ":", colour=SCALAR_COLOUR),),
            axis_label=CYCLES_PER_ELEMENT_AXIS,
            title="simdspeed: core cycles per element of packed and scalar code by working set, at each vector width",
            table_title="core cycles per element of each width's packed code and of the scalar code",
            note=CYCLES_NOTE,
            parity=False,
            absent=None),
        compiled_title="N-bit compiled: the compiler's own loop at N bits"),
}

# The cycles chart of a file whose cycles per block or per step cannot be turned
# into cycles per element (a row whose shape the file does not tell): as the
# file has them, one packed block of the form's width and one scalar step.
CYCLES_PER_UNIT = Metric(
    series=(Series(CYCLE_COUNTERS[0], "packed", "packed, per block", True, "-"),
            Series(CYCLE_COUNTERS[1], "scalar", "scalar, per step", False, ":")),
    axis_label="core cycles per block (packed)\n/ per step (scalar)",
    title="simdspeed: core cycles of packed SSE and scalar code by working set",
    table_title="core cycles per packed block and per scalar step",
    note=CYCLES_NOTE,
    parity=False,
    absent=lambda path, notes: no_cycle_counters(path, notes),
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
        absent=None))


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def counter_names(metric, names):
    """'speedup and working_set', or 'SSE_cycles_per_element, NON_cycles_per_element
    and working_set': the metric's counters as the file names them (names)."""
    return ", ".join(named(names, [series.counter for series in metric.series])) + " and " \
        + names.get(COUNTER_WORKING_SET, COUNTER_WORKING_SET)


def no_cycle_counters(path, notes):
    """The error for a file without cycle counters, by the core clock it says
    (0: simdspeed-stats could not estimate it; None: it does not say)."""
    if notes.core_hz == 0:
        why = "simdspeed-stats could not estimate the core clock on that machine"
    else:
        why = "made by an older simdspeed-stats, from before they were counted"
    return InputError(f"{path}: has no cycle counters ({', '.join(named(notes.counters, CYCLE_COUNTERS))}): {why}")


def width_counters(metric, bits, compiled=False):
    """The counters an entry of that width must have (those of the metric's series
    at that width, drawn), and those the table shows where an entry has them: of
    its hand-written form, or of its compiled form."""
    if bits == NARROW and not compiled:
        return [series.counter for series in metric.series], []
    series = [series for series in metric.wide.series if series.bits == bits and series.compiled == compiled]
    return ([one.counter for one in series if one.drawn], [one.counter for one in series if not one.drawn])


def drawn_series(metric):
    return [series for series in metric.series if series.drawn]

# Rows on several threads at once (--metric threads): each row's aggregate rates
# and speedup against the thread count, one series per working set.
THREADS = "threads"
THREADS_TITLE = "simdspeed: aggregate rates and speedup by thread count"
# Every entry must have those drawn; the table shows the others where it has them.
THREADED_DRAWN = (COUNTER_PACKED_RATE, COUNTER_SCALAR_RATE, COUNTER_SPEEDUP)
THREADED_TABLED = (COUNTER_THREADED_PACKED_SCALING, COUNTER_THREADED_SCALAR_SCALING,
                   COUNTER_PACKED_BYTES_PER_SECOND, COUNTER_SCALAR_BYTES_PER_SECOND)
# A wider form's on threads (ROW/bits:W/elements:N/threads:T): its aggregate packed
# rate, its speedup (its over_128 times the row's speedup on as many threads), and
# its packed rate over the 128-bit one on the same threads, its bytes a second and
# its scaling over the form's one-thread rate. It has no scalar phase of its own.
COUNTER_WIDE_PACKED_BYTES_PER_SECOND = "wide_packed_bytes_per_second"
COUNTER_THREADED_WIDE_PACKED_SCALING = "threaded_wide_packed_scaling"
THREADED_WIDE_DRAWN = (COUNTER_WIDE_PACKED_RATE, COUNTER_SPEEDUP)
THREADED_WIDE_TABLED = (COUNTER_OVER_128, COUNTER_THREADED_WIDE_PACKED_SCALING, COUNTER_WIDE_PACKED_BYTES_PER_SECOND)
# Each phase's scaling over one thread, and the rate it is the scaling of, by width.
THREADED_SCALINGS = {NARROW: ((COUNTER_THREADED_PACKED_SCALING, COUNTER_PACKED_RATE),
                              (COUNTER_THREADED_SCALAR_SCALING, COUNTER_SCALAR_RATE)),
                     "wide": ((COUNTER_THREADED_WIDE_PACKED_SCALING, COUNTER_WIDE_PACKED_RATE),)}


def threaded_counters(bits):
    """The counters an entry of that width on threads must have, and those the table shows where it has them."""
    return (THREADED_DRAWN, THREADED_TABLED) if bits == NARROW else (THREADED_WIDE_DRAWN, THREADED_WIDE_TABLED)


GIGA = 1e9

# (name, counter, line style, filled) of the rate panel's two phases, and the speedup's;
# a wider form's packed phase and speedup are its own counters', drawn in its width's line.
RATE_PHASES = (("packed", COUNTER_PACKED_RATE, "-", True), ("scalar", COUNTER_SCALAR_RATE, ":", False))
SPEEDUP_PHASE = ("speedup", COUNTER_SPEEDUP, "-", True)
WIDE_RATE_PHASES = (("packed", COUNTER_WIDE_PACKED_RATE, "-", True),)

THREADS_TABLE_TITLE = ("on several threads: median aggregate rates, Gop/s (10^9 element operations a second); "
                       "speedup, × (SSE/NON); scaling, × (a phase's aggregate rate over one thread's); "
                       "bytes, GB/s (10^9 bytes of the buffers a phase reads and writes a second)")
# What the title adds where some run holds wider forms on threads.
THREADS_WIDE_TITLE = (f"bits: the form's width; on a wider form's line, SSE is its packed phase at that width, "
                      f"over 128 the median of {{{COUNTER_OVER_128}}} (its packed rate over the {NARROW}-bit one on "
                      f"the same threads), its speedup the {NARROW}-bit line's times that, its scaling over the "
                      f"form's one thread, and NON \"-\": it has no scalar phase of its own (the {NARROW}-bit line's)")
# (header, counter of the 128-bit line, counter of a wider form's line (None: it has
# none), the unit it is divided by, whether it is a column only where some run holds
# wider forms on threads) of the table's columns.
ThreadsColumn = collections.namedtuple("ThreadsColumn", "header counter wide_counter unit wide_only", defaults=(False,))
THREADS_COLUMNS = (ThreadsColumn("SSE Gop/s", COUNTER_PACKED_RATE, COUNTER_WIDE_PACKED_RATE, GIGA),
                   ThreadsColumn("NON Gop/s", COUNTER_SCALAR_RATE, None, GIGA),
                   ThreadsColumn("speedup", COUNTER_SPEEDUP, COUNTER_SPEEDUP, 1.0),
                   ThreadsColumn("over 128", None, COUNTER_OVER_128, 1.0, True),
                   ThreadsColumn("SSE scaling", COUNTER_THREADED_PACKED_SCALING, COUNTER_THREADED_WIDE_PACKED_SCALING,
                                 1.0),
                   ThreadsColumn("NON scaling", COUNTER_THREADED_SCALAR_SCALING, None, 1.0),
                   ThreadsColumn("SSE GB/s", COUNTER_PACKED_BYTES_PER_SECOND, COUNTER_WIDE_PACKED_BYTES_PER_SECOND, GIGA),
                   ThreadsColumn("NON GB/s", COUNTER_SCALAR_BYTES_PER_SECOND, None, GIGA))
