"""The shares and widths as a table for people and a JSON document for programs."""

import json

from .calibration import METHODS

TITLES = {"within": "within one process", "pooled_medians": "pooled medians",
          "pooled_repetitions": "pooled repetitions",
          "ten_percent": "last median +-5%"}


def _cell(summary):
    if not summary["compared"]:
        return "-"
    return "%5.1f%% (%d/%d) %6.2f%%" % (100 * summary["share"], summary["inside"], summary["compared"],
                                        100 * summary["median_width"] if summary["median_width"] is not None
                                        else float("nan"))


def table(result, pool):
    heads = ["figure"] + ["%s%s: share, median width" % (TITLES[m], " (P=%d)" % pool if m.startswith("pooled") else "")
                          for m in METHODS]
    rows = [[counter] + [_cell(by_method[m]) for m in METHODS] for counter, by_method in result.items()]
    widths = [max(len(row[i]) for row in [heads] + rows) for i in range(len(heads))]
    lines = ["  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip() for row in [heads] + rows]
    return "\n".join(lines)


def document(result, pool, files, runs=None):
    out = {"statistic": "next-run median, 90%", "pool": pool, "files": files, "figures": result}
    if runs is not None:
        out["runs"] = runs
    return out


def write(path, doc):
    with open(path, "w", encoding="utf-8") as target:
        json.dump(doc, target, indent=1)
        target.write("\n")
