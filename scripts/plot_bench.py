#!/usr/bin/env python3
"""Plots the benchmark results and prints them as Markdown tables.

Usage: plot_bench.py RESULTS.json OUTPUT.png

Reads the JSON that qortree_bench writes with --benchmark_out. Tree
benchmarks are named BM_Op<Impl>/layout/n. The plot shows, per operation, the
library's time divided by that of baseline (a) and of baseline (c) against n
(below 1 the library is faster), one line per layout; the tables give the
times of the three and both ratios per layout and n, and the heap figures.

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

NAME = re.compile(r"^BM_(?P<op>[A-Za-z]+)(?:<(?P<impl>\w+)>|_(?P<extra>[A-Za-z]+))?/(?P<layout>\d)/(?P<n>\d+)")
TO_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
LAYOUTS = {0: "sorted names, 1 source, areas of 1 000",
           1: "shuffled names, 10 sources, all mapped across areas",
           2: "one area of all components",
           3: "areas of 10, 10 sources"}
OPERATIONS = [
    ("Fill", "filling the tree"),
    ("Copy", "copying the tree"),
    ("Assign", "assigning onto a filled tree"),
    ("GetNodeById", "GetNode by random id"),
    ("GetTaCompNodeByName", "GetTaCompNode by name path"),
    ("GetTreeTaCompIds", "listing all components"),
    ("GetAreaTaCompIds", "listing one area's components"),
    ("SourceImpactIds", "impact list of a source"),
    ("DeleteTaComp", "deleting one component"),
    ("DeleteSimModel", "deleting one model (cascade)"),
    ("DeleteArea", "deleting one area (cascade)"),
    ("DeleteSource", "deleting a source (cascade)"),
    ("DeleteAllSources", "DeleteAllSources"),
    ("Destroy", "destroying the tree"),
]
IMPLS = [("Library", "library"), ("Baseline", "(a) std::map"), ("Expert", "(c) abseil"),
         ("VectorFloor", "vector floor")]


def load(path):
    with open(path) as handle:
        data = json.load(handle)
    times, counters = {}, {}
    for entry in data["benchmarks"]:
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        if entry.get("error_occurred"):
            continue
        match = NAME.match(entry["name"])
        if not match:
            continue
        impl = match.group("impl") or match.group("extra") or "Library"
        key = (match.group("op"), impl, int(match.group("layout")), int(match.group("n")))
        times[key] = entry["real_time"] * TO_SECONDS[entry["time_unit"]]
        counters[key] = {k: v for k, v in entry.items() if isinstance(v, float)}
    return data.get("context", {}), times, counters


def plot(times, output):
    columns = 4
    rows = (len(OPERATIONS) + columns - 1) // columns
    figure, axes = plt.subplots(rows, columns, figsize=(18, 3.8 * rows))
    colors = {0: "tab:blue", 1: "tab:orange", 2: "tab:green", 3: "tab:red"}
    for axis, (op, title) in zip(axes.flat, OPERATIONS):
        for baseline, style, against in (("Expert", "-", "(c) abseil"), ("Baseline", ":", "(a) std::map")):
            for layout in LAYOUTS:
                points = []
                for (o, i, l, n), t in times.items():
                    other = times.get((o, baseline, l, n))
                    if o == op and i == "Library" and l == layout and other:
                        points.append((n, t / other))
                points.sort()
                if points:
                    axis.plot([p[0] for p in points], [p[1] for p in points], style, marker="o",
                              color=colors[layout], markersize=4,
                              label="vs %s, %s" % (against, LAYOUTS[layout]) if op == "Fill" else None)
        axis.axhline(1.0, color="black", linewidth=0.8)
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_title(title, fontsize=10)
        axis.set_xlabel("components in the tree")
        axis.set_ylabel("library time / baseline time")
    for axis in list(axes.flat)[len(OPERATIONS):]:
        axis.axis("off")
    handles, labels = axes.flat[0].get_legend_handles_labels()
    figure.legend(handles, labels, loc="lower right", fontsize=8,
                  title="solid: against (c); dotted: against (a); below 1: library faster")
    figure.tight_layout()
    figure.savefig(output, dpi=80)


def human(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale or unit == "ns":
            return "%.3g %s" % (seconds / scale, unit)
    return str(seconds)


def tables(times, counters):
    for layout, described in LAYOUTS.items():
        rows = sorted({(op, n) for (op, i, l, n) in times if l == layout})
        if not rows:
            continue
        print("\n### Layout %d: %s\n" % (layout, described))
        print("| operation | n | library | (a) std::map | (c) abseil | library / (a) | library / (c) |")
        print("|---|---|---|---|---|---|---|")
        for op, title in OPERATIONS:
            for n in sorted({n for (o, i, l, n) in times if o == op and l == layout}):
                lib = times.get((op, "Library", layout, n))
                a = times.get((op, "Baseline", layout, n))
                c = times.get((op, "Expert", layout, n))
                if lib is None:
                    continue
                print("| %s | %d | %s | %s | %s | %s | %s |" % (
                    title, n, human(lib), human(a) if a else "-", human(c) if c else "-",
                    "%.2f" % (lib / a) if a else "-", "%.2f" % (lib / c) if c else "-"))
            if op == "GetNodeById":
                for n in sorted({n for (o, i, l, n) in times if o == op and l == layout}):
                    lib = times.get((op, "Library", layout, n))
                    floor = times.get((op, "VectorFloor", layout, n))
                    if lib and floor:
                        print("| GetNode / vector floor | %d | %s | floor %s | | %.2f × floor | |" % (
                            n, human(lib), human(floor), lib / floor))
    print("\n### Heap per component\n")
    print("| layout | n | library bytes | library blocks | (a) bytes | (a) blocks | (c) bytes | (c) blocks |")
    print("|---|---|---|---|---|---|---|---|")
    for (op, impl, layout, n), c in sorted(counters.items()):
        if op != "HeapPerComponent" or impl != "Library":
            continue
        a = counters.get((op, "Baseline", layout, n), {})
        e = counters.get((op, "Expert", layout, n), {})
        print("| %d | %d | %.0f | %.1f | %.0f | %.1f | %.0f | %.1f |" % (
            layout, n, c.get("live_bytes_per_comp", 0), c.get("allocs_per_comp", 0),
            a.get("live_bytes_per_comp", 0), a.get("allocs_per_comp", 0),
            e.get("live_bytes_per_comp", 0), e.get("allocs_per_comp", 0)))


def ratios(times, op, baseline):
    out = []
    for (o, i, l, n), t in times.items():
        other = times.get((o, baseline, l, n))
        if o == op and i == "Library" and other:
            out.append((t / other, l, n))
    return sorted(out)


def targets(times):
    """The issue's targets, each with the range of its ratios and where it fails."""
    print("\n### Targets\n")
    print("| target | operation | ratio range (library / baseline) | met? | where not met (layout/n: ratio) |")
    print("|---|---|---|---|---|")
    rows = []
    for op in ("Fill", "DeleteTaComp", "DeleteSimModel", "DeleteArea", "DeleteSource",
               "DeleteAllSources", "Destroy", "GetTreeTaCompIds", "GetAreaTaCompIds", "Copy", "Assign"):
        rows.append(("at least as fast as (c)", op, "Expert", 1.0))
        rows.append(("at least 1.5 × as fast as (a)", op, "Baseline", 1 / 1.5))
    rows.append(("at least as fast as (c)", "GetTaCompNodeByName", "Expert", 1.0))
    rows.append(("within 1.3 × the floor", "GetNodeById", "VectorFloor", 1.3))
    for target, op, baseline, limit in rows:
        found = ratios(times, op, baseline)
        if not found:
            continue
        bad = [r for r in found if r[0] > limit]
        print("| %s | %s | %.2f – %.2f | %s | %s |" % (
            target, op, found[0][0], found[-1][0], "yes" if not bad else "no",
            ", ".join("%d/%d: %.2f" % (l, n, r) for r, l, n in sorted(bad, key=lambda b: (b[1], b[2])))))
    found = []
    for (o, i, l, n), t in times.items():
        fill = times.get(("Fill", "Library", l, n))
        if o == "Copy" and i == "Library" and fill:
            found.append((t / fill, l, n))
    found.sort()
    if found:
        bad = [r for r in found if r[0] > 0.5]
        print("| a copy at most half of filling | Copy / Fill (library) | %.2f – %.2f | %s | %s |" % (
            found[0][0], found[-1][0], "yes" if not bad else "no",
            ", ".join("%d/%d: %.2f" % (l, n, r) for r, l, n in sorted(bad, key=lambda b: (b[1], b[2])))))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    context, times, counters = load(sys.argv[1])
    plot(times, sys.argv[2])
    print("results of %s, %s CPUs" % (context.get("date", "?"), context.get("num_cpus", "?")))
    tables(times, counters)
    targets(times)


if __name__ == "__main__":
    main()
