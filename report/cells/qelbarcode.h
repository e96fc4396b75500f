#pragma once
// One-dimensional barcodes: a text is encoded into an element string (one
// character per bar or space) and the elements are painted one after
// another, at any angle.
//
// Element characters: "0".."3" spaces of the widths m0..m3, "5".."8" bars
// of full height, "A".."D" short bars (2/5 of the height, standing on the
// baseline).

#include "report/model/qelobject.h"

#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

enum TQelBarcodeType {
    bcCode_2_5_interleaved,
    bcCode_2_5_industrial,
    bcCode_2_5_matrix,
    bcCode39,
    bcCode39Extended,
    bcCode128A,
    bcCode128B,
    bcCode128C,
    bcCode93,
    bcCode93Extended,
    bcCodeMSI,
    bcCodePostNet,
    bcCodeCodabar,
    bcCodeEAN8,
    bcCodeEAN13,
    bcCodeUPC_A,
    bcCodeUPC_E0,
    bcCodeUPC_E1,
    bcCodeUPC_Supp2,
    bcCodeUPC_Supp5,
    bcCodeEAN128A,
    bcCodeEAN128B,
    bcCodeEAN128C,
};
inline constexpr int QelBarcodeTypeCount = 23;

enum TQelCheckSumMethod { csmNone = 0, csmModulo10 = 1 };

// The display names of the types, in type order.
const QStringList& QelBarcodeTypeNames();
// Digits only for the type.
bool QelBarcodeIsNumeric(int type);

class TQelBarcode {
public:
    // Called after a property changed.
    std::function<void(TQelBarcode* sender)> OnChange;

    int Modul() const { return m_modul; }
    double Ratio() const { return m_ratio; }

    void SetHeight(int v);
    void SetText(const QString& v);
    void SetTop(int v);
    void SetLeft(int v);
    // 1 to 49; other values are ignored.
    void SetModul(int v);
    void SetRatio(double v);
    void SetTyp(int v);
    void SetChecksum(bool v);
    void SetAngle(double v);
    void SetCheckSumMethod(TQelCheckSumMethod v);

    // Encodes and sums the element widths.
    int GetWidth();
    // Sets Modul so that the code is about `width` pixels wide.
    void SetWidth(int width);
    // Encodes and paints; the painter's pen, brush and font are kept.
    void DrawBarcode(QPainter& painter);

    // Encodes the text: the element string. Raises EQelError with the
    // symbology's message for a text it cannot encode.
    QString Encode();
    // The digits or characters the last Encode put into the code, check
    // digits included (for the fixed-length and numeric symbologies).
    QString EncodedText() const { return m_encodedText; }
    // The element widths m0..m3 of the last encoding.
    int ModuleWidth(int i) const { return m_widths[i & 3]; }

private:
    void changed();
    void computeWidths();
    int elementWidth(QChar c) const;

    int m_height = 0;
    QString m_text;
    int m_top = 0, m_left = 0;
    int m_modul = 1;
    double m_ratio = 2.0;
    int m_typ = bcCodeEAN13;
    bool m_checksum = false;
    double m_angle = 0;
    TQelColor m_color = clWhite;
    TQelColor m_colorBar = clBlack;
    TQelCheckSumMethod m_method = csmModulo10;
    int m_widths[4] = {1, 2, 3, 4};
    QString m_encodedText;
};
