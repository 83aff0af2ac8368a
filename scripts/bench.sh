#!/usr/bin/env bash
# Runs the benchmark suite: configures the release preset, builds the benchmark
# binary and the check run, runs the check (the library and baselines (a) and
# (c) must do the same observable work, or the comparison is void), runs the
# suite with JSON output into docs/bench/results.json, writes its tables with
# the targets to docs/bench/results.md (scripts/compare_bench.py) and plots
# docs/bench/time_per_op.png (scripts/plot_bench.py). Each benchmark runs
# three times, the runs of all benchmarks shuffled together so that a drift
# in the machine's speed falls on library and baseline alike, and the tables
# take the median, which keeps a busy machine's outliers out.
#
#   scripts/bench.sh [--compare BEFORE.json] [benchmark arguments...]
#
# --compare (or QORTREE_BENCH_BEFORE=BEFORE.json) names the results of an
# earlier run: the before/after table goes to docs/bench/compare.md and the
# plot shows the earlier ratios beside the new ones. Give a copy that lies
# outside docs/bench/results.json, which this run overwrites.
# Arguments go to the benchmark binary and come after the defaults, so they
# can override them (for example --benchmark_filter=GetNode to run a part, or
# --benchmark_repetitions=1 for a quick look).
set -euo pipefail
cd "$(dirname "$0")/.."
before="${QORTREE_BENCH_BEFORE:-}"
if [ "${1:-}" = "--compare" ]; then
  [ "$#" -ge 2 ] || { echo "--compare needs the results file of the earlier run" >&2; exit 2; }
  before="$2"
  shift 2
fi
if [ -n "$before" ] && [ ! -f "$before" ]; then
  echo "no results file $before" >&2
  exit 2
fi
if [ -n "$before" ] && [ "$(realpath "$before")" = "$(realpath -m docs/bench/results.json)" ]; then
  echo "$before is the file this run writes: copy it elsewhere first" >&2
  exit 2
fi

# abseil is for baseline (c); without it (c) and the check are skipped.
bash scripts/deps.sh python3-matplotlib libabsl-dev
cmake --preset release >/dev/null
cmake --build --preset release --target qortree_bench
if [ -e build/release/bench/CMakeFiles/qortree_bench_check.dir ]; then
  cmake --build --preset release --target qortree_bench_check
  build/release/bench/qortree_bench_check
else
  echo "abseil is missing: baseline (c) and the check run are skipped" >&2
fi
mkdir -p docs/bench
build/release/bench/qortree_bench \
  --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out=docs/bench/results.json --benchmark_out_format=json "$@"
# The run's context holds its start and the load then; add its end and the
# load at the end, which the tables give too.
python3 scripts/compare_bench.py --stamp-end docs/bench/results.json

python3 scripts/compare_bench.py docs/bench/results.json >docs/bench/results.md
plot_args=(docs/bench/results.json docs/bench/time_per_op.png)
if [ -n "$before" ]; then
  python3 scripts/compare_bench.py "$before" docs/bench/results.json >docs/bench/compare.md
  plot_args+=("$before")
  echo "tables: docs/bench/results.md; before and after: docs/bench/compare.md"
else
  echo "tables: docs/bench/results.md"
fi

# The plot needs matplotlib; Debian's package serves the system interpreter,
# which need not be the first python3 on the PATH.
for python in python3 /usr/bin/python3; do
  if command -v "$python" >/dev/null && "$python" -c 'import matplotlib' 2>/dev/null; then
    exec "$python" scripts/plot_bench.py "${plot_args[@]}"
  fi
done
echo "matplotlib is missing: install it (apt-get install -y python3-matplotlib), then run" >&2
echo "  python3 scripts/plot_bench.py ${plot_args[*]}" >&2
exit 1
