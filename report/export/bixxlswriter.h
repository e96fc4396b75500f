#pragma once
// Writes a workbook as a BIFF8 spreadsheet file: a compound file with one
// stream "Workbook" holding the globals and one substream per sheet.

#include "report/export/bixformula.h"
#include "report/export/bixworkbook.h"

#include <QByteArray>
#include <QString>

class TBixExcelWriter : public TBixCustomWriter {
public:
    // Writes the file under a temporary name and renames it into place;
    // raises EQelError on a failure, leaving an old file untouched.
    void Save(const TBixXLSWorkbook& book, const QString& fileName) override;
    // The "Workbook" stream alone.
    QByteArray Stream(const TBixXLSWorkbook& book);
    // How many cell texts the last stream cut to BixMaxTextLength characters.
    int TextsCut = 0;

private:
    TBixExcelFormulaCompiler compiler_;
};
