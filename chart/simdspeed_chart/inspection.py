"""The timed loops of a simdspeed build as simdspeed-inspect shows them (--json),
with llvm-mca's prediction of their cycles and the cycles a run measured, for
the page's sections of the rows.

simdspeed-inspect is looked for beside the program (the build's own, which reads
that build's record of its compiled loops best), then beside this command, then
on the PATH."""

import collections
import json
import os
import shutil
import subprocess
import sys

from .errors import PROGRAM, InputError

INSPECT = "simdspeed-inspect"
# How long simdspeed-inspect may take (llvm-mca on every loop: seconds here).
INSPECT_SECONDS = 600


def runnable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def inspector(program):
    """The simdspeed-inspect to run on the program, or None where there is none."""
    command = os.path.dirname(os.path.abspath(sys.argv[0])) if sys.argv and sys.argv[0] else None
    for directory in (os.path.dirname(os.path.abspath(program)), command):
        if directory and runnable(os.path.join(directory, INSPECT)):
            return os.path.join(directory, INSPECT)
    return shutil.which(INSPECT)


def inspected(program, measured):
    """simdspeed-inspect's document of the program, measured by the file measured;
    InputError (one line, status 2) where it is missing, refuses or fails."""
    found = inspector(program)
    if found is None:
        raise InputError(f"--inspect {program}: no {INSPECT} beside it, beside {PROGRAM} or on the PATH")
    try:
        done = subprocess.run([found, program, "--json", "--measured", measured], capture_output=True, text=True,
                              errors="replace", timeout=INSPECT_SECONDS)
    except OSError as e:
        raise InputError(f"--inspect {program}: cannot run {found}: {e.strerror or e}")
    except subprocess.TimeoutExpired:
        raise InputError(f"--inspect {program}: {found} did not finish in {INSPECT_SECONDS} s")
    said = " ".join(done.stderr.split())
    if done.returncode != 0:
        raise InputError(f"--inspect {program}: {found} failed (exit status {done.returncode})"
                         + (f": {said}" if said else ""))
    try:
        document = json.loads(done.stdout)
    except json.JSONDecodeError as e:
        raise InputError(f"--inspect {program}: {found} wrote no JSON: {e}")
    if not isinstance(document, dict) or not isinstance(document.get("rows"), list):
        raise InputError(f'--inspect {program}: {found} wrote no "rows" list: is it simdspeed-inspect?')
    if done.stderr:
        sys.stderr.write(done.stderr)  # its notes (no llvm-mca installed, ...)
    # Which one ran, as the page says too: it need not be the one on the PATH.
    print(f"{PROGRAM}: note: --inspect {program}: the timed loops as {found} shows them", file=sys.stderr)
    return dict(document, inspector=found)


# A form of the row: its name ("ADDPS/bits:256"), what the reader found of a
# compiled form's loop (None for a hand-written form's), its note, and its loops.
# far: a compiled form's measured cycles at the L1d size over the prediction,
# where they are more than simdspeed-inspect's bound apart (else None).
Form = collections.namedtuple("Form", "name found note loops far", defaults=(None,))
# A timed loop: kind ("packed", "scalar", "compiled"), the function that holds it,
# its instructions, llvm-mca's prediction in words (None where it made none), the
# extension the processor lacks for it (else None), the kin whose model predicted
# it (else None); unit, what the measured cycles are per ("block", "step",
# "element"), predicted, the prediction in that unit (None where unknown), and
# measured, each (level, elements, cycles, their ratio to the prediction) of the
# file, None where the file does not measure it.
Loop = collections.namedtuple("Loop", "kind function code words lacks scheduled_as unit predicted measured")


def number(value):
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) else None


def loop_of(kind, unit, loop, per_unit, words):
    measured = loop.get("measured_cycles")
    if isinstance(measured, list):
        measured = [(size.get("level"), size.get("elements"), number(size.get("cycles")),
                     number(size.get("measured_over_predicted"))) for size in measured if isinstance(size, dict)]
    else:
        measured = None
    return Loop(kind, str(loop.get("function", "")), [str(line) for line in loop.get("code") or []],
                words if number(loop.get("predicted_cycles")) is not None else None, loop.get("processor_lacks"),
                loop.get("scheduled_as"), unit, per_unit, measured)


def loops_of(document, row):
    """The row's forms in the document (Form), its own first, then its wider
    forms, then its compiled forms."""
    forms = []
    for shown in document.get("rows") or []:
        name = str(shown.get("row", ""))
        if name != row and not name.startswith(row + "/"):
            continue
        loops = []
        for kind, unit in (("packed", "block"), ("scalar", "step")):
            loop = shown.get(kind)
            if isinstance(loop, dict):
                predicted = number(loop.get("predicted_cycles"))
                loops.append(loop_of(kind, unit, loop, predicted, predicted is not None
                                     and f"{predicted:.2f} cycles per {unit}"))
        forms.append(Form(name, None, shown.get("note"), loops))
    for shown in document.get("compiled") or []:
        name, loop = str(shown.get("form", "")), shown.get("loop")
        if not name.startswith(row + "/") or not isinstance(loop, dict):
            continue
        predicted, elements = number(loop.get("predicted_cycles")), number(shown.get("elements_per_iteration"))
        per_element = number(shown.get("predicted_cycles_per_element"))
        words = predicted is not None and (f"{predicted:.2f} cycles per iteration"
                                           + (f" of {elements} elements" if elements else "")
                                           + (f", {per_element:.3f} per element" if per_element is not None else ""))
        forms.append(Form(name, found_words(shown), shown.get("note"),
                          [loop_of("compiled", "element", loop, per_element, words)],
                          number(shown.get("far_from_prediction"))))
    return forms


def found_words(form):
    """What the reader found of a compiled form's loop, in the words of the build's
    record: "vectorised at 128 bits (movups addps), 1 vector stored per iteration",
    "not vectorised: unsupported data-type"."""
    said = form.get("compiler") if isinstance(form.get("compiler"), dict) else {}
    bits = form.get("vector_bits") or 0
    if not bits:
        return "not vectorised" + (f": {said['reason']}" if said.get("reason") else "")
    text = f"vectorised at {bits} bits ({' '.join(form.get('instructions') or [])})"
    stored = form.get("vectors_stored") or 0
    if not stored:
        return text + ", storing parts of vectors"
    text += f", {stored} vector{'s' if stored != 1 else ''} stored per iteration"
    if said.get("interleave"):
        text += f" (interleave count {said['interleave']}" \
            + (f", unrolled {said['unroll']} times" if (said.get("unroll") or 0) > 1 else "") + ")"
    return text


def about(document):
    """What the document says of its model and its measurement, in sentences."""
    model, measured = document.get("model"), document.get("measured")
    said = [f"The loops of {document['program']} as {document['inspector']} shows them."
            if document.get("program") else f"The loops as {document.get('inspector')} shows them."]
    if not isinstance(model, dict):
        said.append("llvm-mca is not installed: no predictions (Debian: the llvm-19 package).")
    else:
        processor, tool = model.get("processor"), model.get("llvm_mca")
        said.append(f"Predictions by {tool} for the processor {processor}.")
        if model.get("known") is False:
            said.append(f"{tool} does not know {processor}: it predicts for a generic x86-64.")
        if model.get("scheduled_as"):
            said.append(f"It has no model of {processor}'s own: it schedules it with {model['scheduled_as']}'s, "
                        f"its predictions the same for every loop (compared with "
                        f"{', '.join(map(str, model.get('compared_with') or []))}).")
    if isinstance(measured, dict):
        clock = number(measured.get("core_hz"))
        said.append(f"Measured: {measured.get('file')}" + (f", core clock {clock / 1e9:.2f} GHz" if clock else "")
                    + (", subnormals flushed" if measured.get("subnormals") == "flush" else "")
                    + (f", a partial file ({measured['partial']})" if measured.get("partial") else "") + ".")
    return said


def lacking_processor(document):
    """Who lacks an extension a loop needs, as the text says it: the processor named, or this machine."""
    model = document.get("model") if isinstance(document.get("model"), dict) else {}
    return model.get("processor") if document.get("processor_extensions") == "table" else "this machine"
