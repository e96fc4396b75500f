#!/usr/bin/env python3
"""Plants binary sums in a small tree and checks that sqlsums.py finds each
one, and nothing else: plain ones, and ones only the compiler's joining
shows (split and continued literals, raw strings, comments inside the SQL,
names put in by .arg())."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sqlsums  # noqa: E402

# Each line ending in "// found" starts a text that must be found, so does
# the one before "// found above"; no other.
SOURCE = r'''
// A comment may say sum(x) and "sum(y)".
/* or "total(z)" */
double f() { auto sum = [](int c) { return c; }; return sum(1) + DecimalSum().value() + columnSum(2); }
const char* a = "select decsum(total) from t";
const char* b = "select sum(total) from t"; // found
const char* c = "-SUM (qty)"; // found
const char* d = "select total(x), avg(y) from t"; // found
const char* e = "select coalesce(decsum(v),0), sonsum, sum(case when a then b else 0 end) from t"; // found
const char* g = "a \" sum(q) \" b"; // found
const char* h = "select su" "m(x) from t"; // found
const char* h2 = "select coalesce(su" // found
                 "m(x), 0) from t";
QString i = QStringLiteral("select coalesce(tot") + QStringLiteral("al(x), 0) from t"); // found
QString j = QStringLiteral("select sum/**/(x) from t"); // found
QString j2 = QStringLiteral("select sum -- why\n(x) from t"); // found
QString k = QStringLiteral("select %1(x) from t").arg("sum"); // found
QString k2 = QStringLiteral("select %2(x), %1 from t").arg(column).arg(QStringLiteral("avg")); // found
QString k3 = QStringLiteral("select %1(x), %2 from t").arg(QStringLiteral("decsum"), QStringLiteral("total"));
const char* m = R"sql( // found
    select
      sum
      (x) from t)sql";
const char* n = u8R"(select decsum(x) /* sum(y) */ from t)";
const char* o = "select su\
m(x) from t"; // found above
const char* p = "select \"total\"(x), [avg](y) from t"; // found
const char* q = "select decsum(total) -- sum(x)\n from t";
// a comment continued on the next line \
const char* r = "select sum(x) from t";
char quote = '"'; int big = 1'000'000; const char* s = "select decsum(v) from t";
const char* fn = "SUM"; // found
QString u = QStringLiteral("select %1(x) from t").arg(exact ? QStringLiteral("decsum") : QStringLiteral("avg")); // found
QString v = QStringLiteral("select %1(x) from t").arg(QStringLiteral("decsum"));
'''


def main():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "stock"))
        with open(os.path.join(root, "stock", "planted.cpp"), "w", encoding="utf-8") as f:
            f.write(SOURCE)
        found = sqlsums.findings(root, ["stock"])
    lines = sorted(int(x.split(":")[1]) for x in found)
    expected = sorted([n + 1 for n, line in enumerate(SOURCE.split("\n")) if line.endswith("// found")] +
                      [n for n, line in enumerate(SOURCE.split("\n")) if line.endswith("// found above")])
    if lines != expected:
        print("found lines %s, expected %s:\n%s" % (lines, expected, "\n".join(found)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
