#!/usr/bin/env bash
# Imports a generated CSV (1,000,000 rows x 10 typed columns by default)
# into a local server twice: through the brindlecast executable with a saved
# session, and with mongoimport of the MongoDB Database Tools (installed as a
# Go module for this comparison only). Prints documents/s of both and the
# ratio. With --xls, the same rows also go in as an XLS workbook (sheets of
# 65,535 data rows, each with the header row; bench/excel_load_gen.py) in
# all-sheets mode through the executable, with documents/s beside the CSV
# run and their ratio.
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
  echo "mongoimport could not be installed through the Go module proxy (see $work/go-install.log); only brindlecast is measured."
fi

csv="$work/data_$rows.csv"
[ -f "$csv" ] || python3 "$here/cmdline_import_gen.py" "$csv" "$rows"
echo "data: $csv ($rows rows, $(du -h "$csv" | cut -f1))"

name="bench-$$"
read -r port _pid < <(bash "$BRINDLECAST_ROOT/scripts/server.sh" start "$name")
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
print(c['bench'][sys.argv[1]].count_documents({}))" "$1"
}
now() { date +%s.%N; }

rm -f "$work/bench.run.log"
t0=$(now)
"$exe" "session=$session" "logfile=$work/bench.run.log"
t1=$(now)
ours_docs=$(count by_brindlecast)
ours_secs=$(python3 -c "print(round($t1 - $t0, 3))")
ours_rate=$(python3 -c "print(round($ours_docs / ($t1 - $t0)))")
echo "brindlecast: $ours_docs documents in $ours_secs s = $ours_rate documents/s"

if [ -n "$mongoimport" ]; then
  t0=$(now)
  "$mongoimport" --host 127.0.0.1 --port "$port" --db bench --collection by_mongoimport \
    --type csv --headerline --drop --quiet --file "$csv"
  t1=$(now)
  ref_docs=$(count by_mongoimport)
  ref_secs=$(python3 -c "print(round($t1 - $t0, 3))")
  ref_rate=$(python3 -c "print(round($ref_docs / ($t1 - $t0)))")
  echo "mongoimport: $ref_docs documents in $ref_secs s = $ref_rate documents/s"
  echo "ratio brindlecast/mongoimport: $(python3 -c "print(round($ours_rate / $ref_rate, 3))")"
fi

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
  t0=$(now)
  "$exe" "session=$xls_session" "logfile=$work/bench_xls.run.log"
  t1=$(now)
  xls_docs=$(count by_brindlecast_xls)
  xls_secs=$(python3 -c "print(round($t1 - $t0, 3))")
  xls_rate=$(python3 -c "print(round($xls_docs / ($t1 - $t0)))")
  echo "brindlecast (xls, all sheets): $xls_docs documents in $xls_secs s = $xls_rate documents/s"
  echo "ratio xls/csv (brindlecast): $(python3 -c "print(round($xls_rate / $ours_rate, 3))")"
fi
