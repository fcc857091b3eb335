"""Each benchmark's working-set level and kind, for the breakdowns of the calibration:
the chart's own reading of a file (simdspeed_chart.notes, .runs, .captions).

- level: the cache level simdspeed-stats chose the size for (its object's "sizes",
  which the chart names a size by); the report's size, which is no cache's, by the
  cache its working set fits in (the context's caches), "report's size (L2)"; "not
  told" where the file does not say;
- kind: the row's own benchmark, a wider form (bits:256, bits:512), a compiled form,
  or on threads;

and the calibration by level, by kind and each figure by level (breakdowns)."""

from simdspeed_chart.captions import data_caches
from simdspeed_chart.counters import keyed
from simdspeed_chart.metrics import COUNTER_WORKING_SET, is_number
from simdspeed_chart.notes import notes_of
from simdspeed_chart.runs import THREADED_NAME, form_kind, untagged

from .calibration import broken_down

NOT_TOLD = "not told"
REPORT = "report"
BEYOND = "memory"
# The order of the levels and kinds in a table.
LEVELS = ("L1d", "L2", "report's size (L1d)", "report's size (L2)", "report's size (L3)", "report's size (memory)",
          "L3", "memory", NOT_TOLD)
KINDS = ("row", "wider form", "compiled form", "threads", "other")


def kind_of(name):
    if THREADED_NAME.match(name):
        return "threads"
    _, kind = form_kind(name)
    if kind is None:
        return "other"
    bits, compiled = kind
    return "compiled form" if compiled else "row" if bits == 128 else "wider form"


def fitting_cache(working_set, caches):
    """The smallest data cache (label, bytes) the working set fits in, else memory."""
    return next((label for label, size in caches if working_set <= size), BEYOND)


def groups(document):
    """benchmark (its run_name) -> {"level": ..., "kind": ...} of every iteration entry."""
    notes = notes_of(document)
    caches = data_caches(document.get("context") if isinstance(document.get("context"), dict) else {})
    found = {}
    for entry in document.get("benchmarks", []):
        if not isinstance(entry, dict) or entry.get("run_type", "iteration") != "iteration":
            continue
        benchmark = entry.get("run_name", entry.get("name"))
        if benchmark in found:
            continue
        name, _ = untagged(str(benchmark))
        match = THREADED_NAME.match(name) or form_kind(name)[0]
        level = (notes.levels or {}).get((match["row"], int(match["elements"]))) if match else None
        if level == REPORT:
            working_set = keyed(entry, notes.counters).get(COUNTER_WORKING_SET)
            level = "report's size (%s)" % (fitting_cache(working_set, caches)
                                            if is_number(working_set) and caches else "?")
        found[benchmark] = {"level": level or NOT_TOLD, "kind": kind_of(name)}
    return found


def breakdowns(series, counters, pool, found):
    """The calibration over all figures by level ("levels") and by kind ("kinds"), and
    each figure by level ("figures_by_level": figure -> level -> ...), of the series
    of processes (calibration.comparisons); found: groups() of their benchmarks."""
    by_figure = broken_down(series, counters, pool, lambda benchmark, counter: (counter, found[benchmark]["level"]),
                            [(counter, level) for counter in counters for level in LEVELS])
    nested = {}
    for (counter, level), summary in by_figure.items():
        nested.setdefault(counter, {})[level] = summary
    return {"levels": broken_down(series, counters, pool, lambda benchmark, _: found[benchmark]["level"], LEVELS),
            "kinds": broken_down(series, counters, pool, lambda benchmark, _: found[benchmark]["kind"], KINDS),
            "figures_by_level": nested}
