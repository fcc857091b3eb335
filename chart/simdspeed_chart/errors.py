"""The program's name, the failures it reports in one line, and its notes and
warnings on standard error, each said once however often its file is read."""

import sys

PROGRAM = "simdspeed-chart"

said = set()  # the notes and warnings said so far


def say(kind, path, words):
    """'simdspeed-chart: KIND: PATH: WORDS' on standard error, once: a page reads its
    files once for each chart, and says what it found of them once."""
    line = f"{PROGRAM}: {kind}: {path}: {words}"
    if line not in said:
        said.add(line)
        print(line, file=sys.stderr)


class ChartError(Exception):
    """A failure the program reports in one line; status is its exit status."""

    def __init__(self, message, status=1):
        super().__init__(message)
        self.status = status


class InputError(ChartError):
    def __init__(self, message):
        super().__init__(message, status=2)


class NoThreads(InputError):
    """A file without benchmarks on several threads, which --metric threads needs."""


class RefusedOutput(ChartError):
    """An output whose place takes no file (no such directory, a directory, no
    permission): status 2, as simdspeed-stats refuses such an output file. A
    write that fails midway (a full disk) stays status 1, as there."""

    def __init__(self, message):
        super().__init__(message, status=2)
