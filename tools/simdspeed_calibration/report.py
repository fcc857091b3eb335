"""The shares and widths as tables for people and a JSON document for programs."""

import json

from .calibration import METHODS, POOLED

TITLES = {"within": "within one process", "pooled_medians": "pooled medians",
          "pooled_repetitions": "pooled repetitions", "medians_range": "medians' range",
          "ten_percent": "last median +-5%", "pooled_ten_percent": "pooled median +-5%"}


def _cell(summary):
    if not summary["compared"]:
        return "-"
    return "%5.1f%% (%d/%d) %6.2f%%" % (100 * summary["share"], summary["inside"], summary["compared"],
                                        100 * summary["median_width"] if summary["median_width"] is not None
                                        else float("nan"))


def table(result, pool, first="figure"):
    """One line per figure (or group, first naming that column) and a column per method."""
    heads = [first] + ["%s%s: share, median width" % (TITLES[m], " (P=%d)" % pool if m in POOLED else "")
                       for m in METHODS]
    rows = [[name] + [_cell(by_method[m]) for m in METHODS] for name, by_method in result.items()]
    widths = [max(len(row[i]) for row in [heads] + rows) for i in range(len(heads))]
    lines = ["  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip() for row in [heads] + rows]
    return "\n".join(lines)


def tables(result, breakdowns, pool):
    """The tables of the figures, the levels, the kinds and each figure by level, one after the other."""
    by_figure = {"%s, %s" % (figure, level): summary for figure, levels in breakdowns["figures_by_level"].items()
                 for level, summary in levels.items()}
    return "\n\n".join([table(result, pool), table(breakdowns["levels"], pool, "level, all figures"),
                         table(breakdowns["kinds"], pool, "kind, all figures"),
                         table(by_figure, pool, "figure, level")])


def document(result, pool, files, runs=None, breakdowns=None, series=None):
    """breakdowns: {"levels": {level: {method: summary}}, "kinds": ..., "figures_by_level":
    {figure: {level: ...}}}; series: the number of files of each series, in order."""
    out = {"statistic": "next-run median, 90%", "pool": pool, "files": files, "figures": result}
    if series is not None:
        out["series"] = series
    if breakdowns:
        out.update(breakdowns)
    if runs is not None:
        out["runs"] = runs
    return out


def write(path, doc):
    with open(path, "w", encoding="utf-8") as target:
        json.dump(doc, target, indent=1)
        target.write("\n")
