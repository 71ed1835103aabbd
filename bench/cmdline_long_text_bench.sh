#!/usr/bin/env bash
# Peak memory of importing a workbook whose row 1 holds one long text, from
# the command line into a local server, against what a user would script
# instead (openpyxl in read-only mode reading the rows, pymongo inserting
# them in batches), in the same run.
#
# For each size MIB (MiB of text; default "15 64") the workbook is written
# by bench/xlsx_openpyxl_gen.py --long-text inline plain MIB (rows 1 to 10:
# a number, a short text, and in row 1 column C the long text) and imported
# by a saved session without a header row (fields a, b, c), so that the text
# is a value of the first document. A text over the server's document size
# limit (16 MiB) is refused with a bad-rows entry; a shorter one is stored.
# Prints per size: the peak resident memory of
#   - the load alone (bench/xlsx_load_bench; the reader's own peak),
#   - the command-line import and what it holds beyond its baseline and the
#     load's own growth, as a multiple of the text (goal: about 3 at most),
#   - the reference script,
# and the documents stored. The same session over the 0 MiB workbook gives
# the import's baseline.
#
#   [BRINDLECAST_EXE=other/brindlecast] bench/cmdline_long_text_bench.sh [MIB...]
#
# With --fields instead, the text stands alone in A2 below the number 1 in A1
# (bench/xlsx_openpyxl_gen.py --lone-long-text MIB), and the session reads
# every sheet ("ALL") with a header row and names either one field (f1) or
# far more than the sheet has columns (f1 to f16384), with no error allowed:
# the row is refused. Prints per size and session the peak resident memory,
# as a multiple of the text (goal: at most 5.5, no more with the long field
# list than with the short one), the exit code and the documents stored.
#
#   [BRINDLECAST_EXE=other/brindlecast] bench/cmdline_long_text_bench.sh --fields [MIB...]
#
# BRINDLECAST_EXE runs another build's executable on the same files (to
# compare two builds). A 512 MiB text needs several GB: check `free -g`.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../scripts/env.sh"
fields_mode=0
if [ "${1:-}" = "--fields" ]; then
  fields_mode=1
  shift
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(15 64)
# The Debian python3-openpyxl belongs to the system interpreter.
py=/usr/bin/python3
work="$BUILD_DIR/bench/cmdline_long_text"
mkdir -p "$work"
cmake --build "$BUILD_DIR" --target brindlecast xlsx_load_bench >/dev/null
exe="${BRINDLECAST_EXE:-$BUILD_DIR/app/brindlecast}"
load_bench="$BUILD_DIR/bench/xlsx_load_bench"
if ! "$py" -c "import openpyxl, pymongo" 2>/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends python3-openpyxl \
    python3-pymongo >/dev/null
fi

name="bench-$$"
read -r port _ < <(bash "$BRINDLECAST_ROOT/scripts/server.sh" start "$name")
trap 'bash "$BRINDLECAST_ROOT/scripts/server.sh" stop "$name" >/dev/null 2>&1 || true' EXIT

session() {  # book collection log [sheet header fields]
  cat <<INI
[Import]
ConvertType=FileToMongoCollection
SourceType=Excel
DestType=MongoCollection
SourceFile=$1
Sheet=${4:-Data}
Header=${5:-0}
Collection=$2
LoadType=Replace
DestFields=${6:-a|b|c}
ErrorsToAllow=0
LogFile=$3
[TargetDB]
PasswordEncrypted=0
Password=
Host=127.0.0.1
Port=$port
Database=bench
INI
}

# Peak resident memory (KB) of a command, its children included.
peak_kb() {
  "$py" - "$@" <<'PY'
import resource, subprocess, sys
subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}

ours() {  # book tag -> peak KB of the import
  local mlf="$work/$2.mlf" log="$work/$2.run.log"
  rm -f "$log"
  session "$1" "$2" "$log" >"$mlf"
  peak_kb "$exe" "session=$mlf" "logfile=$log"
}

reference() {  # book collection -> peak KB
  "$py" - "$1" "$2" "$port" <<'PY'
import resource, sys, warnings
warnings.simplefilter("ignore")
from openpyxl import load_workbook
from pymongo import MongoClient
from pymongo.errors import BulkWriteError, DocumentTooLarge
book, collection, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
coll = MongoClient("127.0.0.1", port, directConnection=True)["bench"][collection]
coll.drop()
wb = load_workbook(book, read_only=True)
batch = []
def flush():
    # A document the server refuses fails alone; the rest are stored.
    for doc in batch:
        try:
            coll.insert_one(doc)
        except (BulkWriteError, DocumentTooLarge):
            pass
    batch.clear()
for row in wb["Data"].iter_rows(values_only=True):
    batch.append({k: ("" if v is None else v) for k, v in zip("abc", row)})
    if len(batch) == 1000:
        flush()
flush()
wb.close()
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
PY
}

count() {
  "$py" -c "
import sys
from pymongo import MongoClient
print(MongoClient('127.0.0.1', $port, directConnection=True)['bench'][sys.argv[1]].count_documents({}))" "$1"
}

if [ "$fields_mode" = 1 ]; then
  many_fields=$("$py" -c 'print("|".join("f%d" % i for i in range(1, 16385)))')
  printf '%6s %9s %8s %9s %9s %5s %6s\n' "MiB" "text MB" "fields" "peak MB" "x text" "exit" "docs"
  for mib in "${sizes[@]}"; do
    book="$work/lone_$mib.xlsx"
    [ -f "$book" ] || "$py" "$here/xlsx_openpyxl_gen.py" --lone-long-text "$mib" "$book"
    for fields in f1 "$many_fields"; do
      count_fields=$(awk -F'|' '{print NF}' <<<"$fields")
      tag="fields_${mib}_$count_fields"
      mlf="$work/$tag.mlf" log="$work/$tag.run.log"
      rm -f "$log"
      session "$book" "$tag" "$log" ALL -1 "$fields" >"$mlf"
      read -r peak status < <("$py" - "$exe" "session=$mlf" "logfile=$log" <<'PY'
import resource, subprocess, sys
status = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, status)
PY
)
      docs=$(count "$tag")
      # The refused row's bad-rows file holds the text again: not kept.
      rm -f "$work"/lone_"${mib}"_bad*.csv
      "$py" - "$mib" "$count_fields" "$peak" "$status" "$docs" <<'PY'
import sys
mib, fields, peak, status, docs = sys.argv[1:]
text = int(mib) * 1024 * 1024
peak = int(peak) * 1024
print("%6s %9.1f %8s %9.1f %9s %5s %6s" % (mib, text / 1e6, fields, peak / 1e6,
                                           "%.2f" % (peak / text) if text else "-", status, docs))
PY
    done
  done
  exit 0
fi

base_book="$work/long_0.xlsx"
[ -f "$base_book" ] || "$py" "$here/xlsx_openpyxl_gen.py" --long-text inline plain 0 "$base_book"
base_kb=$(ours "$base_book" base)
read -r _ _ _ load_base_kb < <("$load_bench" "$base_book" Data load)
printf '%6s %9s %9s %9s %10s %9s %6s %9s %6s\n' "MiB" "text MB" "load MB" "ours MB" "x beyond" "ref MB" "docs" "base MB" "refdoc"
for mib in "${sizes[@]}"; do
  book="$work/long_$mib.xlsx"
  [ -f "$book" ] || "$py" "$here/xlsx_openpyxl_gen.py" --long-text inline plain "$mib" "$book"
  read -r _ _ _ load_kb < <("$load_bench" "$book" Data load)
  ours_kb=$(ours "$book" "ours_$mib")
  docs=$(count "ours_$mib")
  ref_kb=$(reference "$book" "ref_$mib")
  refdocs=$(count "ref_$mib")
  "$py" - "$mib" "$load_kb" "$ours_kb" "$ref_kb" "$docs" "$base_kb" "$refdocs" "$load_base_kb" <<'PY'
import sys
mib, load, ours, ref, docs, base, refdocs, load_base = sys.argv[1:]
text = int(mib) * 1024 * 1024
load, ours, ref, base, load_base = (int(v) * 1024 for v in (load, ours, ref, base, load_base))
beyond = (ours - base - (load - load_base)) / text if text else 0
print("%6s %9.1f %9.1f %9.1f %10.2f %9.1f %6s %9.1f %6s" % (
    mib, text / 1e6, load / 1e6, ours / 1e6, beyond, ref / 1e6, docs, base / 1e6, refdocs))
PY
done
