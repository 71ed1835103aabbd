#!/usr/bin/env python3
"""Writes the XLSX workbook of the load benchmark with openpyxl in write-only
mode: ROWS rows x 10 columns on sheet "Data" (integers, decimals, dates with
a date format, booleans, repeated short texts, unique texts, one long text,
some empty cells).

    xlsx_openpyxl_gen.py OUT.xlsx [ROWS]

With --padded PLAIN OUT instead, rewrites the sheet part of PLAIN with the
same cells and about five times the XML: indentation between the elements
and a foreign-namespace attribute on every row and cell.
"""
import datetime
import re
import sys
import zipfile


def generate(path, rows):
    from openpyxl import Workbook
    from openpyxl.cell import WriteOnlyCell

    wb = Workbook(write_only=True)
    ws = wb.create_sheet("Data")
    start = datetime.date(2000, 1, 1)
    colors = ("red", "green", "blue", "amber")
    long_text = "long text " * 3000
    for i in range(rows):
        day = WriteOnlyCell(ws, value=start + datetime.timedelta(days=i % 9000))
        day.number_format = "yyyy-mm-dd"
        ws.append([
            i,
            i * 1.25 + 0.5,
            day,
            i % 2 == 0,
            colors[i % 4],
            "item-%07d" % i,
            None if i % 5 == 0 else i % 1000,
            -i / 8.0,
            None if i % 3 == 0 else "note %d" % (i % 50),
            long_text if i == 0 else i % 7,
        ])
    wb.save(path)


def padded(plain, out):
    with zipfile.ZipFile(plain) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "xl/worksheets/sheet1.xml":
                text = data.decode("utf-8")
                elements = text.count("<c ") + text.count("<row ")
                pad = max(1, (4 * len(text)) // max(1, elements))
                attr = ' ext:pad="%s"' % ("p" * pad)
                text = text.replace("<worksheet ", '<worksheet xmlns:ext="urn:brindlecast:pad" ', 1)
                text = re.sub(r"<(row|c) ", lambda m: "\n    <%s%s " % (m.group(1), attr), text)
                data = text.encode("utf-8")
            dst.writestr(info, data)


if __name__ == "__main__":
    if sys.argv[1] == "--padded":
        padded(sys.argv[2], sys.argv[3])
    else:
        generate(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 100000)
