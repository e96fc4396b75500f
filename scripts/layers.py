#!/usr/bin/env python3
"""Prints the include matrix of the program's folders and fails when a folder
includes one it may not: lower layers never include higher ones, and the
query folders (journals, stock, statistics) never include one another.
Inside report/ the same holds for its sub-folders, in REPORT_ORDER from the
bottom; a file includes its own sub-folder and those below it only.
Outside report/ and designer/, the report library is reached only through its
facade and its UI interface (FACADE).

Includes are checked as the compiler resolves them: a quoted name against
the including file's folder first, then (both forms) against the include
directories, the checkout's root by default. Names that resolve to no file
of the checkout (Qt, the C++ library) are not checked. The facade headers
include no header of report/ or designer/ outside the facade.

Usage: layers.py [root] [-I dir]...   (the checkout's root by default)"""
import os
import re
import sys
from collections import Counter


def parse_args(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    dirs = []
    args = iter(argv)
    for a in args:
        if a == "-I":
            dirs.append(next(args))
        elif a.startswith("-I"):
            dirs.append(a[2:])
        else:
            root = a
    root = os.path.abspath(root)
    dirs = list(dict.fromkeys(os.path.abspath(d) for d in dirs))
    return root, dirs or [root]


ROOT, INCLUDE_DIRS = parse_args(sys.argv[1:])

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

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# The only headers of report/ and designer/ that other folders may include:
# the engine's facade, the UI interface installed at start-up, and the
# values the facade takes (datasets with their values, the list template).
FACADE = {
    "report/output/qelreportengine.h",
    "report/model/qeluibase.h",
    "report/output/qelui.h",
    "designer/qeldesignerui.h",
    "report/data/dataset.h",
    "report/common/variant.h",
    "report/styles/qellisttemplate.h",
}

# report/ from the bottom: cells may use the styles (a sub-report cell takes
# list and label templates), never the other way.
REPORT_ORDER = ["common", "data", "expr", "model", "styles", "cells", "export", "output"]


def resolve(path, quoted, name):
    """The file of the checkout an include names, as a path from the root
    with "/", or None: a quoted name is looked for beside the including
    file first, then every name in the include directories."""
    dirs = ([os.path.dirname(path)] if quoted else []) + INCLUDE_DIRS
    for d in dirs:
        full = os.path.normpath(os.path.join(d, name))
        if os.path.isfile(full):
            rel = os.path.relpath(full, ROOT)
            if rel == os.pardir or rel.startswith(os.pardir + os.sep):
                return None
            return rel.replace(os.sep, "/")
    return None


def file_includes(rel):
    """(line number, spelling, resolved path) of every include of the file
    at rel that resolves to a file of the checkout."""
    path = os.path.join(ROOT, rel)
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = resolve(path, m.group(1) == '"', m.group(2))
            if target:
                spelled = m.group(1) + m.group(2) + ('"' if m.group(1) == '"' else ">")
                yield n, spelled, target


def includes(folder):
    """(path from the root, line number, spelling, resolved path) of every
    include of the sources under folder."""
    for dirpath, dirs, files in os.walk(os.path.join(ROOT, folder)):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), ROOT).replace(os.sep, "/")
            for n, spelled, target in file_includes(rel):
                yield rel, n, spelled, target


def named(spelled, target):
    return target if spelled[1:-1] == target else f"{target} (as {spelled})"


def scan_report():
    """The include matrix of report/'s sub-folders and the upward includes."""
    matrix = {f: Counter() for f in REPORT_ORDER}
    errors = []
    for sub in REPORT_ORDER:
        for rel, n, spelled, target in includes(os.path.join("report", sub)):
            parts = target.split("/")
            if parts[0] != "report":
                continue
            if len(parts) < 3 or parts[1] not in REPORT_ORDER:
                errors.append(f"{rel}:{n}: includes {named(spelled, target)}, not in a known sub-folder")
                continue
            if parts[1] == sub:
                continue
            matrix[sub][parts[1]] += 1
            if REPORT_ORDER.index(parts[1]) > REPORT_ORDER.index(sub):
                errors.append(f"{rel}:{n}: report/{sub}/ includes {named(spelled, target)}")
    return matrix, errors


def scan_facade():
    """Includes of the facade headers that reach past the facade."""
    errors = []
    for header in sorted(FACADE):
        if not os.path.isfile(os.path.join(ROOT, header)):
            continue
        for n, spelled, target in file_includes(header):
            if target.split("/")[0] in ("report", "designer") and target not in FACADE:
                errors.append(f"{header}:{n}: the facade includes {named(spelled, target)}, an internal header")
    return errors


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
        for rel, n, spelled, target in includes(folder):
            to = target.split("/")[0]
            if to not in ALLOWED or to == folder:
                continue
            matrix[folder][to] += 1
            if to not in ALLOWED[folder]:
                errors.append(f"{rel}:{n}: {folder}/ includes {named(spelled, target)}")
            if to in NO_WINDOWS.get(rel, ()):
                errors.append(f"{rel}:{n}: includes {named(spelled, target)} (reach it through the registries)")
            if folder not in ("report", "designer") and to in ("report", "designer") and target not in FACADE:
                errors.append(f"{rel}:{n}: includes {named(spelled, target)} (use the report facade)")
    return matrix, errors


def main():
    matrix, errors = scan()
    print_matrix(ORDER, matrix)
    report_matrix, report_errors = scan_report()
    print("\nreport/")
    print_matrix(REPORT_ORDER, report_matrix)
    errors += report_errors + scan_facade()
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
