#!/usr/bin/env bash
# Peak memory of loading a workbook that holds one long text, against
# openpyxl in read-only mode on the same files (the reference a user would
# script instead). For each place of the text (a shared string, an inline
# string) and each kind (plain ASCII; entities, a character reference and
# CR LF; _xHHHH_ escapes) the workbook is written by
# bench/xlsx_openpyxl_gen.py --long-text with a text of MIB MiB and once with
# a short text (the baseline of the same workbook). Prints per file: seconds
# and peak resident memory of ours (bench/xlsx_load_bench, the load alone)
# and openpyxl's, and what ours holds beyond its baseline as a multiple of
# the text's size as the file writes it: about 1 means the text is held once
# (a text that decodes shorter than it is written can show less).
#
#   [XLSX_LOAD_BENCH=other/xlsx_load_bench] bench/xlsx_long_text_bench.sh [MIB]
#
# MIB defaults to 64; XLSX_LOAD_BENCH runs another build's benchmark on the
# same files (to compare two builds).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../scripts/env.sh"
mib="${1:-64}"
py=/usr/bin/python3
work="$BUILD_DIR/bench/xlsx_long_text"
mkdir -p "$work"
cmake --build "$BUILD_DIR" --target xlsx_load_bench >/dev/null
# XLSX_LOAD_BENCH: another build of the load benchmark, to compare two builds.
bench="${XLSX_LOAD_BENCH:-$BUILD_DIR/bench/xlsx_load_bench}"
"$py" -c "import openpyxl" 2>/dev/null || { echo "python3-openpyxl is needed (bench/xlsx_openpyxl_bench.sh installs it)"; exit 1; }

openpyxl_run() {
  "$py" - "$1" <<'PY'
import resource, sys, time
import warnings
warnings.simplefilter("ignore")
from openpyxl import load_workbook
t0 = time.perf_counter()
wb = load_workbook(sys.argv[1], read_only=True)
chars = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        chars += sum(len(v) for v in row if isinstance(v, str))
wb.close()
print("openpyxl %.4f %d %d" % (time.perf_counter() - t0, chars, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
PY
}

printf '%-8s %-9s %9s %9s %9s %9s %10s %9s %9s\n' where kind "text MB" "base MB" "peak MB" "x text" "seconds" "opx MB" "opx s"
for where in shared inline; do
  for kind in plain entities escapes; do
    book="$work/${where}_${kind}_${mib}.xlsx"
    base="$work/${where}_${kind}_0.xlsx"
    [ -f "$book" ] || "$py" "$here/xlsx_openpyxl_gen.py" --long-text "$where" "$kind" "$mib" "$book"
    [ -f "$base" ] || "$py" "$here/xlsx_openpyxl_gen.py" --long-text "$where" "$kind" 0 "$base"
    read -r _ secs _ peak < <("$bench" "$book" Data load)
    read -r _ _ _ basepeak < <("$bench" "$base" Data load)
    read -r _ osecs _ opeak < <(openpyxl_run "$book")
    python3 - "$where" "$kind" "$mib" "$basepeak" "$peak" "$secs" "$opeak" "$osecs" <<'PY'
import sys
where, kind, mib, base, peak, secs, opeak, osecs = sys.argv[1:]
text = int(mib) * 1024 * 1024
base, peak, opeak = int(base) * 1024, int(peak) * 1024, int(opeak) * 1024
print("%-8s %-9s %9.1f %9.1f %9.1f %9.2f %10.3f %9.1f %9.3f" % (
    where, kind, text / 1e6, base / 1e6, peak / 1e6, (peak - base) / text, float(secs), opeak / 1e6, float(osecs)))
PY
  done
done
