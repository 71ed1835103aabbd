#!/usr/bin/env bash
# Imports a generated CSV (1,000,000 rows x 10 typed columns by default)
# into a local server through the brindlecast executable with a saved
# session, side by side in the same run with
#   - mongoimport of the MongoDB Database Tools (installed as a Go module for
#     this comparison only), default settings;
#   - the server's own ceiling: an independent client (pymongo) inserting
#     pre-built documents of the same shape in ordered batches of 1,000 (and
#     of 100). brindlecast's writer (mongo/UMongoWriter) gives rows without
#     an "_id" of their own a client-made ObjectId and sends them in large
#     batches (DefaultBatchSize, 1,000 documents, within the server's size
#     and count limits), as for the rows here; rows that bring their own
#     "_id" go at most OwnIdBatchLimit (100) to an insert command, which the
#     batch-100 ceiling stands for.
# Prints documents/s, client CPU seconds per 1,000 documents, peak memory of
# the importing process, and the server's CPU seconds for each.
# With --xls, the same rows also go in as an XLS workbook (sheets of 65,535
# data rows, each with the header row; bench/excel_load_gen.py) in all-sheets
# mode through the executable, measured the same way, and its documents/s
# as a ratio to the CSV run's.
#
#   bench/cmdline_import_bench.sh [--xls] [ROWS]
set -euo pipefail
xls=""
if [ "${1:-}" = "--xls" ]; then xls=1; shift; fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../scripts/env.sh"
rows="${1:-1000000}"
exe="$BUILD_DIR/app/brindlecast"
[ -x "$exe" ] || bash "$BRINDLECAST_ROOT/scripts/build.sh" >/dev/null
work="$BUILD_DIR/bench/cmdline_import"
mkdir -p "$work"

# mongoimport, for the reference run only.
MONGO_TOOLS_VERSION="v0.0.0-20250715155915-887641268977"
mt_bin="$TOOLS_DIR/mongo-tools/bin"
mongoimport=""
if [ -x "$mt_bin/main" ]; then
  mongoimport="$mt_bin/main"
elif GOBIN="$mt_bin" go install "github.com/mongodb/mongo-tools/mongoimport/main@$MONGO_TOOLS_VERSION" >"$work/go-install.log" 2>&1; then
  mongoimport="$mt_bin/main"
else
  echo "mongoimport could not be installed through the Go module proxy (see $work/go-install.log); it is left out."
fi

csv="$work/data_$rows.csv"
[ -f "$csv" ] || python3 "$here/cmdline_import_gen.py" "$csv" "$rows"
echo "data: $csv ($rows rows, $(du -h "$csv" | cut -f1))"

name="bench-$$"
read -r port server_pid < <(bash "$BRINDLECAST_ROOT/scripts/server.sh" start "$name")
trap 'bash "$BRINDLECAST_ROOT/scripts/server.sh" stop "$name" >/dev/null 2>&1 || true' EXIT

session="$work/bench.mlf"
cat >"$session" <<INI
[Import]
ConvertType=FileToMongoCollection
SourceType=Csv
DestType=MongoCollection
SourceFile=$csv
SourceEncodingName=Auto Detect
TxtStartRow=1
SourceDelimiter=,
SourceQuotedBy="
SourceHeader=-1
Collection=by_brindlecast
LoadType=Replace
DestFields=id|name|code|price|qty|created|active|score|city|stock
ErrorsToAllow=0
LogFile=$work/bench.run.log
[TargetDB]
PasswordEncrypted=0
Password=
Host=127.0.0.1
Port=$port
Database=bench
INI

count() {
  python3 -c "
import sys
from pymongo import MongoClient
c = MongoClient('127.0.0.1', $port, directConnection=True)
# collStats answers at once where counting the documents scans them all.
n = c['bench'].command('collStats', sys.argv[1]).get('count')
print(n if n is not None else c['bench'][sys.argv[1]].count_documents({}))" "$1"
}

# The server's CPU seconds so far (user + system).
server_cpu() {
  python3 -c "
import os, sys
f = open('/proc/%s/stat' % sys.argv[1]).read().rsplit(')', 1)[1].split()
print((int(f[11]) + int(f[12])) / os.sysconf('SC_CLK_TCK'))" "$server_pid"
}

# Runs a command and prints "wall user sys maxrss_kb" of it (its children
# included).
measure() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
t = time.monotonic()
rc = subprocess.call(sys.argv[1:])
wall = time.monotonic() - t
u = resource.getrusage(resource.RUSAGE_CHILDREN)
if rc != 0:
    sys.stderr.write("exit status %d: %s\n" % (rc, " ".join(sys.argv[1:])))
print("%.3f %.3f %.3f %d" % (wall, u.ru_utime, u.ru_stime, u.ru_maxrss))
PY
}

report() {  # label collection wall user sys maxrss server_cpu_before server_cpu_after
  local docs; docs=$(count "$2")
  python3 - "$1" "$docs" "$3" "$4" "$5" "$6" "$7" "$8" <<'PY'
import sys
label, docs = sys.argv[1], int(sys.argv[2])
wall, user, system, rss, s0, s1 = map(float, sys.argv[3:9])
per = 1000.0 / docs if docs else 0
print("%-30s %9d docs in %8.2f s = %7.0f docs/s | client CPU %.3f s/1000 docs | peak RSS %6.1f MB | server CPU %.2f s/1000 docs"
      % (label, docs, wall, docs / wall, (user + system) * per, rss / 1024, (s1 - s0) * per))
PY
  python3 -c "import sys; print('%s\t%f' % (sys.argv[1], int(sys.argv[2]) / float(sys.argv[3])))" "$1" "$docs" "$3" \
    >>"$work/rates.tsv"
}

run() {  # label collection command...
  local label="$1" coll="$2"; shift 2
  local before after m
  before=$(server_cpu)
  m=$(measure "$@")
  after=$(server_cpu)
  # shellcheck disable=SC2086
  report "$label" "$coll" $m "$before" "$after"
}

rm -f "$work/bench.run.log" "$work/rates.tsv"
run "brindlecast" by_brindlecast "$exe" "session=$session" "logfile=$work/bench.run.log"

if [ -n "$mongoimport" ]; then
  run "mongoimport (defaults)" by_mongoimport "$mongoimport" --host 127.0.0.1 --port "$port" --db bench \
    --collection by_mongoimport --type csv --headerline --drop --quiet --file "$csv"
fi

# The ceiling: documents of the same shape, built before the clock starts,
# inserted by an independent client; the script times itself.
ceiling() {  # batch
  python3 - "$port" "$rows" "$1" "$server_pid" <<'PY'
import datetime, os, random, resource, sys, time
import bson
from bson.raw_bson import RawBSONDocument
from pymongo import MongoClient
port, rows, batch, server = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
def server_cpu():
    f = open("/proc/%s/stat" % server).read().rsplit(")", 1)[1].split()
    return (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")
def own_cpu():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return u.ru_utime + u.ru_stime
rnd = random.Random(20240101)
cities = ["Lisbon", "Oslo", "Tallinn", "Porto", "Graz", "Lyon", "Turku", "Ghent"]
names = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"]
# Encoded in advance (RawBSONDocument), which also keeps a million of them small.
docs = [RawBSONDocument(bson.encode(
            {"id": i, "name": "%s %d" % (names[i % 8], i), "code": "%05d" % rnd.randrange(100000),
             "price": round(rnd.random() * 1000, 2), "qty": rnd.randrange(1, 50),
             "created": datetime.datetime(2024, 1 + i % 12, 1 + i % 28), "active": i % 3 != 0,
             "score": round(rnd.random() * 100, 3), "city": cities[i % 8], "stock": rnd.randrange(0, 10000)}))
        for i in range(1, rows + 1)]
coll = "ceiling_%d" % batch
db = MongoClient("127.0.0.1", port, directConnection=True)["bench"]
db.drop_collection(coll)
db.command({"ping": 1})
t, c, s = time.monotonic(), own_cpu(), server_cpu()
for start in range(0, rows, batch):
    db.command({"insert": coll, "documents": docs[start:start + batch], "ordered": True})
wall, cpu, scpu = time.monotonic() - t, own_cpu() - c, server_cpu() - s
n = db.command("collStats", coll).get("count")
if n is None:
    n = db[coll].count_documents({})
print("%-30s %9d docs in %8.2f s = %7.0f docs/s | client CPU %.3f s/1000 docs | (documents built before)  | server CPU %.2f s/1000 docs"
      % ("ceiling: pymongo, batch %d" % batch, n, wall, n / wall, cpu * 1000 / n, scpu * 1000 / n))
PY
}
ceiling 1000
ceiling 100
if [ -n "$xls" ]; then
  book="$work/data_$rows.xls"
  [ -f "$book" ] || python3 "$here/excel_load_gen.py" --from-csv "$csv" "$book"
  echo "xls data: $book ($(du -h "$book" | cut -f1))"
  xls_session="$work/bench_xls.mlf"
  cat >"$xls_session" <<INI
[Import]
ConvertType=FileToMongoCollection
SourceType=Excel
DestType=MongoCollection
SourceFile=$book
Sheet=ALL
Header=-1
Collection=by_brindlecast_xls
LoadType=Replace
DestFields=id|name|code|price|qty|created|active|score|city|stock
ErrorsToAllow=0
LogFile=$work/bench_xls.run.log
[TargetDB]
PasswordEncrypted=0
Password=
Host=127.0.0.1
Port=$port
Database=bench
INI
  rm -f "$work/bench_xls.run.log"
  run "brindlecast (xls, all sheets)" by_brindlecast_xls "$exe" "session=$xls_session" "logfile=$work/bench_xls.run.log"
  python3 - "$work/rates.tsv" <<'PY'
import sys
rates = dict(line.rstrip("\n").split("\t") for line in open(sys.argv[1]))
ratio = float(rates["brindlecast (xls, all sheets)"]) / float(rates["brindlecast"])
print("xls / csv documents/s: %.2f (goal: at least 0.90)" % ratio)
PY
fi
