#!/usr/bin/env python3
"""Writes the benchmark's CSV: a header and N rows of 10 typed columns
(integer id, text, text with leading zeros, decimal, integer, date, Boolean,
decimal, text, integer). Deterministic for a given N."""
import random
import sys

def main():
    path, rows = sys.argv[1], int(sys.argv[2])
    rnd = random.Random(20240101)
    cities = ["Lisbon", "Oslo", "Tallinn", "Porto", "Graz", "Lyon", "Turku", "Ghent"]
    names = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"]
    with open(path, "w", newline="") as out:
        out.write("id,name,code,price,qty,created,active,score,city,stock\n")
        lines = []
        for i in range(1, rows + 1):
            lines.append("%d,%s %d,%05d,%.2f,%d,2024-%02d-%02d,%s,%.3f,%s,%d\n" % (
                i, names[i % 8], i, rnd.randrange(100000), rnd.random() * 1000, rnd.randrange(1, 50),
                1 + i % 12, 1 + i % 28, "true" if i % 3 else "false", rnd.random() * 100,
                cities[i % 8], rnd.randrange(0, 10000)))
            if len(lines) >= 10000:
                out.writelines(lines)
                lines.clear()
        out.writelines(lines)

if __name__ == "__main__":
    main()
