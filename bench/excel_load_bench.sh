#!/usr/bin/env bash
# The workbook load against what a user would script instead, on one XLS of
# ROWS rows x 20 columns (numbers, dates and percentages under formats,
# shared-string texts) from bench/excel_load_gen.py:
#   ours: bench/excel_load_bench (the load alone, and the load with every
#         cell read as formatted text through the Excel source's reader);
#   xlrd: Python xlrd 2.0.2 (pip-installed into the build tree for this
#         comparison when missing): open_workbook and every Sheet.row_values.
# Prints MB/s (file size over wall time), cells/s and peak memory of each,
# and ours as ratios to xlrd's. Both must see the same cells.
#
#   bench/excel_load_bench.sh [ROWS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../scripts/env.sh"
rows="${1:-65536}"
work="$BUILD_DIR/bench/excel_load"
mkdir -p "$work"
cmake --build "$BUILD_DIR" --target excel_load_bench >/dev/null
bench="$BUILD_DIR/bench/excel_load_bench"

book="$work/book_$rows.xls"
[ -f "$book" ] || python3 "$here/excel_load_gen.py" "$book" "$rows"
size=$(stat -c %s "$book")
echo "data: $book ($rows rows x 20 columns, $(python3 -c "print(round($size / 1e6, 1))") MB)"

pylib="$work/pylib"
if ! PYTHONPATH="$pylib" python3 -c "import xlrd, sys; sys.exit(0 if xlrd.__version__ == '2.0.2' else 1)" 2>/dev/null; then
  python3 -m pip install --quiet --target "$pylib" "xlrd==2.0.2" >"$work/pip.log" 2>&1 ||
    { echo "xlrd 2.0.2 could not be installed (see $work/pip.log)"; exit 1; }
fi

# Best of three runs each (the machine is shared).
best() {  # lines "name seconds cells peak" -> the fastest line per name
  sort -k1,1 -k2,2g | awk '!seen[$1]++'
}
ours=$(for _ in 1 2 3; do "$bench" "$book" both; done | best)
ref=$(for _ in 1 2 3; do PYTHONPATH="$pylib" python3 - "$book" <<'PY'
import resource, sys, time
import xlrd
t0 = time.perf_counter()
book = xlrd.open_workbook(sys.argv[1])
cells = 0
for sheet in book.sheets():
    for r in range(sheet.nrows):
        cells += sum(1 for v in sheet.row_values(r) if v != "")
secs = time.perf_counter() - t0
print("xlrd %.4f %d %d" % (secs, cells, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
PY
done | best)

python3 - "$size" <<PY
import sys
size = int(sys.argv[1])
rows = {}
for line in """$ours
$ref""".splitlines():
    name, secs, cells, peak = line.split()
    rows[name] = (float(secs), int(cells), int(peak))
def show(name, label):
    secs, cells, peak = rows[name]
    print("%-34s %8.3f s %8.1f MB/s %12.0f cells/s %8.1f MB peak" % (label, secs, size / 1e6 / secs, cells / secs, peak / 1024))
show("load", "ours: TXLSBook5.ReadFile")
show("read", "ours: load + every cell (reader)")
show("xlrd", "xlrd 2.0.2: open + row_values")
x = rows["xlrd"]
for name in ("load", "read"):
    r = rows[name]
    print("ours/xlrd (%s): MB/s x%.2f, peak memory x%.2f" % (name, x[0] / r[0], r[2] / x[2]))
r = rows["read"]
print("goals: %.1f M formatted cells/s through the reader (>= 3 M): %s; load + every cell x%.2f xlrd's MB/s (>= 2): %s; "
      "peak memory x%.2f xlrd's (<= 0.5): %s" % (
          r[1] / r[0] / 1e6, "met" if r[1] / r[0] >= 3e6 else "NOT met",
          x[0] / r[0], "met" if x[0] / r[0] >= 2 else "NOT met",
          r[2] / x[2], "met" if r[2] / x[2] <= 0.5 else "NOT met"))
if not (rows["load"][1] == rows["read"][1] == x[1]):
    print("cells differ: ours %d / %d, xlrd %d" % (rows["load"][1], rows["read"][1], x[1]))
    sys.exit(1)
print("both saw %d cells" % x[1])
PY
