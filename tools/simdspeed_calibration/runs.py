"""K processes of simdspeed-stats' quick run, one after the other, pinned to one core."""

import os
import subprocess
import time


def command(stats, core, repetitions, output, extra=()):
    """The command of one process: the quick run's selection with `repetitions`
    repetitions, its JSON written to `output`, pinned to `core` by taskset."""
    return ["taskset", "-c", str(core), stats, "--simdspeed_quick",
            "--benchmark_repetitions=%d" % repetitions,
            "--benchmark_out=" + output, "--benchmark_out_format=json", *extra]


def run(stats, core, processes, repetitions, directory, extra=(), say=print):
    """Runs the processes; each writes process-NN.json, its console process-NN.txt and
    its error stream process-NN.err in `directory`. Returns [{"file", "command",
    "seconds"}] in the order they ran; raises RuntimeError where one fails."""
    os.makedirs(directory, exist_ok=True)
    done = []
    for k in range(1, processes + 1):
        stem = os.path.join(directory, "process-%02d" % k)
        argv = command(stats, core, repetitions, stem + ".json", extra)
        start = time.monotonic()
        with open(stem + ".txt", "w") as console, open(stem + ".err", "w") as errors:
            status = subprocess.call(argv, stdout=console, stderr=errors)
        seconds = time.monotonic() - start
        if status != 0:
            raise RuntimeError("process %d of %d ended with status %d (%s): see %s.err"
                               % (k, processes, status, " ".join(argv), stem))
        say("process %d of %d: %.1f s" % (k, processes, seconds))
        done.append({"file": stem + ".json", "command": argv, "seconds": seconds})
    return done
