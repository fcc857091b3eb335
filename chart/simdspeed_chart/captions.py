"""What the chart writes of its runs in words: their machines, files, caches,
cores and the points that ran in two modes, for the footers and the tables' titles."""

import collections
import os

from .metrics import is_number
from .notes import FLUSH

# What a run with subnormals flushed is, for its footer and the table.
FLUSHED = "subnormals flushed"
FLUSHED_WHY = "every timed phase ran with flush-to-zero and denormals-are-zero set, unlike the report's"


def split_name(key):
    """'ADDPS 2000 elements 128-bit', or 'ADDPS 2000 elements on 4 threads'."""
    row, bits, elements, threads = key
    return f"{row} {elements} elements " + (f"on {threads} threads" if threads > 1 else f"{bits}-bit")


def split_lines(runs, shown=lambda key: key[3] == 1):
    """What the runs say ran in two modes, one line each, for the table: of the
    benchmarks shown(key) accepts (row, bits, elements, threads), by default those
    of the working-set table, on one thread."""
    lines = []
    for run in runs:
        for key, phases in run.splits.items():
            if not shown(key):
                continue
            for phase, low, low_count, high, high_count in phases:
                lines.append(f"two modes: {split_name(key)}{' (' + run.label + ')' if len(runs) > 1 else ''}"
                             f", {phase} phase: {low:.4g} in {low_count:g} repetitions and {high:.4g} in "
                             f"{high_count:g}: quote both, not the median")
    return lines


def partial_lines(runs):
    """The runs that an interruption cut short, one line each, for the table."""
    return [f"partial file{' (' + run.label + ')' if len(runs) > 1 else ''}: {run.notes.partial}: only the "
            f"benchmarks that ran before are shown" for run in runs if run.notes.partial]


def subnormals_lines(runs):
    """The runs whose subnormals were flushed, one line each, for the table."""
    return [f"{FLUSHED}{' (' + run.label + ')' if len(runs) > 1 else ''}: {FLUSHED_WHY}"
            for run in runs if run.subnormals == FLUSH]


def flushed_title(title, runs):
    """The chart's own title, said to be of subnormals flushed where every run's were."""
    return f"{title} ({FLUSHED})" if all(run.subnormals == FLUSH for run in runs) else title


def processor_name(run, details=False):
    """The CPUID brand string; with details, its family and model as well."""
    machine = run.notes.machine
    name = machine["processor"] or "unknown processor"
    if details:
        core = [f"{field} {machine[field]}" for field in ("family", "model") if machine[field]]
        if core:
            name += f" ({', '.join(core)})"
    return name


def compiler_name(run):
    return run.notes.machine["compiler"] or "unknown compiler"


def machine_name(run):
    """'AMD EPYC (family 25, model 17), g++ 12.2.0, Release'."""
    parts = [processor_name(run, details=True), compiler_name(run)]
    if run.notes.machine["build_type"]:
        parts.append(run.notes.machine["build_type"])
    return ", ".join(parts)


def file_names(runs):
    """Each run's file by its name, or by its path where two files share a name."""
    names = collections.Counter(os.path.basename(run.path) for run in runs)
    return [os.path.basename(run.path) if names[os.path.basename(run.path)] == 1 else run.path for run in runs]


def shared_machine(runs):
    """The processor and compiler that every run shares, or None where they differ."""
    machines = {f"{processor_name(run, details=True)}, {compiler_name(run)}" for run in runs}
    return machines.pop() if len(machines) == 1 else None


def numbered_labels(runs):
    """Runs of one machine: "run 1", "run 2", ...; where their subnormals differ,
    each says its own ("keep", "flush"), alone where no two runs share it."""
    states = [run.subnormals for run in runs]
    if len(set(states)) == 1:
        return [f"run {index + 1}" for index in range(len(runs))]
    if len(set(states)) == len(states):
        return states
    return [f"run {index + 1} ({state})" for index, state in enumerate(states)]


def default_labels(runs):
    """Each run's processor and compiler, and its subnormals where the runs' differ;
    where two runs share them, their files tell them apart."""
    several = len({run.subnormals for run in runs}) > 1
    names = [f"{processor_name(run)}, {compiler_name(run)}"
             + (f", subnormals {'flushed' if run.subnormals == FLUSH else 'kept'}" if several else "")
             for run in runs]
    shared = collections.Counter(names)
    return [name if shared[name] == 1 else f"{name} ({file_name})"
            for name, file_name in zip(names, file_names(runs))]


def shared_machine_lines(runs, shared):
    """The machine the runs share, and each run's file by its label."""
    return [f"machine: {shared}", ", ".join(f"{run.label}: {name}" for run, name in zip(runs, file_names(runs)))]


def data_caches(context):
    """(label, bytes) of each level's data or unified cache, smallest first."""
    caches = {}
    for cache in context.get("caches") or []:
        if not isinstance(cache, dict) or cache.get("type") not in ("Data", "Unified"):
            continue
        level, size = cache.get("level"), cache.get("size")
        if not isinstance(level, int) or not is_number(size) or size <= 0:
            continue
        label = f"L{level}d" if cache["type"] == "Data" else f"L{level}"
        caches.setdefault(label, size)
    return sorted(((label, size) for label, size in caches.items()), key=lambda c: c[1])


def format_bytes(value):
    for unit, scale in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if value >= scale:
            amount = value / scale
            digits = 0 if amount >= 10 or amount == int(amount) else 1
            return f"{amount:.{digits}f} {unit}"
    return f"{value:.0f} B"


def footer_fields(run):
    """The machine, build and run of one file."""
    context, core_hz = run.context, run.notes.core_hz
    parts = [machine_name(run)]
    if context.get("host_name"):
        parts.append(str(context["host_name"]))
    if is_number(context.get("num_cpus")) and is_number(context.get("mhz_per_cpu")):
        parts.append(f"{context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz")
    if core_hz:
        parts.append(f"core clock {core_hz / 1e9:.2f} GHz (estimated)")
    caches = data_caches(context)
    if caches:
        parts.append(", ".join(f"{label} {format_bytes(size)}" for label, size in caches))
    if context.get("date"):
        parts.append(str(context["date"]))
    if context.get("library_build_type") == "debug":
        parts.append("Google Benchmark built as debug")
    if run.subnormals == FLUSH:
        parts.append(FLUSHED)
    if run.notes.partial:
        parts.append(f"partial file: {run.notes.partial}")
    return parts


def wrap_fields(fields, width):
    """The fields joined by " | " into lines of at most width characters where they allow."""
    lines = [fields[0]]
    for field in fields[1:]:
        if len(lines[-1]) + 3 + len(field) <= width:
            lines[-1] += " | " + field
        else:
            lines.append(field)
    return lines


def machine_lines(runs, width, shared=None):
    """The footer's lines of each run's machine, build and run."""
    lines = []
    numbered = shared is not None and len(runs) > 1
    if numbered:
        lines.append(shared_machine_lines(runs, shared)[0])
    for run, file_name in zip(runs, file_names(runs)):
        fields = footer_fields(run)
        if numbered:
            build = run.notes.machine["build_type"]
            fields[0] = f"{run.label}: {file_name}" + (f", {build}" if build else "")
        elif len(runs) > 1:
            fields[0] = f"{run.label}: {fields[0]}"
        lines += wrap_fields(fields, width)
    return lines


def core_ranges(cores):
    """'0-3, 8, 10-11'."""
    ranges = []
    for core in cores:
        if ranges and core == ranges[-1][1] + 1:
            ranges[-1][1] = core
        else:
            ranges.append([core, core])
    return ", ".join(f"{low}" if low == high else f"{low}-{high}" for low, high in ranges)


def cores_text(cores):
    """'0-3 of the cores allowed (0-14), T threads on the first T'; "" where the file does not say."""
    if cores is None or not cores.used:
        return ""
    return f"{core_ranges(cores.used)} of the cores allowed ({core_ranges(cores.allowed)}), T threads on the first T"


def cores_lines(runs):
    """The cores the runs' threads ran on: once where every run names the same, else
    each run's after its label."""
    told = [(run.label, cores_text(run.notes.cores)) for run in runs]
    if len({text for _, text in told}) == 1:
        return [f"cores: {told[0][1]}"] if told[0][1] else []
    return [f"{label}: cores: {text}" for label, text in told if text]
