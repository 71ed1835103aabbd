#!/usr/bin/env bash
# Configures (once) and builds the project into build/ (or $BRINDLECAST_BUILD_DIR),
# with BRINDLECAST_JOBS parallel jobs (default: every core).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$BRINDLECAST_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$BUILD_DIR" -j "${BRINDLECAST_JOBS:-$(nproc)}"
