"""Drawing with matplotlib, and writing the charts to their files whole."""

import io
import os
import re
import sys
import tempfile

from .errors import PROGRAM, ChartError, RefusedOutput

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


def second_name(output):
    """A name beside output for what is there now (a hard link to it), or None where
    it cannot have one (a directory, a file system without links)."""
    directory = os.path.dirname(output) or "."
    # A symbolic link is kept as itself, where the system can link one.
    itself = {"follow_symlinks": False} if os.link in os.supports_follow_symlinks else {}
    for _ in range(100):
        name = os.path.join(directory, f".{os.path.basename(output)}.{os.urandom(6).hex()}.kept")
        try:
            os.link(output, name, **itself)
            return name
        except FileExistsError:
            continue
        except OSError:
            return None
    return None


def replace_all(drawn):
    """Puts each drawn file in its output's place. Where one cannot take it, those
    that already have are put back as they were: what each output's place held is
    kept under a second name until all have been replaced, and an output that was
    not there is removed again."""
    earlier = [(os.path.lexists(output), os.path.lexists(output) and second_name(output)) for _, output in drawn]
    replaced = []  # (whether the output was there, its second name, the output)
    try:
        for (temporary, output), (existed, kept) in zip(drawn, earlier):
            try:
                os.replace(temporary, output)
            except OSError as e:
                for was_there, back, place in reversed(replaced):
                    if back:
                        os.replace(back, place)
                    elif not was_there:
                        os.unlink(place)
                raise RefusedOutput(f"{output}: cannot write: {e.strerror or e}")
            replaced.append((existed, kept, output))
    finally:
        for _, kept in earlier:
            if kept:
                try:
                    os.unlink(kept)
                except FileNotFoundError:
                    pass  # it has been put back


# The ids matplotlib gives a clip path: "p" and ten hex digits of a hash that, for a
# clip path that is not a rectangle, takes in the path's place in memory.
CLIP_ID = re.compile(r'(?<=id=")p[0-9a-f]{10}(?=")|(?<=url\(#)p[0-9a-f]{10}(?=\))|(?<=href="#)p[0-9a-f]{10}(?=")')


def svg_of(figure):
    """The figure's SVG text, the same for the same drawing: its clip paths' ids
    numbered in the order they first appear, not hashes of where they were in memory."""
    buffer = io.BytesIO()
    figure.savefig(buffer, format="svg", metadata={"Date": None})
    numbers = {}
    return CLIP_ID.sub(lambda found: numbers.setdefault(found[0], f"clip{len(numbers) + 1}"),
                       buffer.getvalue().decode("utf-8"))


def write_charts(figure, outputs):
    """Each chart is drawn beside its file under a temporary name, and every one takes
    its name only once all are complete, and all take theirs or none: a run that
    fails, or is interrupted, leaves the files of an earlier run as they were and no
    partial file beside them."""
    def save(f, output):
        kind = FORMATS[os.path.splitext(output)[1].lower()]
        if kind == "svg":
            f.write(svg_of(figure).encode("utf-8"))
        else:
            figure.savefig(f, format=kind)
    write_whole(outputs, save)


def write_whole(outputs, write):
    """Writes each output by write(binary file, output) beside it under a temporary
    name; all take their names once all are complete, or none does."""
    drawn = []  # (temporary file, output)
    try:
        for output in outputs:
            try:
                descriptor, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(output)}.", suffix=".tmp",
                                                         dir=os.path.dirname(output) or ".")
            except OSError as e:
                raise RefusedOutput(f"{output}: cannot write: {e.strerror or e}")
            try:
                drawn.append((temporary, output))
                with os.fdopen(descriptor, "wb") as f:
                    if hasattr(os, "fchmod"):  # not on Windows, whose files have no such mode
                        os.fchmod(f.fileno(), new_file_mode())
                    write(f, output)
            except OSError as e:
                raise ChartError(f"{output}: cannot write: {e.strerror or e}")
        replace_all(drawn)
    finally:
        for temporary, _ in drawn:
            try:
                os.unlink(temporary)
            except FileNotFoundError:
                pass  # it took its name
