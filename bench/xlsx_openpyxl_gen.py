#!/usr/bin/env python3
"""Writes the XLSX workbook of the load benchmark with openpyxl in write-only
mode: ROWS rows x 10 columns on sheet "Data" (integers, decimals, dates with
a date format, booleans, repeated short texts, unique texts, one long text,
some empty cells).

    xlsx_openpyxl_gen.py OUT.xlsx [ROWS]

With --padded PLAIN OUT instead, rewrites the sheet part of PLAIN with the
same cells and about five times the XML: indentation between the elements
and a foreign-namespace attribute on every row and cell.

With --trailing OUT, writes a sheet as spreadsheets often hold it: a header
and two rows of values, then blank cells that carry only a format in every
row down to row 1,048,576 and in the sheet's last column (written directly,
as the XML is simple).

With --long-text WHERE KIND MIB OUT, writes a sheet of a few short cells and
one cell holding a text of MIB MiB (0 for a short one, the baseline), as a
shared string (WHERE "shared") or an inline string ("inline"). KIND "plain"
is ASCII that needs no decoding; "entities" holds "&amp;", "&lt;", a
character reference and CR LF line ends; "escapes" holds _xHHHH_ escapes.

With --lone-long-text MIB OUT, writes a sheet of two cells: A1 the number 1
and A2 an inline string of MIB MiB of plain text (0 for a short one).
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


NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def trailing(out):
    ns = NS
    rows = ['<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c><c r="B1" t="inlineStr"><is><t>Value</t></is>'
            '</c></row>',
            '<row r="2"><c r="A2" t="inlineStr"><is><t>apple</t></is></c><c r="B2"><v>1</v></c><c r="C2" s="1"/></row>',
            '<row r="3"><c r="A3" t="inlineStr"><is><t>pear</t></is></c><c r="B3"><v>2</v></c><c r="C3" s="1"/></row>']
    rows += ['<row r="%d" s="1" customFormat="1"><c r="A%d" s="1"/><c r="B%d" s="1"/><c r="C%d" s="1"/></row>'
             % (r, r, r, r) for r in range(4, 1048576)]
    rows.append('<row r="1048576" s="1" customFormat="1"><c r="A1048576" s="1"/><c r="XFD1048576" s="1"/></row>')
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="%s"><dimension ref="A1:XFD1048576"/>'
             '<cols><col min="1" max="16384" width="9" style="1"/></cols><sheetData>%s</sheetData></worksheet>'
             % (ns, "".join(rows)))
    write_package(out, sheet)


def write_package(out, sheet, shared=None):
    """A workbook of one sheet "Data" with the given sheet XML (and shared
    strings XML); a cell style 1 with a fill."""
    ns, rel, pkg = NS, REL, PKG
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-'
                   'package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.'
                   'spreadsheetml.sheet.main+xml"/>%s</Types>'
                   % ('' if shared is None else '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                      'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'))
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/'
                   'officeDocument" Target="xl/workbook.xml"/></Relationships>' % (pkg, rel))
        z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="%s" xmlns:r="%s"><sheets>'
                   '<sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel))
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship '
                   'Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/'
                   'styles" Target="styles.xml"/>%s</Relationships>'
                   % (pkg, rel, rel, '' if shared is None else '<Relationship Id="rId3" Type="%s/sharedStrings" '
                      'Target="sharedStrings.xml"/>' % rel))
        z.writestr("xl/styles.xml", '<?xml version="1.0"?><styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/>'
                   '<name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/>'
                   '</fill><fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/>'
                   '</patternFill></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf/>'
                   '</cellStyleXfs><cellXfs count="2"><xf/><xf fillId="1" applyFill="1"/></cellXfs></styleSheet>' % ns)
        z.writestr("xl/worksheets/sheet1.xml", sheet)
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", shared)


# One piece of each kind of long text, as written in the XML: about 64 bytes.
LONG_TEXT_PIECES = {
    "plain": "plain text of the long cell, nothing in it needs decoding ....\n",
    "entities": "a &amp; b &lt; c &#233;t&#xE9; &quot;quoted&quot; line\r\nnext\r\n",
    "escapes": "escaped _x0041__x0042_ tab_x0009_ and _x005F_x0043_ here ..\n",
}


def long_text(where, kind, mib, out):
    piece = LONG_TEXT_PIECES[kind]
    text = piece * (mib * 1024 * 1024 // len(piece)) if mib > 0 else piece
    cells = ['<c r="A%d"><v>%d</v></c><c r="B%d" t="inlineStr"><is><t>row %d</t></is></c>' % (r, r, r, r)
             for r in range(1, 11)]
    if where == "shared":
        shared = ('<?xml version="1.0" encoding="UTF-8"?>\n<sst xmlns="%s" count="1" uniqueCount="1"><si><t>%s</t>'
                  '</si></sst>' % (NS, text))
        long_cell = '<c r="C1" t="s"><v>0</v></c>'
    else:
        shared = None
        long_cell = '<c r="C1" t="inlineStr"><is><t>%s</t></is></c>' % text
    rows = ''.join('<row r="%d">%s%s</row>' % (r, cells[r - 1], long_cell if r == 1 else '') for r in range(1, 11))
    sheet = ('<?xml version="1.0" encoding="UTF-8"?>\n<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
             % (NS, rows))
    write_package(out, sheet, shared)


def lone_long_text(mib, out):
    piece = LONG_TEXT_PIECES["plain"]
    text = piece * (mib * 1024 * 1024 // len(piece)) if mib > 0 else piece
    rows = ('<row r="1"><c r="A1"><v>1</v></c></row>'
            '<row r="2"><c r="A2" t="inlineStr"><is><t>%s</t></is></c></row>' % text)
    sheet = ('<?xml version="1.0" encoding="UTF-8"?>\n<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
             % (NS, rows))
    write_package(out, sheet)


if __name__ == "__main__":
    if sys.argv[1] == "--lone-long-text":
        lone_long_text(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "--long-text":
        long_text(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5])
    elif sys.argv[1] == "--trailing":
        trailing(sys.argv[2])
    elif sys.argv[1] == "--padded":
        padded(sys.argv[2], sys.argv[3])
    else:
        generate(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 100000)
