#!/usr/bin/python3
# Reads what printreport wrote back with outside readers and holds it to the
# records it was given, streaming, so a million records fit.
#
#   readback.py list CSV OUT      every record of CSV in OUT (.pdf, .xls, .html),
#                                 once, in order, each value whole
#   readback.py report CSV OUT    the group or master-detail PDF: every
#                                 record's figures in order, and the report
#                                 footer the exact sum of each figure column
#
# Prints one line saying what was read; exits 1 on the first difference,
# naming the record and what differs.
import csv
import html.parser
import os
import re
import subprocess
import sys
import unicodedata
from collections import Counter
from decimal import Decimal

PAGE = re.compile(r"^第(\d+)页/共(\d+)页$")


def fail(text):
    print("read back: " + (text if len(text) < 400 else text[:400] + "..."))
    sys.exit(1)


def records(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = csv.reader(f)
        header = next(rows)
        return header, list(rows)


class Pages:
    """Page numbers seen: each of 1..m once, m the same on every page."""

    def __init__(self):
        self.seen = []
        self.of = set()

    def take(self, text):
        m = PAGE.match(text.strip())
        if not m:
            return False
        self.seen.append(int(m.group(1)))
        self.of.add(int(m.group(2)))
        return True

    def check(self):
        if len(self.of) != 1 or self.seen != list(range(1, next(iter(self.of)) + 1)):
            fail("page numbers %s of %s" % (self.seen[:5], sorted(self.of)))
        return len(self.seen)


# The letters a font draws as one glyph read back as their ligature
# (U+FB00 to U+FB06): "ff" reads "\ufb00".
LIGATURES = {c: unicodedata.normalize("NFKC", chr(c)) for c in range(0xFB00, 0xFB07)}


def pdf_lines(path):
    p = subprocess.Popen(["pdftotext", "-raw", "-enc", "UTF-8", path, "-"], stdout=subprocess.PIPE)
    for raw in p.stdout:
        for line in raw.decode("utf-8").translate(LIGATURES).split("\f"):
            yield line.rstrip("\n")
    if p.wait() != 0:
        fail("pdftotext could not read " + path)


def list_pdf(header, rows, path):
    # Each record starts at its code; what follows up to the next code holds
    # exactly the characters of its other values (long names wrap), every
    # figure as a whole word.
    head = " ".join(header)
    pages = Pages()
    at = -1
    chars = Counter()
    words = set()

    def close():
        if at < 0:
            return
        want = Counter("".join(rows[at][1:]).replace(" ", ""))
        if chars != want:
            extra = "".join(sorted((chars - want).elements()))
            lost = "".join(sorted((want - chars).elements()))
            fail("record %s: read past its values %r, lost %r" % (rows[at][0], extra[:40], lost[:40]))
        for v in rows[at][1:]:
            if re.fullmatch(r"[0-9.]+", v) and v not in words:
                fail("record %s: the figure %s is not whole" % (rows[at][0], v))

    for line in pdf_lines(path):
        if line.strip() == head or pages.take(line) or not line.strip():
            continue
        for w in line.split():
            if at + 1 < len(rows) and w == rows[at + 1][0]:
                close()
                at += 1
                chars = Counter()
                words = set()
                continue
            if at < 0:
                fail("%r before the first record" % w)
            chars.update(w)
            words.add(w)
    close()
    if at + 1 != len(rows):
        fail("%d of %d records" % (at + 1, len(rows)))
    return "%d records in order on %d pages" % (len(rows), pages.check())


def check_row(header, rows, state, cells, pages):
    cells = [c.strip() if isinstance(c, str) else repr(c) for c in cells]
    cells = cells + [""] * (len(header) - len(cells))
    if not "".join(cells).strip() or cells == header:
        return
    if pages.take(cells[0]) and not "".join(cells[1:]).strip():
        return
    at = state[0]
    if at >= len(rows):
        fail("a row past the last record: %r" % cells)
    want = rows[at] + [""] * (len(header) - len(rows[at]))
    if cells != want:
        fail("record %d: read %r, written %r" % (at + 1, cells, want))
    state[0] = at + 1


def list_xls(header, rows, path):
    import xlrd

    book = xlrd.open_workbook(path, on_demand=True)
    pages = Pages()
    state = [0]
    for i in range(book.nsheets):
        sheet = book.sheet_by_index(i)
        for r in range(sheet.nrows):
            check_row(header, rows, state, sheet.row_values(r), pages)
        book.unload_sheet(i)
    if state[0] != len(rows):
        fail("%d of %d records" % (state[0], len(rows)))
    return "%d records in order on %d sheet%s, %d pages" % (len(rows), book.nsheets, "s" * (book.nsheets != 1),
                                                          pages.check())


class Table(html.parser.HTMLParser):
    def __init__(self, take):
        super().__init__(convert_charrefs=True)
        self.take = take
        self.row = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.row = []
        elif tag == "td" and self.row is not None:
            self.cell = []

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.row.append("".join(self.cell).strip())
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.take(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


def list_html(header, rows, path):
    folder = os.path.splitext(path)[0] + "_files"
    sheets = sorted((f for f in os.listdir(folder) if re.fullmatch(r"Sheet\d+\.htm", f)),
                    key=lambda f: int(f[5:-4]))
    if not sheets:
        fail("no sheet beside " + path)
    pages = Pages()
    state = [0]
    for name in sheets:
        t = Table(lambda cells: check_row(header, rows, state, cells, pages))
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for chunk in iter(lambda: f.read(1 << 20), ""):
                t.feed(chunk)
        t.close()
    if state[0] != len(rows):
        fail("%d of %d records" % (state[0], len(rows)))
    return "%d records in order in %d sheet%s, %d pages" % (len(rows), len(sheets), "s" * (len(sheets) != 1),
                                                          pages.check())


def figure(word):
    try:
        return Decimal(word.replace(",", ""))
    except ArithmeticError:
        return None


def report_pdf(header, rows, path):
    # The figure columns: every record's figures appear in order among the
    # words; the last words of the report holding four figures in a row are
    # the report footer, each the exact sum of its column.
    columns = [i for i in range(1, len(header)) if i % 2]
    sums = [sum(Decimal(r[i]) for r in rows) for i in columns]
    wanted = [r[i] for r in rows for i in columns]
    at = 0
    last_run = []
    run = []
    for line in pdf_lines(path):
        for w in line.split():
            if at < len(wanted) and w == wanted[at]:
                at += 1
            f = figure(w) if re.fullmatch(r"-?[0-9,]+(\.[0-9]+)?", w) else None
            if f is None:
                if len(run) >= len(columns):
                    last_run = run
                run = []
            else:
                run.append(f)
    if len(run) >= len(columns):
        last_run = run
    if at != len(wanted):
        fail("figure %d of %d (%s) not found in order" % (at + 1, len(wanted), wanted[at]))
    # The footer rows of the last page: the report's sums among them.
    tail = [last_run[i:i + len(columns)] for i in range(0, len(last_run) - len(columns) + 1)]
    if sums not in tail:
        fail("the report footer: %s, the records sum to %s" % (last_run[-len(columns):], sums))
    return "%d figures in order, the report footer the exact sum of %d records" % (len(wanted), len(rows))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("list", "report"):
        fail("usage: readback.py list|report CSV OUT")
    kind, source, out = sys.argv[1:]
    header, rows = records(source)
    if kind == "report":
        said = report_pdf(header, rows, out)
    elif out.endswith(".pdf"):
        said = list_pdf(header, rows, out)
    elif out.endswith(".xls"):
        said = list_xls(header, rows, out)
    elif out.endswith(".html"):
        said = list_html(header, rows, out)
    else:
        fail("no reader for " + out)
    print("read back: " + said)


if __name__ == "__main__":
    main()
