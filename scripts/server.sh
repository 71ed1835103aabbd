#!/usr/bin/env bash
# Starts or stops a local FerretDB (MongoDB-compatible) server on loopback.
#   server.sh start NAME [--auth USER PASSWORD DATABASE]
#       starts an instance on a free port with a fresh data folder and prints
#       "PORT PID"; its files live in $RUN_DIR/NAME.
#   server.sh stop NAME
#   server.sh restart NAME
#       starts a stopped instance again on its port, with its data folder
#       and options, and prints "PORT PID".
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"
RUN_DIR="${BRINDLECAST_RUN_DIR:-$BUILD_DIR/servers}"

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

wait_ready() {  # port pid log
  for _ in $(seq 1 150); do
    if ! kill -0 "$2" 2>/dev/null; then
      echo "server.sh: FerretDB exited during start-up; its log:" >&2
      cat "$3" >&2
      return 1
    fi
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 0.5)" 2>/dev/null; then
      return 0
    fi
    sleep 0.2
  done
  echo "server.sh: FerretDB did not listen on port $1 within 30 s" >&2
  return 1
}

cmd="${1:-}"; name="${2:-}"
[ -n "$cmd" ] && [ -n "$name" ] || { echo "usage: server.sh start|stop|restart NAME [--auth USER PASSWORD DATABASE]" >&2; exit 2; }
dir="$RUN_DIR/$name"

case "$cmd" in
  start)
    [ -x "$FERRETDB_BIN" ] || { echo "server.sh: FerretDB is not installed; run scripts/setup.sh" >&2; exit 1; }
    if [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
      kill "$(cat "$dir/pid")" 2>/dev/null || true
    fi
    rm -rf "$dir"; mkdir -p "$dir/data" "$dir/state"
    port="$(free_port)"
    debug_port="$(free_port)"
    args=(--handler=sqlite "--sqlite-url=file:$dir/data/" "--state-dir=$dir/state"
          --telemetry=disable "--listen-addr=127.0.0.1:$port"
          "--debug-addr=127.0.0.1:$debug_port" --log-level=warn)
    if [ "${3:-}" = "--auth" ]; then
      args+=(--test-enable-new-auth "--setup-username=$4" "--setup-password=$5" "--setup-database=$6")
    fi
    printf '%s\0' "${args[@]}" >"$dir/args"
    nohup "$FERRETDB_BIN" "${args[@]}" >"$dir/log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" >"$dir/pid"; echo "$port" >"$dir/port"
    wait_ready "$port" "$pid" "$dir/log"
    echo "$port $pid"
    ;;
  restart)
    [ -f "$dir/args" ] || { echo "server.sh: no instance $name to restart" >&2; exit 1; }
    if [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
      echo "server.sh: instance $name is still running" >&2; exit 1
    fi
    mapfile -d '' args <"$dir/args"
    port="$(cat "$dir/port")"
    nohup "$FERRETDB_BIN" "${args[@]}" >>"$dir/log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" >"$dir/pid"
    wait_ready "$port" "$pid" "$dir/log"
    echo "$port $pid"
    ;;
  stop)
    if [ -f "$dir/pid" ]; then
      pid="$(cat "$dir/pid")"
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
      rm -f "$dir/pid"
    fi
    ;;
  *) echo "server.sh: unknown command $cmd" >&2; exit 2 ;;
esac
