#!/usr/bin/env bash
# scripts/fuzz.sh [target] [seconds]
#   Builds the libFuzzer targets with clang into a separate build tree
#   (build-fuzz/, or $BRINDLECAST_FUZZ_BUILD_DIR) and runs tests/fuzz/<target>_fuzz
#   for the given time (default: compound_file, 60 s) over a scratch copy of
#   its seeds in tests/fuzz/corpus/<target>/.
# scripts/fuzz.sh all [--deadline EPOCH] [--seconds N] [--floor N]
#   Builds every target and runs them two at a time: each for N seconds, or
#   for an equal share of the time left until EPOCH (never less than the
#   floor, default 30 s). Prints each target's executions per second.
# Every run stops at a crash, a sanitizer report, an input that takes more
# than 10 s or a process past 2048 MB; the script then names the input, prints
# its bytes in base64 and exits non-zero. The input is kept under
# build-fuzz/findings/<target>/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"

FUZZ_DIR="${BRINDLECAST_FUZZ_BUILD_DIR:-$BRINDLECAST_ROOT/build-fuzz}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "fuzz.sh: clang is missing (scripts/setup.sh installs clang and libclang-rt-14-dev)" >&2
  exit 2
fi

all_targets() {
  (cd "$BRINDLECAST_ROOT/tests/fuzz" && ls ./*_fuzz.cpp | sed -e 's|^\./||' -e 's|_fuzz\.cpp$||')
}

build_targets() {  # target...
  if [ ! -f "$FUZZ_DIR/build.ninja" ]; then
    # Only the libraries the targets link are built: no tests, benchmarks or windows.
    # -O1 with line tables only, as the sanitizer build: findings name file and line.
    cmake -S "$BRINDLECAST_ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBRINDLECAST_FUZZ=ON \
      -DBRINDLECAST_TESTS=OFF -DBRINDLECAST_BENCH=OFF -DBRINDLECAST_GUI=OFF
  fi
  local names=()
  for t in "$@"; do names+=("${t}_fuzz"); done
  cmake --build "$FUZZ_DIR" --target "${names[@]}" -j "$(nproc)"
}

# Runs one target for the given seconds; its output goes to the log file.
run_target() {  # target seconds log
  local target="$1" seconds="$2" log="$3"
  local seeds="$BRINDLECAST_ROOT/tests/fuzz/corpus/$target"
  local scratch findings rc
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/brindlecast-fuzz-$target.XXXXXX")"
  mkdir -p "$scratch/corpus"
  [ -d "$seeds" ] && cp -r "$seeds/." "$scratch/corpus/"
  findings="$FUZZ_DIR/findings/$target"
  rm -rf "$findings"; mkdir -p "$findings"
  set +e
  (cd "$scratch" && "$FUZZ_DIR/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
     -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$scratch/corpus") >"$log" 2>&1
  rc=$?
  set -e
  rm -rf "$scratch"
  return "$rc"
}

report() {  # target rc log
  local target="$1" rc="$2" log="$3"
  local execs
  execs="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  if [ "$rc" -eq 0 ]; then
    echo "fuzz.sh: ${target}: no finding, ${execs:-?} executions per second," \
         "$(ls "$BRINDLECAST_ROOT/tests/fuzz/corpus/$target" 2>/dev/null | wc -l) seeds"
    return 0
  fi
  echo "fuzz.sh: ${target}_fuzz found a fault (exit $rc); the end of its output:" >&2
  tail -n 60 "$log" >&2
  for f in "$FUZZ_DIR/findings/$target"/*; do
    [ -f "$f" ] || continue
    echo "fuzz.sh: input $f ($(stat -c %s "$f") bytes), base64:" >&2
    base64 -w 76 "$f" >&2
  done
  return "$rc"
}

if [ "${1:-}" != "all" ]; then
  target="${1:-compound_file}"
  seconds="${2:-60}"
  if [ ! -f "$BRINDLECAST_ROOT/tests/fuzz/${target}_fuzz.cpp" ]; then
    echo "fuzz.sh: no fuzz target tests/fuzz/${target}_fuzz.cpp" >&2
    exit 2
  fi
  build_targets "$target"
  mkdir -p "$FUZZ_DIR/logs"
  log="$FUZZ_DIR/logs/$target.log"
  echo "fuzz.sh: running ${target}_fuzz for $seconds s"
  rc=0
  run_target "$target" "$seconds" "$log" || rc=$?
  report "$target" "$rc" "$log"
  exit "$rc"
fi

shift
deadline=""; seconds=""; floor=30
while [ $# -gt 0 ]; do
  case "$1" in
    --deadline) deadline="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --floor) floor="$2"; shift 2 ;;
    *) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
mapfile -t targets < <(all_targets)
build_targets "${targets[@]}"
if [ -z "$seconds" ]; then
  if [ -n "$deadline" ]; then
    # Two at a time: the rounds of (at most) two share the time left.
    left=$(( deadline - $(date +%s) ))
    seconds=$(( left / ((${#targets[@]} + 1) / 2) ))
  else
    seconds=60
  fi
  [ "$seconds" -lt "$floor" ] && seconds="$floor"
fi
echo "fuzz.sh: ${#targets[@]} targets, $seconds s each, two at a time"
mkdir -p "$FUZZ_DIR/logs"
declare -A pids=()
failed=0
finish_one() {
  local done_pid rc=0
  wait -n -p done_pid "${!pids[@]}" || rc=$?
  local target="${pids[$done_pid]}"
  unset "pids[$done_pid]"
  report "$target" "$rc" "$FUZZ_DIR/logs/$target.log" || failed=1
}
for target in "${targets[@]}"; do
  [ "${#pids[@]}" -ge 2 ] && finish_one
  run_target "$target" "$seconds" "$FUZZ_DIR/logs/$target.log" &
  pids[$!]="$target"
done
while [ "${#pids[@]}" -gt 0 ]; do finish_one; done
exit "$failed"
