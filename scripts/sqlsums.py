#!/usr/bin/env python3
"""Fails on a binary sum in the program's SQL: every sum of money or
quantity goes through the decimal aggregate decsum(), never SQLite's
sum(), total() or avg(). Reads the string literals of the C++ sources in
the folders below as the compiler joins them: line continuations spliced,
comments dropped, escapes and raw strings (multi-line ones too) read,
adjacent literals (and literals joined with "+") taken as one text, and
texts passed to .arg() put in their place. SQL comments inside the text
count as blanks, and a literal that is only the name of such a function
("sum", "avg") is found wherever it stands. A sum that is no money stays only through
ALLOWED (file, text as joined), each with its reason.

Usage: sqlsums.py [root]   (the checkout's root by default)"""
import os
import re
import sys

FOLDERS = ["app", "shell", "journals", "stock", "statistics", "query", "bills", "posting", "masterdata", "common",
           "tools", "platform"]

# (file, text) pairs allowed to keep a binary aggregate, with why.
ALLOWED = {
}

NAMES = r'(?:sum|total|avg)'
# A call of one of them: quoted as an identifier or not, blanks before "(".
BINARY = re.compile(r'(?<![A-Za-z0-9_.$])(?:"%s"|`%s`|\[%s\]|%s)\s*\(' % (NAMES, NAMES, NAMES, NAMES), re.IGNORECASE)
# A text that is only the name, to be put into SQL elsewhere ("total" is
# also a column of the books, and stays).
BARE_NAME = re.compile(r'\s*["`\[]?(?:sum|avg)["`\]]?\s*', re.IGNORECASE)
SQL_COMMENT = re.compile(r'/\*.*?(?:\*/|$)|--[^\n]*', re.DOTALL)

RAW_START = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s"]{0,16})\(')
PLAIN_START = re.compile(r'(?:u8|u|U|L)?"')
ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '0': '\0', 'a': '\a', 'b': '\b', 'f': '\f', 'v': '\v'}
MARK = '\x00'


def splice(text):
    """Backslash-newline pairs taken out, with a map from each kept
    character to its place in the text."""
    out, where, i = [], [], 0
    while i < len(text):
        if text[i] == '\\':
            j = i + 1
            if text.startswith('\r\n', j):
                i = j + 2
                continue
            if j < len(text) and text[j] == '\n':
                i = j + 1
                continue
        out.append(text[i])
        where.append(i)
        i += 1
    return ''.join(out), where


def lex(text):
    """The text as code with each string literal replaced by MARK<n>MARK,
    and the literals' values with where they start."""
    code, values, starts = [], [], []
    i, n = 0, len(text)

    def word_before(pos):
        return pos > 0 and (text[pos - 1].isalnum() or text[pos - 1] == '_')

    while i < n:
        c = text[i]
        m = RAW_START.match(text, i) if c in 'uULR' and not word_before(i) else None
        if m:
            # A raw string: no escapes and no splicing inside.
            end = text.find(')' + m.group(1) + '"', m.end())
            if end < 0:
                end = n
            values.append(text[m.end():end])
            starts.append(i)
            code.append('%s%d%s' % (MARK, len(values) - 1, MARK))
            i = end + len(m.group(1)) + 2
            continue
        m = PLAIN_START.match(text, i) if c in 'uUL"' and not word_before(i) else None
        if m:
            start, j, value = i, m.end(), []
            while j < n:
                d = text[j]
                if d == '"' or d == '\n':
                    j += 1
                    break
                if d == '\\' and j + 1 < n:
                    e = text[j + 1]
                    if e == '\n':
                        j += 2
                        continue
                    if e == '\r' and text.startswith('\n', j + 2):
                        j += 3
                        continue
                    value.append(ESCAPES.get(e, e))
                    j += 2
                    continue
                value.append(d)
                j += 1
            values.append(''.join(value))
            starts.append(start)
            code.append('%s%d%s' % (MARK, len(values) - 1, MARK))
            i = j
            continue
        if c == "'" and not word_before(i):
            # A character literal, skipped whole ("1'000" is a number).
            j = i + 1
            while j < n and text[j] not in "'\n":
                j += 2 if text[j] == '\\' else 1
            code.append(' ')
            i = j + 1
            continue
        if text.startswith('//', i):
            j = i
            while j < n and not (text[j] == '\n' and text[j - 1] != '\\'):
                j += 1
            code.append(' ')
            i = j
            continue
        if text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            code.append(' ')
            i = j
            continue
        code.append(c)
        i += 1
    return ''.join(code), values, starts


STRING = r'%s(\d+)%s' % (MARK, MARK)
WRAP = r'(?:QStringLiteral|QLatin1String|QLatin1StringView|QString|QByteArrayLiteral|QString::fromUtf8|' \
       r'QString::fromLatin1|QByteArray)\s*\(\s*'
# What may stand between two literals that are one text.
JOIN = re.compile(r'(?:_s|_L1|_ba)?\s*(?:\)\s*)?(?:\+\s*(?:%s)?)?' % WRAP)
ARG_CALL = re.compile(r'(?:_s|_L1|_ba)?\s*(?:\)\s*)*\.arg\s*\(')
LITERAL_ARG = re.compile(r'^\s*(?:%s)?%s(?:_s|_L1|_ba)?\s*\)?\s*$' % (WRAP, STRING))
PLACEHOLDER = re.compile(r'%(\d{1,2})')


def split_args(code, start):
    """The arguments of a call whose "(" ends before start, and where the
    call ends."""
    args, depth, begin, i = [], 0, start, start
    while i < len(code):
        c = code[i]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            if depth == 0:
                args.append(code[begin:i])
                return args, i + 1
            depth -= 1
        elif c == ',' and depth == 0:
            args.append(code[begin:i])
            begin = i + 1
        i += 1
    return args, i


def fill_arg(text, value):
    """QString::arg(): the lowest numbered place holder takes the value."""
    numbers = [int(m.group(1)) for m in PLACEHOLDER.finditer(text)]
    if not numbers:
        return text
    lowest = min(numbers)
    return re.sub(r'%%%d(?!\d)' % lowest, lambda _: value, text)


def texts(text):
    """(line, text) for each text of the source as the compiler joins it,
    with what .arg() puts in."""
    spliced, where = splice(text)
    code, values, starts = lex(spliced)

    def line_of(k):
        return text.count('\n', 0, where[starts[k]]) + 1

    out = []
    i = 0
    pattern = re.compile(STRING)
    while True:
        m = pattern.search(code, i)
        if not m:
            break
        first = int(m.group(1))
        joined = values[first]
        i = m.end()
        while True:
            j = JOIN.match(code, i)
            nxt = pattern.match(code, j.end()) if j else None
            if not nxt:
                break
            joined += values[int(nxt.group(1))]
            i = nxt.end()
        # The literals inside the arguments are read as texts of their own
        # too: the search goes on after the joined ones.
        at = i
        while True:
            a = ARG_CALL.match(code, at)
            if not a:
                break
            args, at = split_args(code, a.end())
            for arg in args:
                lit = LITERAL_ARG.match(arg)
                joined = fill_arg(joined, values[int(lit.group(1))] if lit else 'x')
        out.append((line_of(first), joined))
    return out


def binary_sum(sql):
    return bool(BINARY.search(SQL_COMMENT.sub(' ', sql))) or bool(BARE_NAME.fullmatch(sql))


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
                    source = f.read()
                lines = set()
                for line, sql in texts(source):
                    if binary_sum(sql) and (rel, sql) not in ALLOWED and line not in lines:
                        lines.add(line)
                        found.append("%s:%d: %r" % (rel, line, sql))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(__file__)))
    found = findings(root)
    for f in found:
        print("binary sum in SQL (use decsum): " + f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
