#!/usr/bin/env bash
# Builds the differential fuzzer (clang, libFuzzer, ASan, UBSan) in its own
# build directory and runs it for a bounded time from a copy of the committed
# corpus, so that the corpus in the repository does not grow. Fails on a
# crash, a sanitizer report or a mismatch between the library and the model.
#
#   scripts/ci-fuzz.sh            # 60 seconds
#   QORTREE_FUZZ_SECONDS=600 scripts/ci-fuzz.sh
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
cmake --build "$build_dir" --target qortree_fuzz_tree

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp tests/fuzz/corpus/* "$work/corpus/"

echo "== fuzzing the tree against its model for ${seconds}s"
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:malloc_context_size=4:quarantine_size_mb=64" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  "$build_dir/tests/fuzz/qortree_fuzz_tree" \
  -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus"
