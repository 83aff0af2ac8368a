#!/usr/bin/env bash
# Builds the differential fuzzer and the snapshot loader's fuzzer (clang,
# libFuzzer, ASan, UBSan) in their own build directory and runs each for a
# bounded time from a copy of its committed corpus, so that the corpora in the
# repository do not grow. Fails on a crash, a leak, a sanitizer report, a
# mismatch between the library and the model, or a snapshot that is neither
# loaded to a valid tree nor refused with the target untouched.
#
#   scripts/ci-fuzz.sh            # 60 seconds
#   QORTREE_FUZZ_SECONDS=600 scripts/ci-fuzz.sh
#   QORTREE_FUZZ_SNAPSHOT_SECONDS=30 (the default) bounds the snapshot run
set -euo pipefail
cd "$(dirname "$0")/.."

# libFuzzer and the sanitizer runtimes of clang are only recommended by it.
bash scripts/deps.sh clang libclang-rt-14-dev

build_dir="${QORTREE_FUZZ_BUILD_DIR:-build/fuzz}"
seconds="${QORTREE_FUZZ_SECONDS:-60}"
# A fixed seed keeps CI's run repeatable; longer campaigns pass another one
# (QORTREE_FUZZ_SEED=0 lets libFuzzer pick).
seed="${QORTREE_FUZZ_SEED:-1}"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DQORTREE_SHARED=OFF \
  -DQORTREE_BUILD_EXAMPLES=OFF \
  -DQORTREE_BUILD_FUZZER=ON \
  -DQORTREE_WERROR=ON \
  -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build_dir" -j 8 --target qortree_fuzz_tree qortree_fuzz_snapshot qortree_fuzz_undo

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/artifacts"

# fuzz NAME SECONDS MAX_LEN CORPUS: runs the fuzzer qortree_fuzz_NAME for
# SECONDS from a copy of the committed CORPUS, with inputs up to MAX_LEN bytes.
fuzz() {
  local name="$1" run_seconds="$2" max_len="$3" corpus="$4"
  mkdir -p "$work/$name-corpus"
  cp "$corpus"/* "$work/$name-corpus/"
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:malloc_context_size=4:quarantine_size_mb=64" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "$build_dir/tests/fuzz/qortree_fuzz_$name" \
    -max_total_time="$run_seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/$name-corpus"
}

echo "== fuzzing the tree against its model for ${seconds}s"
fuzz tree "$seconds" 4096 tests/fuzz/corpus

# The snapshot corpus: valid snapshots (the plant project as the example's
# qortree_snapshot_roundtrip writes it, an empty tree, one with an optional
# section) and broken ones (truncated, a flipped bit, a newer version, an
# unknown required section).
snapshot_seconds="${QORTREE_FUZZ_SNAPSHOT_SECONDS:-30}"
echo "== fuzzing the snapshot loader for ${snapshot_seconds}s"
fuzz snapshot "$snapshot_seconds" 8192 tests/fuzz/snapshot_corpus

# The undo journal against whole snapshots, from a few random seeds.
undo_seconds="${QORTREE_FUZZ_UNDO_SECONDS:-30}"
echo "== fuzzing the undo journal for ${undo_seconds}s"
fuzz undo "$undo_seconds" 2048 tests/fuzz/undo_corpus
