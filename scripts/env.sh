# Shared settings of the project's scripts (sourced, not run).
BRINDLECAST_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TOOLS_DIR="${BRINDLECAST_TOOLS_DIR:-$HOME/.cache/brindlecast-tools}"
FERRETDB_VERSION="v1.24.2"
FERRETDB_BIN="$TOOLS_DIR/bin/ferretdb"
BUILD_DIR="${BRINDLECAST_BUILD_DIR:-$BRINDLECAST_ROOT/build}"
