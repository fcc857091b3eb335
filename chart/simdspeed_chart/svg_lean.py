"""SVG that matplotlib writes, made leaner for a page that inlines many charts,
drawing the same: coordinates to a hundredth of a point (matplotlib writes six
decimals), no indentation or line breaks between elements or within path data,
the ids that nothing refers to and matplotlib gave its own artists dropped, and
the style that every marker of one series repeats written once, on their group."""

import re

# A hundredth of a point: a fortieth of a pixel at the page's size, a tenth
# still on a screen of four times the density.
DECIMALS = 2
NUMBER = re.compile(r"-?\d+\.\d{%d,}" % (DECIMALS + 1))
# The attributes that hold coordinates.
COORDINATES = re.compile(r'\b(d|x|y|transform)="([^"]*)"')
BETWEEN_ELEMENTS = re.compile(r">\s+<")
# The ids matplotlib gives every artist (its own names, numbered), which only
# another tool's stylesheet might use: those the chart names (gid) are kept.
OWN_ID = re.compile(r' id="(?:[\w-]+-)?(?:figure|patch|axes|matplotlib\.axis|xtick|ytick|line2d|text|legend|'
                    r"LineCollection|PathCollection|PolyCollection|QuadMesh)_\d+\"")
# A group of markers (one series' dots), each <use> with its own copy of one style.
MARKERS = re.compile(r"<g( [^>]*)?>((?:<use [^>]*/>)+)</g>")
STYLE = re.compile(r' style="([^"]*)"')


def rounded(match):
    text = f"{float(match.group(0)):.{DECIMALS}f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def coordinates(match):
    value = NUMBER.sub(rounded, match.group(2))
    if match.group(1) == "d":
        value = " ".join(value.split())
    return f'{match.group(1)}="{value}"'


def shared_style(match):
    """The group with its markers' one style on itself, where they share one and it
    does not set the opacity (which a group composes as one, not element by element)."""
    attributes, markers = match.group(1) or "", match.group(2)
    styles = set(STYLE.findall(markers))
    each = markers.count("<use ")
    if len(styles) != 1 or len(STYLE.findall(markers)) != each or "style=" in attributes \
            or re.search(r"(^|[;\s])opacity\s*:", next(iter(styles))):
        return match.group(0)
    return f'<g{attributes} style="{next(iter(styles))}">{STYLE.sub("", markers)}</g>'


def leaner(svg):
    svg = BETWEEN_ELEMENTS.sub("><", svg)
    svg = COORDINATES.sub(coordinates, svg)
    referred = set(re.findall(r'href="#([^"]+)"', svg)) | set(re.findall(r"url\(#([^)]+)\)", svg))
    svg = OWN_ID.sub(lambda match: match.group(0) if match.group(0)[5:-1] in referred else "", svg)
    return MARKERS.sub(shared_style, svg)
