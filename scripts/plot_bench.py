#!/usr/bin/env python3
"""Plots the benchmark results and prints them as Markdown tables.

Usage: plot_bench.py RESULTS.json OUTPUT.png

Reads the JSON that qortree_bench writes with --benchmark_out. Tree
benchmarks are named BM_Op<Impl>/layout/n. The picture has four panels: the
library's time over baseline (c)'s and over baseline (a)'s, one row per
operation and a dot per layout (colour) and size (shape), with each target
as a green mark; GetNode over the vector floor and a copy over a fill; and
the exponent k of time ~ n^k from 10^3 to 10^6 per operation. The tables
give the times of the three and both ratios per layout and n, the heap per
component, the targets with met / not met, and the growth exponents.

Needs matplotlib (Debian: apt-get install -y python3-matplotlib).
"""

import json
import math
import re
import sys

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.lines
    import matplotlib.pyplot as plt
    import matplotlib.ticker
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


SIZE_MARKERS = {1000: "o", 10000: "s", 100000: "^", 1000000: "D"}
SIZE_NAMES = {1000: "10³", 10000: "10⁴", 100000: "10⁵", 1000000: "10⁶"}
LAYOUT_COLORS = {0: "tab:blue", 1: "tab:orange", 2: "tab:green", 3: "tab:red"}
LAYOUT_SHORT = {0: "sorted names, areas of 1 000",
                1: "shuffled names, 10 sources, all mapped",
                2: "one area of all components",
                3: "areas of 10, 10 sources"}
# The library's time over the peer's must stay at or below these (issue's
# targets); operations without one have no mark.
TARGET_C = {op: 1.0 for op in ("Fill", "Copy", "Assign", "GetTaCompNodeByName", "GetTreeTaCompIds",
                                "GetAreaTaCompIds", "DeleteTaComp", "DeleteSimModel", "DeleteArea",
                                "DeleteSource", "DeleteAllSources", "Destroy")}
TARGET_A = {op: 1 / 1.5 for op in TARGET_C if op != "GetTaCompNodeByName"}


def ratio_points(times, op, over, divisor_op=None):
    """(ratio, layout, n) of the library's time over `over`'s for `op`."""
    out = []
    for (o, i, l, n), t in times.items():
        if o != op or i != "Library":
            continue
        other = times.get((divisor_op or o, over, l, n))
        if other:
            out.append((t / other, l, n))
    return out


def dot_panel(axis, rows, title, xlabel):
    """One row per (label, points, target): a dot per layout and size, the
    target as a green mark across the row, the line of equal time at 1."""
    offsets = {0: -0.27, 1: -0.09, 2: 0.09, 3: 0.27}
    for y, (label, points, target) in enumerate(rows):
        if y % 2 == 0:
            axis.axhspan(y - 0.5, y + 0.5, color="0.94", zorder=0)
        for ratio, layout, n in points:
            axis.plot(ratio, y + offsets[layout], SIZE_MARKERS.get(n, "x"), color=LAYOUT_COLORS[layout],
                      markersize=5, markeredgecolor="black", markeredgewidth=0.3, zorder=3)
        if target is not None:
            axis.plot([target, target], [y - 0.45, y + 0.45], color="tab:green", linewidth=2.5,
                      solid_capstyle="butt", zorder=2)
    axis.axvline(1.0, color="black", linewidth=0.8, zorder=1)
    axis.set_yticks(range(len(rows)))
    axis.set_yticklabels([r[0] for r in rows], fontsize=9)
    axis.set_ylim(len(rows) - 0.5, -0.5)
    axis.set_xscale("log")
    axis.set_title(title, fontsize=11)
    axis.set_xlabel(xlabel, fontsize=9)
    axis.grid(axis="x", which="both", color="0.85", linewidth=0.5)
    axis.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: "%g" % v))
    axis.xaxis.set_minor_formatter(matplotlib.ticker.FuncFormatter(
        lambda v, _: "%g" % v if ("%.0e" % v)[0] in "235" else ""))
    axis.tick_params(axis="x", which="minor", labelsize=8)


def growth_exponent(times, op, layout, impl="Library"):
    """Slope of log time against log n over the sizes measured (1: linear)."""
    points = sorted((n, t) for (o, i, l, n), t in times.items()
                    if o == op and i == impl and l == layout)
    if len(points) < 3:
        return None
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def plot(times, output):
    figure = plt.figure(figsize=(17, 12.5))
    grid = figure.add_gridspec(2, 2, height_ratios=[len(OPERATIONS), 5.5], hspace=0.28, wspace=0.62)
    def label(title, target):
        return title if target is not None else title + " (no target)"

    against_c = [(label(title, TARGET_C.get(op)), ratio_points(times, op, "Expert"), TARGET_C.get(op))
                 for op, title in OPERATIONS]
    against_a = [(label(title, TARGET_A.get(op)), ratio_points(times, op, "Baseline"), TARGET_A.get(op))
                 for op, title in OPERATIONS]
    dot_panel(figure.add_subplot(grid[0, 0]), against_c,
              "library time ÷ time of (c), the abseil tree",
              "left of 1: the library is faster; green mark: target (at most 1)")
    dot_panel(figure.add_subplot(grid[0, 1]), against_a,
              "library time ÷ time of (a), the std::map tree",
              "left of 1: the library is faster; green mark: target (at most 1 / 1.5 = 0.67)")
    own = [("GetNode by id ÷ vector floor", ratio_points(times, "GetNodeById", "VectorFloor"), 1.3),
           ("copying ÷ filling the same tree", ratio_points(times, "Copy", "Library", "Fill"), 0.5)]
    dot_panel(figure.add_subplot(grid[1, 0]), own, "the library against its own yardsticks",
              "green mark: target (GetNode at most 1.3 × the floor; a copy at most half a fill)")
    axis = figure.add_subplot(grid[1, 1])
    labels = []
    for y, (op, title) in enumerate(OPERATIONS):
        for layout in (0, 1):
            for impl, marker in (("Baseline", "+"), ("Expert", "x")):
                exponent = growth_exponent(times, op, layout, impl)
                if exponent is not None:
                    axis.plot(exponent, y + (layout - 0.5) * 0.3, marker, color="0.45", markersize=5)
            exponent = growth_exponent(times, op, layout)
            if exponent is not None:
                axis.plot(exponent, y + (layout - 0.5) * 0.3, "o", color=LAYOUT_COLORS[layout],
                          markersize=5, markeredgecolor="black", markeredgewidth=0.3)
        labels.append(title)
    axis.axvline(1.0, color="black", linewidth=0.8)
    axis.axvline(1.1, color="tab:green", linewidth=1.5, linestyle="--")
    axis.set_yticks(range(len(labels)))
    axis.set_yticklabels(labels, fontsize=8)
    axis.set_ylim(len(labels) - 0.5, -0.5)
    axis.set_title("growth of time with n, 10³ to 10⁶ (dots: library; grey +: (a), ×: (c))",
                   fontsize=11)
    axis.set_xlabel("exponent k of time ∝ nᵏ (0: constant, 1: linear; green: n log n over 10³–10⁶)",
                    fontsize=9)
    axis.grid(axis="x", color="0.85", linewidth=0.5)
    handles = [matplotlib.lines.Line2D([], [], linestyle="", marker="o", color=LAYOUT_COLORS[l],
                                       markeredgecolor="black", markeredgewidth=0.3,
                                       label=LAYOUT_SHORT[l]) for l in LAYOUTS]
    handles += [matplotlib.lines.Line2D([], [], linestyle="", marker=m, color="0.6",
                                        markeredgecolor="black", markeredgewidth=0.3,
                                        label="%s components" % SIZE_NAMES[n])
                for n, m in SIZE_MARKERS.items()]
    figure.legend(handles=handles, loc="upper center", ncol=4, fontsize=9, frameon=False,
                  bbox_to_anchor=(0.5, 0.975), title="colour: project layout; shape: size of the tree")
    figure.suptitle("qortree against two trees a host developer would write, measured side by side "
                    "(medians of the repetitions of one run)", fontsize=13, y=0.998)
    figure.subplots_adjust(top=0.9, bottom=0.05, left=0.15, right=0.985)
    figure.savefig(output, dpi=90)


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


def growth(times):
    """Exponent k of time proportional to n^k over 10^3..10^6, per layout."""
    print("\n### Growth with n (exponent k of time ∝ nᵏ, 10³ to 10⁶)\n")
    print("| operation | layout | library | (a) std::map | (c) abseil |")
    print("|---|---|---|---|---|")
    for op, title in OPERATIONS:
        for layout in (0, 1):
            cells = []
            for impl in ("Library", "Baseline", "Expert"):
                points = sorted((n, t) for (o, i, l, n), t in times.items()
                                if o == op and i == impl and l == layout)
                if len(points) < 3:
                    cells.append("-")
                    continue
                xs = [math.log(n) for n, _ in points]
                ys = [math.log(t) for _, t in points]
                mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
                k = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
                cells.append("%.2f" % k)
            print("| %s | %d | %s |" % (title, layout, " | ".join(cells)))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    context, times, counters = load(sys.argv[1])
    plot(times, sys.argv[2])
    print("results of %s, %s CPUs" % (context.get("date", "?"), context.get("num_cpus", "?")))
    tables(times, counters)
    targets(times)
    growth(times)


if __name__ == "__main__":
    main()
