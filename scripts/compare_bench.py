#!/usr/bin/env python3
"""Prints the benchmark results as Markdown tables with the targets, alone or
before and after a change.

Usage: compare_bench.py RESULTS.json
       compare_bench.py BEFORE.json AFTER.json
       compare_bench.py --into DOC.md BEFORE.json AFTER.json
       compare_bench.py --stamp-end RESULTS.json

Reads the JSON that qortree_bench writes with --benchmark_out (medians of the
repetitions; a benchmark run once counts as its own median). With one file:
per layout, operation and n the times of the library, of baseline (a) and of
baseline (c), both ratios and the targets each row misses. With two: the
library before and after, after / before, the same ratio of the two baselines
(the machine's drift between the runs), the ratios to (a) and (c) before and
after, and the targets each row misses after (the summary also gives after /
before divided by the geometric mean of the baselines' after / before, the
machine's drift between the runs taken out). Then the heap per component,
the component map key's bytes, the benchmarks outside the tree tables and a
summary of every target. --into writes the summary of the targets and the
tables (under a heading "Results of <date of AFTER>") into DOC.md, between
the lines <!-- compare_bench: targets --> and <!-- /compare_bench: targets -->,
and <!-- compare_bench: results --> and <!-- /compare_bench: results -->,
and a sentence on what the picture shows between <!-- compare_bench: picture -->
and <!-- /compare_bench: picture -->, if the document has those lines.
--stamp-end adds the time and the load average of now to the run's context
(date_at_end, load_avg_at_end), which the tables then give, and makes the
binary's path relative: scripts/bench.sh calls it right after the run.

Tree benchmarks are named BM_Op<Impl>/layout/n (the vector floor
BM_GetNodeById_VectorFloor/layout/n). The component map key's bytes come from
any benchmark whose name starts with BM_CompMapKey or that reports a counter
ending in bytes_per_key (with blocks_per_key beside it, if reported): every
such counter must stay at or below 96 bytes; without one the table is left
out.

Needs only the Python standard library (plot_bench.py draws the picture).
"""

import contextlib
import datetime
import io
import json
import math
import os
import re
import sys

TREE_NAME = re.compile(r"^BM_(?P<op>[A-Za-z]+)(?:<(?P<impl>\w+)>|_(?P<extra>[A-Za-z]+))?/(?P<layout>\d)/(?P<n>\d+)")
# What Google Benchmark appends to a run's name for its settings.
SETTINGS = re.compile(r"/(?:iterations:\d+|repeats:\d+|min_time:[\d.]+s?|manual_time|real_time)")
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
TITLES = dict(OPERATIONS)
SIZE_NAMES = {1000: "10³", 10000: "10⁴", 100000: "10⁵", 1000000: "10⁶", 10000000: "10⁷"}

# The targets. Time ratios are the library's time over the peer's, both from
# the same run; every operation of the tables has both time targets.
LIMIT_C = 1.0            # at least as fast as (c)
LIMIT_A = 0.67           # at least 1.5 times as fast as (a)
LIMIT_FLOOR = 1.1        # GetNode within 1.1 times the vector floor
LIMIT_HEAP_BYTES = 0.65  # heap bytes per component at most 0.65 times (a)'s
LIMIT_BLOCKS = 5.0       # at most 5 heap blocks per component
LIMIT_KEY_BYTES = 96.0   # a component map key with one short text per list
LIMIT_SLOWER = 1.10      # after / before above this: slower than before
OLD_LIMIT_COPY = 0.5     # an earlier target: a copy at most half a fill


def clean_name(entry):
    """The benchmark's name without its settings and aggregate suffix."""
    return SETTINGS.sub("", entry.get("run_name", entry["name"]))


def load(path):
    """{name: {"time": seconds, "counters": {...}, "cv": fraction or None}}
    and the run's context. Medians of repeated runs; single runs as they are."""
    with open(path) as handle:
        data = json.load(handle)
    runs = {}
    for entry in data["benchmarks"]:
        if entry.get("error_occurred"):
            continue
        name = clean_name(entry)
        kind = entry.get("aggregate_name") if entry.get("run_type") == "aggregate" else "single"
        if kind == "cv":
            runs.setdefault(name, {})["cv"] = entry["real_time"]
            continue
        if kind not in ("median", "single"):
            continue
        run = runs.setdefault(name, {})
        if kind == "single" and "time" in run and run.get("kind") == "median":
            continue
        run["kind"] = kind
        run["time"] = entry["real_time"] * TO_SECONDS[entry["time_unit"]]
        run["counters"] = {k: v for k, v in entry.items()
                           if isinstance(v, float) and k not in ("real_time", "cpu_time")}
    return data.get("context", {}), runs


def tree_times(runs):
    """{(op, impl, layout, n): seconds} of the tree benchmarks."""
    out = {}
    for name, run in runs.items():
        match = TREE_NAME.match(name)
        if match and "time" in run:
            impl = match.group("impl") or match.group("extra") or "Library"
            out[(match.group("op"), impl, int(match.group("layout")), int(match.group("n")))] = run["time"]
    return out


def heap_counters(runs):
    """{(impl, layout, n): counters} of BM_HeapPerComponent."""
    out = {}
    for name, run in runs.items():
        match = TREE_NAME.match(name)
        if match and match.group("op") == "HeapPerComponent":
            out[(match.group("impl") or "Library", int(match.group("layout")), int(match.group("n")))] = \
                run.get("counters", {})
    return out


def is_map_key(name, run):
    return name.startswith("BM_CompMapKey") or any(k.endswith("bytes_per_key") for k in run.get("counters", {}))


def map_keys(runs):
    """{(name, counter): value} of every bytes_per_key / blocks_per_key counter."""
    out = {}
    for name, run in runs.items():
        if is_map_key(name, run):
            for counter, value in run.get("counters", {}).items():
                if counter.endswith("bytes_per_key") or counter.endswith("blocks_per_key"):
                    out[(name, counter)] = value
    return out


def is_tree(name):
    match = TREE_NAME.match(name)
    return bool(match) and (match.group("op") in TITLES or match.group("op") == "HeapPerComponent")


def human(seconds):
    if seconds is None:
        return "-"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale or unit == "ns":
            return "%.3g %s" % (seconds / scale, unit)
    return str(seconds)


def div(a, b):
    return a / b if a is not None and b else None


def fmt(value, limit=None, digits=2):
    """A ratio, marked ✗ when it is above its limit."""
    if value is None:
        return "-"
    text = "%.*f" % (digits, value)
    if limit is None or value <= limit + 1e-12:
        return text
    if text == "%.*f" % (digits, limit):
        text = "%.*f" % (digits + 1, value)  # above the limit, not equal to it
    return text + " ✗"


def size(n):
    return SIZE_NAMES.get(n, str(n))


def place(layout, n):
    return "%d/%s" % (layout, size(n))


class Summary:
    """Every target with the ratios measured for it and the rows that miss it."""

    def __init__(self):
        self.rows = {}

    def add(self, target, label, where, value, limit, digits=2):
        """One measured row: `where` is its layout/n, or empty."""
        if value is None:
            return
        self.rows.setdefault((target, label), []).append((where, value, limit, digits))

    def misses(self, key):
        return ["%s: %s" % (where, fmt(value, limit, digits)[:-2]) if where else fmt(value, limit, digits)[:-2]
                for where, value, limit, digits in self.rows.get(key, []) if value > limit + 1e-12]

    def cell(self, key):
        """'low – high, met?' of one target's rows."""
        rows = self.rows.get(key)
        if not rows:
            return "-"
        values = [value for _, value, _, _ in rows]
        digits = rows[0][3]
        bad = len(self.misses(key))
        return "%s – %s: %s" % (fmt(min(values), None, digits), fmt(max(values), None, digits),
                                "yes" if not bad else "no (%d of %d)" % (bad, len(rows)))

    def print(self, before=None):
        """The table of targets; with the summary of the run before, both.
        (Its heading is one line, which --into leaves out.)"""
        order = {}
        for target, _ in self.rows:
            order.setdefault(target, len(order))
        keys = sorted(self.rows, key=lambda k: order[k[0]])
        print("\n### Targets\n")
        if before is None:
            print("| target | operation or measure | measured: met? | where not met (layout/n: value) |")
            print("|---|---|---|---|")
        else:
            print("| target | operation or measure | before: met? | after: met? | where not met after "
                  "(layout/n: value) |")
            print("|---|---|---|---|---|")
        for key in keys:
            earlier = " %s |" % before.cell(key) if before is not None else ""
            print("| %s | %s |%s %s | %s |" % (key[0], key[1], earlier, self.cell(key),
                                              ", ".join(self.misses(key)) or "-"))


def context_line(label, context):
    """When the run started (and ended), the machine and its load average
    (1, 5 and 15 minutes) at the start (and the end: scripts/bench.sh adds
    load_avg_at_end and date_at_end to the context)."""
    def loads(values):
        return " / ".join("%.1f" % x for x in values)

    text = "%s: %s, %s CPUs" % (label, context.get("date", "?").replace("T", " ")[:16],
                                context.get("num_cpus", "?"))
    if context.get("date_at_end"):
        text += " to %s" % context["date_at_end"].replace("T", " ")[:16]
    if context.get("load_avg"):
        text += "; load average %s at the start" % loads(context["load_avg"])
    if context.get("load_avg_at_end"):
        text += ", %s at the end" % loads(context["load_avg_at_end"])
    return text


def tree_tables(before, after, summary):
    """Per layout: each operation and n, the library (before and after), the
    baselines, the ratios; the rows' misses go to the summary."""
    both = after is not None
    now = after if both else before
    layouts = sorted({l for (_, _, l, _) in now})
    for layout in layouts:
        print("\n### Layout %d: %s\n" % (layout, LAYOUTS.get(layout, "")))
        if both:
            print("| operation | n | library before | library after | after / before | (a), (c) after / before "
                  "| lib / (a) before | lib / (a) after | lib / (c) before | lib / (c) after | not met after |")
            print("|---|---|---|---|---|---|---|---|---|---|---|")
        else:
            print("| operation | n | library | (a) std::map | (c) abseil | library / (a) | library / (c) | not met |")
            print("|---|---|---|---|---|---|---|---|")
        for op, title in OPERATIONS:
            for n in sorted({n for (o, i, l, n) in now if o == op and l == layout}):
                lib = now.get((op, "Library", layout, n))
                if lib is None:
                    continue
                a, c = now.get((op, "Baseline", layout, n)), now.get((op, "Expert", layout, n))
                ra, rc = div(lib, a), div(lib, c)
                misses = []
                summary.add("library / (c) ≤ %.2f" % LIMIT_C, title, place(layout, n), rc, LIMIT_C)
                summary.add("library / (a) ≤ %.2f" % LIMIT_A, title, place(layout, n), ra, LIMIT_A)
                if rc is not None and rc > LIMIT_C:
                    misses.append("(c)")
                if ra is not None and ra > LIMIT_A:
                    misses.append("(a)")
                if not both:
                    print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                        title, size(n), human(lib), human(a), human(c), fmt(ra, LIMIT_A), fmt(rc, LIMIT_C),
                        ", ".join(misses) or ""))
                    continue
                old = before.get((op, "Library", layout, n))
                old_a, old_c = before.get((op, "Baseline", layout, n)), before.get((op, "Expert", layout, n))
                change = div(lib, old)
                drift = [x for x in (div(a, old_a), div(c, old_c)) if x is not None]
                summary.add("nothing slower: after / before ≤ %.2f" % LIMIT_SLOWER, title, place(layout, n), change,
                            LIMIT_SLOWER)
                if change is not None and change > LIMIT_SLOWER:
                    misses.append("slower")
                if change is not None and drift:
                    # The baselines' code is the same in both runs: their change is the machine's.
                    machine = math.exp(sum(math.log(x) for x in drift) / len(drift))
                    summary.add("slower beyond the machine's drift: after / before ÷ the peers' "
                                "≤ %.2f" % LIMIT_SLOWER, title, place(layout, n), change / machine, LIMIT_SLOWER)
                print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                    title, size(n), human(old), human(lib), fmt(change, LIMIT_SLOWER),
                    ", ".join("%.2f" % x for x in drift) or "-",
                    fmt(div(old, old_a), LIMIT_A), fmt(ra, LIMIT_A), fmt(div(old, old_c), LIMIT_C),
                    fmt(rc, LIMIT_C), ", ".join(misses)))
        floor_rows(before, after, layout, summary)


def floor_rows(before, after, layout, summary):
    """GetNode over the vector floor, after the layout's table."""
    now = after if after is not None else before
    sizes = sorted({n for (o, i, l, n) in now if o == "GetNodeById" and i == "VectorFloor" and l == layout})
    if not sizes:
        return
    print("\n| GetNode / vector floor, layout %d | n | library | floor | %slibrary / floor |" % (
        layout, "before: library / floor | after: " if after is not None else ""))
    print("|---|---|---|---|---|%s" % ("---|" if after is not None else ""))
    for n in sizes:
        lib = now.get(("GetNodeById", "Library", layout, n))
        floor = now.get(("GetNodeById", "VectorFloor", layout, n))
        ratio = div(lib, floor)
        summary.add("GetNode / vector floor ≤ %.1f" % LIMIT_FLOOR, "GetNode", place(layout, n), ratio, LIMIT_FLOOR)
        earlier = ""
        if after is not None:
            earlier = "%s | " % fmt(div(before.get(("GetNodeById", "Library", layout, n)),
                                        before.get(("GetNodeById", "VectorFloor", layout, n))), LIMIT_FLOOR)
        print("| | %s | %s | %s | %s%s |" % (size(n), human(lib), human(floor), earlier, fmt(ratio, LIMIT_FLOOR)))


def heap_table(before, after, summary):
    now = after if after is not None else before
    rows = sorted(k for k in now if k[0] == "Library")
    if not rows:
        return
    print("\n### Heap per component (after filling)\n")

    def cells(table, layout, n):
        lib = table.get(("Library", layout, n), {})
        a = table.get(("Baseline", layout, n), {})
        c = table.get(("Expert", layout, n), {})
        return lib, a, c

    if after is None:
        print("| layout | n | library bytes | blocks | (a) bytes | blocks | (c) bytes | blocks "
              "| library / (a) bytes | library / (c) bytes |")
        print("|---|---|---|---|---|---|---|---|---|---|")
    else:
        print("| layout | n | library bytes before | after | blocks before | after | (a) bytes "
              "| library / (a) bytes before | after | library / (c) bytes after |")
        print("|---|---|---|---|---|---|---|---|---|---|")
    for _, layout, n in rows:
        lib, a, c = cells(now, layout, n)
        bytes_, blocks = lib.get("live_bytes_per_comp"), lib.get("allocs_per_comp")
        ratio_a = div(bytes_, a.get("live_bytes_per_comp"))
        ratio_c = div(bytes_, c.get("live_bytes_per_comp"))
        summary.add("heap bytes library / (a) ≤ %.2f" % LIMIT_HEAP_BYTES, "heap", place(layout, n), ratio_a,
                    LIMIT_HEAP_BYTES)
        summary.add("heap blocks per component ≤ %g" % LIMIT_BLOCKS, "blocks", place(layout, n), blocks, LIMIT_BLOCKS,
                    digits=1)
        if after is None:
            print("| %d | %s | %.0f | %s | %.0f | %.1f | %.0f | %.1f | %s | %s |" % (
                layout, size(n), bytes_ or 0, fmt(blocks, LIMIT_BLOCKS, 1), a.get("live_bytes_per_comp", 0),
                a.get("allocs_per_comp", 0), c.get("live_bytes_per_comp", 0), c.get("allocs_per_comp", 0),
                fmt(ratio_a, LIMIT_HEAP_BYTES), fmt(ratio_c)))
            continue
        old, old_a, _ = cells(before, layout, n)
        old_bytes = old.get("live_bytes_per_comp")
        summary.add("nothing bigger: heap bytes after / before ≤ %.2f" % LIMIT_SLOWER, "heap", place(layout, n),
                    div(bytes_, old_bytes), LIMIT_SLOWER)
        print("| %d | %s | %s | %.0f | %s | %s | %.0f | %s | %s | %s |" % (
            layout, size(n), "%.0f" % old_bytes if old_bytes else "-", bytes_ or 0,
            fmt(old.get("allocs_per_comp"), LIMIT_BLOCKS, 1), fmt(blocks, LIMIT_BLOCKS, 1),
            a.get("live_bytes_per_comp", 0), fmt(div(old_bytes, old_a.get("live_bytes_per_comp")), LIMIT_HEAP_BYTES),
            fmt(ratio_a, LIMIT_HEAP_BYTES), fmt(ratio_c)))


def key_table(before, after, summary):
    """One row per map-key benchmark: each of its per-key counters."""
    now = after if after is not None else before
    if not now:
        return
    names = sorted({name for name, _ in now})
    counters = sorted({counter for _, counter in now}, key=lambda c: (not c.endswith("bytes_per_key"), c))
    print("\n### Component map key (one short text in each list)\n")
    heads = ["%s%s" % (c, " before | after" if after is not None else "") for c in counters]
    print("| benchmark | %s |" % " | ".join(heads))
    print("|---|%s" % ("---|" * (len(counters) * (2 if after is not None else 1))))
    for name in names:
        cells = []
        for counter in counters:
            value = now.get((name, counter))
            limit = LIMIT_KEY_BYTES if counter.endswith("bytes_per_key") else None
            if limit is not None:
                family, _, args = name.partition("/")
                summary.add("component map key ≤ %g bytes" % LIMIT_KEY_BYTES, "%s %s" % (family, counter), args,
                            value, limit, digits=0)
            if after is not None:
                cells.append(fmt(before.get((name, counter)), limit, 1))
            cells.append(fmt(value, limit, 1))
        print("| %s | %s |" % (name, " | ".join(cells)))


def other_table(before, after, summary):
    """Every benchmark outside the tree tables: time, and its counters."""
    now = after if after is not None else before
    names = sorted(n for n in now if not is_tree(n) and not is_map_key(n, now[n]))
    if not names:
        return
    print("\n### Other benchmarks\n")
    if after is None:
        print("| benchmark | time | counters |")
        print("|---|---|---|")
    else:
        print("| benchmark | before | after | after / before | counters before → after |")
        print("|---|---|---|---|---|")
    for name in names:
        run = now[name]
        counters = run.get("counters", {})
        if after is None:
            print("| %s | %s | %s |" % (name, human(run.get("time")),
                                        ", ".join("%s %.4g" % kv for kv in sorted(counters.items()))))
            continue
        old = before.get(name, {})
        change = div(run.get("time"), old.get("time"))
        # A run of one iteration that reports counters measures memory, not time.
        timed = not (counters and run.get("kind") == "single")
        family, _, args = name.partition("/")
        if timed:
            summary.add("nothing slower: after / before ≤ %.2f" % LIMIT_SLOWER, family, args, change, LIMIT_SLOWER)
        for k, v in sorted(counters.items()):
            if any(word in k for word in ("bytes", "allocs", "blocks")):
                summary.add("nothing bigger: after / before ≤ %.2f" % LIMIT_SLOWER, "%s %s" % (family, k), args,
                            div(v, old.get("counters", {}).get(k)), LIMIT_SLOWER)
        moved = ", ".join("%s %s → %.4g" % (k, "%.4g" % old["counters"][k] if k in old.get("counters", {}) else "-", v)
                          for k, v in sorted(counters.items()))
        print("| %s | %s | %s | %s | %s |" % (name, human(old.get("time")), human(run.get("time")),
                                              fmt(change, LIMIT_SLOWER if timed else None), moved))


def growth_exponent(times, op, layout, impl="Library"):
    """Slope of log time against log n over the sizes measured (1: linear)."""
    points = sorted((n, t) for (o, i, l, n), t in times.items() if o == op and i == impl and l == layout)
    if len(points) < 3:
        return None
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def growth_table(before, after):
    """Exponent k of time proportional to n^k over the sizes of layouts 0 and 1."""
    now = after if after is not None else before
    rows = []
    for op, title in OPERATIONS:
        for layout in (0, 1):
            cells = [growth_exponent(now, op, layout, impl) for impl in ("Library", "Baseline", "Expert")]
            if after is not None:
                cells.insert(0, growth_exponent(before, op, layout))
            if any(c is not None for c in cells):
                rows.append("| %s | %d | %s |" % (title, layout, " | ".join(fmt(c) for c in cells)))
    if not rows:
        return
    print("\n### Growth with n (exponent k of time ∝ nᵏ, 10³ to 10⁶; n log n fits 1.10)\n")
    print("| operation | layout | %slibrary | (a) std::map | (c) abseil |" % (
        "library before | after: " if after is not None else ""))
    print("|---|---|---|---|---|%s" % ("---|" if after is not None else ""))
    print("\n".join(rows))


def noise(runs):
    """The median coefficient of variation of the library's tree rows."""
    cvs = sorted(r["cv"] for name, r in runs.items() if "cv" in r and is_tree(name) and "<Library>" in name)
    return cvs[len(cvs) // 2] if cvs else None


def capture(function, *args):
    """What `function` prints, as a string."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        function(*args)
    return out.getvalue()


def report(before_path, after_path=None):
    """(the run's header, the table of targets, the other tables) as Markdown."""
    before_context, before = load(before_path)
    after_context, after = load(after_path) if after_path else (None, None)
    lines = []
    if after is None:
        lines.append(context_line("Results", before_context))
    else:
        lines.append(context_line("Before", before_context) + "  ")
        lines.append(context_line("After", after_context))
    cvs = ["%s%.1f %%" % (label, 100 * cv) for label, cv in (
        ("before " if after is not None else "", noise(before)),
        ("after ", noise(after) if after is not None else None)) if cv is not None]
    if cvs:
        lines.append("\nMedian coefficient of variation of the library's tree rows over the repetitions: %s." %
                     ", ".join(cvs))
    lines.append("\nRatios are the library's time over the peer's, from the same run; ✗ marks a value above "
                 "its target.")
    summary = Summary()

    def all_tables(old, new, into):
        tree_tables(tree_times(old), tree_times(new) if new is not None else None, into)
        heap_table(heap_counters(old), heap_counters(new) if new is not None else None, into)
        key_table(map_keys(old), map_keys(new) if new is not None else None, into)
        growth_table(tree_times(old), tree_times(new) if new is not None else None)
        other_table(old, new, into)

    tables = capture(all_tables, before, after, summary)
    earlier = None
    if after is not None:
        earlier = Summary()
        capture(all_tables, before, None, earlier)
        # Like for like: the run before on the rows the run after measured.
        for key, rows in list(earlier.rows.items()):
            measured = {where for where, _, _, _ in summary.rows.get(key, [])}
            earlier.rows[key] = [row for row in rows if row[0] in measured]
    return "\n".join(lines) + "\n", capture(summary.print, earlier), tables, after_context or before_context


def replace_between(text, name, content):
    """The text with what lies between the lines <!-- name --> and
    <!-- /name --> replaced (marks that stand on lines of their own)."""
    begin = re.search(r"^<!-- %s -->\n" % re.escape(name), text, re.M)
    end = re.search(r"^<!-- /%s -->$" % re.escape(name), text, re.M)
    if not begin or not end or end.start() < begin.end():
        sys.exit("no lines <!-- %s --> ... <!-- /%s --> in the document" % (name, name))
    return text[:begin.end()] + content.strip("\n") + "\n" + text[end.start():]


def stamp_end(path):
    """Adds the time and the load average of now to the run's context."""
    with open(path) as handle:
        results = json.load(handle)
    results["context"]["date_at_end"] = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
    results["context"]["load_avg_at_end"] = list(os.getloadavg())
    # The figures get committed: no path of the machine that made them.
    executable = results["context"].get("executable", "")
    if os.path.isabs(executable):
        inside = os.path.commonpath([executable, os.getcwd()]) == os.getcwd()
        results["context"]["executable"] = os.path.relpath(executable) if inside else os.path.basename(executable)
    with open(path, "w") as handle:
        json.dump(results, handle, indent=2)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--stamp-end"] and len(args) == 2:
        stamp_end(args[1])
        return
    into = None
    if args[:1] == ["--into"] and len(args) >= 2:
        into, args = args[1], args[2:]
    if len(args) not in (1, 2) or (into and len(args) != 2):
        sys.exit(__doc__)
    header, targets, tables, context = report(*args)
    if into is None:
        print(header + targets + tables, end="")
        return
    with open(into) as handle:
        text = handle.read()
    date = context.get("date", "?")[:10]
    text = replace_between(text, "compare_bench: targets", targets.replace("\n### Targets\n", "", 1))
    text = replace_between(text, "compare_bench: results", "## Results of %s\n\n%s%s" % (date, header, tables))
    if "<!-- compare_bench: picture -->" in text:
        text = replace_between(text, "compare_bench: picture", (
            "The picture shows the run of %s, the [run before this round](#before-the-library-before-this-round)\n"
            "beside it (`scripts/bench.sh --compare docs/bench/results-before.json`).") % date)
    with open(into, "w") as handle:
        handle.write(text)
    print("filled the targets and the results of %s into %s" % (date, into))


if __name__ == "__main__":
    main()
