"""A second machine's run, made from a copy of a real sweep of simdspeed-stats:
other caches (a smaller L2 and L3, so that the sizes chosen for them are other
sizes), another processor, and packed rates a share lower. Everything the chart
reads of it stays as simdspeed-stats writes it; only the values change."""

import copy
import re

PROCESSOR = "Second machine"
FAMILY, MODEL = 25, 97
# Each cache level's bytes, and so the elements of the sizes chosen for it, times this.
SCALE = {"L2": 0.75, "L3": 0.5}
# The packed phase's rates a share lower; its cycles as much higher; the speedups with them.
PACKED = 0.9
SCALED = {"SSE": PACKED, "SSE_bytes_per_second": PACKED, "speedup": PACKED, "speedup_cycles": PACKED,
          "SSE_cycles_per_block": 1 / PACKED, "SSE_cycles_per_element": 1 / PACKED}
LIBRARY_CACHE_LEVELS = {2: "L2", 3: "L3"}
ELEMENTS = re.compile(r"/elements:(\d+)")


def second_machine(document):
    """The edited copy of a parsed simdspeed-stats JSON document."""
    edited = copy.deepcopy(document)
    told = edited["simdspeed"]
    # (row, elements) -> the elements of the same level on the second machine.
    levels = {(size["row"], size["elements"]): size["level"] for size in told["sizes"]}
    moved = {key: int(key[1] * SCALE[level]) for key, level in levels.items() if level in SCALE}

    def renamed(name):
        row = name.split("/", 1)[0]
        return ELEMENTS.sub(lambda m: f"/elements:{moved.get((row, int(m[1])), int(m[1]))}", name, count=1)

    context = edited["context"]
    for cache in context.get("caches", []):
        if cache.get("level") in LIBRARY_CACHE_LEVELS:
            cache["size"] = int(cache["size"] * SCALE[LIBRARY_CACHE_LEVELS[cache["level"]]])
    for cache in told["caches"]:
        if cache["level"] in SCALE:
            cache["bytes"] = int(cache["bytes"] * SCALE[cache["level"]])
    context["simdspeed_caches"] = ", ".join(f"{cache['level']} {cache['bytes']}" for cache in told["caches"]) + " bytes"
    context.update(host_name="second", simdspeed_processor=PROCESSOR, simdspeed_family=str(FAMILY),
                   simdspeed_model=str(MODEL))
    told["machine"].update(processor=PROCESSOR, family=FAMILY, model=MODEL)
    for size in told["sizes"]:
        if size["level"] in SCALE:
            size["bytes"] = int(size["bytes"] * SCALE[size["level"]])
            size["elements"] = moved[(size["row"], size["elements"])]
    for benchmark in edited["benchmarks"]:
        row, found = benchmark["name"].split("/", 1)[0], ELEMENTS.search(benchmark["name"])
        scale = SCALE.get(levels.get((row, int(found[1])) if found else None), 1)
        for key in ("name", "run_name"):
            if key in benchmark:
                benchmark[key] = renamed(benchmark[key])
        if benchmark.get("aggregate_name") == "cv":
            continue  # a share of the mean, which scaling leaves as it is
        for counter, factor in (*SCALED.items(), ("working_set", scale)):
            if isinstance(benchmark.get(counter), (int, float)):
                benchmark[counter] *= factor
    # The object's lists that name benchmarks (the splits, the wide figures) name them anew.
    for entries in (told.get("splits") or [], told.get("wide") or [], edited.get("simdspeed_split") or []):
        for entry in entries if isinstance(entries, list) else []:
            for key in ("benchmark", "name"):
                if isinstance(entry, dict) and isinstance(entry.get(key), str):
                    entry[key] = renamed(entry[key])
    return edited

