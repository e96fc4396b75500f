#pragma once
// A window printed through the print front end into a PDF with its
// delivered template, and its total row read back with pdftotext -bbox (the
// figures printed on the line of "合计") and, from the same pages exported as
// .xls, with xlrd (whole cell texts); and the body the report was given.
// For test programs linking the shell.

#include "../report/pdfwords.h"
#include "exactsum.h"
#include "common/printrequest.h"
#include "platform/numbers.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "python.h"
#include "report/model/qelreportparser.h"
#include "report/styles/qelstyles.h"
#include "shell/printfrm.h"

#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

struct PrintedTotals {
    bool printed = false;
    QStringList fields;      // the body's fields, as the template was given them
    QList<QStringList> rows; // the body's values
    QStringList totals;      // the figures on the total row's line, left to right
    QStringList xlsTotals;   // the figures of the total row of the same pages exported as .xls
    bool xlsTotalRow = false; // the .xls holds a row with the cell "合计"
    QString text;            // the words of the whole print, for messages
    QList<PdfWord> words;    // the words of the print with their boxes

    // The exact sum of a body field's values (exactDecimalSum); nullopt when
    // the body has no such field.
    std::optional<QString> exactSumOf(const QString& field) const
    {
        const qsizetype f = fields.indexOf(field);
        if (f < 0) return std::nullopt;
        QStringList values;
        for (const QStringList& r : rows)
            values << r.value(f);
        return exactDecimalSum(values);
    }
    std::optional<double> sumOf(const QString& field) const
    {
        const std::optional<QString> s = exactSumOf(field);
        return s ? std::optional<double>(s->toDouble()) : std::nullopt;
    }
    // Whether a figure printed on the total row equals the value.
    bool totalHas(double value) const { return has(totals, value); }
    bool xlsTotalHas(double value) const { return has(xlsTotals, value); }
    static bool has(const QStringList& figures, double value)
    {
        return std::any_of(figures.cbegin(), figures.cend(), [&](const QString& t) {
            bool ok = false;
            const double v = QString(t).remove(QLatin1Char(',')).toDouble(&ok);
            return ok && std::abs(v - value) < 0.005;
        });
    }
};

// The numbers on the line of the last word "合计" of the print.
inline QStringList totalRowFigures(const QList<PdfWord>& words)
{
    const PdfWord* label = nullptr;
    for (const PdfWord& w : words)
        if (w.text == QString::fromUtf8("合计")) label = &w;
    QStringList out;
    if (!label) return out;
    QList<PdfWord> line;
    for (const PdfWord& w : words)
        if (w.page == label->page && w.box.left() > label->box.right() && w.box.center().y() > label->box.top() &&
            w.box.center().y() < label->box.bottom())
            line << w;
    std::sort(line.begin(), line.end(), [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    for (const PdfWord& w : line) {
        bool ok = false;
        QString(w.text).remove(QLatin1Char(',')).toDouble(&ok);
        if (ok) out << w.text;
    }
    return out;
}

// Runs `press` (the window's print button or key) with the print front end
// installed; the print window answers with F5 into `pdf`.
inline PrintedTotals printThroughFrontEnd(plat::ui::TestHooks& hooks, const QString& pdf,
                                          const std::function<void()>& press)
{
    InstallReportParser();
    QelRegisterStyles();
    PrintedTotals out;
    QFile::remove(pdf);
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        auto* f = static_cast<TPrintFrm*>(d);
        f->PdfFileName = pdf;
        f->show();
        QTest::keyClick(f, Qt::Key_F5);
        // The fitted template's pages once more, as the preview exports them.
        if (f->QELReport1.Prepare() > 0) f->QELReport1.ExportPrepared(pdf + QStringLiteral(".xls"));
        if (rpt::QelDataSet* body = f->BodyData()) {
            for (int i = 0; i < body->fieldCount(); ++i)
                out.fields << body->field(i).name;
            for (body->first(); !body->eof(); body->next()) {
                QStringList r;
                for (int i = 0; i < body->fieldCount(); ++i)
                    r << body->displayText(i);
                out.rows << r;
            }
        }
        return int(QDialog::Accepted);
    });
    SetPrintFrontEnd(RunPrintFrm);
    press();
    SetPrintFrontEnd({});
    out.printed = QFileInfo::exists(pdf);
    if (!out.printed) return out;
    const PythonRun py =
        runPython(QStringLiteral("import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "rows = [[str(v).strip() for v in s.row_values(r)] for r in range(s.nrows)]\n"
                                 "found = [i for i, r in enumerate(rows) if '合计' in r]\n"
                                 "if not found:\n"
                                 "    sys.stdout.write('-')\n"
                                 "    sys.exit(0)\n"
                                 "at = found[-1]\n"
                                 "total = rows[at][rows[at].index('合计') + 1:]\n"
                                 "# a table too wide for one line takes a few: up to the page line\n"
                                 "for r in rows[at + 1:]:\n"
                                 "    if any('页/共' in v for v in r): break\n"
                                 "    total += r\n"
                                 "sys.stdout.buffer.write('\\n'.join(total).encode('utf-8'))"),
                  {pdf + QStringLiteral(".xls")});
    out.xlsTotalRow = py.ok && py.out != "-";
    if (py.ok)
        for (const QString& t : QString::fromUtf8(py.out).split(QLatin1Char('\n'))) {
            bool ok = false;
            QString(t).remove(QLatin1Char(',')).toDouble(&ok);
            if (ok) out.xlsTotals << t;
        }
    out.words = pdfWords(pdf);
    out.totals = totalRowFigures(out.words);
    for (const PdfWord& w : out.words)
        out.text += w.text + QLatin1Char(' ');
    return out;
}

// The window's total row (the last row, "合计" in column 0) against the
// print: every shown, titled column it fills is on the printed total row
// (read from the .xls of the same pages) with the same figure, which is the
// sum of the printed column within the rounding of its printed figures;
// nothing else is there. `notSums`: titles of
// figures of the total row that are no sums (a rate of the totals), printed
// as the window shows them.
inline void expectWindowTotals(const PrintedTotals& p, const plat::StringGrid& g, const QString& what,
                               const QStringList& notSums = {})
{
    ASSERT_TRUE(p.printed) << what.toStdString();
    const int total = g.rowCount() - 1;
    ASSERT_TRUE(g.cell(0, total).startsWith(QString::fromUtf8("合计"))) << what.toStdString();
    int summed = 0;
    for (int c = 1; c < g.colCount(); ++c) {
        const QString title = g.fixedRows() == 2 ? g.cell(c, 0) + g.cell(c, 1) : g.cell(c, 0);
        const QString figure = g.cell(c, total);
        if (g.colWidth(c) <= 0 || g.cell(c, 0).isEmpty() || figure.isEmpty()) continue;
        ++summed;
        const double value = QString(figure).remove(QLatin1Char(',')).toDouble();
        const std::optional<double> sum = p.sumOf(title);
        ASSERT_TRUE(sum) << what.toStdString() << ": no column " << title.toStdString();
        // The total is the exact sum of the stored figures rounded once; each
        // printed figure lies within half a cent of its stored one.
        if (!notSums.contains(title)) {
            EXPECT_NEAR(*sum, value, 0.005 * double(p.rows.size() + 1))
                << what.toStdString() << " " << title.toStdString();
        }
        EXPECT_TRUE(p.xlsTotalHas(value)) << what.toStdString() << " " << title.toStdString() << " "
                                          << figure.toStdString() << ": " << p.xlsTotals.join(' ').toStdString();
    }
    EXPECT_GT(summed, 0) << what.toStdString();
    EXPECT_EQ(p.xlsTotals.size(), summed) << what.toStdString() << ": " << p.xlsTotals.join(' ').toStdString();
    // The printed total row: its label and figures (whole where the columns
    // hold them).
    EXPECT_TRUE(p.text.contains(QString::fromUtf8("合计")) || p.text.contains(QString::fromUtf8("合 计")))
        << what.toStdString();
}

// The print read as a reader reads it: a "合计" row only with figures; the
// window's total row, where printed, at the table's font size (the height
// of its words that of the records' figures) and each of its figures one
// word on that line; every figure of the records one word; every column
// title one word or its two halves, never one character alone on a line.
// `money`: titles of columns of money, whose totals show at most two
// decimals (no float noise).
inline void expectPrintReadsWhole(const PrintedTotals& p, const plat::StringGrid& g, bool totalRow,
                                  const QString& what, const QStringList& money = {})
{
    ASSERT_TRUE(p.printed) << what.toStdString();
    const std::string w = what.toStdString();
    EXPECT_EQ(p.xlsTotalRow, totalRow) << w;
    if (p.xlsTotalRow) {
        EXPECT_FALSE(p.xlsTotals.isEmpty()) << w << ": a 合计 row of blanks";
    }
    // The words, and the texts of up to four words side by side on a line
    // (pdftotext parts "预设售价1" into "预设售价" and "1").
    QSet<QString> words;
    for (qsizetype i = 0; i < p.words.size(); ++i) {
        QString run = p.words.at(i).text;
        words << run;
        for (qsizetype j = i + 1; j < p.words.size() && j < i + 4; ++j) {
            const PdfWord& a = p.words.at(j - 1);
            const PdfWord& b = p.words.at(j);
            if (b.page != a.page || std::abs(b.box.bottom() - a.box.bottom()) > 1 || b.box.left() < a.box.right() - 1 ||
                b.box.left() > a.box.right() + 1)
                break;
            run += b.text;
            words << run;
        }
    }
    // Titles.
    for (const QString& t : p.fields) {
        if (t.isEmpty() || words.contains(t)) continue;
        bool halves = false;
        for (qsizetype k = 1; k < t.size() && !halves; ++k)
            halves = std::abs(t.size() - 2 * k) <= 1 && t.size() >= 4 && words.contains(t.left(k)) &&
                words.contains(t.mid(k));
        QStringList near;
        for (const QString& word : std::as_const(words))
            if (word.size() < 8 && t.contains(word.left(1))) near << word;
        EXPECT_TRUE(halves) << w << ": title " << t.toStdString() << " neither whole nor in halves: "
                            << near.join(' ').toStdString();
    }
    // The records' figures, and the height of their words.
    QList<double> heights;
    QSet<QString> figures;
    for (const QStringList& r : p.rows)
        for (const QString& v : r) {
            bool ok = false;
            QString(v).remove(QLatin1Char(',')).toDouble(&ok);
            if (ok && !v.isEmpty()) figures << v;
        }
    for (const QString& f : std::as_const(figures))
        EXPECT_TRUE(words.contains(f)) << w << ": figure " << f.toStdString() << " broken";
    for (const PdfWord& word : p.words)
        if (figures.contains(word.text)) heights << word.box.height();
    std::sort(heights.begin(), heights.end());
    if (!totalRow) return;
    // The total row's line.
    const int total = g.rowCount() - 1;
    const PdfWord* label = nullptr;
    for (const PdfWord& word : p.words)
        if (word.text == QString::fromUtf8("合计")) label = &word;
    ASSERT_NE(label, nullptr) << w;
    // The total row's words: from its label's line down to the page line
    // (a wide table's total row takes as many lines as a record).
    QList<PdfWord> block;
    for (const PdfWord& word : p.words)
        if (word.page == label->page && word.box.top() > label->box.top() - 1 && !word.text.contains(u'页'))
            block << word;
    QStringList blockTexts;
    for (const PdfWord& word : std::as_const(block))
        blockTexts << word.text;
    if (!heights.isEmpty()) {
        const double body = heights.at(heights.size() / 2);
        for (const PdfWord& word : std::as_const(block))
            EXPECT_NEAR(word.box.height(), body, 0.3) << w << ": total row word " << word.text.toStdString();
    }
    for (int c = 1; c < g.colCount(); ++c) {
        const QString title = g.fixedRows() == 2 ? g.cell(c, 0) + g.cell(c, 1) : g.cell(c, 0);
        const QString figure = g.cell(c, total);
        if (g.colWidth(c) <= 0 || g.cell(c, 0).isEmpty() || figure.isEmpty()) continue;
        EXPECT_TRUE(blockTexts.contains(figure))
            << w << ": total " << title.toStdString() << " " << figure.toStdString() << " not whole in the 合计 row: "
            << blockTexts.join(' ').toStdString();
        if (money.contains(title)) {
            EXPECT_LE(plat::num::decimalCount(figure), 2) << w << ": " << figure.toStdString();
        }
    }
}
