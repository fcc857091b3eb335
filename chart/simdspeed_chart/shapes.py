"""The rows' shapes: the bytes of each row's element and the elements its scalar
step advances, which turn cycles per block and per step into cycles per element
where a file carries only those (simdspeed-stats' per-element counters came later).

A block of W bits holds W / 8 / (element bytes) elements: the rows' own 16-byte
block, and each wider form's, which works on the row's elements. The table is the
chart's own copy of what the row table holds (harness/row_table.h: element_bytes,
scalar_stride); tests/chart/chart_test.py checks it against the figures of a real run."""

from .metrics import NARROW

# row -> (bytes of one element, elements a scalar step advances).
ROW_SHAPES = {
    "ADDPS": (4, 1), "SUBPS": (4, 1), "MULPS": (4, 1), "DIVPS": (4, 1),
    "RCPPS": (4, 1), "RSQRTPS": (4, 1), "SQRTPS": (4, 1),
    # Two 8-byte halves of absolute differences of bytes, each one scalar step.
    "PSADBW": (1, 8),
    # One 64-bit word a step.
    "ANDNPS": (4, 2), "ANDPS": (4, 2), "ORPS": (4, 2), "XORPS": (4, 2),
    "ADDPD": (8, 1), "SUBPD": (8, 1), "MULPD": (8, 1), "DIVPD": (8, 1),
    "PADDQ": (8, 1), "PSUBQ": (8, 1), "PMULUDQ": (4, 1),
    # One 16-byte block of 32-bit words a step.
    "PSLLDQ": (4, 4), "PSRLDQ": (4, 4),
    # Two adjacent pairs, or one pair, a step, advancing by two elements.
    "HADDPS": (4, 2), "HSUBPS": (4, 2), "HADDPD": (8, 2), "HSUBPD": (8, 2),
}


def block_elements(row, bits=NARROW):
    """The elements of one block of that width of the row, None for a row the table lacks."""
    shape = ROW_SHAPES.get(row)
    return None if shape is None else bits // 8 // shape[0]


def step_elements(row):
    """The elements one scalar step of the row advances, None for a row the table lacks."""
    shape = ROW_SHAPES.get(row)
    return None if shape is None else shape[1]
