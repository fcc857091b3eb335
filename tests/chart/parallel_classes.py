"""Runs a test module's classes in worker processes forked once its module fixture
is made: the module's setUpModule runs once, in this process, before the workers
start; each worker runs its share of the classes (each class whole, with its own
setUpClass) and reports as unittest's text runner does; tearDownModule runs once,
after the last worker ends. own(index), called here before the worker starts, makes
what that worker must not share with the others (a directory of its own) and
returns (use, remove): use() runs in the worker before its tests, remove() here
once the worker has ended, however it ended.

The run fails where a test fails or errs, and where a worker ends without its
report, by a signal or an exit of its own, or reports fewer tests than it was given."""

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
            use, remove = own(index)
            sys.stdout.flush()
            sys.stderr.flush()
            read, write = os.pipe()
            pid = os.fork()
            if pid == 0:
                status = 1
                try:
                    os.close(read)
                    status = worker(module, index, share, use, write)
                finally:
                    os._exit(status)
            os.close(write)
            children.append((index, pid, read, remove, sum(one.countTestCases() for one in share)))
        failed = False
        for index, pid, read, remove, given in children:
            with os.fdopen(read, encoding="utf-8", errors="replace") as report:
                text = report.read()
            _, status = os.waitpid(pid, 0)
            remove()
            sys.stderr.write(text)
            ran = text.rsplit(REPORTED, 1)[-1].split()[0] if REPORTED in text else None
            if ran != str(given):
                sys.stderr.write(f"worker {index + 1} ended ({describe(status)}) having reported "
                                 f"{ran or 'no'} of its {given} tests\n")
                failed = True
            failed = failed or os.waitstatus_to_exitcode(status) != 0
        return 1 if failed else 0
    finally:
        module.tearDownModule()


# The last line of a worker's report: "tests run: N".
REPORTED = "tests run: "


def describe(status):
    code = os.waitstatus_to_exitcode(status)
    return f"signal {-code}" if code < 0 else f"exit status {code}"


def worker(module, index, share, use, write):
    """Runs the worker's share of the classes; its exit status."""
    status = 1
    try:
        use()
        # The module's fixture is this process's already; a suite would make it again.
        module.setUpModule = module.tearDownModule = lambda: None
        stream = io.StringIO()
        result = unittest.TextTestRunner(stream=stream, verbosity=1).run(unittest.TestSuite(share))
        status = 0 if result.wasSuccessful() else 1
        text = stream.getvalue() + f"worker {index + 1}, {REPORTED}{result.testsRun}\n"
    except BaseException as e:  # the worker's report says why it stopped
        text = f"worker {index + 1} failed: {e!r}\n"
    with os.fdopen(write, "w", encoding="utf-8") as report:
        report.write(text)
    return status
