#!/usr/bin/env bash
# The XLSX load against what a user would script instead, on one workbook of
# ROWS rows x 10 columns written by openpyxl in write-only mode
# (bench/xlsx_openpyxl_gen.py; python3-openpyxl is installed when missing):
#   ours:     bench/xlsx_load_bench (the load alone, and the load with every
#             cell read as formatted text through the Excel source's reader);
#   openpyxl: load_workbook(read_only=True) touching every value of
#             iter_rows(values_only=True).
# Best of three runs each; prints seconds, cells/s, peak memory and the
# ratios. Then the same cells with five times the XML (whitespace and
# foreign attributes on every row and cell): our peak memory should stay
# within 10 % of the plain file's. Last, a sheet of two rows of values whose
# blank cells carry a format down to row 1,048,576 (xlsx_openpyxl_gen.py
# --trailing): ours reads the rows that hold values; openpyxl's rows with a
# value are counted the same way.
#
#   bench/xlsx_openpyxl_bench.sh [ROWS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../scripts/env.sh"
rows="${1:-100000}"
# The Debian python3-openpyxl belongs to the system interpreter.
py=/usr/bin/python3
work="$BUILD_DIR/bench/xlsx_openpyxl"
mkdir -p "$work"
cmake --build "$BUILD_DIR" --target xlsx_load_bench >/dev/null
bench="$BUILD_DIR/bench/xlsx_load_bench"

if ! "$py" -c "import openpyxl" 2>/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends python3-openpyxl >/dev/null
fi

book="$work/book_$rows.xlsx"
[ -f "$book" ] || "$py" "$here/xlsx_openpyxl_gen.py" "$book" "$rows"
padded="$work/book_${rows}_padded.xlsx"
[ -f "$padded" ] || "$py" "$here/xlsx_openpyxl_gen.py" --padded "$book" "$padded"
sheet_bytes() { unzip -p "$1" xl/worksheets/sheet1.xml | wc -c; }
echo "data: $book ($rows rows x 10 columns, $(stat -c %s "$book") bytes, sheet XML $(sheet_bytes "$book") bytes)"
echo "padded: $padded ($(stat -c %s "$padded") bytes, sheet XML $(sheet_bytes "$padded") bytes)"

best() {  # lines "name seconds cells peak" -> the fastest line per name
  sort -k1,1 -k2,2g | awk '!seen[$1]++'
}
ours=$(for _ in 1 2 3; do "$bench" "$book" Data both; done | best)
padded_ours=$(for _ in 1 2 3; do "$bench" "$padded" Data load; done | best | sed 's/^load/padded/')
ref=$(for _ in 1 2 3; do "$py" - "$book" <<'PY'
import resource, sys, time
from openpyxl import load_workbook
t0 = time.perf_counter()
wb = load_workbook(sys.argv[1], read_only=True)
cells = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        cells += sum(1 for v in row if v is not None and v != "")
wb.close()
secs = time.perf_counter() - t0
print("openpyxl %.4f %d %d" % (secs, cells, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
PY
done | best)

python3 - <<PY
import sys
rows = {}
for line in """$ours
$padded_ours
$ref""".splitlines():
    name, secs, cells, peak = line.split()
    rows[name] = (float(secs), int(cells), int(peak))
def show(name, label):
    secs, cells, peak = rows[name]
    print("%-40s %8.3f s %12.0f cells/s %8.1f MB peak" % (label, secs, cells / secs, peak / 1024))
show("load", "ours: TXLSBook5.ReadFile")
show("read", "ours: load + every cell's text (reader)")
show("openpyxl", "openpyxl read-only: iter_rows values")
show("padded", "ours: load of the padded file")
o = rows["openpyxl"]
for name in ("load", "read"):
    r = rows[name]
    print("ours/openpyxl (%s): x%.1f faster, peak memory x%.2f" % (name, o[0] / r[0], r[2] / o[2]))
print("padded/plain peak memory of the load: x%.3f" % (rows["padded"][2] / rows["load"][2]))
if not (rows["load"][1] == rows["padded"][1]):
    print("cells differ between the plain and the padded file: %d / %d" % (rows["load"][1], rows["padded"][1]))
    sys.exit(1)
if rows["read"][1] != o[1]:
    print("cells differ: ours %d, openpyxl %d" % (rows["read"][1], o[1]))
    sys.exit(1)
print("both saw %d cells" % o[1])
PY

trailing="$work/trailing_formats.xlsx"
[ -f "$trailing" ] || "$py" "$here/xlsx_openpyxl_gen.py" --trailing "$trailing"
echo "trailing: $trailing ($(stat -c %s "$trailing") bytes, sheet XML $(sheet_bytes "$trailing") bytes)"
trail_ours=$("$bench" "$trailing" Data read)
trail_ref=$("$py" - "$trailing" <<'PY'
import resource, sys, time
from openpyxl import load_workbook
t0 = time.perf_counter()
wb = load_workbook(sys.argv[1], read_only=True)
ws = wb["Data"]
# Without this openpyxl takes the declared XFD1048576 for the rows' width.
ws.reset_dimensions()
rows = 0
for row in ws.iter_rows(values_only=True):
    rows += any(v is not None and v != "" for v in row)
wb.close()
print("openpyxl %.4f %d %d" % (time.perf_counter() - t0, rows, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
PY
)
python3 - <<PY
name, secs, cells, peak = "$trail_ours".split()
rname, rsecs, rrows, rpeak = "$trail_ref".split()
print("%-40s %8.3f s %8d cells %8.1f MB peak" % ("ours: trailing formats, every text read", float(secs), int(cells), int(peak) / 1024))
print("%-40s %8.3f s %8d rows  %8.1f MB peak" % ("openpyxl: trailing formats, rows", float(rsecs), int(rrows), int(rpeak) / 1024))
PY
