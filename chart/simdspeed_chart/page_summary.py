"""The page's summary: a few sentences written from the working-set table
(tables.Table) of the speedup. Of several runs, which are compared and how many
of their figures differ beyond their noise; then, of the first run's figures, the
row and width that gain most at L1d and from memory, the most a row gains from
memory at 512 bits over 256, how many rows' compiled loops come within 10% of the
hand-written ones; last, the rows that have a figure whose interval is wide."""

from .captions import file_names, shared_machine
from .figures import BEST
from .intervals import LEAST_REPETITIONS, WIDE_ABOVE, is_wide, pooled_share
from .page_compare import differ_sentence, figures, run_words

# The share of the hand-written figure a compiled form's must reach to be "within 10%".
CLOSE = 0.9
# The widths whose ratio from memory the summary quotes: the wider over the narrower.
WIDER, NARROWER = 512, 256
# Where the summary quotes the compiled forms, the first of these levels that holds
# some (a default run measures them at the report's size alone), in its words.
COMPILED_LEVELS = (("L1d", "At L1d"), ("report", "At the report's size"))
SMALLEST = "At each row's smallest size"


def has_levels(shown):
    return "level" in [key.name for key in shown.keys]


def figures_at(shown, metric, level):
    """(row, column, value) of the first run's drawn figures (each width's speedup,
    hand-written and compiled, not their ratios) on the lines of that level (the
    smallest size of each row where the table has no levels)."""
    names = [key.name for key in shown.keys]
    found, seen = [], set()
    for keys, values in shown.lines:
        row = keys[0]
        here = keys[names.index("level")] == level if "level" in names else row not in seen
        seen.add(row)
        if here:
            found += [(row, column, value) for column, series, value in zip(shown.columns, metric.series, values)
                      if series.drawn and isinstance(value, float)]
    return found


def listed(names):
    """'A', 'A and B', 'A, B and C'."""
    return names[0] if len(names) == 1 else f"{', '.join(names[:-1])} and {names[-1]}"


def compared(runs, shown):
    """Of several runs: which, on what machine where they share one, and how many figures differ."""
    if len(runs) < 2:
        return []
    shared = shared_machine(runs)
    return [f"{len(runs)} runs compared" + (f", of one processor and compiler ({shared})" if shared else "")
            + ": " + listed([run.label if name in run.label else f"{run.label} ({name})"
                             for run, name in zip(runs, file_names(runs))]) + ".",
            differ_sentence(runs, shown, figures(shown)), f"The gains below are of {run_words(runs, 0)}."]


def pooled(runs):
    """Of a pool of processes: how many, and what its figures and intervals are."""
    if len(runs) != 1 or not runs[0].pool:
        return []
    processes = len(runs[0].pool.files)
    return [f"The figures pool {processes} processes of one selection: each the median of their medians, its "
            f"interval holding the next process's median {pooled_share(processes):.0%} of the time."]


def gains(shown, metric):
    """The row and width that gain most at L1d and from memory (of each row's
    smallest size where the table has no levels)."""
    levels = (("L1d", "At L1d"), ("memory", "From memory")) if has_levels(shown) else ((None, SMALLEST),)
    sentences = []
    for level, words in levels:
        hand = [(value, row, column.bits) for row, column, value in figures_at(shown, metric, level)
                if not column.compiled]
        if hand:
            value, row, bits = max(hand)
            sentences.append(f"{words}, {row} at {bits} bits gains most: a speedup of {value:.2f} over scalar code.")
    return sentences


def wider_from_memory(shown, metric):
    """The greatest 512-bit speedup over the 256-bit one of a row from memory."""
    if not has_levels(shown):
        return []
    hand = {(row, column.bits): value for row, column, value in figures_at(shown, metric, "memory")
            if not column.compiled}
    ratios = [(hand[(row, WIDER)] / hand[(row, NARROWER)], row) for row, bits in hand
              if bits == WIDER and hand.get((row, NARROWER))]
    if not ratios:
        return []
    value, row = max(ratios)
    if value > 1:
        return [f"From memory no row gains more than {value:.2f} times at {WIDER} bits over {NARROWER} bits ({row})."]
    return [f"From memory no row gains at {WIDER} bits over {NARROWER} bits: at most {value:.2f} times ({row})."]


def compiled(shown, metric):
    """In one sentence: at each width of compiled forms, how many rows' compiled loops
    come within 10% of the hand-written ones, and the rows whose loop falls short at some width."""
    levels = COMPILED_LEVELS if has_levels(shown) else ((None, SMALLEST),)
    at, words = next(((found, words) for found, words in ((figures_at(shown, metric, level), words)
                                                         for level, words in levels)
                      if any(column.compiled for _, column, _ in found)), ([], ""))
    hand = {(row, column.bits): value for row, column, value in at if not column.compiled}
    counts, short = [], []
    for bits in sorted({column.bits for _, column, _ in at if column.compiled}):
        pairs = [(row, value) for row, column, value in at if column.compiled and column.bits == bits
                 and (row, bits) in hand]
        if pairs:
            close = [row for row, value in pairs if value >= CLOSE * hand[(row, bits)]]
            counts.append(f"{len(close)} of {len(pairs)} rows at {bits} bits")
            short += [row for row, _ in pairs if row not in close and row not in short]
    if not counts:
        return []
    order = list(dict.fromkeys(row for row, _, _ in at))
    short.sort(key=order.index)
    return [f"{words}, the compiler's loop comes within 10% of the hand-written one for {listed(counts)}"
            + (f"; it falls short at some width for {', '.join(short)}." if short else ".")]


def wide(shown, several):
    """How many figures have a wide interval, and the rows that have one; or that
    no figure has an interval (of several runs, said with their comparison)."""
    if shown.bounds is None:
        if several:
            return []
        if shown.statistic == BEST:
            return ["Under the best repetition no figure has an interval: an interval is of a median."]
        return [f"No figure has an interval: the runs have too few repetitions ({LEAST_REPETITIONS} at least)."]
    held = [(keys[0], value, bounds) for line, (keys, values) in enumerate(shown.lines)
            for value, bounds in zip(values, shown.bounds[line]) if bounds is not None]
    rows = list(dict.fromkeys(row for row, value, bounds in held if is_wide(bounds, value)))
    count = sum(is_wide(bounds, value) for _, value, bounds in held)
    runs = f" of the {len(shown.runs)} runs" if several else ""
    if not count:
        return [f"None of the {len(held)} figures{runs} with an interval has a wide one (more than "
                f"{WIDE_ABOVE:.0%} of its median)."]
    every = list(dict.fromkeys(keys[0] for keys, _ in shown.lines))
    others = [row for row in every if row not in rows]
    # Most rows of many: named by the few that have none.
    which = (f"every row but {listed(others)} has one." if others else "every row has one.") \
        if len(every) > 2 and len(rows) > len(every) / 2 else f"these rows have one: {', '.join(rows)}."
    return [f"{count} of {len(held)} figures{runs} have a wide interval (more than {WIDE_ABOVE:.0%} of their median), "
            f"not to be quoted alone; {which}"]


def summary(shown, metric, runs):
    """The summary's sentences, from the speedup table (tables.Table) of the runs."""
    return (pooled(runs) + compared(runs, shown) + gains(shown, metric) + wider_from_memory(shown, metric) + compiled(shown, metric)
            + wide(shown, len(runs) > 1))
