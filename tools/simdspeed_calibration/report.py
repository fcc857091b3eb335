"""The shares and widths as tables for people and a JSON document for programs."""

import json

from .calibration import METHODS, POOLED
from .interval import pooled_share

TITLES = {"within": "within one process", "pooled_medians": "pooled medians",
          "pooled_medians_mad": "pooled medians, MAD", "pooled_repetitions": "pooled repetitions",
          "ten_percent": "last median +-5%", "pooled_ten_percent": "pooled median +-5%"}


def _cell(summary):
    if not summary["compared"]:
        return "-"
    return "%5.1f%% (%d/%d) %6.2f%%" % (100 * summary["share"], summary["inside"], summary["compared"],
                                        100 * summary["median_width"] if summary["median_width"] is not None
                                        else float("nan"))


def heading(method, pool):
    """A method's column's heading: its title, of the pooled ones the pool's P, and
    of the pooled medians the share they hold where the processes are alike."""
    told = ["P=%d" % pool] if method in POOLED else []
    told += ["holds %.1f%%" % (100 * pooled_share(pool))] if method == "pooled_medians" else []
    return "%s%s: share, median width" % (TITLES[method], " (%s)" % ", ".join(told) if told else "")


def table(result, pool, first="figure"):
    """One line per figure (or group, first naming that column) and a column per method."""
    heads = [first] + [heading(m, pool) for m in METHODS]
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
    out = {"statistic": "next-run median, 90%", "pool": pool, "pooled_medians_hold": pooled_share(pool),
           "files": files, "figures": result}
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
