# Shared settings of the project's scripts (sourced, not run).
BRINDLECAST_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TOOLS_DIR="${BRINDLECAST_TOOLS_DIR:-$HOME/.cache/brindlecast-tools}"
FERRETDB_VERSION="v1.24.2"
FERRETDB_BIN="$TOOLS_DIR/bin/ferretdb"
BUILD_DIR="${BRINDLECAST_BUILD_DIR:-$BRINDLECAST_ROOT/build}"
# Compiler cache paths relative to the checkout, so a clone in another folder
# (CI's) hits what earlier builds left.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$BRINDLECAST_ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
# Room for the normal, sanitizer and fuzz builds together, so that none
# evicts what another left for CI.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-15G}"
# Precompiled Qt headers stay cacheable.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
