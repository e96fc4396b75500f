#!/usr/bin/env python3
"""Fails on a binary sum in the program's SQL: every sum of money or
quantity goes through the decimal aggregate decsum(), never SQLite's
sum(), total() or avg(). Scans the string literals of the C++ sources in
the folders below; a sum that is no money stays only through ALLOWED
(file, literal text), each with its reason.

Usage: sqlsums.py [root]   (the checkout's root by default)"""
import os
import re
import sys

FOLDERS = ["app", "shell", "journals", "stock", "statistics", "query", "bills", "posting", "masterdata", "common",
           "tools", "platform"]

# (file, literal) pairs allowed to keep a binary aggregate, with why.
ALLOWED = {
}

LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')
BINARY = re.compile(r'(?<![A-Za-z0-9_.])(sum|total|avg)\s*\(', re.IGNORECASE)


def strip_comments(text):
    # Comments go, string literals stay (a "//" inside a literal is kept).
    out, pos = [], 0
    token = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', re.DOTALL)
    for m in token.finditer(text):
        out.append(text[pos:m.start()])
        t = m.group(0)
        out.append(t if t[0] in "\"'" else "\n" * t.count("\n"))
        pos = m.end()
    out.append(text[pos:])
    return "".join(out)


def findings(root, folders=FOLDERS):
    found = []
    for folder in folders:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8") as f:
                    text = strip_comments(f.read())
                for m in LITERAL.finditer(text):
                    if BINARY.search(m.group(0)) and (rel, m.group(0)) not in ALLOWED:
                        line = text.count("\n", 0, m.start()) + 1
                        found.append("%s:%d: %s" % (rel, line, m.group(0)))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(__file__)))
    found = findings(root)
    for f in found:
        print("binary sum in SQL (use decsum): " + f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
