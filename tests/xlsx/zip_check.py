#!/usr/bin/env python3
"""Reads the archives the ZIP and OPC tests wrote with Python's own zipfile.

Usage: zip_check.py FOLDER NAME...

Every NAME must exist in FOLDER. Each archive must pass ZipFile.testzip(); a
name with general-purpose bit 11 must decode as UTF-8; in a package (.xlsx)
every ".xml" and ".rels" part must parse with Python's XML parser, and the
content-types part must name a content type for every part.
"""
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

CT_NS = "{http://schemas.openxmlformats.org/package/2006/content-types}"


def check(path):
    problems = []
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            problems.append("bad CRC or data in %s" % bad)
        infos = z.infolist()
        for info in infos:
            if info.flag_bits & 0x800:
                try:
                    info.filename.encode("utf-8")
                except UnicodeError:
                    problems.append("name %r is not UTF-8" % info.filename)
        if path.endswith(".xlsx"):
            names = [i.filename for i in infos]
            for name in names:
                if name.endswith(".xml") or name.endswith(".rels"):
                    try:
                        ET.fromstring(z.read(name))
                    except ET.ParseError as e:
                        problems.append("%s does not parse: %s" % (name, e))
            types = ET.fromstring(z.read("[Content_Types].xml"))
            defaults = {d.get("Extension") for d in types.iter(CT_NS + "Default")}
            overrides = {o.get("PartName") for o in types.iter(CT_NS + "Override")}
            for name in names:
                if name == "[Content_Types].xml":
                    continue
                if "/" + name not in overrides and name.rsplit(".", 1)[-1] not in defaults:
                    problems.append("%s has no content type" % name)
    return problems


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    folder, names = argv[1], argv[2:]
    failed = False
    for name in names:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            print("missing: %s" % path)
            failed = True
            continue
        problems = check(path)
        for p in problems:
            print("%s: %s" % (name, p))
        failed |= bool(problems)
        if not problems:
            print("ok: %s" % name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
