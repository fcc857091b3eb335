"""Runs a test module's classes in worker processes forked once its module fixture
is made: the module's setUpModule runs once, in this process, before the workers
start; each worker runs its share of the classes (each class whole, with its own
setUpClass) and reports as unittest's text runner does; tearDownModule runs once,
after the last worker ends. A worker first calls own(index), which gives it what it
must not share with the others (a directory of its own) and returns what undoes
that, called when the worker is done."""

import io
import os
import sys
import unittest


def run(module, workers, own):
    """Runs the module's tests in that many workers; the exit status (0: every test passed)."""
    classes = list(unittest.defaultTestLoader.loadTestsFromModule(module))
    # The classes with the most tests first, each to the worker with the fewest so far.
    classes.sort(key=lambda suite: -suite.countTestCases())
    shares = [[] for _ in range(max(1, min(workers, len(classes))))]
    for suite in classes:
        min(shares, key=lambda share: sum(one.countTestCases() for one in share)).append(suite)
    module.setUpModule()
    try:
        children = []
        for index, share in enumerate(shares):
            sys.stdout.flush()
            sys.stderr.flush()
            read, write = os.pipe()
            pid = os.fork()
            if pid == 0:
                os.close(read)
                os._exit(worker(module, index, share, own, write))
            os.close(write)
            children.append((pid, read))
        failed = False
        for pid, read in children:
            with os.fdopen(read, encoding="utf-8", errors="replace") as report:
                sys.stderr.write(report.read())
            _, status = os.waitpid(pid, 0)
            failed = failed or os.waitstatus_to_exitcode(status) != 0
        return 1 if failed else 0
    finally:
        module.tearDownModule()


def worker(module, index, share, own, write):
    """Runs the worker's share of the classes; its exit status."""
    status, undo = 1, None
    try:
        undo = own(index)
        # The module's fixture is this process's already; a suite would make it again.
        module.setUpModule = module.tearDownModule = lambda: None
        stream = io.StringIO()
        result = unittest.TextTestRunner(stream=stream, verbosity=1).run(unittest.TestSuite(share))
        stream.write(f"worker {index + 1}: {result.testsRun} tests\n")
        status = 0 if result.wasSuccessful() else 1
        text = stream.getvalue()
    except BaseException as e:  # the worker's report says why it stopped
        text = f"worker {index + 1} failed: {e!r}\n"
    if undo:
        undo()
    with os.fdopen(write, "w", encoding="utf-8") as report:
        report.write(text)
    return status
