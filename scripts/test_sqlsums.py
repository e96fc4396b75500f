#!/usr/bin/env python3
"""Plants binary sums in a small tree and checks that sqlsums.py finds each
one, and nothing else."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sqlsums  # noqa: E402

SOURCE = r'''
// A comment may say sum(x) and "sum(y)".
/* or "total(z)" */
double f() { auto sum = [](int c) { return c; }; return sum(1) + DecimalSum().value() + columnSum(2); }
const char* a = "select decsum(total) from t";
const char* b = "select sum(total) from t";
const char* c = "-SUM (qty)";
const char* d = "select total(x), avg(y) from t";
const char* e = "select coalesce(decsum(v),0), sonsum, sum(case when a then b else 0 end) from t";
const char* g = "a \" sum(q) \" b";
'''


def main():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "stock"))
        with open(os.path.join(root, "stock", "planted.cpp"), "w", encoding="utf-8") as f:
            f.write(SOURCE)
        found = sqlsums.findings(root, ["stock"])
    lines = sorted(int(x.split(":")[1]) for x in found)
    expected = [6, 7, 8, 9, 10]
    if lines != expected:
        print("found lines %s, expected %s:\n%s" % (lines, expected, "\n".join(found)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
