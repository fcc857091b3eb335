"""The figures the chart reads of one entry, cycles per element among them, and the
statistic it quotes of a benchmark's repetitions: their median, or the best one.

A file carries cycles per element (SSE_cycles_per_element, NON_cycles_per_element,
a wider form's packed_cycles_per_element) where simdspeed-stats counts them; where
it does not (an earlier simdspeed-stats'), they are its cycles per block over the
block's elements and per scalar step over the step's, by the row's shape as the
file tells it (shapes.py). Every figure is read of an entry by the counters'
identifiers (counters.py).

The best of a benchmark is one repetition, every figure from it, so that its ratios
stay those of one measurement: simdspeed-stats writes it as an aggregate of its own,
"_best" (run_type "aggregate", aggregate_name "best"); where a file has none, it is
the repetition with the lowest packed cycles per element (a compiled form's: its
own phase's; per block where the file
has no per-element figures: the same repetition), or the highest packed rate where
the file has no cycles at all."""

import statistics

from .metrics import (COUNTER_COMPILED_CYCLES_PER_ELEMENT, COUNTER_COMPILED_RATE, COUNTER_PACKED_CYCLES_PER_BLOCK,
                      COUNTER_PACKED_CYCLES_PER_ELEMENT, COUNTER_PACKED_RATE, COUNTER_SCALAR_CYCLES_PER_ELEMENT,
                      COUNTER_SCALAR_CYCLES_PER_STEP, COUNTER_WIDE_PACKED_CYCLES_PER_BLOCK,
                      COUNTER_WIDE_PACKED_CYCLES_PER_ELEMENT, COUNTER_WIDE_PACKED_RATE, NARROW, is_number)
from .shapes import block_elements, step_elements

MEDIAN = "median"
BEST = "best"
STATISTICS = (MEDIAN, BEST)
# The aggregate simdspeed-stats writes of each benchmark's best repetition.
BEST_AGGREGATE = "best"

# Each per-element figure: the per-unit counter it comes from where a file lacks it,
# and the elements of that unit by the file's shapes, (shapes, row, bits) ->
# elements (None: not told).
PER_UNIT = {
    COUNTER_PACKED_CYCLES_PER_ELEMENT: (COUNTER_PACKED_CYCLES_PER_BLOCK,
                                        lambda shapes, row, bits: block_elements(shapes, row, NARROW)),
    COUNTER_WIDE_PACKED_CYCLES_PER_ELEMENT: (COUNTER_WIDE_PACKED_CYCLES_PER_BLOCK, block_elements),
    COUNTER_SCALAR_CYCLES_PER_ELEMENT: (COUNTER_SCALAR_CYCLES_PER_STEP,
                                        lambda shapes, row, bits: step_elements(shapes, row)),
}

# What ranks the repetitions of a form of each width, best first: the first
# counter that every repetition has, the lowest (cycles) or the highest (a rate);
# a compiled form's by its own phase.
COMPILED = "compiled"
RANKING = {
    COMPILED: ((COUNTER_COMPILED_CYCLES_PER_ELEMENT, min), (COUNTER_COMPILED_RATE, max)),
    NARROW: ((COUNTER_PACKED_CYCLES_PER_ELEMENT, min), (COUNTER_PACKED_CYCLES_PER_BLOCK, min),
             (COUNTER_PACKED_RATE, max)),
    "wide": ((COUNTER_WIDE_PACKED_CYCLES_PER_ELEMENT, min), (COUNTER_WIDE_PACKED_CYCLES_PER_BLOCK, min),
             (COUNTER_WIDE_PACKED_RATE, max)),
}


def with_per_element(entry, shapes, row, bits=NARROW):
    """The entry (by the counters' identifiers, counters.keyed) with each per-element
    figure it lacks reckoned from its per-unit one, where the file tells the row's
    shape (shapes.Shapes)."""
    reckoned = dict(entry)
    for counter, (unit_counter, elements_of) in PER_UNIT.items():
        elements = elements_of(shapes, row, bits)
        if not is_number(entry.get(counter)) and is_number(entry.get(unit_counter)) and elements:
            reckoned[counter] = float(entry[unit_counter]) / elements
    return reckoned


def figure(entry, counter):
    """The entry's value of the counter, a number or None."""
    value = entry.get(counter)
    return float(value) if is_number(value) else None


def carries(entry, counter):
    """Whether the entry has the counter at all, or the per-unit figure it comes from."""
    return counter in entry or (counter in PER_UNIT and PER_UNIT[counter][0] in entry)


def unconvertible(entry, counter):
    """Whether the entry (with_per_element) has the per-unit figure of a per-element
    counter but not the counter: the file does not tell the row's shape."""
    if counter not in PER_UNIT or is_number(entry.get(counter)):
        return False
    return is_number(entry.get(PER_UNIT[counter][0]))


def best_repetition(entries, bits=NARROW, compiled=False):
    """The entry of the best repetition among a benchmark's, by RANKING; None where
    no ranking counter is in all of them."""
    for counter, choose in RANKING[COMPILED if compiled else NARROW if bits == NARROW else "wide"]:
        if entries and all(is_number(entry.get(counter)) for entry in entries):
            return choose(entries, key=lambda entry: entry[counter])
    return None


def is_best_aggregate(entry):
    return entry.get("run_type") == "aggregate" and entry.get("aggregate_name") == BEST_AGGREGATE


def quoted(values, best, statistic):
    """The statistic of one counter: the median of its values, or its best
    repetition's value (best: None where there is none)."""
    if statistic == BEST:
        return best
    return statistics.median(values) if values else None


# What the chart's lines join and the table quotes, by the statistic, in the
# words of its footers and titles: (one, several, of a counter).
LINE_WORDS = {MEDIAN: ("median", "medians", "the median of "),
              BEST: ("best repetition", "best repetitions", "the best repetition's ")}


def line_note(note, statistic):
    """A chart's note of what its lines are, or a table's title, in the words of
    the statistic quoted: written of the median, for the best where it is quoted."""
    one, several, of = LINE_WORDS[statistic]
    return note.replace("lines: medians", f"lines: {several}").replace("line: median", f"line: {one}") \
        .replace(LINE_WORDS[MEDIAN][2], of)


def statistic_line(statistic):
    """The line that says what the best is, above a table or in a footer; none for the median."""
    if statistic != BEST:
        return []
    return ["best: each benchmark's best repetition, every figure from it (simdspeed-stats' _best aggregate: "
            "the lowest packed cycles per element, a compiled form's own), and a wider or compiled form's "
            "speedup from the best speedup it is anchored to, not the median"]
