#pragma once
// Writes a workbook as HTML pages in UTF-8: a frameset page under the chosen
// name, and beside it a folder "<base>_files" with a header page linking the
// sheets, one page per sheet with the sheet as a table, and one bitmap per
// picture. The page goes through the file writer and the folder is built
// beside the older one and swapped in whole; a failure raises EQelError
// with the cause in words and leaves nothing of the new export, an earlier
// export of the name as it was.

#include "report/export/bixcompound.h"
#include "report/export/bixworkbook.h"

#include <QByteArray>
#include <QString>

class TBixHTMLWriter : public TBixCustomWriter {
public:
    void Save(const TBixXLSWorkbook& book, const QString& fileName) override;
    // The sheet page of one sheet, its pictures named after `pageName`
    // ("Sheet0.htm" gives "Sheet0_p0.bmp", …).
    static QByteArray SheetPage(const TBixXLSWorksheet& sheet, const QString& pageName);
    static QString EscapeText(const QString& text);
    // The frameset page, the header page, the pictures and each sheet's page,
    // its bytes handed over by `page`.
    static void WriteFiles(const TBixXLSWorkbook& book, const QString& fileName,
                           const std::function<void(int sheet, const BixSink& out)>& page);
};
