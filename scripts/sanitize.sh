#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (or $BRINDLECAST_ASAN_BUILD_DIR), without benchmarks, and runs the unit,
# server and gui tests there (the windows offscreen) against servers of their
# own, as scripts/test.sh does. Any sanitizer report fails its test; leaks
# that are Qt's own are suppressed by lsan-qt.supp beside this script.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"

export BRINDLECAST_BUILD_DIR="${BRINDLECAST_ASAN_BUILD_DIR:-$BRINDLECAST_ROOT/build-asan}"
cache="$BRINDLECAST_BUILD_DIR/CMakeCache.txt"
if [ ! -f "$BRINDLECAST_BUILD_DIR/build.ninja" ] || ! grep -q '^BRINDLECAST_GUI:BOOL=ON' "$cache"; then
  # -O1 with line tables only: the sanitizers find the same faults and report
  # file and line, and the build takes about half the time of -O2 -g. The
  # programs' line tables are compressed and their relative relocations
  # packed when linked: each test program carries every library with the
  # sanitizers' data, and they would fill gigabytes of disk.
  cmake -S "$BRINDLECAST_ROOT" -B "$BRINDLECAST_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib -Wl,-z,pack-relative-relocs" \
    -DBRINDLECAST_SANITIZE=ON -DBRINDLECAST_BENCH=OFF -DBRINDLECAST_GUI=ON
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/lsan-qt.supp:print_suppressions=0"
exec bash "$here/test.sh" -L 'unit|server|gui' "$@"
