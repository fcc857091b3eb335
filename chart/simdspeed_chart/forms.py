"""What the runs say of their wider forms: the widths offered, the forms missing
and the forms' notes, for the panels' marks, the tables' cells and the footers.
Each comes from a run's notes (its structured object) and is told only by the runs
that hold wider forms, of the rows and widths drawn; and, told by the runs that
hold compiled forms, what the build recorded of the compiled loops drawn where
they are not vectorised at their width. A note names only what the runs drawn hold:
a form missing at some sizes, at the sizes drawn of its row; a form's note, or a
compiled loop, where some run holds that form; a width, where it is drawn or the
run asked for it."""

import collections
import textwrap

from .metrics import NARROW
from .notes import missing_forms
from .runs import form, sizes_of

# The characters a line of a form's note holds in its panel's mark.
MARK_WIDTH = 34


# What the runs drawn hold, which is all a note names: rows, in order; widths, the
# wider widths drawn; sizes, row -> the elements of every size drawn of it; forms
# and compiled, the (row, bits) of the hand-written and compiled forms drawn;
# compiled_widths, the widths of the compiled forms drawn.
Held = collections.namedtuple("Held", "rows widths sizes forms compiled compiled_widths")


def held_by(runs, rows, widths, compiled_widths=()):
    """What the runs hold of those rows and widths, as Held."""
    def pairs(bits_drawn, compiled):
        return {(row, bits) for bits in bits_drawn for run in runs for row, sizes in form(run, bits, compiled).items()
                if row in rows and sizes}
    return Held(list(rows), list(widths), {row: {elements for elements, _ in sizes_of(runs, row)} for row in rows},
                pairs([NARROW, *widths], False), pairs(compiled_widths, True), list(compiled_widths))


def missing_mark(bits, elements):
    """'no 512-bit form', or 'no 512-bit form\\nat 100000 elements'."""
    if elements is None:
        return f"no {bits}-bit form"
    return f"no {bits}-bit form\nat {', '.join(str(number) for number in sorted(elements))} elements"


def note_mark(bits, form):
    """'512: VRCP14PS' above the form's note, wrapped for a panel."""
    return "\n".join([f"{bits}: {form.instruction}" if form.instruction else f"{bits}:"]
                     + textwrap.wrap(form.note, MARK_WIDTH))


def tellers(runs, compiled=False):
    """The indices of the runs that hold wider forms (or compiled ones), which tell of them."""
    return [index for index, run in enumerate(runs) if (run.compiled if compiled else run.wide)]


def compiled_words(record, bits):
    """What the build recorded of a compiled form's loop where it is not vectorised
    at its width: "not vectorised" (with the compiler's reason where the file
    gives it: "not vectorised: unsupported data-type"), "vectorised at 64 bits",
    "not recorded"; "" where it is, or where the file does not say."""
    if record is None:
        return ""
    if not record.recorded:
        return "not recorded"
    if not record.vectorised:
        return f"not vectorised: {record.reason}" if record.reason else "not vectorised"
    return f"vectorised at {record.vector_bits} bits" if record.vector_bits < bits else ""


def compiled_told(notes, row, held):
    """words -> the widths of the row's compiled forms drawn that the build recorded so."""
    told = collections.OrderedDict()
    for bits in (bits for bits in held.compiled_widths if (row, bits) in held.compiled):
        words = compiled_words((notes.compiled or {}).get((row, bits)), bits)
        if words:
            told.setdefault(words, []).append(bits)
    return told


def bits_text(widths):
    """'128', '128 and 256', '128, 256 and 512'."""
    named = [str(bits) for bits in widths]
    return named[0] if len(named) == 1 else ", ".join(named[:-1]) + " and " + named[-1]


def panel_marks(runs, row, widths, compiled_widths=()):
    """The marks of the row's panel: each width drawn at which it has no form, or no
    form at some sizes, and each of its forms' notes, as the runs holding wider forms
    tell them; each compiled form drawn that is not vectorised at its width, as the
    runs holding compiled forms tell it; one that only some of those runs tell names them."""
    marks, held = [], held_by(runs, [row], widths, compiled_widths)
    for telling, tell in ((tellers(runs), lambda notes: form_marks(notes, row, held)),
                          (tellers(runs, compiled=True), lambda notes: [
                              f"compiled {bits_text(drawn)}: {words}"
                              for words, drawn in compiled_told(notes, row, held).items()])):
        told = collections.OrderedDict()  # mark -> the runs that tell it
        for index in telling:
            for mark in tell(runs[index].notes):
                told.setdefault(mark, []).append(index)
        marks += [mark if len(indices) == len(telling) else
                  f"{mark} ({', '.join(runs[index].label for index in indices)})" for mark, indices in told.items()]
    return marks


def form_marks(notes, row, held):
    """The row's marks of its forms of the widths drawn, as one run tells them."""
    missing, forms = missing_forms(notes), notes.forms or {}
    marks = []
    for bits in held.widths:
        if (row, bits) in missing and (missing[(row, bits)] is None or missing[(row, bits)] & held.sizes[row]):
            marks.append(missing_mark(bits, missing[(row, bits)] and missing[(row, bits)] & held.sizes[row]))
        if (row, bits) in held.forms and (row, bits) in forms and forms[(row, bits)].note:
            marks.append(note_mark(bits, forms[(row, bits)]))
    return marks


def lacks_form(run, row, bits, elements):
    """Whether the run says that the row has no form of that width at that size."""
    if bits == NARROW or not run.wide:
        return False
    missing = missing_forms(run.notes)
    return (row, bits) in missing and (missing[(row, bits)] is None or elements in missing[(row, bits)])


def widths_text(notes, held):
    """'widths: 128: offered (SSE, SSE2, SSE3); ...; 512: not offered: the processor reports no AVX-512F',
    of the widths drawn and those the run asked for (where it does not say, those not offered)."""
    if notes.widths is None:
        return ""
    told = []
    for width in notes.widths:
        if width.bits not in [NARROW, *held.widths] and (
                width.bits not in notes.asked_widths if notes.asked_widths is not None else width.offered):
            continue
        if width.offered:
            told.append(f"{width.bits}: offered" + (f" ({', '.join(width.extensions)})" if width.extensions else ""))
        else:
            told.append(f"{width.bits}: not offered" + (f": {width.why}" if width.why else ""))
    return "widths: " + "; ".join(told) if told else ""


def missing_text(notes, held):
    """'HADDPS, HSUBPS: no 512-bit form; PSADBW at 512 bits: not at 100000 elements (why)',
    of the rows, widths and sizes drawn."""
    whole = collections.OrderedDict()  # (bits, why) -> rows
    sized = collections.OrderedDict()  # (row, bits, why) -> elements
    for absent in notes.absent or []:
        if absent.row not in held.rows or absent.bits not in held.widths:
            continue
        if absent.elements is None:
            whole.setdefault((absent.bits, absent.why or f"no {absent.bits}-bit form"), []).append(absent.row)
        elif absent.elements in held.sizes[absent.row]:
            sized.setdefault((absent.row, absent.bits, absent.why), []).append(absent.elements)
    told = [f"{', '.join(named)}: {why}" for (bits, why), named in whole.items()]
    told += [f"{row} at {bits} bits: not at {', '.join(str(number) for number in sorted(elements))} elements"
             + (f" ({why})" if why else "") for (row, bits, why), elements in sized.items()]
    return "; ".join(told)


def notes_text(notes, held):
    """'RCPPS, RSQRTPS at 512 bits: (their note); ...', of the forms drawn of the wider widths."""
    noted = collections.OrderedDict()  # (bits, note) -> rows
    for (row, bits), told in (notes.forms or {}).items():
        if told.note and (row, bits) in held.forms and bits in held.widths:
            noted.setdefault((bits, told.note), []).append(row)
    return "; ".join(f"{', '.join(named)} at {bits} bits: {note}" for (bits, note), named in noted.items())


def compiled_text(notes, held):
    """'compiled forms: PSADBW at 128, 256 and 512 bits: not vectorised; HADDPS at 256
    bits: vectorised at 128 bits', of the compiled forms drawn, where some is not
    vectorised at its width."""
    told = [f"{row} at {bits_text(drawn)} bits: {words}" for row in held.rows
            for words, drawn in compiled_told(notes, row, held).items()]
    return "compiled forms: " + "; ".join(told) if told else ""


def form_lines(runs, rows, widths, compiled_widths=()):
    """What the runs holding wider forms say of them (the widths offered, the forms
    of the rows and widths drawn that are not there, and their notes), and what the
    runs holding compiled forms say of those drawn that are not vectorised at their
    width: once where every run holds such forms and says the same, else each run's
    after its label."""
    lines, held = [], held_by(runs, rows, widths, compiled_widths)
    wide = [runs[index] for index in tellers(runs)]
    compiled = [runs[index] for index in tellers(runs, compiled=True)]
    for telling, text in ((wide, widths_text), (wide, missing_text), (wide, notes_text), (compiled, compiled_text)):
        told = [(run.label, text(run.notes, held)) for run in telling]
        if len(telling) == len(runs) and len({said for _, said in told}) == 1:
            lines += [told[0][1]] if told[0][1] else []
        else:
            lines += [f"{label}: {said}" for label, said in told if said]
    return lines
