#!/usr/bin/env python3
"""Every counter of a real simdspeed-stats run, recomputed from its raw figures.

One short run holds a row of two buffers (ADDPS), one of one buffer (RCPPS) and
a horizontal row whose scalar phase stores into both of its buffers (HADDPS),
each at two sizes, with its phases alone (--simdspeed_phases=true), its 256-bit
form and both on two threads (not its compiled forms, whose counters
tests/stats/row_benchmarks_test.cpp checks on fake phases). Each counter is computed again here from what the
run reports of its phases (the phase benchmarks' times, a form's manual time),
the sizes in the JSON object, the clock each benchmark names, and what this file
knows of each row's shape (which the object's "rows" must tell as well): never
from another counter of the same kind, so that a counter taken from the wrong
phase, the wrong buffers or the wrong size fails.

usage: counters_test.py --stats build/simdspeed-stats
"""

import argparse
import collections
import json
import math
import os
import statistics
import subprocess
import sys
import unittest

OPERATIONS = 1e8  # element operations per phase, at every size

# Each row's shape, as its declaration has it: bytes per element, buffers,
# buffers its scalar phase stores into, and elements per scalar step.
SHAPES = {
    "ADDPS": {"element_bytes": 4, "buffers": 2, "scalar_writes": 1, "step": 1},
    "RCPPS": {"element_bytes": 4, "buffers": 1, "scalar_writes": 1, "step": 1},
    "HADDPS": {"element_bytes": 4, "buffers": 2, "scalar_writes": 2, "step": 2},
}
STATS = None
RUN = None


def run_stats():
    command = [STATS, "--simdspeed_sizes=L1d,report", "--simdspeed_widths=128,256",
               "--benchmark_filter=^(ADDPS|RCPPS|HADDPS)/(bits:256/)?elements:", "--simdspeed_phases=true",
               "--benchmark_repetitions=2", "--benchmark_format=json"]
    two_cores = len(os.sched_getaffinity(0)) >= 2
    if two_cores:
        command.append("--simdspeed_threads=1,2")
    done = subprocess.run(command, capture_output=True, text=True, check=True)
    return json.loads(done.stdout), two_cores


def repetitions(document):
    """Each benchmark's repetitions, in order, by its name without the library's ending."""
    kept = collections.defaultdict(list)
    for entry in document["benchmarks"]:
        if entry["run_type"] == "iteration":
            kept[entry["run_name"].split("/iterations:")[0]].append(entry)
    return kept


def close(test, value, expected, what, tolerance=1e-9):
    test.assertTrue(math.isclose(value, expected, rel_tol=tolerance), f"{what}: {value} against {expected}")


class Counters(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.document, cls.two_cores = RUN
        cls.kept = repetitions(cls.document)
        cls.sizes = {(s["row"], s["elements"]): s for s in cls.document["simdspeed"]["sizes"]}

    def shape_at(self, row, elements):
        size = self.sizes[(row, elements)]
        shape = SHAPES[row]
        self.assertEqual(size["bytes"], elements * shape["element_bytes"] * shape["buffers"])
        self.assertEqual(size["passes"] * elements, OPERATIONS)
        return shape, size["passes"]

    def test_the_object_tells_each_rows_shape(self):
        told = {row["row"]: row for row in self.document["simdspeed"]["rows"]}
        forms = {(form["row"], form["bits"]): form for form in self.document["simdspeed"]["forms"]}
        for row, shape in SHAPES.items():
            with self.subTest(row=row):
                self.assertEqual({key: told[row][key] for key in ("element_bytes", "buffers", "scalar_buffers_written",
                                                                  "scalar_stride", "block_elements")},
                                 {"element_bytes": shape["element_bytes"], "buffers": shape["buffers"],
                                  "scalar_buffers_written": shape["scalar_writes"], "scalar_stride": shape["step"],
                                  "block_elements": 16 // shape["element_bytes"]})
                self.assertEqual(forms[(row, 256)]["block_elements"], 32 // shape["element_bytes"])

    def row_sizes(self):
        for name in self.kept:
            parts = name.split("/")
            if len(parts) == 2 and parts[1].startswith("elements:"):
                yield name, parts[0], int(parts[1].split(":")[1])

    def test_a_row_counts_each_phase_from_its_own_time_buffers_and_clock(self):
        seen = set()
        for name, row, elements in self.row_sizes():
            shape, passes = self.shape_at(row, elements)
            seen.add((row, elements))
            packed_phases = self.kept[name + "/phase:packed"]
            scalar_phases = self.kept[name + "/phase:scalar"]
            self.assertEqual(len(packed_phases), len(self.kept[name]))
            per_block = 16 // shape["element_bytes"]
            for entry, packed, scalar in zip(self.kept[name], packed_phases, scalar_phases, strict=True):
                packed_s, scalar_s = packed["real_time"] / 1e3, scalar["real_time"] / 1e3
                what = f"{name} repetition {entry['repetition_index']}"
                close(self, entry["real_time"] / 1e3, packed_s + scalar_s, what + " manual time")
                close(self, entry["SSE"], OPERATIONS / packed_s, what + " SSE")
                close(self, entry["NON"], OPERATIONS / scalar_s, what + " NON")
                close(self, entry["speedup"], scalar_s / packed_s, what + " speedup")
                read = elements * shape["element_bytes"] * shape["buffers"] * passes
                written_packed = elements * shape["element_bytes"] * passes
                written_scalar = written_packed * shape["scalar_writes"]
                close(self, entry["SSE_bytes_per_second"], (read + written_packed) / packed_s, what + " SSE bytes")
                close(self, entry["NON_bytes_per_second"], (read + written_scalar) / scalar_s, what + " NON bytes")
                # Each cycles counter: the phase's seconds times the clock the
                # benchmark names for that phase.
                packed_cycles, scalar_cycles = packed_s * entry["SSE_hz"], scalar_s * entry["NON_hz"]
                close(self, entry["SSE_cycles_per_element"], packed_cycles / OPERATIONS, what + " SSE per element")
                close(self, entry["NON_cycles_per_element"], scalar_cycles / OPERATIONS, what + " NON per element")
                close(self, entry["SSE_cycles_per_block"], packed_cycles / (elements / per_block * passes),
                      what + " per block")
                close(self, entry["NON_cycles_per_step"], scalar_cycles / (elements / shape["step"] * passes),
                      what + " per step")
                close(self, entry["speedup_cycles"], scalar_cycles / packed_cycles, what + " speedup in cycles")
                close(self, entry["working_set"], read / passes, what + " working set")
        self.assertEqual(len(seen), 6, seen)

    def test_a_wider_form_counts_its_phase_and_compares_it_side_by_side(self):
        checked = 0
        for name, row, elements in self.row_sizes():
            shape, passes = self.shape_at(row, elements)
            form = f"{row}/bits:256/elements:{elements}"
            row_speedups = [entry["speedup"] for entry in self.kept[name]]
            row_speedups_cycles = [entry["speedup_cycles"] for entry in self.kept[name]]
            for entry in self.kept[form]:
                checked += 1
                what = f"{form} repetition {entry['repetition_index']}"
                # Its manual time is its wide phase and the 128-bit phase beside it.
                manual_s = entry["real_time"] / 1e3
                wide_s = manual_s / (1 + entry["over_128"])
                close(self, entry["packed"], OPERATIONS / wide_s, what + " packed")
                read = elements * shape["element_bytes"] * shape["buffers"] * passes
                close(self, entry["packed_bytes_per_second"], (read + elements * shape["element_bytes"] * passes) / wide_s,
                      what + " bytes")
                cycles = wide_s * entry["packed_hz"]
                close(self, entry["packed_cycles_per_element"], cycles / OPERATIONS, what + " per element")
                close(self, entry["packed_cycles_per_block"], cycles / (elements / (32 // shape["element_bytes"]) * passes),
                      what + " per block")
                close(self, entry["speedup"], entry["over_128"] * statistics.median(row_speedups), what + " speedup")
                close(self, entry["speedup_cycles"], entry["over_128_cycles"] * statistics.median(row_speedups_cycles),
                      what + " speedup in cycles")
        self.assertEqual(checked, 12)

    def test_a_row_on_threads_counts_its_aggregate_phases(self):
        if not self.two_cores:
            self.skipTest("this process may run on one core only: no run on two threads")
        checked = 0
        for name, row, elements in self.row_sizes():
            shape, passes = self.shape_at(row, elements)
            # One thread's rate: its operations over the median of its phase's seconds.
            one_thread = {key: OPERATIONS / statistics.median(OPERATIONS / entry[key] for entry in self.kept[name])
                          for key in ("SSE", "NON")}
            for entry in self.kept[name + "/threads:2"]:
                checked += 1
                what = f"{name}/threads:2 repetition {entry['repetition_index']}"
                # Two threads' operations over each aggregate phase's span.
                packed_s, scalar_s = 2 * OPERATIONS / entry["SSE"], 2 * OPERATIONS / entry["NON"]
                close(self, entry["real_time"] / 1e3, packed_s + scalar_s, what + " manual time")
                close(self, entry["speedup"], scalar_s / packed_s, what + " speedup")
                read = elements * shape["element_bytes"] * shape["buffers"] * passes
                written = elements * shape["element_bytes"] * passes
                close(self, entry["SSE_bytes_per_second"], 2 * (read + written) / packed_s, what + " SSE bytes")
                close(self, entry["NON_bytes_per_second"], 2 * (read + written * shape["scalar_writes"]) / scalar_s,
                      what + " NON bytes")
                self.assertEqual(entry["cores"], 2, what)
                # The scaling is over the one-thread benchmark's medians; the
                # threads' spans hold their clocks' chains, and so does the one
                # thread's phase they are over (some 1%), which its rate leaves out.
                close(self, entry["SSE_scaling"], entry["SSE"] / one_thread["SSE"], what + " SSE scaling", 0.03)
                close(self, entry["NON_scaling"], entry["NON"] / one_thread["NON"], what + " NON scaling", 0.03)
                self.assertLessEqual(entry["SSE_hz_lowest"], entry["SSE_hz"], what)
        self.assertEqual(checked, 12)


def main():
    global STATS, RUN
    parser = argparse.ArgumentParser()
    parser.add_argument("--stats", required=True)
    arguments, rest = parser.parse_known_args()
    STATS = arguments.stats
    RUN = run_stats()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
