#!/usr/bin/env bash
# Configures (once) and builds the project into build/ (or $BRINDLECAST_BUILD_DIR),
# with BRINDLECAST_JOBS parallel jobs (default: every core).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # The programs' debug sections are compressed when linked: each test
  # program carries every library, and uncompressed they fill over ten
  # gigabytes. zstd costs the link little (zlib more than doubles it).
  cmake -S "$BRINDLECAST_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zstd" "$@"
fi
cmake --build "$BUILD_DIR" -j "${BRINDLECAST_JOBS:-$(nproc)}"
