"""Drawing with matplotlib, and writing the charts to their files whole."""

import os
import sys
import tempfile

from .errors import PROGRAM, ChartError

DEFAULT_OUTPUTS = ["simdspeed-chart.png", "simdspeed-chart.svg"]
FORMATS = {".png": "png", ".svg": "svg"}


def load_matplotlib():
    try:
        import matplotlib
        matplotlib.use("Agg")
        from matplotlib import ticker
        from matplotlib.figure import Figure
        from matplotlib.lines import Line2D
    except ImportError:
        raise ChartError(f"{sys.executable} has no matplotlib (Debian: python3-matplotlib, "
                         f"for /usr/bin/python3)")
    matplotlib.rcParams["svg.fonttype"] = "none"
    matplotlib.rcParams["svg.hashsalt"] = PROGRAM  # the same input gives the same SVG
    return ticker, Figure, Line2D


def new_file_mode():
    """The mode that creating a file gives it (mkstemp's are private)."""
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask


def write_charts(figure, outputs):
    """Each chart is drawn beside its file under a temporary name, and every one takes
    its name only once all are complete: a run that fails, or is interrupted, leaves
    the files of an earlier run as they were and no partial file beside them."""
    drawn = []  # (temporary file, output)
    try:
        for output in outputs:
            kind = FORMATS[os.path.splitext(output)[1].lower()]
            metadata = {"Date": None} if kind == "svg" else None
            try:
                descriptor, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(output)}.", suffix=".tmp",
                                                         dir=os.path.dirname(output) or ".")
                drawn.append((temporary, output))
                with os.fdopen(descriptor, "wb") as f:
                    if hasattr(os, "fchmod"):  # not on Windows, whose files have no such mode
                        os.fchmod(f.fileno(), new_file_mode())
                    figure.savefig(f, format=kind, metadata=metadata)
            except OSError as e:
                raise ChartError(f"{output}: cannot write: {e.strerror or e}")
        for temporary, output in drawn:
            try:
                os.replace(temporary, output)
            except OSError as e:
                raise ChartError(f"{output}: cannot write: {e.strerror or e}")
    finally:
        for temporary, _ in drawn:
            try:
                os.unlink(temporary)
            except FileNotFoundError:
                pass  # it took its name
