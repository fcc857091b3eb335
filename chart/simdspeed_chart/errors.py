"""The program's name and the failures it reports in one line."""

PROGRAM = "simdspeed-chart"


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
