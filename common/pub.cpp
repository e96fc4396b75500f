#include "common/pub.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/textcodec.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace {

// Plain decimal text of a value with 15 significant digits, no exponent,
// no trailing zeros.
QString plainDecimal(double v)
{
    if (v == 0 || !std::isfinite(v)) return QStringLiteral("0");
    QString e = QString::number(v, 'e', 14);
    const bool neg = e.startsWith(QLatin1Char('-'));
    if (neg) e.remove(0, 1);
    const int epos = e.indexOf(QLatin1Char('e'));
    const int exp = e.mid(epos + 1).toInt();
    QString digits = e.left(epos);
    digits.remove(QLatin1Char('.'));
    const int point = exp + 1;
    QString ip, fp;
    if (point <= 0) {
        ip = QStringLiteral("0");
        fp = QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        ip = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        ip = digits.left(point);
        fp = digits.mid(point);
    }
    while (fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    QString out = (neg ? QStringLiteral("-") : QString()) + ip;
    if (!fp.isEmpty()) out += QLatin1Char('.') + fp;
    return out;
}

// Rounds a plain decimal text to the decimals, halves away from zero.
QString roundDecimal(const QString& plain, int places)
{
    QString s = plain;
    const bool neg = s.startsWith(QLatin1Char('-'));
    if (neg) s.remove(0, 1);
    const int dot = s.indexOf(QLatin1Char('.'));
    QString ip = dot < 0 ? s : s.left(dot);
    QString fp = dot < 0 ? QString() : s.mid(dot + 1);
    if (fp.size() <= places) {
        fp += QString(places - fp.size(), QLatin1Char('0'));
    } else {
        const bool up = fp.at(places) >= QLatin1Char('5');
        fp = fp.left(places);
        if (up) {
            QString all = ip + fp;
            int i = all.size() - 1;
            for (; i >= 0; --i) {
                if (all[i] == QLatin1Char('9')) {
                    all[i] = QLatin1Char('0');
                } else {
                    all[i] = QChar(all[i].unicode() + 1);
                    break;
                }
            }
            if (i < 0) all.prepend(QLatin1Char('1'));
            ip = all.left(all.size() - places);
            fp = all.right(places);
        }
    }
    QString out = ip;
    if (places > 0) out += QLatin1Char('.') + fp;
    bool zero = true;
    for (QChar c : out)
        if (c != QLatin1Char('0') && c != QLatin1Char('.')) zero = false;
    return (neg && !zero) ? QLatin1Char('-') + out : out;
}

int settingDecimals(const QString& setting)
{
    bool ok = false;
    const int d = setting.trimmed().toInt(&ok);
    return ok ? std::clamp(d, 0, 4) : 0;
}

double toNumber(const QString& s)
{
    return s.trimmed().toDouble();
}

} // namespace

QString FormatFixed(double v, int decimals)
{
    return roundDecimal(plainDecimal(v), std::max(0, decimals));
}

QString TrimZeros(const QString& s)
{
    if (!s.contains(QLatin1Char('.'))) return s;
    QString r = s;
    while (r.endsWith(QLatin1Char('0')))
        r.chop(1);
    if (r.endsWith(QLatin1Char('.'))) r.chop(1);
    return r;
}

bool IsNumber(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return re.match(s).hasMatch();
}

double StrToFloatOrZero(const QString& s)
{
    return IsNumber(s) ? toNumber(s) : 0.0;
}

int DecimalCount(const QString& s)
{
    const int dot = s.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(s.size()) - dot - 1;
}

QString FormatAmount(const QString& s)
{
    if (s.isEmpty()) return QStringLiteral("0");
    if (!IsNumber(s)) return TrimZeros(s);
    if (!s.contains(QLatin1Char('.'))) return s;
    const int d = MainFrm ? settingDecimals(MainFrm->TotalDecimal) : 0;
    if (d == 0) return TrimZeros(s);
    return FormatFixed(toNumber(s), d);
}

QString FormatPrice(const QString& s)
{
    if (s.isEmpty() || s == QLatin1String("0")) return QStringLiteral("0");
    const double v = StrToFloatStrict(s);
    const int d = MainFrm ? settingDecimals(MainFrm->PriceDecimal) : 0;
    if (DecimalCount(s) > d) return TrimZeros(FormatFixed(v, d));
    return TrimZeros(s);
}

bool IsFlagOn(int v)
{
    return v == 1;
}

namespace {
QDate parseDate(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}
} // namespace

bool IsDate(const QString& s)
{
    return parseDate(s).isValid();
}

bool IsInCurrentPeriod(const QString& date)
{
    const QDate d = parseDate(date);
    const QDate b = parseDate(MainFrm ? MainFrm->PeriodBeginDate : QString());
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
        const int lo = i + 1 < b.size() ? static_cast<unsigned char>(b[i + 1]) : 0;
        const int v = hi * 256 + lo;
        char letter = 0;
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
        for (int len = 5; len <= typeId.size(); len += 5) {
            const plat::Rows r = dm->adocon.query(sql, {typeId.left(len)});
            path += (r.empty() ? QString() : r.first().str(0)) + QLatin1Char('\\');
        }
        return path;
    }
    return QString();
}
