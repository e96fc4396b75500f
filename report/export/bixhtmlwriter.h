#pragma once
// Writes a workbook as HTML pages in UTF-8: a frameset page under the chosen
// name, and beside it a folder "<base>_files" with a header page linking the
// sheets, one page per sheet with the sheet as a table, and one bitmap per
// picture. Each file is written under a temporary name and renamed into
// place; a failure raises EQelError ("Cannot create file "name". reason").

#include "report/export/bixworkbook.h"

#include <QByteArray>
#include <QString>

class TBixHTMLWriter : public TBixCustomWriter {
public:
    void Save(const TBixXLSWorkbook& book, const QString& fileName) override;
    // The sheet page of one sheet; pictures are written beside `pagePath`
    // when it is not empty.
    static QByteArray SheetPage(const TBixXLSWorksheet& sheet, const QString& pagePath);
    static QString EscapeText(const QString& text);
};
