#!/usr/bin/env bash
# Runs the benchmark suite: configures the release preset, builds the benchmark
# binary and the check run, runs the check (the library and baselines (a) and
# (c) must do the same observable work, or the comparison is void), runs the
# suite with JSON output into docs/bench/results.json, and plots
# docs/bench/time_per_op.png from that file. Each benchmark runs four times,
# the runs of all benchmarks shuffled together so that a drift in the
# machine's speed falls on library and baseline alike, and the tables take
# the median, which keeps a busy machine's outliers out.
# Arguments go to the benchmark binary and come after the defaults, so they
# can override them (for example --benchmark_filter=GetNode to run a part, or
# --benchmark_repetitions=1 for a quick look).
set -euo pipefail
cd "$(dirname "$0")/.."
# abseil is for baseline (c); without it (c) and the check are skipped.
bash scripts/deps.sh python3-matplotlib libabsl-dev
cmake --preset release >/dev/null
cmake --build --preset release --target qortree_bench -j8
if [ -e build/release/bench/CMakeFiles/qortree_bench_check.dir ]; then
  cmake --build --preset release --target qortree_bench_check -j8
  build/release/bench/qortree_bench_check
else
  echo "abseil is missing: baseline (c) and the check run are skipped" >&2
fi
mkdir -p docs/bench
build/release/bench/qortree_bench \
  --benchmark_repetitions=4 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out=docs/bench/results.json --benchmark_out_format=json "$@"

# The plot needs matplotlib; Debian's package serves the system interpreter,
# which need not be the first python3 on the PATH.
for python in python3 /usr/bin/python3; do
  if command -v "$python" >/dev/null && "$python" -c 'import matplotlib' 2>/dev/null; then
    exec "$python" scripts/plot_bench.py docs/bench/results.json docs/bench/time_per_op.png
  fi
done
echo "matplotlib is missing: install it (apt-get install -y python3-matplotlib), then run" >&2
echo "  python3 scripts/plot_bench.py docs/bench/results.json docs/bench/time_per_op.png" >&2
exit 1
