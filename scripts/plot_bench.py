#!/usr/bin/env python3
"""Plots the benchmark results and prints them as Markdown tables.

Usage: plot_bench.py RESULTS.json OUTPUT.png

Reads the JSON that qortree_bench writes with --benchmark_out, draws the time
per operation against n (log-log), one panel per operation, one line per
implementation (library, baseline (a), and where measured the vector floor or
the geometric vector), and writes OUTPUT.png. It then prints the tables that
docs/performance.md holds: time per operation with the library/baseline ratio
per n, the complexity fits, and the heap figures.

Needs matplotlib (Debian: apt-get install -y python3-matplotlib).
"""

import json
import re
import sys

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    sys.exit("matplotlib is missing: install it with `apt-get install -y python3-matplotlib`")

# BM_Op<Impl>/n/... or BM_Op_Impl/n/... (the second form for the extra baselines).
NAME = re.compile(r"^BM_(?P<op>[A-Za-z]+)(?:<(?P<impl>\w+)>|_(?P<extra>\w+))?/(?P<n>\d+)")
TO_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

OPERATIONS = [
    ("Fill", "filling the tree"),
    ("GetNodeById", "GetNode by random id"),
    ("GetTaCompNodeByName", "GetTaCompNode by name path"),
    ("GetTreeTaCompIds", "GetTreeTaCompIds"),
    ("SourceImpactIds", "impact list of the source"),
    ("DeleteSource", "deleting the source (cascade)"),
    ("Destroy", "destroying the tree"),
    ("CompMapDeleteArea", "component map: one area's texts deleted"),
    ("IdTableAllocate", "id table: n ids handed out"),
]
MEMORY = "HeapPerComponent"
# What "Library" stands for where it is not the whole tree.
LIBRARY_LABEL = {"IdTableAllocate": "id table (CIdPointers)"}
LIBRARY_SHORT = {"IdTableAllocate": "id table"}
STYLE = {
    "Library": ("library", "tab:blue", "o"),
    "Baseline": ("baseline (a)", "tab:orange", "s"),
    "VectorFloor": ("vector floor (b)", "tab:green", "^"),
    "GeometricVector": ("geometric vector", "tab:green", "^"),
}


def parse(entry):
    match = NAME.match(entry["name"])
    if not match:
        return None
    impl = match.group("impl") or match.group("extra") or "Library"
    return match.group("op"), impl, int(match.group("n"))


def load(path):
    with open(path) as handle:
        data = json.load(handle)
    times, counters, fits = {}, {}, {}
    for entry in data["benchmarks"]:
        # With repetitions the median stands for the benchmark; its name
        # carries the suffix, which the name pattern below ignores.
        if entry.get("aggregate_name") == "median":
            entry = dict(entry, run_type="iteration")
        if entry.get("run_type") == "aggregate":
            name = entry["name"]
            op = re.match(r"^BM_([A-Za-z]+)(?:<(\w+)>|_([A-Za-z]+(?=_)))?", name)
            impl = (op.group(2) or op.group(3) or "Library") if op else None
            if op and entry.get("aggregate_name") == "BigO":
                fits.setdefault((op.group(1), impl), {})["big_o"] = entry.get("big_o")
                fits[(op.group(1), impl)]["coefficient"] = entry.get("real_coefficient")
                fits[(op.group(1), impl)]["unit"] = entry.get("time_unit")
            if op and entry.get("aggregate_name") == "RMS":
                fits.setdefault((op.group(1), impl), {})["rms"] = entry.get("rms")
            continue
        if entry.get("error_occurred"):
            continue
        leaf = re.match(r"^BM_LeafNodeBytes<(\w+)>", entry["name"])
        if leaf:
            counters[("LeafNodeBytes", leaf.group(1), 0)] = entry
            continue
        key = parse(entry)
        if key is None:
            continue
        times[key] = entry["real_time"] * TO_SECONDS[entry["time_unit"]]
        counters[key] = {k: v for k, v in entry.items() if isinstance(v, float)}
    return data.get("context", {}), times, counters, fits


def plot(times, output):
    columns = 3
    rows = (len(OPERATIONS) + columns - 1) // columns
    figure, axes = plt.subplots(rows, columns, figsize=(15, 4.2 * rows))
    for axis, (op, title) in zip(axes.flat, OPERATIONS):
        for impl, (label, color, marker) in STYLE.items():
            if impl == "Library":
                label = LIBRARY_LABEL.get(op, label)
            points = sorted((n, t) for (o, i, n), t in times.items() if o == op and i == impl)
            if points:
                axis.plot([p[0] for p in points], [p[1] for p in points], marker=marker,
                          color=color, label=label)
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_title(title, fontsize=10)
        axis.set_xlabel("n (components)")
        axis.set_ylabel("time per operation [s]")
        axis.grid(True, which="both", alpha=0.3)
        axis.legend(fontsize=8)
    for axis in list(axes.flat)[len(OPERATIONS):]:
        axis.axis("off")
    figure.tight_layout()
    figure.savefig(output, dpi=90)


def human(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale or unit == "ns":
            return "%.3g %s" % (seconds / scale, unit)
    return str(seconds)


def tables(times, counters, fits):
    sizes = sorted({n for (_, _, n) in times if n > 0})
    for op, title in OPERATIONS:
        impls = [i for i in STYLE if any(o == op and j == i for (o, j, _) in times)]
        if not impls:
            continue
        extra = [i for i in impls if i not in ("Library", "Baseline")]
        compared = ["Baseline"] if "Baseline" in impls else []
        compared += extra
        print("\n**%s**\n" % title)
        header = ["n", LIBRARY_LABEL.get(op, "library")]
        header += [STYLE[i][0] for i in compared]
        short = LIBRARY_SHORT.get(op, "library")
        header += ["%s / %s" % (short, STYLE[i][0]) for i in compared]
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for n in sizes:
            lib = times.get((op, "Library", n))
            if lib is None:
                continue
            others = [times.get((op, i, n)) for i in compared]
            row = ["%d" % n, human(lib)]
            row += [human(t) if t else "-" for t in others]
            row += ["%.2f" % (lib / t) if t else "-" for t in others]
            print("| " + " | ".join(row) + " |")
    print("\n**complexity fits** (Google Benchmark's least-squares fit of time against n)\n")
    print("| operation | implementation | fit | coefficient | RMS |")
    print("|---|---|---|---|---|")
    for op, _ in OPERATIONS:
        for impl in STYLE:
            fit = fits.get((op, impl))
            if fit and "big_o" in fit:
                big_o = fit["big_o"] if fit["big_o"].startswith("(") else "(%s)" % fit["big_o"]
                print("| %s | %s | O%s | %.3g %s | %.0f %% |" % (
                    op, STYLE[impl][0], big_o, fit.get("coefficient", 0), fit.get("unit", ""),
                    100 * fit.get("rms", 0)))
    print("\n**heap per component** (usable bytes of every block, counted while filling)\n")
    print("| n | library peak | library live | library blocks | baseline peak | baseline live"
          " | baseline blocks | library / baseline (peak) |")
    print("|---|---|---|---|---|---|---|---|")
    for n in sizes:
        lib = counters.get((MEMORY, "Library", n))
        base = counters.get((MEMORY, "Baseline", n))
        if not lib or not base:
            continue
        print("| %d | %.0f | %.0f | %.1f | %.0f | %.0f | %.1f | %.2f |" % (
            n, lib["peak_bytes_per_comp"], lib["live_bytes_per_comp"], lib["allocs_per_comp"],
            base["peak_bytes_per_comp"], base["live_bytes_per_comp"], base["allocs_per_comp"],
            lib["peak_bytes_per_comp"] / base["peak_bytes_per_comp"]))
    print("\n**one leaf node** (a component with a 24-character name, a display name and a model"
          " text)\n")
    print("| implementation | node record with its texts | all it adds to a tree |")
    print("|---|---|---|")
    for impl in ("Library", "Baseline"):
        leaf = counters.get(("LeafNodeBytes", impl, 0))
        if leaf:
            print("| %s | %.0f | %.0f |" % (STYLE[impl][0], leaf["record_bytes"], leaf["in_tree_bytes"]))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    context, times, counters, fits = load(sys.argv[1])
    plot(times, sys.argv[2])
    print("results of %s, %s CPUs at %s MHz" % (
        context.get("date", "?"), context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?")))
    tables(times, counters, fits)


if __name__ == "__main__":
    main()
