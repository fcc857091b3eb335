"""The cache levels of the runs' sizes, as simdspeed-stats tells them (its object's
"sizes": the level each size of each row was chosen for on that machine): by which
several runs are matched, size by size, and by which a line across two sizes is
known to skip one that the run left out."""

import collections
import math

# The levels in the order of their sizes, the report's size (100000 elements) where
# it most often is; a row's own sizes order it where they differ.
LEVEL_ORDER = ("L1d", "L2", "report", "L3", "memory")


def level_names(runs, forms):
    """(run index, row, elements) -> the level simdspeed-stats chose that size for,
    of every size of forms(run) (a list of row -> elements -> ...); empty where a run
    does not tell the level of each of its sizes, or a row of a run has two sizes of
    one level, so that the levels cannot stand for the sizes."""
    sizes = {(index, row, elements) for index, run in enumerate(runs) for rows in forms(run)
             for row, row_sizes in rows.items() for elements in row_sizes}
    if not sizes or not all((row, elements) in (runs[index].notes.levels or {}) for index, row, elements in sizes):
        return {}
    names = {(index, row, elements): runs[index].notes.levels[(row, elements)] for index, row, elements in sizes}
    if max(collections.Counter((index, row, name) for (index, row, _), name in names.items()).values()) > 1:
        return {}
    return names


def sizes_differ(names):
    """Whether two runs measured a level of one row at sizes of different elements."""
    found = {}
    for (index, row, elements), level in names.items():
        if found.setdefault((row, level), elements) != elements:
            return True
    return False


def level_rank(level):
    return LEVEL_ORDER.index(level) if level in LEVEL_ORDER else len(LEVEL_ORDER)


def left_out(run, row, measured):
    """The levels of the row's sizes that the run left out between each of the sizes
    measured (elements, in the order they are drawn) and the next: a list one shorter than
    measured, each the levels between (empty where none was left out). Nothing is
    known to be left out where the run does not tell its sizes' levels."""
    levels = run.notes.levels or {}
    known = sorted(elements for (named_row, elements) in levels if named_row == row)
    held = set(measured)
    return [[levels[(row, elements)] for elements in known
             if min(low, high) < elements < max(low, high) and elements not in held]
            for low, high in zip(measured, measured[1:])]


# Where the chart of runs matched by level puts each cache level, in decades of a
# logarithmic axis: one apart, so that every run's size of a level stands at one place.
LEVEL_PLACES = {"L1d": 0.0, "L2": 1.0, "L3": 2.0, "memory": 3.0}
REPORT = "report"


def level_place(run, row, level):
    """The place of the row's size of that level on the chart of runs matched by
    level: its level's, or, for the report's size, which is no cache's, between those
    of the levels of the run's sizes next to it, by the logarithm of their elements."""
    if level in LEVEL_PLACES:
        return LEVEL_PLACES[level]
    sizes = {named: elements for (named_row, elements), named in (run.notes.levels or {}).items()
             if named_row == row}
    if level != REPORT or level not in sizes:
        return None
    own = sizes[level]
    below = [(elements, name) for name, elements in sizes.items() if name in LEVEL_PLACES and elements < own]
    above = [(elements, name) for name, elements in sizes.items() if name in LEVEL_PLACES and elements > own]
    if not above:
        return LEVEL_PLACES[max(below)[1]] + 0.5 if below else None
    if not below:
        return LEVEL_PLACES[min(above)[1]] - 0.5
    (low, low_name), (high, high_name) = max(below), min(above)
    return LEVEL_PLACES[low_name] + (LEVEL_PLACES[high_name] - LEVEL_PLACES[low_name]) * \
        math.log(own / low) / math.log(high / low)
