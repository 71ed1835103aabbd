#!/usr/bin/env bash
# Two scene runs at once, the second started a second after the first, while
# it works: both pass, and each leaves nothing behind in the temporary folder.
#   two_runs.sh UI_SCENES SCENE...
# The scenes that write and move files need the test server of the
# environment (BRINDLECAST_TEST_HOST/PORT); without it the test is skipped.
set -uo pipefail
scenes_bin="$1"
shift
if [ -z "${BRINDLECAST_TEST_PORT:-}" ]; then
  echo "no test server in the environment" >&2
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
pids=()
for run in a b; do
  home="$work/home-$run"
  mkdir -p "$home/config" "$home/data" "$home/Documents"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_DOCUMENTS_DIR="$home/Documents" \
    TMPDIR="$work/tmp" timeout 400 "$scenes_bin" "$@" --out "$work/shots-$run" >"$work/$run.log" 2>&1 &
  pids+=($!)
  sleep 1
done
status=0
for i in 0 1; do
  run=$([ "$i" = 0 ] && echo a || echo b)
  wait "${pids[$i]}"
  code=$?
  if [ "$code" != 0 ]; then
    echo "run $run failed ($code; 124: did not end):" >&2
    grep -v 'propagateSizeHints\|^/' "$work/$run.log" >&2
    status=1
  fi
done
left="$(ls -A "$work/tmp")"
if [ -n "$left" ]; then
  echo "left in the temporary folder: $left" >&2
  status=1
fi
exit $status
