#!/usr/bin/env python3
"""Writes the workbook of the BIFF load benchmark: one sheet of ROWS rows x 20
columns (numbers as RK, MULRK and NUMBER, dates under a built-in and a custom
format, texts from an SST of 100,000 strings), as a plain and as an
RC4-encrypted compound file (the format's default password).

Usage: biff_load_gen.py OUT_DIR [ROWS]
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "excel", "fixtures"))
import make_biff_fixtures as B  # noqa: E402
import make_xls_fixtures as X  # noqa: E402
from make_xls_fixtures import rec, u16, u32  # noqa: E402

STRINGS = 100_000


def sst_records(strings):
    """An SST record and its CONTINUE records, each at most 8224 bytes of
    data; strings are not split (each CONTINUE starts with a whole string)."""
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


def rk(v):
    return (v << 2) | 2


def sheet(rows):
    parts = [B.bof8(0x0010), B.dimensions8(0, rows, 0, 20)]
    for r in range(rows):
        s = r * 7
        row = bytearray()
        row += B.labelsst(r, 0, s % STRINGS)
        row += rec(0x00BD, u16(r) + u16(1) + b"".join(u16(15) + u32(rk((r + c) % 100000)) for c in range(5)) + u16(5))
        row += B.number(r, 6, r * 1.1)
        row += B.rk(r, 7, 40000 + r % 3000, xf=16)
        row += B.labelsst(r, 8, (s + 1) % STRINGS)
        row += rec(0x00BD, u16(r) + u16(9) + b"".join(u16(15) + u32(rk(r * c % 100000)) for c in range(5)) + u16(13))
        row += B.number(r, 14, r / 3.0)
        row += B.number(r, 15, 40000.5 + r % 1000, xf=17)
        for c in range(16, 20):
            row += B.labelsst(r, c, (s + c) % STRINGS)
        parts.append(bytes(row))
    parts.append(B.EOF)
    return b"".join(parts)


def stream(rows, filepass=None):
    strings = ["text %06d of the benchmark" % i for i in range(STRINGS)]
    return B.book8([("Data", 0, sheet(rows))], sst_record=sst_records(strings), filepass=filepass,
                   fmts=[(164, "yyyy-mm-dd hh:mm")], extra_xfs=(14, 164))


def main():
    out_dir = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65536
    os.makedirs(out_dir, exist_ok=True)
    plain = stream(rows)
    with open(os.path.join(out_dir, "biff_bench_plain.xls"), "wb") as f:
        f.write(X.compound([("Workbook", plain)], 4))
    filepass = X.rc4_filepass(X.DEFAULT_PASSWORD, X.SALT, X.VERIFIER)
    enc = X.rc4_encrypt_stream(stream(rows, filepass), X.DEFAULT_PASSWORD, X.SALT)
    with open(os.path.join(out_dir, "biff_bench_rc4.xls"), "wb") as f:
        f.write(X.compound([("Workbook", enc)], 4))


if __name__ == "__main__":
    main()
