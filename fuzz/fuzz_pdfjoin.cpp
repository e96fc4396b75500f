// Arbitrary bytes as PDF files to join after the printer's parts. An input
// whose first byte is even is joined after itself; an odd one is made whole
// alone with text items for its pages. Each must be refused with a cause
// or give a file that reads back with every page it had (twice when
// joined), each with its content and fonts.
#include "report/model/qelpdftext.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace {

// The pages of a file libqpdf reads strictly; -1 when it does not.
int pagesOf(const QString& file)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processFile(QFile::encodeName(file).constData());
        return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

bool writeAll(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (size < 1 || size > (4 << 20)) return 0;
    const bool join = (data[0] & 1) == 0;
    const QString in = dir.filePath(QStringLiteral("in.pdf")), out = dir.filePath(QStringLiteral("out.pdf"));
    if (!writeAll(in, QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)))) std::abort();
    const QStringList files = join ? QStringList{in, in} : QStringList{in};
    const auto items = [](int page) { return QStringList{QString::fromUtf8("A𪚥B"), QString::number(page)}; };
    QByteArray written;
    bool wrote = false;
    QString error;
    const bool ok = QelJoinPdfFiles(files, join ? std::function<QStringList(int)>() : items, [] {},
                                    [&](const QByteArray& b) { written += b; }, &error, &wrote);
    if (!ok) {
        if (error.isEmpty()) {
            std::fprintf(stderr, "refused without a cause\n");
            std::abort();
        }
        return 0;
    }
    if (!wrote) {
        if (join) std::abort(); // a join always writes
        return 0;
    }
    const int pages = pagesOf(in);
    if (pages < 0) {
        std::fprintf(stderr, "joined a file libqpdf does not read: %s\n", qPrintable(error));
        std::abort();
    }
    if (!writeAll(out, written)) std::abort();
    if (!QelCheckPdfFile(out, join ? 2 * pages : pages, &error)) {
        // What does not read back is refused by the job; a page of the
        // input without content or fonts stays so when joined.
        QString alone;
        if (QelCheckPdfFile(in, pages, &alone)) {
            std::fprintf(stderr, "joined file does not read back: %s\n", qPrintable(error));
            std::abort();
        }
    }
    return 0;
}
