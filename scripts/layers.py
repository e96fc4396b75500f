#!/usr/bin/env python3
"""Prints the include matrix of the program's folders and fails when a folder
includes one it may not: lower layers never include higher ones, and the
query folders (journals, stock, statistics) never include one another."""
import os
import re
import sys
from collections import Counter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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
}
ORDER = list(ALLOWED)
# Files that reach the windows of higher layers only through registries.
NO_WINDOWS = {"shell/shellcommands.cpp": {"journals", "stock", "statistics", "query"}}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/')


def scan():
    matrix = {f: Counter() for f in ORDER}
    errors = []
    for folder in ORDER:
        top = os.path.join(ROOT, folder)
        for dirpath, _, files in os.walk(top):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, ROOT)
                with open(path, encoding="utf-8") as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target not in ALLOWED or target == folder:
                            continue
                        matrix[folder][target] += 1
                        if target not in ALLOWED[folder]:
                            errors.append(f"{rel}:{n}: {folder}/ includes {target}/")
                        if target in NO_WINDOWS.get(rel, ()):
                            errors.append(f"{rel}:{n}: includes {target}/ (reach it through the registries)")
    return matrix, errors


def main():
    matrix, errors = scan()
    width = max(len(f) for f in ORDER) + 1
    print(" " * width + "".join(f"{f[:5]:>6}" for f in ORDER))
    for f in ORDER:
        cells = "".join(f"{(matrix[f][t] or '.'):>6}" for t in ORDER)
        print(f"{f:<{width}}{cells}")
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
