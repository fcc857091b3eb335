"""The rows' shapes, as simdspeed-stats tells them in its object (schema 6): the
elements of each row's 16-byte block and of its scalar step ("rows": block_elements,
scalar_stride), and of each wider form's block ("forms": block_elements). They turn
cycles per block and per step into cycles per element where a file carries only
those (simdspeed-stats' per-element counters came later). A file that does not tell
a row's shape (an earlier simdspeed-stats') leaves it unknown: the chart then keeps
the file's cycles per block and per step (cli.py)."""

import collections

from .metrics import NARROW

# blocks: (row, bits) -> the elements of one block of that width; steps: row ->
# the elements one scalar step advances.
Shapes = collections.namedtuple("Shapes", "blocks steps")
NO_SHAPES = Shapes({}, {})


def is_positive(value):
    return isinstance(value, int) and not isinstance(value, bool) and value > 0


def shapes_of(rows, forms):
    """The Shapes of the object's rows and forms, each a list of dicts: none where
    the object has no rows."""
    if not isinstance(rows, list):
        return NO_SHAPES
    told = [row for row in rows if isinstance(row, dict) and isinstance(row.get("row"), str)]
    blocks = {(row["row"], NARROW): row["block_elements"] for row in told if is_positive(row.get("block_elements"))}
    blocks.update({(form["row"], form["bits"]): form["block_elements"] for form in forms or []
                   if isinstance(form, dict) and isinstance(form.get("row"), str)
                   and is_positive(form.get("bits")) and is_positive(form.get("block_elements"))})
    return Shapes(blocks, {row["row"]: row["scalar_stride"] for row in told if is_positive(row.get("scalar_stride"))})


def block_elements(shapes, row, bits=NARROW):
    """The elements of one block of that width of the row, None where the file does not tell them."""
    return shapes.blocks.get((row, bits))


def step_elements(shapes, row):
    """The elements one scalar step of the row advances, None where the file does not tell them."""
    return shapes.steps.get(row)
