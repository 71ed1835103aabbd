#!/usr/bin/env bash
# scripts/fuzz.sh [target] [seconds]
# Builds the libFuzzer targets with clang into a separate build tree
# (build-fuzz/, or $BRINDLECAST_FUZZ_BUILD_DIR) and runs tests/fuzz/<target>_fuzz
# for the given time (default: compound_file, 60 s) over a scratch copy of its
# seeds in tests/fuzz/corpus/<target>/. Exits non-zero on a finding; the input
# that triggered it is kept under build-fuzz/findings/<target>/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"

target="${1:-compound_file}"
seconds="${2:-60}"
FUZZ_DIR="${BRINDLECAST_FUZZ_BUILD_DIR:-$BRINDLECAST_ROOT/build-fuzz}"
seeds="$BRINDLECAST_ROOT/tests/fuzz/corpus/$target"

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "fuzz.sh: clang is missing (scripts/setup.sh installs clang and libclang-rt-14-dev)" >&2
  exit 2
fi
if [ ! -f "$BRINDLECAST_ROOT/tests/fuzz/${target}_fuzz.cpp" ]; then
  echo "fuzz.sh: no fuzz target tests/fuzz/${target}_fuzz.cpp" >&2
  exit 2
fi
if [ ! -f "$FUZZ_DIR/build.ninja" ]; then
  cmake -S "$BRINDLECAST_ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBRINDLECAST_FUZZ=ON \
    -DBRINDLECAST_TESTS=OFF -DBRINDLECAST_BENCH=OFF -DBRINDLECAST_GUI=OFF
fi
jobs="$(nproc)"
[ "$jobs" -gt 4 ] && jobs=4
cmake --build "$FUZZ_DIR" --target "${target}_fuzz" -j "$jobs"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/brindlecast-fuzz-$target.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/corpus"
if [ -d "$seeds" ]; then
  cp -r "$seeds/." "$scratch/corpus/"
fi
findings="$FUZZ_DIR/findings/$target"
mkdir -p "$findings"

echo "fuzz.sh: running ${target}_fuzz for $seconds s over $(ls "$scratch/corpus" | wc -l) seeds"
set +e
"$FUZZ_DIR/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$scratch/corpus"
rc=$?
set -e
if [ "$rc" -ne 0 ]; then
  echo "fuzz.sh: ${target}_fuzz found a fault (exit $rc); the input is kept in $findings/" >&2
  ls -l "$findings" >&2 || true
  exit "$rc"
fi
echo "fuzz.sh: ${target}_fuzz ran $seconds s without a finding"
