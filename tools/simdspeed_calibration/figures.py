"""Each benchmark's repetition values of the headline figures, from one JSON file of
simdspeed-stats (--benchmark_out_format=json)."""

import json
import math

# The headline figures, by their identifiers in the program's table of counters
# (catalogue/counter_names.h) and the names the benchmarks carry them by; a file's
# object "simdspeed" lists the names it used under "counters", which stand first.
HEADLINE = (
    ("speedup", "speedup"),
    ("speedup_cycles", "speedup_cycles"),
    ("over_128", "over_128"),
    ("threaded_wide_packed_scaling", "packed_scaling"),
    ("compiled_speedup", "compiled_speedup"),
    ("packed_over_compiled", "packed_over_compiled"),
    ("packed_cycles_per_element", "SSE_cycles_per_element"),
    ("scalar_cycles_per_element", "NON_cycles_per_element"),
    ("wide_packed_cycles_per_element", "packed_cycles_per_element"),
    ("compiled_cycles_per_element", "compiled_cycles_per_element"),
)


def headline_names(document):
    """The headline counters' names in this document, in HEADLINE's order."""
    listed = document.get("simdspeed", {}).get("counters", {})
    return [listed.get(identifier, name) for identifier, name in HEADLINE]


def repetition_values(document):
    """{(benchmark, counter): [value of each repetition, in the file's order]} for every
    headline counter a benchmark carries: its repetitions alone (run_type "iteration"),
    a failed one and a value that is not finite left out, a benchmark by its run_name (the name without an aggregate's
    suffix)."""
    names = headline_names(document)
    values = {}
    for entry in document.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration" or entry.get("error_occurred"):
            continue
        benchmark = entry.get("run_name", entry.get("name"))
        for name in names:
            value = entry.get(name)
            if isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value):
                values.setdefault((benchmark, name), []).append(float(value))
    return values


def load(path):
    with open(path, encoding="utf-8") as source:
        document = json.load(source)
    return headline_names(document), repetition_values(document)
