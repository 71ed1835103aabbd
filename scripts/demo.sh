#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts a local MongoDB-compatible
# server (unless one is named), and runs five saved sessions from the command
# line: a CSV file into one collection, a folder of TSV/TXT files into one
# collection, the same folder into one collection per file, both sheets of
# an XLS workbook into one collection, and both sheets of an XLSX workbook
# into one collection. Then it shows
# what landed in each collection and where the logs are, and stops the server
# it started.
#
#   scripts/demo.sh [--host HOST --port PORT] [--database NAME]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"

host=""; port=""; database="brindlecast_demo"
while [ $# -gt 0 ]; do
  case "$1" in
    --host) host="${2:?--host needs a value}"; shift 2 ;;
    --port) port="${2:?--port needs a value}"; shift 2 ;;
    --database) database="${2:?--database needs a value}"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [ -n "$host" ] && [ -z "$port" ]; then port=27017; fi
if [ -n "$port" ] && [ -z "$host" ]; then host=127.0.0.1; fi

say() { printf '\n== %s\n' "$*"; }

say "Setting up (only what is missing is installed)"
bash "$here/setup.sh"
say "Building"
mkdir -p "$BUILD_DIR"
if ! bash "$here/build.sh" >"$BUILD_DIR/demo-build.log" 2>&1; then
  # The demo needs only the program; a failing test or benchmark target
  # elsewhere in the tree need not stop it.
  echo "The full build failed (see $BUILD_DIR/demo-build.log); building the program alone."
  cmake --build "$BUILD_DIR" --target brindlecast
fi
exe="$BUILD_DIR/app/brindlecast"
[ -x "$exe" ] || { echo "demo.sh: $exe was not built" >&2; exit 1; }

server_name="demo-$$"
started=""
stop_server() {
  if [ -n "$started" ]; then
    bash "$here/server.sh" stop "$server_name" >/dev/null 2>&1 || true
    echo "Stopped the demo server."
  fi
}
trap stop_server EXIT

if [ -z "$host" ]; then
  say "Starting a local server"
  read -r port _pid < <(bash "$here/server.sh" start "$server_name")
  host=127.0.0.1
  started=1
  echo "Listening on $host:$port"
fi

demo_dir="$BUILD_DIR/demo"
data_dir="$demo_dir/data"
run_dir="$demo_dir/runs"
rm -rf "$data_dir" "$run_dir"
mkdir -p "$demo_dir" "$run_dir"
cp -R "$BRINDLECAST_ROOT/demo/data" "$data_dir"

render() {  # template -> session file with absolute paths and the server
  sed -e "s|@DATA_DIR@|$data_dir|g" -e "s|@RUN_DIR@|$run_dir|g" \
      -e "s|@HOST@|$host|g" -e "s|@PORT@|$port|g" -e "s|@DATABASE@|$database|g" \
      "$BRINDLECAST_ROOT/demo/$1.in" >"$demo_dir/$1"
}

run_session() {  # session file name, what it does
  local session="$demo_dir/$1" log="$run_dir/${1%.*}.run.log" status=0
  say "$2"
  echo "  $exe session=$session logfile=$log"
  "$exe" "session=$session" "logfile=$log" || status=$?
  case "$status" in
    0) echo "  exit status 0: every item succeeded" ;;
    2) echo "  exit status 2: some rows or items failed (see the run log)" ;;
    *) echo "  exit status $status: the run did not start (see the run log)" ;;
  esac
  echo "  run log: $log"
}

render orders.mlf
render stations_one.mlm
render stations_each.mla
render people.mlf
render products.mlf

run_session orders.mlf "1. A CSV file into the collection 'orders'"
run_session stations_one.mlm "2. A folder of TSV/TXT files into the collection 'station_readings'"
run_session stations_each.mla "3. The same folder into one collection per file"
run_session people.mlf "4. Both sheets of an XLS workbook into the collection 'people'"
run_session products.mlf "5. Both sheets of an XLSX workbook into the collection 'products'"

say "What is in the database '$database' now"
python3 - "$host" "$port" "$database" <<'PY'
import datetime
import sys
from pymongo import MongoClient
host, port, db_name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
client = MongoClient(host, port, serverSelectionTimeoutMS=5000, directConnection=True)
db = client[db_name]
for name in ["orders", "station_readings", "harbour", "north", "south", "people", "products"]:
    coll = db[name]
    count = coll.count_documents({})
    doc = coll.find_one({}, {"_id": 0})
    print(f"  {name}: {count} documents")
    if doc is not None:
        def show(v):
            if isinstance(v, datetime.datetime):
                return "ISODate(" + v.strftime("%Y-%m-%d") + ")"
            return repr(v)
        shown = ", ".join(f"{k}: {show(v)}" for k, v in doc.items())
        print(f"    e.g. {{{shown}}}")
client.close()
PY

say "Files"
for log in "$run_dir"/*.run.log; do echo "  run log:       $log"; done
for bad in "$data_dir"/orders_bad.*; do
  case "$bad" in *.bak) continue ;; esac
  [ -e "$bad" ] || continue
  echo "  bad-rows file: $bad"
  sed 's/^/    /' "$bad"
done
