#pragma once
// The cell kinds that replace a grid cell's value and drawing: numbers,
// dates and times, pictures, barcodes, ledger amounts and sub-reports. Each
// appends its own tail to the common cell record.

#include "qelbarcode.h"
#include "qelmoney.h"
#include "report/model/qelcell.h"
#include "report/model/qelpicture.h"

#include <QImage>
#include <functional>

class TQELNumeric : public TQelReportCell {
    QEL_DECLARE_CLASS
public:
    double Value = 0;
    // The digits the value is written with where the double's own text
    // shows others (past 15 significant digits, a large total; trailing
    // zeros of a fraction, "10.00"), shown instead of it; "" otherwise.
    QString Exact;

    QString GetDisplayText() override;
    void SetValue(const QVariant& value) override;
    void SetAsText(const QString& s) override;
    void SetAsFloat(double x) override;
    QVariant GetValue() override;
    QString GetAsText() override;
    double GetAsFloat() override { return Value; }
    void AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert) override;

protected:
    void SaveKindTail(QIODevice& s) override;
    void LoadKindTail(QIODevice& s) override;
    void storeNumber(double v);
};

class TQELDateTime : public TQELNumeric {
    QEL_DECLARE_CLASS
public:
    QString GetDisplayText() override;
    void SetValue(const QVariant& value) override;
    void SetAsDateTime(double d) override;
    void SetAsText(const QString& s) override;
    QVariant GetValue() override;
    double GetAsDateTime() override { return Value; }
    QString GetAsText() override;
};

// A date-time (days from 1899-12-30) under a display format: y, m, d, h, n,
// s runs in any letter case, "m" after "h" meaning minutes, quoted text kept.
QString QelFormatDateTime(const QString& format, double days);

class TQELPicture : public TQelReportCell {
    QEL_DECLARE_CLASS
public:
    TQELPicture();

    TQelPicture Picture;
    bool Stretch = true;
    bool KeepAspect = true;
    QString FileExt = QStringLiteral("jpg");

    void Paint(QPainter& p) override;
    void DrawContent(QPainter& p, const TQelRect& r) override;
    void Edit() override;
    void AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert) override;
    void Calculate() override;
    void SetPicture(const TQelPicture& picture);

protected:
    void SaveKindTail(QIODevice& s) override;
    void LoadKindTail(QIODevice& s) override;
};

// A picture file a formula names: only a regular file of at most this size.
inline constexpr qint64 QelMaxPictureFileSize = 32 * 1024 * 1024;
// Loads the named file into the picture; false (and the picture cleared)
// for anything but a readable regular file of a known picture format within
// the size limit. A file that could not be read sets why to the cause.
bool QelLoadPictureFile(TQelPicture& picture, const QString& fileName, QString* why = nullptr);

class TQELBarC : public TQelReportCell {
    QEL_DECLARE_CLASS
public:
    TQELBarC();

    quint8 BarType = bcCode39;
    bool ShowText = true;
    bool Checksum = false;
    TQelBarcode Barcode;

    void SetBarType(quint8 v);
    // 0 ShowText, 1 Checksum.
    void SetOption(int index, bool v);

    void Paint(QPainter& p) override;
    void DrawContent(QPainter& p, const TQelRect& r) override;
    void AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert) override;
    void BuildPropList() override;
    void SetPropValue(const QString& name, const QVariant& value) override;
    QVariant GetPropValue(const QString& name) override;

protected:
    void SaveKindTail(QIODevice& s) override;
    void LoadKindTail(QIODevice& s) override;
};

class TQELMoney : public TQelReportCell {
    QEL_DECLARE_CLASS
public:
    TQELMoney();

    QString MoneySymbol;
    quint8 ShowHeader = 1;
    qint32 DigitCount = 12;
    qint32 DecimalCount = 2;
    TQelColor DecimalColor = 255;
    TQelColor KiloColor = 0;
    qint32 GridLineWidth = 1;
    TQelColor GridColor = 0xC0C0C0;
    TQelMoneyObject Painter;

    void Paint(QPainter& p) override;
    void DrawContent(QPainter& p, const TQelRect& r) override;
    void AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert) override;

protected:
    void SaveKindTail(QIODevice& s) override;
    void LoadKindTail(QIODevice& s) override;
};

class TQELSubReport : public TQelReportCell {
    QEL_DECLARE_CLASS
public:
    QString SubReportName;

    void Edit() override;
    void Calculate() override;
    bool ReplaceRowAfterCalculate() override;
    QString SubPageName() const override { return SubReportName; }
    void DrawContent(QPainter& p, const TQelRect& r) override;
    void Paint(QPainter& p) override;
    void ClearContents() override;
    void AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert) override;

protected:
    void SaveKindTail(QIODevice& s) override;
    void LoadKindTail(QIODevice& s) override;
};

// The library's own bitmaps by resource name ("QEL_SHAPE",
// "QEL_BARCODEVIEW", "QEL_CHARTVIEW", "QEL_MONEYVIEW", "QEL_DEFAULTICON"); a null image for
// a name it does not know.
QImage QelResourceBitmap(const QString& name);

// Registers the cell kinds in their order, their display formats, the
// insertable objects and the picture class of object kind 1; a second
// call adds nothing.
void QelRegisterCellKinds();
