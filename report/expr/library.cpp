// The function library: 72 functions in the order of the designer's lists.
#include "functions.h"

#include "report/expr/reporthost.h"
#include "report/expr/environment.h"

#include "platform/env.h"
#include "platform/numbers.h"
#include "platform/textcodec.h"

#include <QRandomGenerator>
#include <cmath>

namespace rpt {

namespace {

using T = TQelDataType;
using Args = std::vector<Variant>;

// Decodes a literal as UTF-8, so the compiler has to store the literals of this source in that
// encoding; the Chinese function names, the hints and the amount digits below depend on it.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Works on its own copy of the text and moves a to z down by 32 code units (a, 97, becomes A, 65).
// Accented, Greek or full-width letters stay as they are, and the length does not change, which a
// Unicode conversion would not promise (ß would become SS).
QString libUpperAscii(QString t)
{
    for (QChar& c : t)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return t;
}

// The counterpart of libUpperAscii(): A to Z move up by 32, and other characters pass unchanged.
QString lowerAscii(QString t)
{
    for (QChar& c : t)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return t;
}

// Blanks and control characters off both ends.
QString trimControls(const QString& t)
{
    // b and e bound the kept part, e being one past its end. In a text of blanks alone b runs up
    // to e, the second loop then has nothing to do, and the result is empty. Only characters up to
    // U+0020 go; a full-width space (U+3000) stays.
    qsizetype b = 0, e = t.size();
    while (b < e && t[b] <= u' ')
        ++b;
    while (e > b && t[e - 1] <= u' ')
        --e;
    return t.mid(b, e - b);
}

// Fixes the argument type to qint64, so int, qsizetype and 64-bit results all reach the same
// Variant constructor.
Variant integer(qint64 v)
{
    return Variant(v);
}

// Drops the time of day, so the functions built on it compare or take apart calendar dates only.
QDate dateOf(const Variant& v)
{
    return v.toDateTime().date();
}

// ---- aggregators

class TCountFunc : public TAggrFunc {
public:
    // The copy takes the running count along. A clone made from an object already in use has to be
    // Reset before it counts from zero; the same holds for the other aggregators, whose Clone is
    // also a plain copy.
    std::unique_ptr<TAggrFunc> Clone() const override { return std::make_unique<TCountFunc>(*this); }
    void Reset() override { m_count = 0; }
    // The value is not looked at, so a null counts as well. count and countIf share this class,
    // hence a condition has to be settled before the call.
    void AddValue(const Variant&) override { ++m_count; }
    void GetResult(Variant& r) override { r = Variant(m_count); }

private:
    qint64 m_count = 0;
};

// A value added to a sum in its decimal digits: a text as written, a number
// as its 15 significant digits; 300 amounts of 12345678900.10 sum to
// 3703703670030.00.
void addExactly(plat::num::DecimalSum& sum, const Variant& v)
{
    // The order of the tests matters. Exact digits are asked for before the double branch, which
    // would cut a long total to 15 significant digits. Whether a text is a number is not checked
    // here; both callers test it first, each with its own rule for a bad one.
    if (v.isText())
        sum.addCell(v.toText());
    else if (!v.exactDigits().isEmpty()) // a total of totals
        sum.addCell(v.exactDigits());
    else if (v.isIntegral())
        sum.add((long long)v.toInt64());
    else
        sum.add(v.toDouble());
}

// The decimals of a value added to a sum, as addExactly() reads it; at
// most 36, the digits a decimal holds.
int addedDecimals(const Variant& v)
{
    // Whole numbers add no decimals, so they skip the conversion to text.
    if (v.isIntegral()) return 0;
    // Has to pick the same form of the value as addExactly() does. If the two differed, the total
    // would be padded to a width that its addends do not have.
    const QString text = v.isText()                 ? v.toText()
                         : v.exactDigits().isEmpty() ? plainNumberText(v.toDouble())
                                                     : v.exactDigits();
    return std::min(writtenDecimals(text), 36);
}

// A total keeps the decimals its values have: 1.05 + 1.05 + 7.90 is
// "10.00", 1.1005 + 1.0005 "2.1010". The exact sum is only widened with
// zeros, never rounded.
class TSumFunc : public TAggrFunc {
public:
    std::unique_ptr<TAggrFunc> Clone() const override { return std::make_unique<TSumFunc>(*this); }
    void Reset() override { m_total = {}, m_decimals = 0; }
    void AddValue(const Variant& v) override
    {
        // Nulls and empty values leave both the sum and the number of decimals alone.
        if (v.isNull() || v.isEmpty()) return;
        // A text that is no number is passed over without an error, unlike in TAvgFunc, where it
        // fails. It returns before m_decimals is touched, so such a text cannot widen the result
        // either.
        if (v.isText() && !plat::num::isNumber(v.toText())) return;
        addExactly(m_total, v);
        // The widest value decides: after 1.5 and 2.25 the total shows two decimals.
        m_decimals = std::max(m_decimals, addedDecimals(v));
    }
    void GetResult(Variant& r) override
    {
        // Builds the result from a copy of the digits and leaves the sum as it is, so more values
        // can be added after a result was read.
        QString text = m_total.text();
        // How many zeros the text of the sum lacks. With four decimals seen and a sum text of
        // 2.101, one is missing and the result is 2.1010.
        const int missing = m_decimals - plat::num::decimalCount(text);
        // Nothing to pad: the value and its digits are handed over together, so that a total of
        // totals can add the digits again through addExactly().
        if (missing <= 0) {
            r = Variant::exactNumber(m_total.value(), text);
            return;
        }
        // The point has to be there before the zeros; without it a sum of 10 with two decimals
        // missing would turn into 1000 instead of 10.00.
        if (!text.contains(u'.')) text += u'.';
        text += QString(missing, u'0');
        r = Variant::writtenNumber(text);
    }

private:
    plat::num::DecimalSum m_total;
    int m_decimals = 0;
};

// Averages over the values it was given, nulls included: a null adds nothing to the sum but counts
// in the divisor, so 4, null and 8 give 12 / 3 = 4. The sum is kept in decimal digits and divided
// only in GetResult().
class TAvgFunc : public TAggrFunc {
public:
    std::unique_ptr<TAggrFunc> Clone() const override { return std::make_unique<TAvgFunc>(*this); }
    void Reset() override { m_count = 0, m_total = {}; }
    void AddValue(const Variant& v) override
    {
        ++m_count;
        if (!v.isNull()) {
            // The converted number is dropped; the call is there for the error it throws. It has
            // to come before addExactly(), which does not check texts.
            if (v.isText()) // an empty text or a text that is no number fails
                plat::num::toNumberStrict(v.toText());
            addExactly(m_total, v);
        }
    }
    void GetResult(Variant& r) override
    {
        // Without values r stays as the caller left it. The test also keeps the divisor from being
        // zero, on which the unchecked dereference of the quotient relies.
        if (m_count != 0) r = Variant::fromDecimal(*m_total.decimal().quotient(plat::num::Decimal((long long)m_count)));
    }

private:
    qint64 m_count = 0;
    plat::num::DecimalSum m_total;
};

// Maximum and minimum in one class: the sign given at construction turns the comparison round, 1
// keeping the largest value and -1 the smallest. Reset() leaves the sign alone, since it belongs
// to the function and not to the run.
class TBestFunc : public TAggrFunc {
public:
    std::unique_ptr<TAggrFunc> Clone() const override { return std::make_unique<TBestFunc>(*this); }
    explicit TBestFunc(int sign) : m_sign(sign) { }
    void Reset() override { m_best = Variant::null(); }
    void AddValue(const Variant& v) override
    {
        // A null best means that no value was kept yet, so the first value is taken as it comes;
        // later nulls do not replace a real one. For the minimum with 5 kept, 3 compares as
        // negative, times -1 is positive, and 3 takes over. Equal values keep the earlier one, and
        // nulls alone give null.
        if (m_best.isNull() || (!v.isNull() && v.compare(m_best) * m_sign > 0)) m_best = v;
    }
    void GetResult(Variant& r) override { r = m_best; }

private:
    int m_sign;
    Variant m_best = Variant::null();
};

// Keeps the first value that is not null and ignores what follows. Leading nulls are overwritten,
// so the result is null only if no other value came.
class TGetFunc : public TAggrFunc {
public:
    std::unique_ptr<TAggrFunc> Clone() const override { return std::make_unique<TGetFunc>(*this); }
    void Reset() override { m_kept = Variant::null(); }
    void AddValue(const Variant& v) override
    {
        if (m_kept.isNull()) m_kept = v;
    }
    void GetResult(Variant& r) override { r = m_kept; }

private:
    Variant m_kept = Variant::null();
};

// ---- built-ins and helpers

double tenTo(const Variant& n)
{
    // A negative count gives a fraction (-2 gives 0.01), which lets the callers round or cut to
    // the left of the point: 1234 becomes 12.34, then 12, then 1200.
    return std::pow(10.0, double(n.toInt64()));
}

QString cutEnd(const QString& t)
{
    if (t.isEmpty()) return QStringLiteral("0");
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!(t[i] >= u'0' && t[i] <= u'9') && t[i] != u'.') return t.left(i);
    return t;
}

// The pattern is fixed, so the text does not follow the date format of the user's system.
QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Reads the text as an expression and calculates it with the global parser. The built-ins need it
// because they work on the text of an argument instead of its value. Errors of the expression
// travel on to the caller.
Variant evaluated(const Variant& text)
{
    return GlobalParser().Calc(text.toText());
}

// The common path of the three message built-ins, which differ only in name and kind. The argument
// is calculated first, so if that fails no message is issued.
void showNotice(const QString& function, QelScriptMessages::Kind kind, const Variant& text)
{
    ScriptMessages().notice(function, kind, evaluated(text).toText());
}

// The amount in capitals of an amount written with four decimals.
QString capitals(QString text)
{
    // The tables are indexed directly: digits by the digit itself, places by the power of ten
    // modulo 4, groups by the power divided by 4, decimals by the position after the point.
    static const char* const digits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    static const char* const places[] = {"", "拾", "佰", "仟"};
    static const char* const groups[] = {"", "万", "亿", "万"};
    static const char* const decimals[] = {"角", "分", "厘", "毫"};

    // The sign is taken off first, since the loops below turn each remaining character into a
    // digit by subtracting the code of 0.
    const bool negative = text.startsWith(u'-');
    if (negative) text.remove(0, 1);
    // The text must have a point and four digits after it; the last loop reads frac[0] to frac[3]
    // without a check. Both callers format with four decimals.
    const qsizetype dot = text.indexOf(u'.');
    QString whole = text.left(dot);
    const QString frac = text.mid(dot + 1);
    // The last digit is kept even if it is 0, because the test for a whole part of 0 below needs
    // it.
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    // Thirteen digits reach the power 12, and 12 / 4 = 3 is the last entry of groups. Leading
    // zeros are already gone, so they do not count towards the limit.
    if (whole.size() > 13) throw VariantError(s("金额超出大写范围"));

    QString out = negative ? s("负") : QString();
    bool written = false; // a digit other than 0 written so far
    bool zero = false;    // a 零 is pending
    // The flag written stays false here, so zeros right after the point add no second 零: 0.0500
    // becomes 零圆伍分.
    if (whole == QLatin1String("0")) {
        out += s("零圆");
    } else {
        const qsizetype len = whole.size();
        bool groupUsed = false;
        // Goes from the highest digit down. 10010 is read as 壹 with 万 at the end of its group, two
        // zeros that only set the flag, 零壹拾 for the tens, and a last zero that stays pending:
        // 壹万零壹拾.
        for (qsizetype i = 0; i < len; ++i) {
            const int pos = int(len - 1 - i); // power of ten
            const int d = whole[i].unicode() - u'0';
            if (d == 0) {
                // Zeros are only remembered, so a run of them gives a single 零, and only if
                // another digit follows. Before the first written digit nothing is remembered.
                zero = written;
            } else {
                if (zero) out += s("零");
                out += s(digits[d]) + s(places[pos % 4]);
                zero = false;
                written = groupUsed = true;
            }
            // At the last digit of a group of four its name follows, but only if the group had a
            // digit other than 0: 100000000 is 壹亿 without 万. With 13 digits 亿 is needed even after
            // an empty group, since the leading digit got only 万; 1000000000000 would otherwise
            // read as 壹万.
            if (pos % 4 == 0) {
                // 亿 follows 万亿 too: 壹万亿
                if (pos > 0 && (groupUsed || (pos == 8 && len > 12))) out += s(groups[pos / 4]);
                groupUsed = false;
            }
        }
        // A pending zero is not cleared here and carries over into the decimals: 10.0500 gives
        // 壹拾圆零伍分.
        out += s("圆");
    }
    // The same zero rule for the four decimals, with a unit after each digit that is not 0. Zeros
    // at the end stay pending and are not written.
    for (int k = 0; k < 4; ++k) {
        const int d = frac[k].unicode() - u'0';
        if (d == 0) {
            zero = zero || written;
        } else {
            if (zero) out += s("零");
            out += s(digits[d]) + s(decimals[k]);
            zero = false;
            written = true;
        }
    }
    // 整 closes an amount with nothing below the first decimal: 12.5000 ends in 伍角整, while 12.3400
    // ends in 肆分 without it.
    if (frac.endsWith(QLatin1String("000"))) out += s("整");
    return out;
}

// A text as a decimal number; throws the conversion error for any other.
plat::num::Decimal exactNumber(const QString& t)
{
    if (const auto d = plat::num::Decimal::fromText(t)) return *d;
    plat::num::toNumberStrict(t); // throws
    return {};
}

// A number raised to a whole power from 0 to 64 is multiplied out in its
// decimal digits; any other power is a double.
Variant power(const Variant& base, const Variant& exponent)
{
    // The exponent is judged as a double, so that fractions, negative powers and values above 64
    // are all caught before the conversion to unsigned below. A NaN differs from itself and
    // therefore also takes the double branch.
    const double e = exponent.toDouble();
    if (!base.isDecimal() || e != std::trunc(e) || e < 0 || e > 64)
        return Variant(std::pow(base.toDouble(), e));
    plat::num::Decimal r(1), b = base.toDecimal();
    // Squares and multiplies along the bits of the exponent: for 5, binary 101, r takes b, b is
    // squared twice, and r takes b to the fourth. A power of 0 skips the loop and leaves 1.
    for (auto n = unsigned(e); n != 0; n >>= 1) {
        if (n & 1) r *= b;
        // The square after the highest bit would not be used, and making it could pass the digits
        // a decimal holds although the result itself fits.
        if (n > 1) b *= b;
    }
    return Variant::fromDecimal(r);
}

} // namespace

// For amounts that exist only as a double. Formatting with four decimals gives capitals() the
// point and the four digits it relies on; more than 13 whole digits end in its error.
QString GetCMoney(double amount)
{
    return capitals(plat::num::formatFixed(amount, 4));
}

// Replaces the placeholders one after another over the whole text. The longer form has to go
// before the shorter one, or yyyy would be taken as yy twice. The inserted values are digits, so
// later steps leave them alone, but letters meant as plain text are replaced too. The match is
// case-sensitive; mm is the month and nn the minute. For the fifth of March in a year ending in
// 24, yy/m/d gives 24/3/5.
QString FormatDateText(const QString& format, const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    // Pads to two digits with a zero, 5 becoming 05; longer numbers are not cut, hence the
    // remainder by 100 for the short year.
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString r = format;
    r.replace(QLatin1String("yyyy"), QString::number(d.year()));
    r.replace(QLatin1String("yy"), two(d.year() % 100));
    r.replace(QLatin1String("mm"), two(d.month()));
    r.replace(QLatin1String("m"), QString::number(d.month()));
    r.replace(QLatin1String("dd"), two(d.day()));
    r.replace(QLatin1String("d"), QString::number(d.day()));
    r.replace(QLatin1String("hh"), two(t.hour()));
    r.replace(QLatin1String("h"), QString::number(t.hour()));
    r.replace(QLatin1String("nn"), two(t.minute()));
    r.replace(QLatin1String("n"), QString::number(t.minute()));
    r.replace(QLatin1String("ss"), two(t.second()));
    r.replace(QLatin1String("s"), QString::number(t.second()));
    return r;
}

// Enters the whole library into m. Handlers given to Register read a[0], a[1] and so on without a
// check, so the list of argument types has to cover the highest index used. Handlers given to
// RegisterBuiltIn take three fixed parameters and calculate the argument texts themselves where
// they need to.
void RegisterReportFunctions(TQelFunctionManger& m)
{
    // Aggregates: the dataset name is not counted among the arguments.
    auto count = std::make_shared<TCountFunc>();
    // One object serves both the plain function and its If form. What is registered is therefore a
    // pattern with state of its own, which Clone() can copy for separate runs.
    auto sum = std::make_shared<TSumFunc>();
    auto avg = std::make_shared<TAvgFunc>();
    auto max = std::make_shared<TBestFunc>(1);
    auto min = std::make_shared<TBestFunc>(-1);
    auto get = std::make_shared<TGetFunc>();
    const T V = T::dtVariant;
    // In the If forms the condition comes before the expression, which is why their type lists
    // have one entry more.
    m.RegisterAggregate(s("count"), count, s("表名"), {}, T::dtInteger, catAggregate, s("合计记录数"));
    m.RegisterAggregate(s("countIf"), count, s("表名, 条件表达式"), {V}, T::dtInteger, catAggregateIf,
                        s("合计符合条件的记录数"));
    m.RegisterAggregate(s("sum"), sum, s("表名, 表达式"), {V}, T::dtFloat, catAggregate, s("合计表达式的值"));
    m.RegisterAggregate(s("sumIf"), sum, s("表名, 条件表达式, 表达式"), {V, V}, T::dtFloat, catAggregateIf,
                        s("合计符合条件记录的表达式的值"));
    m.RegisterAggregate(s("avg"), avg, s("表名,表达式"), {V}, T::dtFloat, catAggregate, s("计算表达式的平均值"));
    m.RegisterAggregate(s("avgIf"), avg, s("表名, 条件表达式, 表达式"), {V, V}, T::dtFloat, catAggregateIf,
                        s("计算符合条记录的表达式的平均值"));
    m.RegisterAggregate(s("max"), max, s("表名,表达式"), {V}, V, catAggregate, s("计算所有记录中<表达式>的最大值"));
    m.RegisterAggregate(s("maxIf"), max, s("表名, 条件表达式, 表达式"), {V, V}, T::dtFloat, catAggregateIf,
                        s("计算符合条的所有记录中<表达式>的最大值"));
    m.RegisterAggregate(s("min"), min, s("表名,表达式"), {V}, V, catAggregate, s("计算所有记录中<表达式>的最小值"));
    m.RegisterAggregate(s("minIf"), min, s("表名, 条件表达式, 表达式"), {V, V}, T::dtFloat, catAggregateIf,
                        s("计算符合条的所有记录中<表达式>的最小值"));
    m.RegisterAggregate(s("get"), get, s("表名,表达式"), {V}, V, catAggregate, s("从\"指定表\"中获取数据"));
    m.RegisterAggregate(s("getIf"), get, s("表名, 条件表达式, 表达式"), {V, V}, V, catAggregateIf,
                        s("从\"指定表\"中获取特定条件的数据"));

    // Texts.
    const T S = T::dtString, I = T::dtInteger, F = T::dtFloat, D = T::dtDatetime, B = T::dtBoolean;
    // Positions start at 1 and, like lengths, are counted in GBK units and not in QChars. Len,
    // Pos, StrLeft and StrRight count the same way, so their results can be passed to one another.
    m.Register(
        s("SubStr"),
        [](const Args& a, Variant& r) { r = Variant(gbkCut(a[0].toText(), a[1].toInt64(), a[2].toInt64())); },
        s("母串, 位置, 长度"), {S, I, I}, S, catString, s("取子串函数"));
    m.Register(
        s("SubStrByIndex"),
        [](const Args& a, Variant& r) {
            // Both ends belong to the cut: 3 to 5 is 5 - 3 + 1 = 3 long. An end before the start
            // gives an empty text.
            const qint64 n = varAdd(varSub(a[2], a[1]), Variant(1)).toInt64();
            r = Variant(n > 0 ? gbkCut(a[0].toText(), a[1].toInt64(), n) : QString());
        },
        s("母串, 开始位置, 结束位置"), {S, I, I}, S, catString, s("截取<母串>中<开始位置>至<结束位置>之间的子串"));
    m.Register(
        s("StrRight"),
        [](const Args& a, Variant& r) {
            const QString t = a[0].toText();
            const qint64 n = a[1].toInt64();
            // Turns a length from the right into a start from the left: for length 10 and n = 3
            // the cut begins at 8. With n above the length the start falls to 0 or below, and
            // gbkCut() gets it like that.
            r = Variant(gbkCut(t, plat::codec::gbkLength(t) - n + 1, n));
        },
        s("字符串, 长度"), {S, I}, S, catString, s("从字符串右面取指定长度的子串。"));
    m.Register(
        s("StrLeft"), [](const Args& a, Variant& r) { r = Variant(gbkCut(a[0].toText(), 1, a[1].toInt64())); },
        s("字符串, 长度"), {S, I}, S, catString, s("从字符串左面取指定长度的子串。"));
    m.Register(
        s("Upper"), [](const Args& a, Variant& r) { r = Variant(libUpperAscii(a[0].toText())); }, s("字符串"), {S}, S,
        catString, s("将字符串转为大写。"));
    m.Register(
        s("Lower"), [](const Args& a, Variant& r) { r = Variant(lowerAscii(a[0].toText())); }, s("字符串"), {S}, S,
        catString, s("将字符串转为小写。"));
    // The size is estimated before the replacing, so that no oversized text is built first. The
    // count includes overlapping matches, which makes the estimate an upper bound: aa is counted
    // twice in aaa but replaced once.
    m.Register(
        s("StrReplace"),
        [](const Args& a, Variant& r) {
            QString t = a[0].toText();
            const QString pattern = a[1].toText();
            const QString by = a[2].toText();
            // What the replacing would make, at most, before it is made.
            if (!pattern.isEmpty() && by.size() > pattern.size() &&
                t.size() + t.count(pattern) * (by.size() - pattern.size()) > MaxTextLength)
                throw SizeLimitError::longText();
            // An empty pattern leaves the text as it is; Qt would otherwise insert the new text
            // around each character.
            if (!pattern.isEmpty()) t.replace(pattern, by, Qt::CaseSensitive);
            r = Variant(t);
        },
        s("母串, 匹配串, 替换字串"), {S, S, S}, S, catString, s("将字符串<母串>中的<匹配串>替换为<替换字串>"));
    m.Register(
        s("Space"),
        [](const Args& a, Variant& r) {
            const qint64 n = a[0].toInt64();
            // Zero and negative counts give an empty text, and the length stops at 1048576
            // characters, so a wrong number in a script cannot ask for an enormous one.
            r = Variant(n > 0 ? QString(qsizetype(std::min<qint64>(n, 1 << 20)), u' ') : QString());
        },
        s("空格数量"), {I}, S, catString, s("产生指定数量的空格字符"));
    m.Register(
        s("Len"), [](const Args& a, Variant& r) { r = integer(plat::codec::gbkLength(a[0].toText())); }, s("字符串"),
        {S}, I, catString, s("返回<字符串>的长度"));
    m.Register(
        s("Trim"), [](const Args& a, Variant& r) { r = Variant(trimControls(a[0].toText())); }, s("字符串"), {S}, S,
        catString, s("去除<字符串>首尾空格"));
    // A null is turned into an empty text here, without relying on the conversion of the Variant.
    m.Register(
        s("Str"), [](const Args& a, Variant& r) { r = Variant(a[0].isNull() ? QString() : a[0].toText()); },
        s("表达式"), {V}, S, catString, s("将<表达式>的值转换为字符串。"));
    m.Register(
        s("Pos"),
        [](const Args& a, Variant& r) {
            const QString t = a[1].toText();
            const qsizetype at = t.indexOf(a[0].toText());
            // indexOf() counts QChars from 0. Measuring the text before the match turns this into
            // a GBK position from 1, the kind SubStr expects: ab in xyab is found at index 2 and
            // reported as 3.
            r = integer(at < 0 ? 0 : plat::codec::gbkLength(t.left(at)) + 1);
        },
        s("子串, 字符串"), {S, S}, I, catString, s("返回<子串>在<字符串>中的首次出现的位置,如果没有则返回0"));
    m.Register(
        s("CutEndStr"), [](const Args& a, Variant& r) { r = Variant(cutEnd(a[0].toText())); }, s("字符串"), {S}, S,
        catString, s("去除<字符串>结尾的非数字字符串，使字符串变成数字"));
    m.Register(
        s("Ord"), [](const Args& a, Variant& r) { r = integer(a[0].toInt64()); }, s("字符串"), {S}, I, catString,
        s("返回<字符串>的对应的ASCI码"));
    m.Register(
        s("Chr"),
        [](const Args& a, Variant& r) {
            // Only the low byte counts, so 321 gives the same character as 65. It is read as
            // Latin-1, where each byte stands for the character of the same code.
            const char byte = char(a[0].toInt64() & 0xFF);
            r = Variant(QString::fromLatin1(&byte, 1));
        },
        s("字符串"), {I}, S, catString, s("返回以数值表达式值为编码的字符"));

    // Numbers.
    m.Register(
        s("INT"),
        [](const Args& a, Variant& r) {
            // Cuts towards zero, -2.7 giving -2. Decimals are cut in their digits and do not pass
            // through a double.
            r = a[0].isDecimal() ? wholeNumber(truncated(a[0].toDecimal(), 0))
                                 : integer(qint64(std::trunc(a[0].toDouble())));
        },
        s("表达式"), {I}, I, catMath, s("返回<表达式>取整后的值，该函数不进行四舍五入处理，自动截掉全部小数位。"));
    m.Register(
        s("Round"),
        [](const Args& a, Variant& r) {
            r = integer(roundToInt32(a[0], QStringLiteral("Round")));
        },
        s("表达式"),
        {I}, I, catMath, s("返回<表达式>取整后的值，该函数对小数部分做四舍五入处理"));
    m.Register(
        s("RoundTo"),
        [](const Args& a, Variant& r) {
            // The factor serves only the double branch: for two places 3.14159 becomes 314.159, is
            // rounded to 314 and divided back to 3.14. Decimals are rounded directly, without the
            // error that the scaling can bring in.
            const double f = tenTo(a[1]);
            if (a[0].isDecimal())
                r = Variant::fromDecimal(roundEven(a[0].toDecimal(), int(a[1].toInt64())));
            else
                r = Variant(roundEven(a[0].toDouble() * f) / f);
        },
        s("表达式, 小数点数"), {F, I}, I, catMath, s("指定<表达式>的小数位数，截断的小数部分做四舍五入处理"));
    m.Register(
        s("floor"),
        [](const Args& a, Variant& r) {
            if (a[0].isDecimal()) {
                r = Variant::fromDecimal(truncated(a[0].toDecimal(), int(a[1].toInt64())));
                return;
            }
            // The cut goes towards zero, not downwards: -1.259 with two places becomes -125.9,
            // then -125, then -1.25.
            const double f = tenTo(a[1]);
            r = Variant(std::trunc(a[0].toDouble() * f) / f);
        },
        s("表达式, 小数点数"), {F, I}, I, catMath, s("指定<表达式>的小数位数，截断的小数部分不做四舍五入处理。"));
    m.Register(
        s("power"), [](const Args& a, Variant& r) { r = power(a[0], a[1]); }, s("基数, 幂"), {F, I}, F, catMath,
        s("幂运算。"));
    m.Register(
        s("NZ"), [](const Args& a, Variant& r) { r = a[0].isNull() ? Variant(0) : a[0]; }, s("表达式"), {F}, F, catMath,
        s("如果<表达式>的值为空则返回0，否则返回<表达式>的值。"));
    // Exact digits are returned as they are; only a value without them is written from its double.
    m.Register(
        s("FloatToStr"), [](const Args& a, Variant& r) {
            const QString exact = a[0].exactDigits();
            r = Variant(exact.isEmpty() ? plainNumberText(a[0].toDouble()) : exact);
        },
        s("数值表达式"), {F}, S, catMath, s("将<数值表达式>的值转换为字符串。"));
    m.Register(
        s("StrToFloat"),
        [](const Args& a, Variant& r) {
            // An empty text counts as 0, while any other text that is no number ends in the
            // conversion error.
            const QString t = a[0].toText();
            r = t.isEmpty() ? Variant(0.0) : Variant::fromDecimal(exactNumber(t));
        },
        s("字符串表达式"), {S}, F, catMath, s("将<字符串表达式>的值转换为数值。"));
    m.Register(
        s("FormatFloat"),
        [](const Args& a, Variant& r) {
            // The exact digits go along with the double, so the formatting has more to work from
            // than the rounded value; they are empty for a plain double.
            r = Variant(FormatFloatText(a[0].toText(), a[1].toDouble(), a[1].exactDigits()));
        },
        s("格式字符串, 数值"), {S, F}, S, catMath, s("返回数值的格式化字符串。"));
    m.Register(
        s("StrToInt"),
        [](const Args& a, Variant& r) {
            const QString t = a[0].toText();
            // Empty counts as 0, as in StrToFloat; the strict conversion deals with the rest.
            r = integer(t.isEmpty() ? 0 : plat::num::toIntStrict(t));
        },
        s("字符串表达式"), {S}, I, catMath, s("将<字符串表达式>的值转换为整数。"));
    m.Register(
        s("IntToStr"), [](const Args& a, Variant& r) { r = Variant(QString::number(a[0].toInt64())); }, s("整数表达式"),
        {I}, F, catMath, s("将<整数表达式>的值转换为字符串。"));

    // Dates and times.
    m.Register(
        s("Date"), [](const Args&, Variant& r) { r = Variant::fromDate(plat::env::today()); }, QString(), {}, D,
        catDateTime, s("取当前日期"));
    m.Register(
        s("Time"),
        [](const Args&, Variant& r) {
            const double days = daysFromDateTime(plat::env::now());
            // Keeps the fraction of the day: .75 is 18:00. With floor() it stays from 0 up to 1
            // even if the day number is negative.
            r = Variant::dateTime(days - std::floor(days));
        },
        QString(), {}, D, catDateTime, s("取当前时间"));
    m.Register(
        s("Now"), [](const Args&, Variant& r) { r = Variant::fromDateTime(plat::env::now()); }, QString(), {}, D,
        catDateTime, s("取当前日期时间。"));
    m.Register(
        s("StrToDate"), [](const Args& a, Variant& r) { r = Variant::dateTime(textToDate(a[0].toText())); },
        s("字符串"), {S}, D, catDateTime, s("将日期格式的字符串转换为日期值。"));
    m.Register(
        s("StrToDateTime"), [](const Args& a, Variant& r) { r = Variant::dateTime(textToDateTime(a[0].toText())); },
        s("字符串"), {S}, D, catDateTime, s("将日期时间格式的字符串转换为日期时间。"));
    m.Register(
        s("StrToTime"), [](const Args& a, Variant& r) { r = Variant::dateTime(textToTime(a[0].toText())); },
        s("字符串"), {S}, D, catDateTime, s("将时间格式的字符串转换为时间。"));
    m.Register(
        s("FormatDate"),
        [](const Args& a, Variant& r) { r = Variant(FormatDateText(a[0].toText(), a[1].toDateTime())); },
        s("格式字符串, 日期时间"), {S, D}, S, catDateTime,
        s("将日期或时间按指定的格式转换为字符串返回,\r\n格式串举例:\"yyyy-mm-dd hh:nn:ss\"、\"yy年mm月dd日, "
          "\"yy/m/d\""));
    m.Register(
        s("TimeOf"),
        [](const Args& a, Variant& r) {
            const double v = a[0].toDouble();
            r = Variant(v - std::trunc(v));
        },
        s("日期时间"), {D}, D, catDateTime, s("返回<日期时间>的时间部分。"));
    m.Register(
        s("DayOf"), [](const Args& a, Variant& r) { r = integer(dateOf(a[0]).day()); }, s("日期时间"), {D}, I,
        catDateTime, s("返回<日期时间>的天数部分。"));
    m.Register(
        s("MonthOf"), [](const Args& a, Variant& r) { r = integer(dateOf(a[0]).month()); }, s("日期时间"), {D}, I,
        catDateTime, s("返回<日期时间>的月份部分。"));
    m.Register(
        s("YearOf"), [](const Args& a, Variant& r) { r = integer(dateOf(a[0]).year()); }, s("日期时间"), {D}, I,
        catDateTime, s("返回<日期时间>的年份部分。"));
    m.Register(
        s("MonthDiff"),
        [](const Args& a, Variant& r) {
            // calendar months between the two, the years included
            const QDate d1 = dateOf(a[0]), d2 = dateOf(a[1]);
            // Days do not matter: from the last of January to the first of February is 1. November
            // to the February after it is 12 + 2 - 11 = 3. The result is negative if the second
            // date lies in an earlier month.
            r = integer(qint64(d2.year() - d1.year()) * 12 + d2.month() - d1.month());
        },
        s("日期1, 日期2"), {D, D}, I, catDateTime, s("计算[日期1]与[日期2]之间相差的月份数。"));
    // Compares the year numbers only, so New Year's Eve and the day after are one year apart.
    m.Register(
        s("YearDiff"), [](const Args& a, Variant& r) { r = integer(dateOf(a[1]).year() - dateOf(a[0]).year()); },
        s("日期1, 日期2"), {D, D}, I, catDateTime, s("计算[日期1]与[日期2]之间相差的年份数。"));
    // Counts full spans of 24 hours, not changes of the date: from day 10.9 to day 11.1 is 0.2 and
    // gives 0.
    m.Register(
        s("DayDiff"),
        [](const Args& a, Variant& r) { r = integer(qint64(std::trunc(a[1].toDouble() - a[0].toDouble()))); },
        s("日期1, 日期2"), {D, D}, I, catDateTime, s("计算[日期1]与[日期2]之间相差的天数。"));
    // Qt numbers Monday 1 to Sunday 7. The remainder moves Sunday to 0, and adding 1 gives Sunday
    // 1 to Saturday 7. DayOfWeekName uses the same remainder as its index, so its names start with
    // Sunday.
    m.Register(
        s("DayOfWeek"), [](const Args& a, Variant& r) { r = integer(dateOf(a[0]).dayOfWeek() % 7 + 1); }, s("日期"),
        {D}, I, catDateTime, s("返回以整数表示的[日期]对应的星期值。"));
    m.Register(
        s("DayOfWeekName"),
        [](const Args& a, Variant& r) {
            static const char* const names[] = {"日", "一", "二", "三", "四", "五", "六"};
            r = Variant(s(names[dateOf(a[0]).dayOfWeek() % 7]));
        },
        s("日期"), {D}, S, catDateTime, s("返回以中文字符表示的[日期]对应的星期值,如\"一\"或\"日\"等。"));
    m.Register(
        s("DateToStr"), [](const Args& a, Variant& r) { r = Variant(dateText(dateOf(a[0]))); }, s("日期"), {D}, S,
        catDateTime, s("将日期转换成字符串"));
    m.Register(
        s("DateTimeToStr"),
        [](const Args& a, Variant& r) {
            const QDateTime dt = a[0].toDateTime();
            QString t = dateText(dt.date());
            // Midnight is taken as a date without a time and shown without 00:00:00.
            if (dt.time() != QTime(0, 0)) t += u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
            r = Variant(t);
        },
        s("日期时间"), {D}, S, catDateTime, s("将日期转换成字符串"));

    // Others.
    m.Register(
        s("GetCMoney"),
        [](const Args& a, Variant& r) {
            // An amount with exact digits goes to capitals() by way of its decimal, so large
            // amounts do not lose their last places in a double.
            r = Variant(a[0].exactDigits().isEmpty() ? GetCMoney(a[0].toDouble())
                                                     : capitals(a[0].toDecimal().fixed(4)));
        },
        s("金额"), {F}, S, catOther, s("返回金额的中文大写形式。"));
    m.RegisterBuiltIn(
        s("Cell"),
        [](const Variant& p1, const Variant& p2, const Variant&, Variant& r) {
            // Row and column are converted before the report is looked for, so a text that is no
            // number fails even without a report. With no current report r is left untouched.
            const double row = plat::num::toNumberStrict(p1.toText());
            const double col = plat::num::toNumberStrict(p2.toText());
            if (QelReportHost* report = QelFunctionManager().CurrentReport())
                report->CellValue(int(roundEven(row)), int(roundEven(col)), r);
        },
        s("行, 列"), {I, I}, V, catSystem, s("返回单元格的值"));
    m.Register(
        s("AppPath"), [](const Args&, Variant& r) { r = Variant(plat::env::programDir()); }, QString(), {}, S,
        catSystem, s("返回当前工作路径。"));
    m.Register(
        s("Random"),
        [](const Args& a, Variant& r) {
            const qint64 n = a[0].toInt64();
            // bounded() excludes its limit, so the result runs from 0 to n - 1; a limit of 0 or
            // below gives 0 without drawing a number.
            r = integer(n > 0 ? qint64(QRandomGenerator::global()->bounded(quint64(n))) : 0);
        },
        s("最大值"), {I}, I, catMath, s("返回大于0并小于<最大值>的一个随机值"));
    m.Register(
        s("GetMachineName"), [](const Args&, Variant& r) { r = Variant(plat::env::computerName().left(15)); },
        QString(), {}, S, catSystem, s("返回当前计算机名称。"));
    m.RegisterBuiltIn(
        s("LineNo"),
        [](const Variant& p1, const Variant&, const Variant&, Variant& r) {
            QString name = p1.toText();
            QelReportHost* report = GlobalParser().Context.report;
            // The argument is first tried as the name of a dataset, blanks at its ends ignored.
            // Only if the report has none of that name is it calculated as an expression that
            // yields the name. Without a report it is used as written.
            if (report && !report->DataList().FindItem(name.trimmed())) name = evaluated(p1).toText();
            r = integer(QelDataRecNo().GetRecNo(name));
        },
        s("数据名称"), {S}, I, catSystem, s("返回<数据名称>当前行号, <数据名称>可以是一个表名或表达式"));
    m.RegisterBuiltIn(
        s("ShowMessage"),
        [](const Variant& p1, const Variant&, const Variant&, Variant&) {
            showNotice(QStringLiteral("ShowMessage"), QelScriptMessages::Kind::Plain, p1);
        },
        s("提示信息"), {S}, I, catSystem, s("显示一个提示信息, <提示信息>可以是一个表名或表达式"));
    m.RegisterBuiltIn(
        s("MsgBox"),
        [](const Variant& p1, const Variant&, const Variant&, Variant&) {
            showNotice(QStringLiteral("MsgBox"), QelScriptMessages::Kind::Warning, p1);
        },
        s("提示信息"), {S}, I, catSystem, s("显示一个警告信息, <提示信息>可以是一个表名或表达式"));
    m.RegisterBuiltIn(
        s("MsgBoxInfo"),
        [](const Variant& p1, const Variant&, const Variant&, Variant&) {
            showNotice(QStringLiteral("MsgBoxInfo"), QelScriptMessages::Kind::Info, p1);
        },
        s("提示信息"), {S}, I, catSystem, s("显示一个提示信息, <提示信息>可以是一个表名或表达式"));
    m.RegisterBuiltIn(
        s("MsgBoxSel"),
        [](const Variant& p1, const Variant&, const Variant&, Variant& r) {
            r = Variant(ScriptMessages().confirm(evaluated(p1).toText()));
        },
        s("提示信息"), {B}, I, catSystem,
        s("显示一个询问信息,可以选择\"是\"或\"否\", <提示信息>可以是一个表名或表达式"));
    // Only a condition of exactly 1 picks the first value; 2 picks the second. Both values have
    // been worked out when the handler is called, so iif cannot keep the unused one from being
    // calculated or from failing.
    m.Register(
        s("iif"), [](const Args& a, Variant& r) { r = a[0].toInt64() == 1 ? a[1] : a[2]; },
        s("条件表达式, 表达式1, 表达式2"), {I, V, V}, V, catOther,
        s("如果<条件表达式>成立则返回<表达式1>,否则返回<表达式2>。"));
    m.Register(
        s("IsNull"), [](const Args& a, Variant& r) { r = a[0].isNull() ? a[1] : a[0]; }, s("表达式1, 表达式2"), {V, V},
        F, catOther, s("如果<表达式1>的值为空则返回<表达式2>的值，否则返回<表达式1>的值。"));
    // Returns 1 or 0 as a number, which fits the test for 1 in iif.
    m.Register(
        s("ValIsNull"), [](const Args& a, Variant& r) { r = integer(a[0].isNull() ? 1 : 0); }, s("表达式"), {V}, B,
        catOther, s("判断<表达式>的返回值是否为空(Null)。"));
    m.RegisterBuiltIn(
        s("Set"),
        [](const Variant& p1, const Variant& p2, const Variant&, Variant& r) {
            // Both arguments are calculated before anything is stored, the value first, so an
            // error in either leaves the variable as it was. The name is an expression too: its
            // result, not its text, names the variable.
            const Variant value = evaluated(p2);
            const QString name = evaluated(p1).toText();
            GlobalInterpretator().SetVariable(name, value);
            r = integer(0);
        },
        s("变量名称, 表达式"), {S, V}, I, catOther, s("将<表达式>的值赋给<变量名称>，如果成功则返回0"));
    m.RegisterBuiltIn(
        s("Expr"),
        [](const Variant& p1, const Variant&, const Variant&, Variant& r) {
            // Calculates twice: the argument yields a text, and this text is then calculated as an
            // expression. An argument whose value is the text 1+2 gives 3.
            r = GlobalParser().Calc(evaluated(p1).toText());
        },
        s("表达式"), {S, V}, V, catOther, s("执行<表达式>，并返回<表达式>的结果值。"));
    m.Register(
        s("显示信息"),
        [](const Args& a, Variant&) {
            // Registered through Register, so the argument arrives as a value and is shown
            // directly, without the evaluated() step of the other message functions.
            ScriptMessages().notice(s("显示信息"), QelScriptMessages::Kind::Info, a[0].toText());
        },
        s("表达式"), {S}, V, catOther, s("中文函数测试，用于显示一个信息。"));
}

} // namespace rpt
