/*
 * Turns numbers, dates, bill types and tree codes into the texts the windows show, and back where
 * needed. The amount and price routines take their decimals from MainFrm and use 0 while it is
 * null. GetTypePath is the one routine here that queries the database.
 */
#include "common/pub.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/dates.h"
#include "platform/textcodec.h"

#include <QDate>
#include <algorithm>

// A number with an exponent ("4E-15") counts as its plain digits, so it
// never shows in exponent form.
QString FormatAmount(const QString& s)
{
    return plat::num::formatAmount(plat::num::plainNumber(s), MainFrm ? MainFrm->totalDecimals() : 0);
}

QString FormatPrice(const QString& s)
{
    return plat::num::formatPrice(plat::num::plainNumber(s), MainFrm ? MainFrm->priceDecimals() : 0);
}

QString FormatAmount(double v)
{
    // Never in exponent form: the digits down to 10 decimals.
    return FormatAmount(plat::num::trimZeros(plat::num::formatFixed(v, 10)));
}

QString FormatAmount(const plat::num::DecimalSum& sum)
{
    return plat::num::formatAmount(sum, MainFrm ? MainFrm->totalDecimals() : 0);
}

QString FixedAmount(const plat::num::DecimalSum& sum)
{
    return sum.fixed(MainFrm ? MainFrm->totalDecimals() : 0);
}

// Rounds to at least two decimals, then goes back through a number to drop trailing zeros. Adding
// 0.0 turns a negative zero, as -0.001 can leave after rounding, into a plain 0.
QString MoneyText(double v)
{
    const int decimals = std::max(2, MainFrm ? MainFrm->totalDecimals() : 0);
    return plat::num::plainText(plat::num::toNumberOrZero(plat::num::formatFixed(v, decimals)) + 0.0);
}

QString FormatPrice(double v)
{
    return FormatPrice(plat::num::plainText(v));
}

bool IsFlagOn(int v)
{
    return v == 1;
}

bool IsDate(const QString& s)
{
    return plat::parseLooseDate(s).isValid();
}

// There is no upper limit: a date after the period's end passes too. An unreadable date on either
// side gives false.
bool IsInCurrentPeriod(const QString& date)
{
    const QDate d = plat::parseLooseDate(date);
    const QDate b = plat::parseLooseDate(MainFrm ? MainFrm->PeriodBeginDate : QString());
    return d.isValid() && b.isValid() && d >= b;
}

QString Spaces(int n)
{
    return n > 0 ? QString(n, QLatin1Char(' ')) : QString();
}

QString ZeroToEmpty(const QString& s)
{
    return s == QLatin1String("0") ? QString() : s;
}

QString GetPyCode(const QString& s)
{
    struct Range {
        int from, to;
        char letter;
    };
    // The ranges follow each other without gaps, as the characters in this part of the code page
    // are sorted by pinyin. No syllable starts with I, U or V.
    static const Range ranges[] = {
        {45217, 45252, 'A'}, {45253, 45760, 'B'}, {45761, 46317, 'C'}, {46318, 46825, 'D'}, {46826, 47009, 'E'},
        {47010, 47296, 'F'}, {47297, 47613, 'G'}, {47614, 48118, 'H'}, {48119, 49061, 'J'}, {49062, 49323, 'K'},
        {49324, 49895, 'L'}, {49896, 50370, 'M'}, {50371, 50613, 'N'}, {50614, 50621, 'O'}, {50622, 50905, 'P'},
        {50906, 51386, 'Q'}, {51387, 51445, 'R'}, {51446, 52217, 'S'}, {52218, 52697, 'T'}, {52698, 52979, 'W'},
        {52980, 53688, 'X'}, {53689, 54480, 'Y'}, {54481, 55289, 'Z'},
    };
    const QByteArray b = plat::codec::toGbk(s);
    QByteArray out;
    qsizetype i = 0;
    while (i < b.size()) {
        const int hi = static_cast<unsigned char>(b[i]);
        // The last byte is paired with 0, so the loop never reads past the end.
        const int lo = i + 1 < b.size() ? static_cast<unsigned char>(b[i + 1]) : 0;
        const int v = hi * 256 + lo;
        char letter = 0;
        // "中" has the bytes 214 and 208, so 214 * 256 + 208 = 54992 falls under Z and both bytes
        // are used up. An ASCII byte gives at most 127 * 256 + 255 = 32767, below the first range,
        // and is copied as it is.
        for (const Range& r : ranges)
            if (v >= r.from && v <= r.to) {
                letter = r.letter;
                break;
            }
        if (letter) {
            out.append(letter);
            i += 2;
        } else {
            out.append(b[i]);
            i += 1;
        }
    }
    return plat::codec::fromGbk(out);
}

QString BillTypeName(const QString& code)
{
    const BillTypeInfo* b = FindBillType(code);
    // An unknown code is shown as itself, while BillTypeCode answers an unknown name with an empty
    // text.
    return b ? QString::fromUtf8(b->name) : code;
}

QString BillTypeCode(const QString& name)
{
    for (const auto& b : BillTypes())
        if (name == QString::fromUtf8(b.name)) return QString::fromLatin1(b.code);
    return QString();
}

QString GetTypePath(const QString& typeId, const QString& kind)
{
    static const struct {
        const char* kind;
        const char* table;
        const char* root;
    } kinds[] = {
        {"p", "b_ptype", "全部商品\\"}, {"b", "b_btype", "往来单位\\"}, {"e", "b_employee", "全部职员\\"},
        {"k", "b_ktype", "全部仓库\\"}, {"a", "b_atype", "会计科目\\"},
    };
    for (const auto& k : kinds) {
        if (kind != QLatin1String(k.kind)) continue;
        QString path = QString::fromUtf8(k.root);
        if (typeId == QLatin1String("00000")) return path;
        const QString sql = QStringLiteral("select fullname from %1 where typeid=?").arg(QLatin1String(k.table));
        // Each level of the tree adds five characters to the code: "0000100002" looks up "00001",
        // then "0000100002". A level without a row adds an empty name but keeps its backslash.
        for (int len = 5; len <= typeId.size(); len += 5) {
            const plat::Rows r = dm->adocon.query(sql, {typeId.left(len)});
            path += (r.empty() ? QString() : r.first().str(0)) + QLatin1Char('\\');
        }
        return path;
    }
    return QString();
}
