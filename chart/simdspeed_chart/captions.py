"""What the chart writes of its runs in words: their machines, files, caches,
cores and the points that ran in two modes, for the footers and the tables' titles."""

import collections
import os

from .metrics import core_hz, is_number

CONTEXT_CORES = "simdspeed_cores"


def split_lines(runs):
    """What the runs say ran in two modes, one line each, for the table."""
    lines = []
    for run in runs:
        for (row, bits, elements), phases in run.splits.items():
            for phase, low, low_count, high, high_count in phases:
                lines.append(f"two modes: {row} {elements} elements {bits}-bit{' (' + run.label + ')' if len(runs) > 1 else ''}"
                             f", {phase} phase: {low:.4g} in {low_count:g} repetitions and {high:.4g} in "
                             f"{high_count:g}: quote both, not the median")
    return lines


def context_text(context, key):
    value = context.get(key)
    return str(value).strip() if value is not None else ""


def processor_name(context, details=False):
    """The CPUID brand string; with details, its family and model as well."""
    name = context_text(context, "simdspeed_processor") or "unknown processor"
    if details:
        core = [f"{field} {context_text(context, 'simdspeed_' + field)}" for field in ("family", "model")
                if context_text(context, "simdspeed_" + field)]
        if core:
            name += f" ({', '.join(core)})"
    return name


def compiler_name(context):
    return context_text(context, "simdspeed_compiler") or "unknown compiler"


def machine(context):
    """'AMD EPYC (family 25, model 17), g++ 12.2.0, Release'."""
    parts = [processor_name(context, details=True), compiler_name(context)]
    if context_text(context, "simdspeed_build_type"):
        parts.append(context_text(context, "simdspeed_build_type"))
    return ", ".join(parts)


def file_names(runs):
    """Each run's file by its name, or by its path where two files share a name."""
    names = collections.Counter(os.path.basename(run.path) for run in runs)
    return [os.path.basename(run.path) if names[os.path.basename(run.path)] == 1 else run.path for run in runs]


def shared_machine(runs):
    """The processor and compiler that every run shares, or None where they differ."""
    machines = {f"{processor_name(run.context, details=True)}, {compiler_name(run.context)}" for run in runs}
    return machines.pop() if len(machines) == 1 else None


def default_labels(runs):
    """Each run's processor and compiler; where two runs share them, their files tell them apart."""
    names = [f"{processor_name(run.context)}, {compiler_name(run.context)}" for run in runs]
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


def footer_fields(context):
    """The machine, build and run of one file."""
    parts = [machine(context)]
    if context.get("host_name"):
        parts.append(str(context["host_name"]))
    if is_number(context.get("num_cpus")) and is_number(context.get("mhz_per_cpu")):
        parts.append(f"{context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz")
    if core_hz(context):
        parts.append(f"core clock {core_hz(context) / 1e9:.2f} GHz (estimated)")
    caches = data_caches(context)
    if caches:
        parts.append(", ".join(f"{label} {format_bytes(size)}" for label, size in caches))
    if context.get("date"):
        parts.append(str(context["date"]))
    if context.get("library_build_type") == "debug":
        parts.append("Google Benchmark built as debug")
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
        fields = footer_fields(run.context)
        if numbered:
            build = context_text(run.context, "simdspeed_build_type")
            fields[0] = f"{run.label}: {file_name}" + (f", {build}" if build else "")
        elif len(runs) > 1:
            fields[0] = f"{run.label}: {fields[0]}"
        lines += wrap_fields(fields, width)
    return lines


def cores_lines(runs):
    """The cores the runs' threads ran on, as simdspeed-stats names them: once where
    every run names the same, else each run's after its label."""
    told = [(run.label, context_text(run.context, CONTEXT_CORES)) for run in runs]
    if len({text for _, text in told}) == 1:
        return [f"cores: {told[0][1]}"] if told[0][1] else []
    return [f"{label}: cores: {text}" for label, text in told if text]
