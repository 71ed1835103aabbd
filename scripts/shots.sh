#!/usr/bin/env bash
# Screenshots of windows as a user sees them: runs the scene driver under a
# virtual X server (xvfb-run, 1280x800) and writes one PNG per window into
# $BRINDLECAST_BUILD_DIR/shots/SCENE/. The driver fails when a control of a
# window's name-sweep entry has no size, lies outside its window or covers a
# label beside it, or when a window leaves the screen.
#   scripts/shots.sh pages [SCENE...]
# Other screens and scales:
#   BRINDLECAST_SHOTS_SCREEN=1024x768 scripts/shots.sh opening pages
#   QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=144 scripts/shots.sh pages
# (BRINDLECAST_SHOTS_OUT names the folder under the build, default "shots").
# Scenes that need MongoDB get the local server, started and stopped here as
# scripts/test.sh does.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"
if [ "$#" -eq 0 ]; then
  echo "usage: $0 SCENE... (or --all)" >&2
  exit 2
fi
cmake --build "$BUILD_DIR" --target ui_scenes
out="$BUILD_DIR/${BRINDLECAST_SHOTS_OUT:-shots}"
screen="${BRINDLECAST_SHOTS_SCREEN:-1280x800}"
mkdir -p "$out"

home="$(mktemp -d)"
server_started=0
cleanup() {
  if [ "$server_started" = 1 ]; then bash "$here/server.sh" stop shots || true; fi
  rm -rf "$home"
}
trap cleanup EXIT

needs_server=0
for scene in "$@"; do
  case "$scene" in
    --all|*server*|main-pages|main-window|shell-dialogs|wizard-*|batch-scheduling|other-kinds) needs_server=1 ;;
  esac
done
if [ "$needs_server" = 1 ]; then
  export BRINDLECAST_RUN_DIR="$BUILD_DIR/servers"
  read -r port _ < <(bash "$here/server.sh" start shots)
  server_started=1
  export BRINDLECAST_TEST_HOST=127.0.0.1 BRINDLECAST_TEST_PORT="$port"
fi

# Each run gets its own home, so recent lists and settings start empty; a
# scene that starts a server of its own still finds the tools.
export BRINDLECAST_TOOLS_DIR="$TOOLS_DIR"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_DOCUMENTS_DIR="$home/Documents" \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24 -dpi 96" \
  "$BUILD_DIR/tests/ui_scenes" "$@" --out "$out"
