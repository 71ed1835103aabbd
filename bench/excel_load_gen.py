#!/usr/bin/env python3
"""Writes the workbook of the Excel load benchmark: one sheet "Data" of ROWS
rows x 20 columns, on the XLS fixture toolkit: numbers under "0.00", "#,##0"
and General, dates under id 14, id 22 and "yyyy-mm-dd", percentages under
"0.0%" and id 10, and texts from a shared-string table of 20,000 strings.
Deterministic for a given ROWS.

Usage: excel_load_gen.py OUT_FILE [ROWS]
       excel_load_gen.py --from-csv CSV OUT_FILE
The second form writes the rows of bench/cmdline_import_gen.py's CSV as an
XLS workbook for bench/cmdline_import_bench.sh --xls: sheets of 65,535 data
rows, each with the header row; numbers as numbers, dates under
"yyyy-mm-dd", everything else as shared-string texts.
"""
import csv
import re
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "excel", "fixtures"))
import make_biff_fixtures as B  # noqa: E402
import make_xls_fixtures as X  # noqa: E402
from make_xls_fixtures import rec, u16, u32  # noqa: E402

STRINGS = 20_000
# Cell formats after the 16 standard XFs: 16 "0.00", 17 id 14, 18
# "yyyy-mm-dd", 19 "0.0%", 20 id 10 "0.00%", 21 id 22, 22 "#,##0".
FMTS = [(164, "yyyy-mm-dd"), (165, "0.0%")]
XFS = (2, 14, 164, 165, 10, 22, 3)


def sst_records(strings):
    out = []
    cur = bytearray(u32(len(strings)) + u32(len(strings)))
    for s in strings:
        piece = B.str8(s)
        if len(cur) + len(piece) > 8224:
            out.append(bytes(cur))
            cur = bytearray()
        cur += piece
    out.append(bytes(cur))
    return rec(0x00FC, out[0]) + b"".join(rec(0x003C, d) for d in out[1:])


def sheet(rows):
    parts = [B.bof8(0x0010), B.dimensions8(0, rows, 0, 20)]
    for r in range(rows):
        s = r * 7
        row = bytearray()
        row += B.labelsst(r, 0, s % STRINGS)
        row += B.number(r, 1, r * 1.25 + 0.005, xf=16)
        row += B.rk(r, 2, 40000 + r % 3000, xf=17)
        row += B.number(r, 3, 41000.0 + r % 2000, xf=18)
        row += B.number(r, 4, (r % 1000) / 1000.0, xf=19)
        row += B.labelsst(r, 5, (s + 1) % STRINGS)
        row += B.number(r, 6, r / 3.0)
        row += B.rk(r, 7, r % 100000, xf=22)
        row += B.number(r, 8, (r % 777) / 100.0, xf=20)
        row += B.number(r, 9, 40000.25 + r % 1500, xf=21)
        row += B.labelsst(r, 10, (s + 2) % STRINGS)
        row += B.number(r, 11, r * 0.5, xf=16)
        row += B.rk(r, 12, r % 5000)
        row += B.number(r, 13, 42000.0 + r % 900, xf=18)
        row += B.number(r, 14, (r % 333) / 333.0, xf=19)
        row += B.labelsst(r, 15, (s + 3) % STRINGS)
        row += B.number(r, 16, r * 2.5)
        row += B.rk(r, 17, 43000 + r % 700, xf=17)
        row += B.number(r, 18, r / 7.0, xf=16)
        row += B.labelsst(r, 19, (s + 4) % STRINGS)
        parts.append(bytes(row))
    parts.append(B.EOF)
    return b"".join(parts)


def from_csv(csv_path, out):
    with open(csv_path, newline="") as f:
        rows = list(csv.reader(f))
    header, data = rows[0], rows[1:]
    strings, index = [], {}

    def sst_index(text):
        i = index.get(text)
        if i is None:
            i = index[text] = len(strings)
            strings.append(text)
        return i

    number = re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]+)?$")
    date = re.compile(r"(\d{4})-(\d{2})-(\d{2})$")
    sheets = []
    per_sheet = 65535
    for start in range(0, max(len(data), 1), per_sheet):
        recs = [B.bof8(0x0010)]
        chunk = data[start:start + per_sheet]
        recs.append(B.dimensions8(0, len(chunk) + 1, 0, len(header)))
        for c, h in enumerate(header):
            recs.append(B.labelsst(0, c, sst_index(h)))
        for r, values in enumerate(chunk, start=1):
            for c, v in enumerate(values):
                m = date.match(v)
                if m:
                    y, mo, d = (int(x) for x in m.groups())
                    import datetime
                    serial = (datetime.date(y, mo, d) - datetime.date(1899, 12, 30)).days
                    recs.append(B.number(r, c, float(serial), xf=18))
                elif number.match(v):
                    recs.append(B.number(r, c, float(v)))
                else:
                    recs.append(B.labelsst(r, c, sst_index(v)))
        recs.append(B.EOF)
        sheets.append(("Rows%d" % (len(sheets) + 1), 0, b"".join(recs)))
    stream = B.book8(sheets, sst_record=sst_records(strings), fmts=FMTS, extra_xfs=XFS)
    with open(out, "wb") as f:
        f.write(X.compound([("Workbook", stream)], 3))


def main():
    if sys.argv[1] == "--from-csv":
        from_csv(sys.argv[2], sys.argv[3])
        return
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65536
    strings = ["text %05d of the benchmark" % i for i in range(STRINGS)]
    stream = B.book8([("Data", 0, sheet(rows))], sst_record=sst_records(strings), fmts=FMTS, extra_xfs=XFS)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(X.compound([("Workbook", stream)], 3))


if __name__ == "__main__":
    main()
