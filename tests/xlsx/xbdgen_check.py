#!/usr/bin/env python3
"""The binding generator refuses inconsistent tables and names the row at fault.

Usage: xbdgen_check.py path/to/xbdgen.py
"""
import os
import subprocess
import sys
import tempfile

HEAD = "| Class | Binds | Attributes | Children | Text | Flags |\n|---|---|---|---|---|---|\n"
ENUMS = ("| Prefix | Enumeration | Values | Attributes |\n|---|---|---|---|\n"
         "| stuv | ST_UnderlineValues | Single, Double, None | TCT_U.val |\n")
GOOD = HEAD + ("| T__ROOT__ | - | - | a -> TCT_A | - | - |\n"
               "| TCT_A | a | x int; y text | u -> TCT_U; b -> list TCT_B; t -> text | - | - |\n"
               "| TCT_B | b | - | - | text | - |\n"
               "| TCT_U | u | val enum stuv=none | - | - | - |\n")

# (case, table text, expected line of the fault, words the message must hold)
CASES = [
    ("undefined child class", GOOD.replace("b -> list TCT_B", "b -> list TCT_Missing"), 4,
     "class TCT_Missing of child b is not defined"),
    ("attribute bound twice", GOOD.replace("x int; y text", "x int; x text"), 4,
     "attribute x is bound twice in TCT_A"),
    ("child bound twice", GOOD.replace("t -> text", "u -> text"), 4, "child u is bound twice in TCT_A"),
    ("member bound twice", GOOD.replace("x int; y text", "x int; t text"), 4, "name t is bound twice in TCT_A"),
    ("enumeration start value", GOOD.replace("stuv=none", "stuv=triple"), 6,
     "start value triple of TCT_U.val is not a value of ST_UnderlineValues"),
    ("undefined enumeration", GOOD.replace("val enum stuv=none", "val enum stuv; w enum stzz"), 6,
     "enumeration of TCT_U.w is not defined"),
    ("class defined twice", GOOD + "| TCT_B | b | - | - | - | - |\n", 7, "class TCT_B is defined twice"),
    ("unknown flag", GOOD.replace("| text | - |", "| text | sparkle |"), 5, "unknown flag \"sparkle\""),
]


def run(gen, tables, out, extra=()):
    return subprocess.run([sys.executable, gen, "--unit", "t", "--out", out, *extra, *tables],
                          capture_output=True, text=True)


def main():
    gen = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        enums = os.path.join(tmp, "enums.tbl")
        with open(enums, "w") as f:
            f.write(ENUMS)
        good = os.path.join(tmp, "good.tbl")
        with open(good, "w") as f:
            f.write(GOOD)
        r = run(gen, [good, enums], os.path.join(tmp, "out"), ["--expect-types", "3", "--expect-lists", "1"])
        if r.returncode != 0:
            print("FAIL good tables: " + r.stderr)
            failures += 1
        r = run(gen, [good, enums], os.path.join(tmp, "out"), ["--expect-types", "4"])
        if r.returncode == 0 or "3 element types, expected 4" not in r.stderr:
            print("FAIL totals: " + r.stderr)
            failures += 1
        for name, text, line, words in CASES:
            path = os.path.join(tmp, "case.tbl")
            with open(path, "w") as f:
                f.write(text)
            r = run(gen, [path, enums], os.path.join(tmp, "out2"))
            where = "%s:%d:" % (path, line)
            if r.returncode == 0 or where not in r.stderr or words not in r.stderr:
                print("FAIL %s: rc %d, stderr %r" % (name, r.returncode, r.stderr))
                failures += 1
        # A writing binding writes text and enumeration attributes only.
        r = run(gen, [good, enums], os.path.join(tmp, "out3"), ["--writer"])
        if r.returncode == 0 or "%s:4:" % good not in r.stderr or 'attribute "x" of kind int' not in r.stderr:
            print("FAIL writer kinds: rc %d, stderr %r" % (r.returncode, r.stderr))
            failures += 1
        writable = GOOD.replace("x int; y text", "y text")
        with open(good, "w") as f:
            f.write(writable)
        r = run(gen, [good, enums], os.path.join(tmp, "out3"), ["--writer"])
        if r.returncode != 0 or "CountAssigned" not in open(os.path.join(tmp, "out3", "t_good.cpp")).read():
            print("FAIL writer: rc %d, stderr %r" % (r.returncode, r.stderr))
            failures += 1
    print("%s" % ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
