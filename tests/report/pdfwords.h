#pragma once
// The words of a PDF file with their boxes, as pdftotext -bbox reads them:
// points from the page's top left corner; and its text as laid out.
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTextDocument>

struct PdfWord {
    int page = 0; // from 0
    QString text;
    QRectF box; // points
};

inline bool pdftotextInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The text of a PDF file as laid out on its pages, the pages parted by form
// feeds; empty when pdftotext fails.
inline QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QList<PdfWord> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page\b|<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    int page = -1;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QTextDocument unescape;
        unescape.setHtml(m.captured(5));
        words.append({page, unescape.toPlainText(),
                      QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// A rectangle of report page pixels (96 per inch) in points.
inline QRectF pixelsToPoints(const QRect& r)
{
    return QRectF(r.left() * 0.75, r.top() * 0.75, r.width() * 0.75, r.height() * 0.75);
}

// The fonts of a PDF file as pdffonts lists them (each font object once);
// -1 when pdffonts fails.
inline qsizetype pdfFontCount(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    qsizetype fonts = 0;
    for (qsizetype i = 2; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty()) ++fonts;
    return fonts;
}
