"""Runs simdspeed-chart's entry script as a process of its own, forked from the
test's, which has imported matplotlib and the chart's package once: the same
script, arguments, directory, limits, standard output and error and exit status
as `python3 simdspeed-chart ...`, without a Python and a matplotlib to start for
every run (some 0.25 s of the 0.35 s that one chart takes).

The child is a copy of the test's process as it was before the run: nothing the
run does reaches the test's own modules, and nothing of one run reaches another.
A test that must see the interpreter start (the installed command, a closed
standard output) runs the command itself."""

import importlib
import io
import locale
import os
import runpy
import selectors
import signal
import subprocess
import sys
import time
import traceback


class ChartProcess:
    def __init__(self, script):
        self.script = script
        sys.dont_write_bytecode = True  # as the entry script has it: nothing written beside the package
        package = os.path.dirname(os.path.realpath(script))
        if package not in sys.path:
            sys.path.insert(0, package)
        # What every run imports; matplotlib as the chart sets it up (output.load_matplotlib).
        for module in ("cli", "panels", "threads"):
            importlib.import_module(f"simdspeed_chart.{module}")
        importlib.import_module("simdspeed_chart.output").load_matplotlib()
        from matplotlib.figure import Figure
        # A first figure loads the fonts, which every later one finds loaded.
        figure = Figure(figsize=(1, 1))
        figure.add_subplot().set_title("x")
        for kind in ("png", "svg"):
            figure.savefig(io.BytesIO(), format=kind)

    def run(self, arguments, cwd, preexec_fn=None, timeout=120):
        """subprocess.run([python3, script, *arguments], capture_output=True, text=True, ...)."""
        command = [sys.executable, self.script, *arguments]
        sys.stdout.flush()
        sys.stderr.flush()
        (out_read, out_write), (err_read, err_write) = os.pipe(), os.pipe()
        pid = os.fork()
        if pid == 0:
            self.child(command, cwd, preexec_fn, (out_read, out_write, err_read, err_write))
        os.close(out_write)
        os.close(err_write)
        output, errors = self.read(pid, out_read, err_read, command, timeout)
        _, status = os.waitpid(pid, 0)
        return subprocess.CompletedProcess(command, os.waitstatus_to_exitcode(status), decoded(output),
                                           decoded(errors))

    def child(self, command, cwd, preexec_fn, pipes):
        """Runs the entry script in the forked child; never returns. As Python's own
        exit, a standard stream that cannot be flushed at the end makes it 120."""
        status = 1
        try:
            out_read, out_write, err_read, err_write = pipes
            os.close(out_read)
            os.close(err_read)
            os.dup2(out_write, 1)
            os.dup2(err_write, 2)
            os.close(out_write)
            os.close(err_write)
            os.chdir(cwd)
            if preexec_fn:
                preexec_fn()
            sys.stdout = io.TextIOWrapper(io.FileIO(1, "w", closefd=False), encoding=sys.__stdout__.encoding,
                                          errors=sys.__stdout__.errors)
            sys.stderr = io.TextIOWrapper(io.FileIO(2, "w", closefd=False), encoding=sys.__stderr__.encoding,
                                          errors=sys.__stderr__.errors, line_buffering=True)
            sys.argv = command[1:]
            # A process of its own has said no note yet, whatever the test's own calls said.
            errors = sys.modules.get("simdspeed_chart.errors")
            if errors is not None:
                errors.said.clear()
            status = entry(self.script)
        except BaseException:
            traceback.print_exc()
        try:
            sys.stdout.flush()
            sys.stderr.flush()
        except BaseException:
            status = 120
        os._exit(status)

    @staticmethod
    def read(pid, out_read, err_read, command, timeout):
        """The bytes of the child's standard output and error, to their ends."""
        chunks = {out_read: [], err_read: []}
        deadline = time.monotonic() + timeout
        with selectors.DefaultSelector() as selector:
            for descriptor in chunks:
                selector.register(descriptor, selectors.EVENT_READ)
            while selector.get_map():
                left = deadline - time.monotonic()
                ready = selector.select(left) if left > 0 else []
                if not ready:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                    for descriptor in chunks:
                        os.close(descriptor)
                    raise subprocess.TimeoutExpired(command, timeout)
                for key, _ in ready:
                    data = os.read(key.fd, 65536)
                    if data:
                        chunks[key.fd].append(data)
                    else:
                        selector.unregister(key.fd)
                        os.close(key.fd)
        return b"".join(chunks[out_read]), b"".join(chunks[err_read])


def entry(script):
    """Runs the script as Python runs a program; its exit status."""
    try:
        runpy.run_path(script, run_name="__main__")
    except SystemExit as e:
        if e.code is None or isinstance(e.code, int):
            return e.code or 0
        print(e.code, file=sys.stderr)
        return 1
    except BaseException:
        traceback.print_exc()
        return 1
    return 0


def decoded(data):
    """Bytes as subprocess.run(text=True) gives them."""
    return io.TextIOWrapper(io.BytesIO(data), encoding=locale.getpreferredencoding(False)).read()
