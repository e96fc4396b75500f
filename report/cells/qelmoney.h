#pragma once
// Ledger amounts: one digit per narrow column, lines between the columns, a
// coloured line at the decimal point, darker lines every three integer
// places and an optional header row of unit names.

#include "report/model/qelobject.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

class TQelMoneyObject {
public:
    TQelMoneyObject();

    QString Text;
    qint32 ColWidth = 0;
    qint32 ColOffset = 0;
    QStringList IntUnits; // from the units column leftwards
    QStringList DecUnits; // from the point rightwards
    bool ShowHeader = false;
    qint32 LineWidth = 1;
    qint32 DigitCount = 12;
    qint32 DecimalCount = 2;
    TQelColor DecimalColor = 0x0000FF;
    TQelColor KiloColor = clBlack;
    TQelColor GridColor = 0xC0C0C0;
    QString MoneySymbol;
    QFont Font;

    // Header (optional), digits and column lines into the rectangle (right
    // and bottom inside); the painter's pen is kept.
    void Draw(QPainter& painter, const QRect& rect);

private:
    void drawHeader(QPainter& painter, const QRect& r);
    void drawDigits(QPainter& painter, const QRect& r);
    void drawLines(QPainter& painter, const QRect& r);
};
