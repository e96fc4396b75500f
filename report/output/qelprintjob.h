#pragma once
// Printing on the system's printer: the toolkit's printer behind the
// library's printer wrapper, the job target, and the print commands. With
// no printer installed the output goes to a PDF file.

#include "platform/filewriter.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPrinter;
class QPainter;

// The toolkit's printer as TQELPrinter sees it.
class TQelQtPrinterDevice : public TQelPrinterDevice {
public:
    explicit TQelQtPrinterDevice(QPrinter& printer) : m_printer(printer) { }
    QStringList PrinterNames() const override;
    int CurrentIndex() const override;
    void SetCurrentIndex(int index) override;
    bool Printing() const override;
    bool ReadCaps(TQelPrinterCaps& caps) override;
    void WriteSettings(int code, bool custom, int width, int height, int orientation, int bin) override;
    TQelDeviceMetrics Metrics() const override;

private:
    QPrinter& m_printer;
};

// The run's printer, attached to QelPrinter on first use.
QPrinter& QelSystemPrinter();

// A job on a QPrinter: a printer job, or a PDF file when the virtual
// printer is current (the file name is asked for when none is set).
class TQelPrinterTarget : public TQelPrintTarget {
public:
    explicit TQelPrinterTarget(QPrinter& printer);
    ~TQelPrinterTarget() override;
    // The PDF file written when no printer is installed.
    QString PdfFileName;

    bool BeginJob(const QString& title) override;
    bool NewSheet() override;
    void EndJob() override;
    void AbortJob() override;
    QPainter* Painter() override;
    QSize CanvasSize() const override;
    void PageDone(int index) override;
    bool NewSheetOnCurrentPaper() override;
    // A PDF file's job takes parts: PDF files of the same paper in the
    // process's page folder, joined to the file when the job ends.
    std::unique_ptr<TQelPrintTarget> NewPart() override;
    void AddPart(std::unique_ptr<TQelPrintTarget> part) override;
    void PartsStart() override;
    // The job could not be finished (a file that could not be written).
    bool Failed = false;

private:
    void SetPdfPaper();
    // Drops the PDF's part file and raises EQelError naming the cause.
    [[noreturn]] void failPdf();
    // The text items sheet k (from 0) of the job was drawn with, painted
    // again on a recorder: what the PDF's fonts leave out of their text.
    std::function<QStringList(int)> textOfSheet();
    QPrinter& m_printer;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<plat::FileWriter> m_pdf;
    // The pages drawn on the job's sheets, in order, with their canvas.
    std::vector<std::pair<int, QSize>> m_sheets;
    // The sheets the job's own file holds: one from the start, one more
    // for each new sheet.
    int m_sheetCount = 0;
    std::vector<std::unique_ptr<TQelPrintTarget>> m_parts;
};

// Prints pages from..to (from 0) in copies on the report's printer; the PDF
// file name, when given, is used in place of asking. False when the job was
// cancelled or failed.
bool QelPrintPages(TQelReport& report, TQelPageList& pages, int from, int to, int copies,
                   const QString& pdfFileName = QString());
// The print dialog (object name "QelPrintDialog") with pages 1 to the count,
// one copy and page ranges; on OK the pages chosen. Without a printer the
// PDF file name is asked for and every page goes to it.
bool QelPrintWithDialog(TQelReport& report, TQelPageList& pages);
