"""What simdspeed-stats says of a run beside its benchmarks: the members of its
structured object, "simdspeed" (schema 1 or later), as data, the names of its
counters and the rows' shapes among them (schema 6; counters.py, shapes.py).

A file without the object (an earlier simdspeed-stats') is still read for its
benchmarks: its machine and core clock then come from the context's fields of one
value each, and the notes only the object holds (the sizes' cache levels, the
widths, the forms' notes, the missing forms) are lacking, which the chart says."""

import collections

from .counters import names_of
from .metrics import is_number
from .shapes import shapes_of

OBJECT = "simdspeed"
SCHEMA = 1
# The object's "subnormals": the floating-point control state of every timed phase.
KEEP, FLUSH = "keep", "flush"

# What a run says, each None where the file does not say it.
# machine: {"processor", "family", "model", "compiler", "build_type"} -> text ("" where
# not said). core_hz: the core clock simdspeed-stats estimated, in Hz (0: it could
# not). levels: (row, elements) -> the level the size was chosen for ("L1d", "L2",
# "L3", "memory", "report"). widths: Width of each width. forms: (row, bits) -> Form.
# absent: Absent of each form that does not exist, whatever the machine. cores:
# Cores. splits: the "simdspeed_split" entries. partial: what interrupted the run,
# in words (None: it ran whole). lacking: the names of the notes above that the file lacks.
# compiled: (row, bits) -> Compiled, what the build recorded of each compiled form's loop.
# subnormals: "keep" or "flush", the object's (schema 3); None where it does not say.
# asked_widths: the widths the run was asked for (its "chosen" widths, schema 2;
# every width where none was named), None where the file does not say.
# counters: identifier -> the name the file's benchmarks carry each counter by
# (counters.py). shapes: the rows' shapes the file tells (shapes.Shapes, empty where
# it tells none).
Notes = collections.namedtuple("Notes", "machine core_hz levels widths forms absent cores splits partial lacking "
                                        "compiled counters shapes subnormals asked_widths")
Width = collections.namedtuple("Width", "bits offered extensions why")
Form = collections.namedtuple("Form", "instruction extension offered note")
# elements: None where the row has no form of that width at all.
Absent = collections.namedtuple("Absent", "row bits elements why")
Cores = collections.namedtuple("Cores", "allowed used threads")
# recorded: whether the build read the loop; vectorised and vector_bits, what it found;
# reason: the compiler's own for a loop it left scalar, "" where the file has none.
Compiled = collections.namedtuple("Compiled", "recorded vectorised vector_bits reason")

# The notes that only the object holds, by the name the chart gives them, in the
# order it names them where a file lacks them.
LACKABLE = ("levels", "widths", "form notes", "missing forms")
MACHINE_FIELDS = ("processor", "family", "model", "compiler", "build_type")


def is_count(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def is_text(value):
    return isinstance(value, str) and value.strip() != ""


def entries(listed, *required):
    """The dicts of a list that have each (key, test) required; None where it is no list."""
    if not isinstance(listed, list):
        return None
    return [entry for entry in listed if isinstance(entry, dict)
            and all(test(entry.get(key)) for key, test in required)]


def text_of(value):
    return str(value).strip() if value is not None and not isinstance(value, (dict, list)) else ""


def machine_of(told, context):
    """The object's machine, else the context's fields of one value each
    (simdspeed_processor, ...), which earlier files have."""
    if isinstance(told.get("machine"), dict):
        return {field: text_of(told["machine"].get(field)) for field in MACHINE_FIELDS}
    return {field: text_of(context.get("simdspeed_" + field)) for field in MACHINE_FIELDS}


def core_hz_of(told, context):
    clock = told.get("clock")
    if isinstance(clock, dict):
        return float(clock["hz"]) if is_number(clock.get("hz")) else None
    try:
        return float(context["simdspeed_core_hz"])
    except (KeyError, TypeError, ValueError):
        return None


def levels_of(told):
    sizes = entries(told.get("sizes"), ("row", is_text), ("elements", is_count), ("level", is_text))
    return None if sizes is None else {(size["row"], size["elements"]): size["level"] for size in sizes}


def widths_of(told):
    widths = entries(told.get("widths"), ("bits", is_count), ("offered", lambda value: isinstance(value, bool)))
    if widths is None:
        return None
    return [Width(width["bits"], width["offered"],
                  [text_of(name) for name in width.get("extensions") or [] if text_of(name)],
                  text_of(width.get("why"))) for width in widths]


def forms_of(told):
    forms = entries(told.get("forms"), ("row", is_text), ("bits", is_count))
    if forms is None:
        return None
    return {(form["row"], form["bits"]): Form(text_of(form.get("instruction")), text_of(form.get("extension")),
                                              form.get("offered") is True, text_of(form.get("note")))
            for form in forms}


def absent_of(told):
    absent = entries(told.get("absent"), ("row", is_text), ("bits", is_count))
    if absent is None:
        return None
    return [Absent(entry["row"], entry["bits"], entry["elements"] if is_count(entry.get("elements")) else None,
                   text_of(entry.get("why"))) for entry in absent]


def compiled_of(told):
    forms = entries(told.get("compiled"), ("row", is_text), ("bits", is_count))
    if forms is None:
        return None
    return {(form["row"], form["bits"]): Compiled(form.get("recorded") is True, form.get("vectorised") is True,
                                                  form["vector_bits"] if is_count(form.get("vector_bits")) else 0,
                                                  reason_of(form.get("compiler")))
            for form in forms}


def reason_of(compiler):
    """The compiler's reason for a loop left scalar, as the object's "compiler" has it."""
    return text_of(compiler.get("reason")) if isinstance(compiler, dict) else ""


def asked_widths_of(told):
    chosen = told.get("chosen")
    widths = chosen.get("widths") if isinstance(chosen, dict) else None
    if not isinstance(widths, list) or not all(is_count(bits) for bits in widths):
        return None
    return list(widths)


def cores_of(told):
    cores = told.get("cores")
    if not isinstance(cores, dict):
        return None
    lists = [cores.get(key) for key in ("allowed", "used", "threads")]
    if not all(isinstance(values, list) and all(is_count(value) for value in values) for values in lists):
        return None
    return Cores(*lists)


def partial_of(told, context):
    """What interrupted a partial file's run, as words for people: the context's
    sentence ("interrupted by SIGINT after 3 of 8 benchmarks"), else the object's
    signal; None where the run ran whole."""
    sentence = text_of(context.get("simdspeed_partial"))
    if sentence:
        return sentence
    partial = told.get("partial")
    if isinstance(partial, dict):
        return "interrupted by " + (text_of(partial.get("interrupted_by")) or "a signal")
    return None


def object_of(document):
    """The file's structured object ("simdspeed"), {} where it has none."""
    told = document.get(OBJECT)
    return told if isinstance(told, dict) else {}


def notes_of(document):
    """The Notes of a file read as JSON."""
    context = document.get("context") if isinstance(document.get("context"), dict) else {}
    told = document.get(OBJECT)
    # A later schema only adds keys: it is read as this one.
    schema = told.get("schema") if isinstance(told, dict) else None
    if not isinstance(schema, int) or isinstance(schema, bool) or schema < SCHEMA:
        told = {}
    levels, widths, forms, absent = levels_of(told), widths_of(told), forms_of(told), absent_of(told)
    splits = told.get("splits") if isinstance(told.get("splits"), list) else document.get("simdspeed_split")
    partial = partial_of(told, context)
    lacking = [name for name, said in zip(LACKABLE, (levels, widths, forms, absent)) if said is None]
    return Notes(machine_of(told, context), core_hz_of(told, context), levels, widths, forms, absent,
                 cores_of(told), splits if isinstance(splits, list) else [], partial, lacking, compiled_of(told),
                 names_of(told), shapes_of(told.get("rows"), told.get("forms")),
                 told.get("subnormals") if told.get("subnormals") in (KEEP, FLUSH) else None, asked_widths_of(told))


def missing_forms(notes):
    """(row, bits) -> None where the row has no form of that width, or the elements
    of the sizes at which it has none; empty where the file does not say."""
    missing = {}
    for absent in notes.absent or []:
        key = (absent.row, absent.bits)
        if absent.elements is None:
            missing[key] = None
        elif missing.get(key, frozenset()) is not None:  # else the row has no form of that width at all
            missing[key] = missing.get(key, frozenset()) | {absent.elements}
    return missing
