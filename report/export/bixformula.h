#pragma once
// Compiles the formula text of a workbook range (no leading "=", arguments
// separated by ";") into BIFF8 parsed-expression tokens, and records the
// sheets that formulas name for the external reference records.

#include <QByteArray>
#include <QList>
#include <QString>

struct TBixExtSheet {
    QString Name;
    int Workbook = 0; // index in TBixExtRefs::Workbooks
    int Sheet = 0;
};

struct TBixExtWorkbook {
    QString Name;      // empty: this workbook
    QList<int> Sheets; // indices into TBixExtRefs::Sheets
};

struct TBixExtRefs {
    QList<TBixExtWorkbook> Workbooks;
    QList<TBixExtSheet> Sheets; // index = EXTERNSHEET index
    int SheetIndex(const QString& workbook, const QString& sheet);
    void Clear()
    {
        Workbooks.clear();
        Sheets.clear();
    }
};

class TBixExcelFormulaCompiler {
public:
    // Raises EQelError with one of the compiler's messages.
    QByteArray Compile(const QString& formula);
    void Clear();
    TBixExtRefs ExtRefs;

    // Function number of a built-in name (any case), -1 when unknown.
    static int FunctionNumber(const QString& name);

private:
    struct Op {
        int entry;
        quint16 func;
        int args;
        bool hasArg;
    };
    QList<Op> stack_;
    QByteArray out_;
    int currentFunction() const;
    void markArgument();
    void writeOp(const Op& op);
    void push(int entry, quint16 func = 0);
    void compileReference(const QString& text);
    static bool parseCell(const QString& text, quint16& row, quint16& col);
};
