#include "platform/sqlsum.h"

#include "platform/numbers.h"

#include <QString>

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat {

namespace {

using num::Decimal;
using i128 = __int128;

constexpr int kDigits = Decimal::kDigits;

// 10^0 ... 10^38.
struct Powers {
    i128 v[39];
    constexpr Powers() : v()
    {
        v[0] = 1;
        for (int i = 1; i < 39; ++i)
            v[i] = v[i - 1] * 10;
    }
};
constexpr Powers kPow{};

// 10^n as a long double for n from -16 to 30; exact for n from 0 to 27.
long double pow10l(int n)
{
    static const auto table = [] {
        std::array<long double, 47> t{};
        long double p = 1;
        for (int i = 0; i <= 30; ++i, p *= 10)
            t[size_t(i + 16)] = p;
        for (int i = 1; i <= 16; ++i)
            t[size_t(16 - i)] = 1.0L / t[size_t(16 + i)];
        return t;
    }();
    return table[size_t(n + 16)];
}

// A figure's 15 significant digits as coefficient * 10^exp, worked in
// extended precision; nothing where that cannot decide the rounding (near
// a tie, far outside the sizes of money), so Decimal decides it.
struct Digits {
    long long coef;
    int exp;
};
std::optional<Digits> quickDigits(double v)
{
    const long double a = std::fabs((long double)v);
    if (!(a >= 1e-12L && a < 1e15L)) return std::nullopt;
    int e2 = 0;
    std::frexp(double(a), &e2);
    int e = int(std::floor((e2 - 1) * 0.30102999566398120));
    while (e < 14 && a >= pow10l(e + 1))
        ++e;
    while (e > -12 && a < pow10l(e))
        --e;
    // a * 10^(14 - e) lies in [1e14, 1e15); the power is exact in a long
    // double, the product within 2^-64 of its value (below 6e-5).
    const long double scaled = a * pow10l(kDigits - 1 - e);
    const long double whole = std::floor(scaled);
    const long double frac = scaled - whole;
    if (std::fabs(frac - 0.5L) < 1e-4L) return std::nullopt;
    long long m = (long long)whole + (frac > 0.5L ? 1 : 0);
    if (m < 100000000000000LL || m > 1000000000000000LL) return std::nullopt;
    return Digits{v < 0 ? -m : m, e - (kDigits - 1)};
}

// The running sum: coefficient * 10^exp while it holds in 128 bits, the
// rest (values the quick path leaves, overflow) in a Decimal.
struct Acc {
    bool any = false;
    bool real = false;
    bool intOverflow = false;
    long long whole = 0; // the integer sum, while every value is an integer
    bool fast = false;   // coef/exp hold a part of the sum
    i128 coef = 0;
    int exp = 0;
    Decimal rest;

    void addDigits(long long m, int x)
    {
        if (!fast) {
            coef = m;
            exp = x;
            fast = true;
            return;
        }
        i128 term = m;
        if (x > exp) {
            if (x - exp > 38 || __builtin_mul_overflow(term, kPow.v[x - exp], &term)) return spill(m, x);
        } else if (x < exp) {
            i128 c = coef;
            if (exp - x > 38 || __builtin_mul_overflow(c, kPow.v[exp - x], &c)) return spill(m, x);
            coef = c;
            exp = x;
        }
        i128 s;
        if (__builtin_add_overflow(coef, term, &s)) return spill(m, x);
        coef = s;
    }
    void spill(long long m, int x) { rest += Decimal(m) * tenTo(x); }

    static Decimal tenTo(int x)
    {
        return *Decimal::fromText(QStringLiteral("1e%1").arg(x));
    }

    Decimal total() const
    {
        Decimal t = rest;
        if (fast && coef != 0) {
            const bool neg = coef < 0;
            unsigned __int128 u = neg ? (unsigned __int128)(-(coef + 1)) + 1 : (unsigned __int128)coef;
            char buf[48];
            int n = 0;
            while (u > 0) {
                buf[n++] = char('0' + int(u % 10));
                u /= 10;
            }
            QString text = neg ? QStringLiteral("-") : QString();
            for (int i = n - 1; i >= 0; --i)
                text += QLatin1Char(buf[i]);
            text += QStringLiteral("e%1").arg(exp);
            t += *Decimal::fromText(text);
        }
        return t;
    }

    // The sum as a double without the Decimal, where it is held whole in
    // coef/exp with at most 15 digits: coef and the power of ten are exact
    // doubles, so their correctly rounded quotient (or product) is the
    // double nearest to the sum, as total().rounded().toDouble() gives it.
    std::optional<double> quickResult() const
    {
        if (!rest.isZero()) return std::nullopt;
        if (!fast || coef == 0) return 0.0;
        if (coef <= -kPow.v[kDigits] || coef >= kPow.v[kDigits] || exp < -22 || exp > 22) return std::nullopt;
        const double c = double((long long)coef), p = double(kPow.v[exp < 0 ? -exp : exp]);
        return exp < 0 ? c / p : c * p;
    }

    void addReal(double v)
    {
        real = true;
        if (v == 0) return;
        // Most figures are whole cents: v is the double nearest to r / 100
        // with r of at most 15 digits, so r / 100 is its 15-digit figure (v
        // lies within 2^-53 of it, a 15-digit rounding step is above 5e-16).
        const double r = std::nearbyint(v * 100.0);
        if (std::fabs(r) < 1e15 && r / 100.0 == v) return addDigits((long long)r, -2);
        if (const std::optional<Digits> d = quickDigits(v))
            addDigits(d->coef, d->exp);
        else
            rest += Decimal::fromDouble(v, kDigits);
    }
    void addInteger(long long v)
    {
        if (!intOverflow && __builtin_add_overflow(whole, v, &whole)) intOverflow = true;
        if (v != 0) addDigits(v, 0);
    }
};

// Adds one value to the sum; false (the error set) for one that is no number.
bool addValue(sqlite3_context* ctx, Acc& acc, sqlite3_value* v)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) return true;
    acc.any = true;
    switch (type) {
    case SQLITE_INTEGER:
        acc.addInteger(sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        if (std::isnan(d)) {
            sqlite3_result_error(ctx, "decsum: not a number: NaN", -1);
            return false;
        }
        if (std::isinf(d)) {
            sqlite3_result_error(ctx, d > 0 ? "decsum: infinite value: Inf" : "decsum: infinite value: -Inf", -1);
            return false;
        }
        acc.addReal(d);
        return true;
    }
    case SQLITE_TEXT: {
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        // A text counts with its own digits, not those of the nearest double.
        if (const std::optional<Decimal> d = Decimal::fromText(text)) {
            acc.real = true;
            acc.rest += *d;
            return true;
        }
        const QByteArray msg = QStringLiteral("decsum: not a number: '%1'").arg(text).toUtf8();
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
        return false;
    }
    default:
        sqlite3_result_error(ctx, "decsum: not a number: a blob", -1);
        return false;
    }
}

void setResult(sqlite3_context* ctx, const Acc& acc)
{
    if (!acc.any)
        sqlite3_result_null(ctx);
    else if (!acc.real && !acc.intOverflow)
        sqlite3_result_int64(ctx, acc.whole);
    else if (!acc.real)
        sqlite3_result_error(ctx, "decsum: integer overflow", -1);
    else if (const std::optional<double> q = acc.quickResult())
        sqlite3_result_double(ctx, *q + 0.0);
    else if (const double d = acc.total().rounded().toDouble(); std::isfinite(d))
        sqlite3_result_double(ctx, d + 0.0);
    else
        sqlite3_result_error(ctx, "decsum: sum beyond the range of a double", -1);
}

void decsumStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    auto** slot = static_cast<Acc**>(sqlite3_aggregate_context(ctx, sizeof(Acc*)));
    if (!slot) return sqlite3_result_error_nomem(ctx);
    if (!*slot) *slot = new Acc;
    addValue(ctx, **slot, argv[0]);
}

void decsumFinal(sqlite3_context* ctx)
{
    auto** slot = static_cast<Acc**>(sqlite3_aggregate_context(ctx, 0));
    Acc* acc = slot ? *slot : nullptr;
    if (acc)
        setResult(ctx, *acc);
    else
        sqlite3_result_null(ctx);
    delete acc;
}

// decsum(a, b): the two added as the aggregate adds them; NULL when either is.
void decsumPair(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    Acc acc;
    if (addValue(ctx, acc, argv[0]) && addValue(ctx, acc, argv[1])) setResult(ctx, acc);
}

// decround(x, n): x as the books read it, rounded to n decimals.
void decround(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const long long places = sqlite3_value_int64(argv[1]);
    if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || places < 0 || places > kDigits)
        return sqlite3_result_error(ctx, "decround: the decimals must be a whole number from 0 to 15", -1);
    const int n = int(places);
    Decimal d;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
        return sqlite3_result_value(ctx, argv[0]);
    case SQLITE_FLOAT: {
        const double v = sqlite3_value_double(argv[0]);
        if (std::isnan(v)) return sqlite3_result_error(ctx, "decround: not a number: NaN", -1);
        if (std::isinf(v))
            return sqlite3_result_error(ctx, v > 0 ? "decround: infinite value: Inf" : "decround: infinite value: -Inf",
                                        -1);
        // Most figures already are whole units: v is the double nearest to
        // r / 10^n with r of at most 15 digits, which is its book value.
        const double scale = double(kPow.v[n]);
        const double r = std::nearbyint(v * scale);
        if (std::fabs(r) < 1e15 && r / scale == v) return sqlite3_result_double(ctx, v + 0.0);
        d = Decimal::fromDouble(v, kDigits);
        break;
    }
    case SQLITE_TEXT: {
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
        const std::optional<Decimal> t = Decimal::fromText(text);
        if (!t) {
            const QByteArray msg = QStringLiteral("decround: not a number: '%1'").arg(text).toUtf8();
            return sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
        }
        d = *t;
        break;
    }
    default:
        return sqlite3_result_error(ctx, "decround: not a number: a blob", -1);
    }
    sqlite3_result_double(ctx, d.roundedTo(n).rounded().toDouble() + 0.0);
}

// A figure of decrate as the books read it: its decimal digits.
bool rateOperand(sqlite3_context* ctx, sqlite3_value* v, Decimal& d)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        d = Decimal((long long)sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT: {
        const double x = sqlite3_value_double(v);
        if (!std::isfinite(x)) {
            sqlite3_result_error(ctx, "decrate: not a number", -1);
            return false;
        }
        d = Decimal::fromDouble(x, kDigits);
        return true;
    }
    case SQLITE_TEXT: {
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        if (const std::optional<Decimal> t = Decimal::fromText(text)) {
            d = *t;
            return true;
        }
        const QByteArray msg = QStringLiteral("decrate: not a number: '%1'").arg(text).toUtf8();
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
        return false;
    }
    default:
        sqlite3_result_error(ctx, "decrate: not a number: a blob", -1);
        return false;
    }
}

// decrate(value, qty): value over qty to 15 significant digits.
void decrate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    Decimal v, q;
    if (!rateOperand(ctx, argv[0], v) || !rateOperand(ctx, argv[1], q)) return;
    const std::optional<Decimal> r = v.quotient(q);
    if (!r) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, r->toDouble() + 0.0);
}

// A decimal's count of 10^-n at n decimals; nothing past 64 bits.
std::optional<long long> unitsOf(const Decimal& d, int n)
{
    // The count is a whole number: its plain text has no point.
    bool ok = false;
    const long long u = (d.roundedTo(n) * Decimal((long long)kPow.v[n])).text().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return u;
}

// decunits of a value at n decimals; nothing where decunits gives NULL.
std::optional<long long> unitsOfValue(sqlite3_value* v, int n)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        long long i = 0;
        if (!__builtin_mul_overflow(sqlite3_value_int64(v), (long long)kPow.v[n], &i)) return i;
        return std::nullopt;
    }
    case SQLITE_FLOAT:
        return DecimalUnits(sqlite3_value_double(v), n);
    case SQLITE_TEXT: {
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        if (const std::optional<Decimal> t = Decimal::fromText(text)) return unitsOf(*t, n);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The decimals argument of decunits and decunitsums; -1 where it is no
// whole number from 0 to 15.
int unitPlaces(sqlite3_value* v)
{
    const long long places = sqlite3_value_int64(v);
    return sqlite3_value_type(v) != SQLITE_INTEGER || places < 0 || places > kDigits ? -1 : int(places);
}

// decunits(x, n): decround(x, n) as a count of 10^-n; NULL where that is
// no 64-bit integer or x no number.
void decunits(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int n = unitPlaces(argv[1]);
    if (n < 0) return sqlite3_result_error(ctx, "decunits: the decimals must be a whole number from 0 to 15", -1);
    if (const std::optional<long long> u = unitsOfValue(argv[0], n))
        sqlite3_result_int64(ctx, *u);
    else
        sqlite3_result_null(ctx);
}

// decunitsums(a, b, n): the running sums of the two columns' counts, in
// 128 bits (kept as bytes: the aggregate's memory is aligned to 8 only),
// and whether a value had none.
struct UnitSums {
    unsigned char a[sizeof(i128)];
    unsigned char b[sizeof(i128)];
    bool wide;
};

void addUnits(unsigned char* sum, long long u)
{
    i128 s;
    std::memcpy(&s, sum, sizeof s);
    s += u;
    std::memcpy(sum, &s, sizeof s);
}

void decunitsumsStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int n = unitPlaces(argv[2]);
    if (n < 0) return sqlite3_result_error(ctx, "decunitsums: the decimals must be a whole number from 0 to 15", -1);
    // Zeroed on the first row.
    auto* s = static_cast<UnitSums*>(sqlite3_aggregate_context(ctx, sizeof(UnitSums)));
    if (!s) return sqlite3_result_error_nomem(ctx);
    for (int i = 0; i < 2; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
        if (const std::optional<long long> u = unitsOfValue(argv[i], n))
            addUnits(i == 0 ? s->a : s->b, *u);
        else
            s->wide = true;
    }
}

void decunitsumsFinal(sqlite3_context* ctx)
{
    const auto* s = static_cast<const UnitSums*>(sqlite3_aggregate_context(ctx, 0));
    i128 a = 0, b = 0;
    if (s) {
        std::memcpy(&a, s->a, sizeof a);
        std::memcpy(&b, s->b, sizeof b);
    }
    const auto fits = [](i128 v) {
        return v >= std::numeric_limits<long long>::min() && v <= std::numeric_limits<long long>::max();
    };
    if ((s && s->wide) || !fits(a) || !fits(b)) return sqlite3_result_null(ctx);
    const std::string text = std::to_string((long long)a) + ' ' + std::to_string((long long)b);
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

// decsumgroups(n, key1 .. keyn, value1 .. valuem): the groups of equal
// keys, each value summed as decsum sums it, hashed in one pass.
struct Groups {
    int keys = -1;
    int values = 0;
    std::string probe;                             // the current row's keys, typed
    std::unordered_map<std::string, size_t> index; // keys -> group
    std::vector<std::string> json;                 // each group's keys, in JSON
    std::vector<std::unique_ptr<Acc[]>> sums;      // each group's sums
};

void appendJsonText(std::string& out, const unsigned char* t, int n)
{
    out += '"';
    for (int i = 0; i < n; ++i) {
        const unsigned char ch = t[i];
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", ch);
            out += esc;
        } else {
            out += char(ch);
        }
    }
    out += '"';
}

void decsumGroupsStep(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto** slot = static_cast<Groups**>(sqlite3_aggregate_context(ctx, sizeof(Groups*)));
    if (!slot) return sqlite3_result_error_nomem(ctx);
    if (!*slot) {
        const long long n = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER || n < 1 || n > argc - 1)
            return sqlite3_result_error(ctx,
                                        "decsumgroups: the number of keys must be a whole number from 1 to the "
                                        "values given",
                                        -1);
        *slot = new Groups;
        (*slot)->keys = int(n);
        (*slot)->values = argc - 1 - int(n);
    }
    Groups& g = **slot;
    g.probe.clear();
    for (int k = 1; k <= g.keys; ++k) {
        sqlite3_value* v = argv[k];
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            g.probe += 'n';
            break;
        case SQLITE_INTEGER: {
            const sqlite3_int64 i = sqlite3_value_int64(v);
            g.probe += 'i';
            g.probe.append(reinterpret_cast<const char*>(&i), sizeof i);
            break;
        }
        case SQLITE_TEXT: {
            const int len = sqlite3_value_bytes(v);
            g.probe += 't';
            g.probe.append(reinterpret_cast<const char*>(&len), sizeof len);
            g.probe.append(reinterpret_cast<const char*>(sqlite3_value_text(v)), size_t(len));
            break;
        }
        default:
            return sqlite3_result_error(ctx, "decsumgroups: a key must be a text, a whole number or NULL", -1);
        }
    }
    auto [it, added] = g.index.try_emplace(g.probe, g.json.size());
    const int values = g.values;
    if (added) {
        std::string keys;
        for (int k = 1; k <= g.keys; ++k) {
            sqlite3_value* v = argv[k];
            if (k > 1) keys += ',';
            if (sqlite3_value_type(v) == SQLITE_NULL)
                keys += "null";
            else if (sqlite3_value_type(v) == SQLITE_INTEGER)
                keys += std::to_string(sqlite3_value_int64(v));
            else
                appendJsonText(keys, sqlite3_value_text(v), sqlite3_value_bytes(v));
        }
        g.json.push_back(std::move(keys));
        g.sums.push_back(std::make_unique<Acc[]>(size_t(std::max(values, 1))));
    }
    Acc* sums = g.sums[it->second].get();
    for (int i = 0; i < values; ++i) {
        sqlite3_value* v = argv[1 + g.keys + i];
        if (sqlite3_value_type(v) == SQLITE_NULL) continue;
        if (!addValue(ctx, sums[i], v)) return;
    }
}

// A sum in JSON as decsum returns it: null, a whole number, or the text of
// its 15 significant digits, which decsum reads back as they are.
bool appendJsonSum(sqlite3_context* ctx, std::string& out, const Acc& acc)
{
    if (!acc.any) {
        out += "null";
    } else if (!acc.real && !acc.intOverflow) {
        out += std::to_string(acc.whole);
    } else if (!acc.real) {
        sqlite3_result_error(ctx, "decsum: integer overflow", -1);
        return false;
    } else {
        const Decimal d = acc.total().rounded();
        if (!std::isfinite(d.toDouble())) {
            sqlite3_result_error(ctx, "decsum: sum beyond the range of a double", -1);
            return false;
        }
        const QByteArray t = d.text().toLatin1();
        out += '"';
        out.append(t.constData(), size_t(t.size()));
        out += '"';
    }
    return true;
}

void decsumGroupsFinal(sqlite3_context* ctx)
{
    auto** slot = static_cast<Groups**>(sqlite3_aggregate_context(ctx, 0));
    std::unique_ptr<Groups> g(slot ? *slot : nullptr);
    if (!g) return sqlite3_result_text(ctx, "[]", -1, SQLITE_STATIC);
    std::string out = "[";
    for (size_t i = 0; i < g->json.size(); ++i) {
        if (i > 0) out += ',';
        out += '[';
        out += g->json[i];
        for (int k = 0; k < g->values; ++k) {
            out += ',';
            if (!appendJsonSum(ctx, out, g->sums[i][size_t(k)])) return;
        }
        out += ']';
    }
    out += ']';
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

std::optional<long long> DecimalUnits(double v, int places)
{
    if (!std::isfinite(v) || places < 0 || places > kDigits) return std::nullopt;
    // As in decround: a figure on the unit is the double nearest to
    // r / 10^n with r of at most 15 digits, and r is its count.
    const double scale = double(kPow.v[places]);
    const double r = std::nearbyint(v * scale);
    if (std::fabs(r) < 1e15 && r / scale == v) return (long long)r;
    return unitsOf(Decimal::fromDouble(v, kDigits), places);
}

void RegisterDecimalSum(sqlite3* h)
{
    sqlite3_create_function_v2(h, kDecimalSumName, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               nullptr, decsumStep, decsumFinal, nullptr);
    sqlite3_create_function_v2(h, kDecimalSumName, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               decsumPair, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, kDecimalRoundName, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               decround, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, kDecimalRateName, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               decrate, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, kDecimalUnitsName, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               decunits, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, kDecimalUnitSumsName, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                               nullptr, nullptr, decunitsumsStep, decunitsumsFinal, nullptr);
    sqlite3_create_function_v2(h, kDecimalGroupsName, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                               nullptr, nullptr, decsumGroupsStep, decsumGroupsFinal, nullptr);
}

} // namespace plat
