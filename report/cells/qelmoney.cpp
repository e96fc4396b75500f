/*
 * Draws an amount into ruled columns, one character per column, with an optional row of unit names
 * above and the currency symbol just left of the first digit. Draw splits the rectangle and calls
 * the helpers for header, digits and grid lines. Each helper works out ColWidth and ColOffset
 * again from its own rectangle, so these fields hold only the latest result. The decimal point is
 * not drawn; the grid line before the decimal columns can have its own colour.
 */
#include "qelmoney.h"

#include "platform/numbers.h"
#include "report/common/variant.h"
#include "report/model/qeldraw.h"
#include "report/model/qellayout.h"

#include <QPainter>
#include <cmath>

TQelMoneyObject::TQelMoneyObject() : MoneySymbol(QString::fromUtf8("￥"))
{
    // Ordered from the ones place upwards, since drawHeader uses the distance from the ones column
    // as the index.
    for (const char* u : {"元", "十", "百", "千", "万", "十", "百", "千", "亿", "十", "百", "千", "万", "兆", "十"})
        IntUnits << QString::fromUtf8(u);
    for (const char* u : {"角", "分", "厘", "毫", "微"})
        DecUnits << QString::fromUtf8(u);
}

void TQelMoneyObject::Draw(QPainter& painter, const QRect& rect)
{
    painter.save();
    if (ShowHeader) {
        QRect header = rect;
        header.setBottom(rect.top() + QelMeasurer().LineHeight(Font) + 4);
        drawHeader(painter, header);
        QRect digits = rect;
        digits.setTop(header.bottom());
        // The trimmed text is stored back into the member, so drawing with a header changes Text.
        Text = Text.trimmed();
        drawDigits(painter, digits);
    } else if (!Text.trimmed().isEmpty()) {
        drawDigits(painter, rect);
    }
    // Drawn last and over the whole rectangle, so the lines run through header and digits alike.
    drawLines(painter, rect);
    painter.restore();
}

void TQelMoneyObject::drawLines(QPainter& painter, const QRect& r)
{
    const int n = DigitCount, lw = LineWidth;
    if (n <= 0) return;
    const int W = r.right() - r.left() + 1, H = r.bottom() - r.top() + 1;
    ColWidth = (W - (n - 1) * lw) / n;
    ColOffset = W - (n - 1) * lw - ColWidth * n;
    for (int i = 1; i < n; ++i) {
        TQelColor color = GridColor;
        // With 12 columns and 2 decimals the decimal line is at i = 10, and the thousands lines
        // are at 7, 4 and 1.
        if (i == n - DecimalCount)
            color = DecimalColor;
        else if ((n - DecimalCount - i) % 3 == 0)
            color = KiloColor;
        if (color == clNone) continue;
        const int x = r.left() + ColOffset + i * (ColWidth + lw) - lw;
        painter.setPen(QPen(QelToQColor(color), lw));
        QelDrawLine(painter, QPoint(x, r.top()), QPoint(x, r.top() + H), Qt::FlatCap);
    }
}

void TQelMoneyObject::drawHeader(QPainter& painter, const QRect& r)
{
    const int n = DigitCount, lw = LineWidth, d = DecimalCount;
    if (n > 19 || d > 5 || n <= 0) return;
    const TQelTextMeasurer& m = QelMeasurer();
    painter.setFont(Font);
    const int w = r.right() - r.left();
    ColWidth = (w - (n - 1) * lw) / n;
    ColOffset = (w - (n - 1) * lw) - n * ColWidth;
    const QString yuan = QString::fromUtf8("元");
    const int dx = (ColWidth - m.TextWidth(Font, yuan)) / 2;
    const int dy = (r.bottom() - r.top() - m.LineHeight(Font)) / 2;
    const int lineHeight = m.LineHeight(Font);
    const int k = n - d;
    auto put = [&](int c, const QString& name) {
        const int x = r.left() + dx + ColOffset + c * (ColWidth + lw);
        const int y = r.top() + dy + 1;
        painter.drawText(QRect(x, y, std::max(ColWidth, m.TextWidth(Font, name)), lineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, name);
    };
    for (int c = 0; c < k; ++c) {
        // Counts from the ones column leftwards: with 12 columns and 2 decimals, column 9 is unit
        // 0 and column 0 is unit 9.
        const int unit = k - c - 1;
        // No name beyond the fifteenth unit.
        if (unit < IntUnits.size()) put(c, IntUnits.at(unit));
    }
    for (int c = std::max(k, 0); c < n; ++c)
        if (c - k < DecUnits.size()) put(c, DecUnits.at(c - k));
}

void TQelMoneyObject::drawDigits(QPainter& painter, const QRect& r)
{
    const int n = DigitCount, lw = LineWidth, d = DecimalCount;
    if (n <= 0) return;
    const TQelTextMeasurer& m = QelMeasurer();
    painter.setFont(Font);
    const int W = r.right() - r.left(), H = r.bottom() - r.top();
    QString s = Text;
    if (d == 0) {
        // Digits past a double's 15 (a large total) are cut as text.
        const QString t = Text.trimmed();
        // A double would garble longer numbers, so those are cut at the point as text; shorter
        // ones are truncated, not rounded.
        if (plat::num::significantDigits(t) > 15)
            s = t.section(QLatin1Char('.'), 0, 0);
        else
            s = rpt::plainNumberText(std::trunc(plat::num::toNumberOrZero(t)));
    }
    s = s.trimmed();
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // Surplus decimals are cut without rounding and missing ones filled with zeros: for 2
        // decimals "12.345" becomes "12.34" and "12.3" becomes "12.30".
        s.truncate(dot + 1 + d);
        const qsizetype have = s.size() - dot - 1;
        if (have < d) s += QString(d - have, QLatin1Char('0'));
    } else if (d > 0) {
        s += QStringLiteral(".0") + QString(d - 1, QLatin1Char('0'));
    }
    ColWidth = (W - (n - 1) * lw) / n;
    ColOffset = W - (n - 1) * lw - ColWidth * n;
    const qsizetype L = s.size();
    if (!MoneySymbol.isEmpty()) {
        // The length includes the point, which takes no column, so with decimals a length of n
        // leaves exactly one column for the symbol. Longer amounts become asterisks rather than
        // losing digits.
        if (L > n) s = QString(std::max(n - d - 1, 0), QLatin1Char('*')) + QLatin1Char('.') + QString(d, QLatin1Char('*'));
    } else if (L - 1 > n) {
        s = QString(std::max(n - d, 0), QLatin1Char('*')) + QLatin1Char('.') + QString(d, QLatin1Char('*'));
    }
    const int len = int(s.size());
    // The column of the symbol; digits start one further right. For 12 columns "123.45" has length
    // 6, so the symbol is in column 6 and the digits fill 7 to 11. Without decimals there is no
    // point to make up for, hence the extra 1.
    const int g = d > 0 ? n - len : n - len - 1;
    const int lineHeight = m.LineHeight(Font);
    if (!MoneySymbol.isEmpty()) {
        const int x = r.left() + (ColWidth - m.TextWidth(Font, MoneySymbol)) / 2 + ColOffset + g * (ColWidth + lw);
        const int y = r.top() + (H - lineHeight) / 2 + 1;
        const QRect column(r.left() + ColOffset + g * (ColWidth + lw), r.top(), ColWidth, H);
        // The clip keeps a wide symbol inside its own column, and the restore lifts it again
        // before the digits are drawn.
        painter.save();
        painter.setClipRect(column, Qt::IntersectClip);
        painter.drawText(QRect(x, y, std::max(ColWidth, m.TextWidth(Font, MoneySymbol)), lineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, MoneySymbol);
        painter.restore();
    }
    s.remove(QLatin1Char('.'));
    const int zero = m.TextWidth(Font, QStringLiteral("0"));
    for (int i = 1; i <= s.size(); ++i) {
        const int x = r.left() + (ColWidth - zero) / 2 + ColOffset + (i + g) * (ColWidth + lw);
        const int y = r.top() + (H - lineHeight) / 2 + 1;
        painter.drawText(QRect(x, y, std::max(ColWidth, zero), lineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString(s.at(i - 1)));
    }
}
