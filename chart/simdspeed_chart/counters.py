"""The counters of simdspeed-stats, by the names each file gives them.

The chart knows a counter by its identifier in simdspeed-stats, the COUNTER_
constants of metrics.py ("packed_rate", "wide_packed_cycles_per_block", as
catalogue/counter_names.h names them). A file's object lists the name its
benchmarks carry each one by ("simdspeed": "counters", schema 6: {"packed_rate":
"SSE", ...}), and the chart reads each entry by those names into one by
identifiers (keyed), which is all it reads of the entry's counters.

A file of schema 5 or earlier, or without the object, lists none. Its counters
have the names that schema 6's list gives them, since a counter is never renamed
(docs/output.md): EARLIER_NAMES, of the counters the chart reads, as fixed as those
files are. tests/chart/chart_test.py checks each against the list of a real run."""

import re

# identifier -> name, of every counter the chart reads, in a file that lists none.
EARLIER_NAMES = {
    "packed_rate": "SSE", "scalar_rate": "NON", "speedup": "speedup",
    "packed_bytes_per_second": "SSE_bytes_per_second", "scalar_bytes_per_second": "NON_bytes_per_second",
    "packed_cycles_per_block": "SSE_cycles_per_block", "scalar_cycles_per_step": "NON_cycles_per_step",
    "packed_cycles_per_element": "SSE_cycles_per_element", "scalar_cycles_per_element": "NON_cycles_per_element",
    "threaded_packed_scaling": "SSE_scaling", "threaded_scalar_scaling": "NON_scaling",
    "working_set": "working_set",
    "wide_packed_rate": "packed", "over_128": "over_128", "wide_packed_cycles_per_block": "packed_cycles_per_block",
    "wide_packed_cycles_per_element": "packed_cycles_per_element",
    "wide_packed_bytes_per_second": "packed_bytes_per_second", "threaded_wide_packed_scaling": "packed_scaling",
    "compiled_rate": "compiled", "compiled_speedup": "compiled_speedup", "packed_over_compiled": "packed_over_compiled",
    "compiled_cycles_per_element": "compiled_cycles_per_element",
}

# The fields of Google Benchmark's own that the chart reads of an entry, beside its counters.
LIBRARY_FIELDS = ("name", "run_name", "run_type", "aggregate_name", "error_occurred")


def names_of(told):
    """identifier -> name of every counter that the object (a dict, empty for a
    file without one) lists; EARLIER_NAMES where it lists none."""
    listed = told.get("counters")
    if isinstance(listed, dict) and listed and all(isinstance(name, str) for name in listed.values()):
        return dict(listed)
    return dict(EARLIER_NAMES)


def keyed(entry, names):
    """The entry as the chart reads it: its library fields, and each counter it
    carries by its identifier (names: the file's, identifier -> name)."""
    found = {field: entry[field] for field in LIBRARY_FIELDS if field in entry}
    found.update({identifier: entry[name] for identifier, name in names.items() if name in entry})
    return found


def named(names, identifiers):
    """The names of counters, for people: each as the file names it (names), or by
    its identifier where the file does not list it."""
    return [names.get(identifier, identifier) for identifier in identifiers]


def in_words(text, names):
    """The text with each {identifier} in it written as the file names that counter."""
    return re.sub(r"\{(\w+)\}", lambda found: names.get(found[1], found[1]), text)
