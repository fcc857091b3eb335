"""What the runs say of their wider forms: the widths offered, the forms missing
and the forms' notes, for the panels' marks, the tables' cells and the footers."""

import collections
import re

from .captions import context_text
from .metrics import NARROW

# What simdspeed-stats says of the wider forms in the file's context: the widths
# the machine offers, the rows or sizes that have no form at a width, and the forms
# that are not the 128-bit instruction made wider. Shown as written.
CONTEXT_WIDTHS = "simdspeed_widths"
CONTEXT_NO_FORM = "simdspeed_no_form"
CONTEXT_FORM_NOTES = "simdspeed_form_notes"

# The clauses of simdspeed_no_form and simdspeed_form_notes read here: "HADDPS,
# HSUBPS: no 512-bit form", "PSADBW at 512 bits: not at 100000 elements (...)",
# "RCPPS, RSQRTPS at 512 bits: VRCP14PS and VRSQRT14PS, ...". A clause of any
# other shape is only shown as written.
ROW_LIST = r"[A-Z][A-Z0-9]*(?:\s*(?:,|\band\b)\s*[A-Z][A-Z0-9]*)*"
NO_FORM = re.compile(rf"^(?P<rows>{ROW_LIST})\s*:\s*no (?P<bits>\d+)-bit form\b")
AT_WIDTH = re.compile(rf"^(?P<rows>{ROW_LIST}) at (?P<bits>\d+) bits\s*:\s*(?P<body>.+)$")
NOT_AT = re.compile(r"^not at (?P<elements>\d+(?:\s*(?:,|\band\b|\bor\b)\s*\d+)*) elements\b")
MNEMONIC = re.compile(r"\b[A-Z][A-Z0-9]+\b")


def clauses(context, key):
    return [clause.strip() for clause in context_text(context, key).split(";") if clause.strip()]


def missing_forms(context):
    """(row, bits) -> None where the row has no form of that width, or the
    elements of the sizes at which it has none."""
    missing = {}
    for clause in clauses(context, CONTEXT_NO_FORM):
        whole, sizes = NO_FORM.match(clause), AT_WIDTH.match(clause)
        not_at = NOT_AT.match(sizes["body"]) if sizes else None
        if whole:
            missing.update(((row, int(whole["bits"])), None) for row in re.findall(r"[A-Z][A-Z0-9]*", whole["rows"]))
        elif not_at:
            elements = {int(number) for number in re.findall(r"\d+", not_at["elements"])}
            for row in re.findall(r"[A-Z][A-Z0-9]*", sizes["rows"]):
                key = (row, int(sizes["bits"]))
                known = missing.get(key, frozenset())
                if known is not None:  # else the row has no form of that width at all
                    missing[key] = known | elements
    return missing


def form_notes(context):
    """(row, bits) -> the short mark of a form's note in the row's panel: "512: VRCP14PS,
    another approximation", its instruction paired with the row by their order."""
    notes = {}
    for clause in clauses(context, CONTEXT_FORM_NOTES):
        match = AT_WIDTH.match(clause)
        if not match:
            continue
        rows = re.findall(r"[A-Z][A-Z0-9]*", match["rows"])
        instructions = MNEMONIC.findall(match["body"].split(",")[0])
        if len(instructions) == 1:
            instructions *= len(rows)
        kind = "another approximation" if "approximation" in match["body"] else "another instruction"
        for index, row in enumerate(rows):
            # Where the note's instructions cannot be told apart, the footer has the note whole.
            mark = f"{instructions[index]},\n{kind}" if len(instructions) == len(rows) else f"{kind},\nsee below"
            notes[(row, int(match["bits"]))] = f"{match['bits']}: {mark}"
    return notes


def panel_marks(runs, row, widths):
    """The marks of the row's panel: each width drawn at which it has no form, or no
    form at some sizes, and each of its forms' notes, as the runs holding wider forms
    tell them; one that only some of those runs tell names them."""
    tellers = [index for index, run in enumerate(runs) if run.wide]
    told = collections.OrderedDict()  # mark -> the runs that tell it
    for index in tellers:
        missing, notes = missing_forms(runs[index].context), form_notes(runs[index].context)
        for bits in widths:
            if (row, bits) in missing:
                elements = missing[(row, bits)]
                mark = f"no {bits}-bit form" if elements is None else \
                    f"no {bits}-bit form\nat {', '.join(str(number) for number in sorted(elements))} elements"
                told.setdefault(mark, []).append(index)
            if (row, bits) in notes:
                told.setdefault(notes[(row, bits)], []).append(index)
    return [mark if len(indices) == len(tellers) else f"{mark} ({', '.join(runs[index].label for index in indices)})"
            for mark, indices in told.items()]


def lacks_form(run, row, bits, elements):
    """Whether the run's context says that the row has no form of that width at that size."""
    if bits == NARROW or not run.wide:
        return False
    missing = missing_forms(run.context)
    return (row, bits) in missing and (missing[(row, bits)] is None or elements in missing[(row, bits)])


def form_lines(runs):
    """What the runs holding wider forms say of them (the widths offered, the forms
    that are not there, the forms' notes), each as written: once where every run
    holds wider forms and says the same, else each run's after its label."""
    tellers = [run for run in runs if run.wide]
    lines = []
    for key, prefix in ((CONTEXT_WIDTHS, "widths: "), (CONTEXT_NO_FORM, ""), (CONTEXT_FORM_NOTES, "")):
        told = [(run.label, prefix + context_text(run.context, key) if context_text(run.context, key) else "")
                for run in tellers]
        if len(tellers) == len(runs) and len({text for _, text in told}) == 1:
            lines += [told[0][1]] if told[0][1] else []
        else:
            lines += [f"{label}: {text}" for label, text in told if text]
    return lines

