#!/usr/bin/env python3
"""Draws the benchmark results: the library's ratios with every target marked.

Usage: plot_bench.py RESULTS.json OUTPUT.png [BEFORE.json]

Reads the JSON that qortree_bench writes with --benchmark_out (medians of the
repetitions). Top, one row per operation: the library's time over baseline
(c)'s, over baseline (a)'s, and the exponent k of time ~ n^k from 10^3 to
10^6. Bottom: GetNode over the vector floor, a copy over a fill and the heap
bytes over (a)'s; heap blocks per component; the component map key's bytes
(when the run has a benchmark of them, see compare_bench.py). A dot per
layout (colour) and size (shape); each target is a green line, and the side
of it that misses the target is shaded red. Given the results of an earlier
run as BEFORE.json, its ratios are drawn as small grey-ringed circles beside
the dots, joined to them by a thin line.

The tables come from compare_bench.py. Needs matplotlib (Debian:
apt-get install -y python3-matplotlib).
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_bench import (LAYOUTS, LIMIT_A, LIMIT_BLOCKS, LIMIT_C, LIMIT_FLOOR,  # noqa: E402
                           LIMIT_HEAP_BYTES, LIMIT_KEY_BYTES, OLD_LIMIT_COPY, OPERATIONS, SIZE_NAMES,
                           growth_exponent, heap_counters, load, map_keys, tree_times)

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.lines
    import matplotlib.patches
    import matplotlib.pyplot as plt
    import matplotlib.ticker
except ImportError:
    sys.exit("matplotlib is missing: install it with `apt-get install -y python3-matplotlib`")

SIZE_MARKERS = {1000: "o", 10000: "s", 100000: "^", 1000000: "D"}
LAYOUT_COLORS = {0: "tab:blue", 1: "tab:orange", 2: "tab:green", 3: "tab:purple"}
LAYOUT_SHORT = {0: "0: sorted names, areas of 1 000",
                1: "1: shuffled names, 10 sources, all mapped",
                2: "2: one area of all components",
                3: "3: areas of 10, 10 sources"}
OFFSETS = {0: -0.27, 1: -0.09, 2: 0.09, 3: 0.27}
MISS = "#f6d5d5"
TARGET = "tab:green"


def ratio_points(times, op, over, divisor_op=None, impl="Library"):
    """{(layout, n): ratio} of the library's time over `over`'s for `op`."""
    out = {}
    for (o, i, l, n), t in times.items():
        if o == op and i == impl:
            other = times.get((divisor_op or o, over, l, n))
            if other:
                out[(l, n)] = t / other
    return out


def heap_points(heap, what):
    """{(layout, n): value}: the library's bytes over (a)'s, or its blocks."""
    out = {}
    for (impl, l, n), counters in heap.items():
        if impl != "Library":
            continue
        if what == "blocks":
            if "allocs_per_comp" in counters:
                out[(l, n)] = counters["allocs_per_comp"]
            continue
        a = heap.get(("Baseline", l, n), {}).get("live_bytes_per_comp")
        if a and "live_bytes_per_comp" in counters:
            out[(l, n)] = counters["live_bytes_per_comp"] / a
    return out


def mark_target(axis, y_low, y_high, limit, log=True, label=None, earlier=False):
    """The target as a green line over rows y_low..y_high, the side above it
    (a miss) shaded red. An earlier target is dashed and not shaded."""
    if not earlier:
        right = axis.get_xlim()[1]
        axis.fill_betweenx([y_low, y_high], limit, max(right, limit * (10 if log else 2)), color=MISS, alpha=0.75,
                           zorder=0.5, linewidth=0)
    axis.plot([limit, limit], [y_low, y_high], color=TARGET if not earlier else "0.5", linewidth=2,
              linestyle="--" if earlier else "-", zorder=2)
    if label:
        axis.annotate(label, (limit, y_low), xytext=(3, -2), textcoords="offset points", fontsize=8,
                      color=TARGET if not earlier else "0.4", va="top")


def log_axis(axis, values, limits):
    """A log x axis that spans the values and the targets, with plain labels."""
    found = [v for v in values if v and v > 0] + list(limits) + [1.0]
    low, high = min(found), max(found)
    axis.set_xscale("log")
    axis.set_xlim(low / 1.35, high * 1.35)
    axis.xaxis.set_major_locator(matplotlib.ticker.LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
    axis.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: "%g" % v))
    axis.xaxis.set_minor_locator(matplotlib.ticker.LogLocator(base=10, subs=(3.0, 4.0, 6.0, 7.0, 8.0, 9.0)))
    axis.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    axis.grid(axis="x", which="both", color="0.88", linewidth=0.5)


def dots(axis, rows, before_rows=None):
    """One row per dict {(layout, n): value}: a dot per layout and size; the
    run before (if any) as small grey-ringed circles joined to them."""
    for y, points in enumerate(rows):
        if y % 2 == 0:
            axis.axhspan(y - 0.5, y + 0.5, color="0.965", zorder=0)
        for (layout, n), value in points.items():
            row = y + OFFSETS.get(layout, 0)
            old = before_rows[y].get((layout, n)) if before_rows else None
            if old:
                axis.plot([old, value], [row, row], color="0.6", linewidth=0.6, zorder=2)
                axis.plot(old, row, "o", markersize=3.5, markerfacecolor="white", markeredgecolor="0.45",
                          markeredgewidth=0.6, zorder=2.5)
            axis.plot(value, row, SIZE_MARKERS.get(n, "o"), color=LAYOUT_COLORS.get(layout, "0.3"),
                      markersize=5.5, markeredgecolor="black", markeredgewidth=0.35, zorder=3)
    axis.set_ylim(len(rows) - 0.5, -0.5)


def ratio_panel(axis, times, before, over, limit, title, limit_text, labels=True):
    rows = [ratio_points(times, op, over) for op, _ in OPERATIONS]
    old = [ratio_points(before, op, over) for op, _ in OPERATIONS] if before else None
    values = [v for r in rows + (old or []) for v in r.values()]
    log_axis(axis, values, [limit])
    mark_target(axis, -0.5, len(rows) - 0.5, limit)
    dots(axis, rows, old)
    axis.axvline(1.0, color="black", linewidth=0.7, zorder=1)
    axis.set_yticks(range(len(rows)))
    axis.set_yticklabels([title for _, title in OPERATIONS] if labels else [], fontsize=9)
    axis.set_title(title, fontsize=11)
    axis.set_xlabel(limit_text, fontsize=9)


def growth_panel(axis, times):
    for y, (op, _) in enumerate(OPERATIONS):
        if y % 2 == 0:
            axis.axhspan(y - 0.5, y + 0.5, color="0.965", zorder=0)
        for layout in (0, 1):
            row = y + (layout - 0.5) * 0.3
            for impl, marker in (("Baseline", "+"), ("Expert", "x")):
                exponent = growth_exponent(times, op, layout, impl)
                if exponent is not None:
                    axis.plot(exponent, row, marker, color="0.45", markersize=5, zorder=2)
            exponent = growth_exponent(times, op, layout)
            if exponent is not None:
                axis.plot(exponent, row, "o", color=LAYOUT_COLORS[layout], markersize=5.5,
                          markeredgecolor="black", markeredgewidth=0.35, zorder=3)
    axis.axvline(1.0, color="black", linewidth=0.7)
    # n log n over 10^3..10^6 fits k = 1.10.
    axis.axvline(1.1, color="0.5", linewidth=1.5, linestyle="--")
    axis.set_ylim(len(OPERATIONS) - 0.5, -0.5)
    axis.set_yticks(range(len(OPERATIONS)))
    axis.set_yticklabels([])
    axis.set_title("growth of the time with n, 10³ to 10⁶\n(dots: library, layouts 0 and 1; grey +: (a), ×: (c))",
                   fontsize=10)
    axis.set_xlabel("exponent k of time ∝ nᵏ (0: constant, 1: linear; dashed: n log n)", fontsize=9)
    axis.grid(axis="x", color="0.88", linewidth=0.5)


def yardstick_panel(axis, times, heap, before, before_heap):
    """GetNode over the floor, copy over fill, heap bytes over (a)'s."""
    def rows_of(t, h):
        return [ratio_points(t, "GetNodeById", "VectorFloor"), ratio_points(t, "Copy", "Library", "Fill"),
                heap_points(h, "bytes")]

    rows = rows_of(times, heap)
    old = rows_of(before, before_heap) if before else None
    limits = [(LIMIT_FLOOR, "1.1", False), (OLD_LIMIT_COPY, "0.5 (earlier)", True), (LIMIT_HEAP_BYTES, "0.65", False)]
    log_axis(axis, [v for r in rows + (old or []) for v in r.values()], [x[0] for x in limits])
    for y, (limit, text, earlier) in enumerate(limits):
        mark_target(axis, y - 0.5, y + 0.5, limit, label=text, earlier=earlier)
    dots(axis, rows, old)
    axis.axvline(1.0, color="black", linewidth=0.7, zorder=1)
    axis.set_yticks(range(3))
    axis.set_yticklabels(["GetNode by id ÷ vector floor", "copy ÷ fill of the same tree",
                          "heap bytes per component ÷ (a)'s"], fontsize=9)
    axis.set_title("the library against its own yardsticks", fontsize=11)
    axis.set_xlabel("ratio; green: target (at most 1.1 × the floor; at most 0.65 × (a)'s bytes)", fontsize=9)


def linear_panel(axis, rows, labels, limit, title, xlabel, before_rows=None, unit=""):
    values = [v for r in rows + (before_rows or []) for v in r.values()] + [limit, 0]
    axis.set_xlim(0, max(values) * 1.12)
    mark_target(axis, -0.5, len(rows) - 0.5, limit, log=False, label="%g%s" % (limit, unit))
    dots(axis, rows, before_rows)
    axis.set_yticks(range(len(rows)))
    axis.set_yticklabels(labels, fontsize=9)
    axis.set_title(title, fontsize=11)
    axis.set_xlabel(xlabel, fontsize=9)
    axis.grid(axis="x", color="0.88", linewidth=0.5)


def key_rows(keys):
    """Per bytes_per_key counter of a map-key benchmark: {(None, None): bytes}."""
    labels, rows = [], []
    for (name, counter), value in sorted(keys.items()):
        if counter.endswith("bytes_per_key"):
            family, _, args = name.partition("/")
            label = args or (family[len("BM_"):] if family.startswith("BM_") else family)
            labels.append(label if counter == "bytes_per_key" else "%s %s" % (label, counter))
            rows.append({(None, None): value})
    return labels, rows


def plot(context, times, heap, keys, output, before=None):
    before_times, before_heap, before_keys = before or ({}, {}, {})
    figure = plt.figure(figsize=(19, 13))
    grid = figure.add_gridspec(2, 3, height_ratios=[len(OPERATIONS), 4.2], width_ratios=[1, 1, 0.75],
                               hspace=0.2, wspace=0.08, left=0.13, right=0.985, top=0.885, bottom=0.055)
    axis_c = figure.add_subplot(grid[0, 0])
    ratio_panel(axis_c, times, before_times, "Expert", LIMIT_C, "library time ÷ time of (c), the abseil tree",
                "below 1 (left): the library is faster; target: at most 1, red beyond")
    axis_a = figure.add_subplot(grid[0, 1])
    ratio_panel(axis_a, times, before_times, "Baseline", LIMIT_A,
                "library time ÷ time of (a), the std::map tree",
                "target: at most 0.67 (1.5 × as fast as (a)), red beyond", labels=False)
    growth_panel(figure.add_subplot(grid[0, 2]), times)

    bottom = grid[1, :].subgridspec(1, 3, width_ratios=[1.3, 0.8, 0.8], wspace=0.62)
    yardstick_panel(figure.add_subplot(bottom[0, 0]), times, heap, before_times, before_heap)
    blocks = [heap_points(heap, "blocks")]
    old_blocks = [heap_points(before_heap, "blocks")] if before else None
    linear_panel(figure.add_subplot(bottom[0, 1]), blocks, ["heap blocks\nper component"], LIMIT_BLOCKS,
                 "heap blocks per component (library)", "blocks; target: at most 5", old_blocks)
    axis = figure.add_subplot(bottom[0, 2])
    labels, rows = key_rows(keys)
    if rows:
        old_labels, old_rows = key_rows(before_keys)
        old = [dict(old_rows[old_labels.index(l)]) if l in old_labels else {} for l in labels] if before else None
        linear_panel(axis, rows, labels, LIMIT_KEY_BYTES, "component map key (one short text per list)",
                     "bytes per key; target: at most 96", old, unit=" B")
        axis.set_ylabel(", ".join(sorted({name.partition("/")[0] for name, _ in keys})), fontsize=8)
    else:
        axis.axis("off")
        axis.text(0.5, 0.5, "component map key:\nno benchmark of its bytes in this run\n"
                  "(BM_CompMapKey…, counter bytes_per_key;\ntarget: at most 96 bytes)",
                  ha="center", va="center", fontsize=9, color="0.35", transform=axis.transAxes)

    handles = [matplotlib.lines.Line2D([], [], linestyle="", marker="o", color=LAYOUT_COLORS[l],
                                       markeredgecolor="black", markeredgewidth=0.35, label=LAYOUT_SHORT[l])
               for l in LAYOUTS]
    handles += [matplotlib.lines.Line2D([], [], linestyle="", marker=m, color="0.7", markeredgecolor="black",
                                        markeredgewidth=0.35, label="%s components" % SIZE_NAMES[n])
                for n, m in SIZE_MARKERS.items()]
    handles.append(matplotlib.lines.Line2D([], [], color=TARGET, linewidth=2, label="target"))
    handles.append(matplotlib.patches.Patch(color=MISS, label="target missed"))
    if before:
        handles.append(matplotlib.lines.Line2D([], [], linestyle="-", color="0.6", linewidth=0.6, marker="o",
                                               markersize=3.5, markerfacecolor="white", markeredgecolor="0.45",
                                               label="the run before"))
    figure.legend(handles=handles, loc="upper center", ncol=6, fontsize=9, frameon=False,
                  bbox_to_anchor=(0.55, 0.965), title="colour: project layout; shape: size of the tree")
    load = ""
    if context.get("load_avg"):
        load = ", load average %.1f" % context["load_avg"][0]
        if context.get("load_avg_at_end"):
            load += " at the start, %.1f at the end" % context["load_avg_at_end"][0]
    figure.suptitle("qortree against two trees a host developer would write, measured side by side "
                    "(medians of the repetitions; run of %s%s)" % (context.get("date", "?")[:10], load),
                    fontsize=13, y=0.995)
    figure.savefig(output, dpi=90)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    context, runs = load(sys.argv[1])
    before = None
    if len(sys.argv) == 4:
        _, old = load(sys.argv[3])
        before = (tree_times(old), heap_counters(old), map_keys(old))
    plot(context, tree_times(runs), heap_counters(runs), map_keys(runs), sys.argv[2], before)
    print("drew %s" % sys.argv[2])


if __name__ == "__main__":
    main()
