#!/usr/bin/env python3
"""Prints the include matrix of the program's folders and fails when a folder
includes one it may not: lower layers never include higher ones, and the
query folders (journals, stock, statistics) never include one another.
Inside report/ the same holds for its sub-folders, in REPORT_ORDER from the
bottom; a file includes its own sub-folder and those below it only.
Outside report/ and designer/, the report library is reached only through its
facade and its UI interface (FACADE).

Usage: layers.py [root]   (the checkout's root by default)"""
import os
import re
import sys
from collections import Counter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if len(sys.argv) > 1:
    ROOT = os.path.abspath(sys.argv[1])

BASE = ["platform"]
ALLOWED = {
    "platform": set(),
    "common": {"platform"},
    "masterdata": {"common", "platform"},
    "posting": {"masterdata", "common", "platform"},
    "bills": {"posting", "masterdata", "common", "platform"},
    "query": {"bills", "posting", "masterdata", "common", "platform"},
    "journals": {"query", "bills", "posting", "masterdata", "common", "platform"},
    "stock": {"query", "bills", "posting", "masterdata", "common", "platform"},
    "statistics": {"query", "bills", "posting", "masterdata", "common", "platform"},
    "report": {"platform"},
    "designer": {"report", "platform"},
    "shell": {"journals", "stock", "statistics", "query", "bills", "posting", "masterdata", "common",
              "report", "platform"},
    "app": {"shell", "journals", "stock", "statistics", "query", "bills", "posting", "masterdata",
            "common", "report", "designer", "platform"},
    "tools": {"shell", "journals", "stock", "statistics", "query", "bills", "posting", "masterdata",
              "common", "report", "designer", "platform"},
}
ORDER = list(ALLOWED)
# Files that reach the windows of higher layers only through registries.
NO_WINDOWS = {"shell/shellcommands.cpp": {"journals", "stock", "statistics", "query"}}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/')

# The only headers of report/ and designer/ that other folders may include:
# the engine's facade and the UI interface installed at start-up.
FACADE = {
    "report/output/qelreportengine.h",
    "report/model/qeluibase.h",
    "report/output/qelui.h",
    "designer/qeldesignerui.h",
}
HEADER = re.compile(r'^\s*#\s*include\s+"((report|designer)/[^"]+)"')

# report/ from the bottom: cells may use the styles (a sub-report cell takes
# list and label templates), never the other way.
REPORT_ORDER = ["common", "data", "expr", "model", "styles", "cells", "export", "output"]
REPORT_INCLUDE = re.compile(r'^\s*#\s*include\s+"report/([a-z]+)/')


def includes(folder, pattern, group=1):
    """(path from the root, line number, included folder) of every include of
    the sources under folder that the pattern matches."""
    for dirpath, _, files in os.walk(os.path.join(ROOT, folder)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, ROOT)
            with open(path, encoding="utf-8") as f:
                for n, line in enumerate(f, 1):
                    m = pattern.match(line)
                    if m:
                        yield rel, n, m.group(group)


def scan_report():
    """The include matrix of report/'s sub-folders and the upward includes."""
    matrix = {f: Counter() for f in REPORT_ORDER}
    errors = []
    for sub in REPORT_ORDER:
        for rel, n, target in includes(os.path.join("report", sub), REPORT_INCLUDE):
            if target == sub:
                continue
            if target not in REPORT_ORDER:
                errors.append(f"{rel}:{n}: includes report/{target}/, not a known sub-folder")
                continue
            matrix[sub][target] += 1
            if REPORT_ORDER.index(target) > REPORT_ORDER.index(sub):
                errors.append(f"{rel}:{n}: report/{sub}/ includes report/{target}/")
    return matrix, errors


def print_matrix(order, matrix):
    width = max(len(f) for f in order) + 1
    print(" " * width + "".join(f"{f[:5]:>6}" for f in order))
    for f in order:
        cells = "".join(f"{(matrix[f][t] or '.'):>6}" for t in order)
        print(f"{f:<{width}}{cells}")


def scan():
    matrix = {f: Counter() for f in ORDER}
    errors = []
    for folder in ORDER:
        for rel, n, target in includes(folder, INCLUDE):
            if target not in ALLOWED or target == folder:
                continue
            matrix[folder][target] += 1
            if target not in ALLOWED[folder]:
                errors.append(f"{rel}:{n}: {folder}/ includes {target}/")
            if target in NO_WINDOWS.get(rel, ()):
                errors.append(f"{rel}:{n}: includes {target}/ (reach it through the registries)")
        if folder in ("report", "designer"):
            continue
        for rel, n, header in includes(folder, HEADER, group=1):
            if header not in FACADE:
                errors.append(f"{rel}:{n}: includes {header} (use the report facade)")
    return matrix, errors


def main():
    matrix, errors = scan()
    print_matrix(ORDER, matrix)
    report_matrix, report_errors = scan_report()
    print("\nreport/")
    print_matrix(REPORT_ORDER, report_matrix)
    errors += report_errors
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
