#include "../support/fixture.h"
#include "platform/db.h"
#include "platform/numbers.h"

#include <QFile>

#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

using plat::Database;
using plat::DbError;
using plat::num::Decimal;

namespace {

// 20,000 rounds of figures: 15 digits over `divisor`, thirds from 10^-e to
// 10^e, and any finite double.
void addRandomFigures(std::vector<double>& values, std::mt19937_64& rng, double divisor, int e)
{
    for (int i = 0; i < 20000; ++i) {
        values.push_back(double((long long)(rng() % 2000000000000000ULL) - 1000000000000000LL) / divisor);
        values.push_back(double(rng() % 1000000) / 3 * std::pow(10.0, int(rng() % (2 * e)) - e));
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
    }
}

class DecimalSumTest : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        const QString file = emptyFile(QStringLiteral("t.db"));
        ASSERT_TRUE(db.open(file));
        db.execScript(QStringLiteral("create table t (g integer, v real); create table u (v)"));
    }
    void fill(const QVariantList& values)
    {
        db.exec(QStringLiteral("delete from u"));
        for (const QVariant& v : values)
            db.exec(QStringLiteral("insert into u(v) values(?)"), {v});
    }
    QVariant sum() { return db.scalar(QStringLiteral("select decsum(v) from u")); }

    Database db;
};

// Each figure counts with its 15 significant digits and the digits add
// exactly; integers stay integers; nothing gives NULL as sum() does.
TEST_F(DecimalSumTest, AddsTheFiguresAsTheBooksReadThem)
{
    struct Case {
        QVariantList values;
        QVariant expected;
    };
    const Case cases[] = {
        {{0.1, 0.2, 0.3}, 0.6},
        {{0.1, -0.1}, 0.0},
        {{1.005, 2.005, -0.01}, 3.0},
        {{0.30000000000000004, 0.1}, 0.4}, // binary noise past 15 digits
        {{1234567890.123456, 0.0}, 1234567890.12346},
        {{9999999999999.99, 0.01}, 10000000000000.0},
        {{1e20, 1.0}, 1e20},
        {{1e-20, 2e-20}, 3e-20},
        {{QString("0.1"), QString("0.2")}, 0.3},
        {{1.5, qlonglong(2)}, 3.5},
        {{QVariant(), 0.25}, 0.25},
    };
    for (const Case& c : cases) {
        fill(c.values);
        const QVariant got = sum();
        EXPECT_EQ(got.typeId(), QMetaType::Double);
        EXPECT_EQ(got.toDouble(), c.expected.toDouble()) << QVariant(c.values).toStringList().join(',').toStdString();
    }
    fill({qlonglong(1), qlonglong(2), qlonglong(3)});
    EXPECT_EQ(sum().typeId(), QMetaType::LongLong);
    EXPECT_EQ(sum().toLongLong(), 6);
    fill({QVariant(), QVariant()});
    EXPECT_TRUE(sum().isNull());
    fill({});
    EXPECT_TRUE(sum().isNull());
    EXPECT_EQ(db.scalar(QStringLiteral("select coalesce(decsum(v),0) from u")).toInt(), 0);
    // SQLite's own sum drifts where decsum does not.
    fill({0.1, 0.2, 0.3});
    EXPECT_NE(db.scalar(QStringLiteral("select sum(v) from u")).toDouble(), 0.6);
}

// A text that is no number and a blob are refused, naming the value.
TEST_F(DecimalSumTest, RefusesWhatIsNoNumber)
{
    for (const QVariant& bad : {QVariant(QString("abc")), QVariant(QString("6元")), QVariant(QString("")),
                                QVariant(QByteArray("\x01\x02", 2))}) {
        fill({1.0, bad});
        try {
            sum();
            ADD_FAILURE() << bad.toString().toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("not a number"))) << e.text().toStdString();
        }
    }
}

// A text counts with its own digits, as a grid cell does, not with those of
// the double nearest to it.
TEST_F(DecimalSumTest, ReadsATextByItsOwnDigits)
{
    struct Case {
        QVariantList values;
        double expected;
    };
    const Case cases[] = {
        {{QString("0.30000000000000004"), QString("-0.3")}, 4e-17},
        {{QString("0.1234567890123456"), QString("-0.1234567890123455")}, 1e-16},
        {{QString("0.30000000000000004"), -0.3}, 4e-17},
        {{QString(" 12345678901234.5 "), QString("0.04")}, 12345678901234.5},
        {{QString("1e-20"), QString("2E-20")}, 3e-20},
    };
    for (const Case& c : cases) {
        fill(c.values);
        EXPECT_EQ(sum().toDouble(), c.expected) << QVariant(c.values).toStringList().join(',').toStdString();
    }
    EXPECT_EQ(
        Decimal(db.scalar(QStringLiteral("select decsum('0.1234567890123456', '-0.1234567890123455')")).toDouble()),
        *Decimal::fromText(u"1e-16"));
}

// An infinite figure and a sum past the largest double stop the statement,
// naming the cause, in the aggregate and in the pair alike.
TEST_F(DecimalSumTest, RefusesInfinityAndASumPastTheLargestDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QVariantList values;
        const char* cause;
    };
    const Case cases[] = {
        {{1.0, inf}, "infinite value: Inf"},
        {{-inf, 1.0}, "infinite value: -Inf"},
        {{1.7e308, 1.7e308}, "sum beyond the range of a double"},
        {{QString("-1.7e308"), -1.7e308}, "sum beyond the range of a double"},
    };
    for (const Case& c : cases) {
        fill(c.values);
        for (const char* sql :
             {"select decsum(v) from u", "select decsum(a.v, b.v) from u a, u b where a.rowid=1 and b.rowid=2"}) {
            try {
                const QVariant got = db.scalar(QString::fromLatin1(sql));
                ADD_FAILURE() << sql << " gave " << got.toString().toStdString() << " for " << c.cause;
            } catch (const DbError& e) {
                EXPECT_TRUE(e.text().contains(QString::fromLatin1(c.cause))) << e.text().toStdString();
            }
        }
    }
    // The largest double itself still sums.
    fill({1.7e308, 0.0});
    EXPECT_EQ(sum().toDouble(), 1.7e308);
}

// The quick path agrees with Decimal on every kind of double: money, thirds,
// exact ties at the 16th digit, random bits over the whole range.
TEST_F(DecimalSumTest, EachFigureAloneIsItsBookValue)
{
    std::mt19937_64 rng(7);
    std::vector<double> values = {1000000000000.125, 0.125,  2.5e-13, 999999999999999.5,
                                  99999999999999.95, 1e15,   1e-12,   3.33333333333333,
                                  1.0 / 3,           2.0 / 3};
    addRandomFigures(values, rng, 100, 15);
    plat::Transaction t(db);
    for (size_t i = 0; i < values.size(); ++i)
        db.exec(QStringLiteral("insert into t(g, v) values(?, ?)"), {qlonglong(i), values[i]});
    t.commit();
    int checked = 0;
    db.each(QStringLiteral("select g, decsum(v) from t group by g order by g"), {}, [&](const plat::Cursor& c) {
        const double v = values[size_t(c.number(0))];
        const double expected = Decimal::fromDouble(v, Decimal::kDigits).rounded().toDouble() + 0.0;
        const double got = c.number(1);
        if (std::memcmp(&got, &expected, sizeof got) != 0)
            ADD_FAILURE() << "value " << v << ": " << got << " against " << expected;
        ++checked;
    });
    EXPECT_EQ(checked, int(values.size()));
}

// Groups of several figures: the sum of their book values, rounded once,
// bit for bit, on the short path and off it.
TEST_F(DecimalSumTest, EachGroupIsTheSumOfItsBookValues)
{
    std::mt19937_64 rng(11);
    std::vector<double> values = {0.1, 0.2, 99999999999999.95, 0.05, 1e15, -1e15, 1.0 / 3, 2.0 / 3};
    addRandomFigures(values, rng, 100, 15);
    addRandomFigures(values, rng, 10000, 12);
    std::vector<int> groups;
    plat::Transaction t(db);
    for (size_t i = 0; i < values.size(); ++i) {
        const int g = int(i / (rng() % 5 + 1));
        groups.push_back(g);
        db.exec(QStringLiteral("insert into t(g, v) values(?, ?)"), {g, values[i]});
    }
    t.commit();
    std::map<int, Decimal> expected;
    for (size_t i = 0; i < values.size(); ++i)
        expected[groups[i]] += Decimal::fromDouble(values[i], Decimal::kDigits);
    int checked = 0;
    db.each(QStringLiteral("select g, decsum(v) from t group by g"), {}, [&](const plat::Cursor& c) {
        const double want = expected[int(c.number(0))].rounded().toDouble() + 0.0;
        const double got = c.number(1);
        if (std::memcmp(&got, &want, sizeof got) != 0)
            ADD_FAILURE() << "group " << c.number(0) << ": " << got << " against " << want;
        ++checked;
    });
    EXPECT_EQ(checked, int(expected.size()));
}

// decsumgroups hashes the groups that GROUP BY sorts: over random books
// (keys of texts, whole numbers and NULL; figures, integers, texts of
// digits and NULL), each group's sums read back through json_each, and the
// sums of those per first key, are those of decsum under GROUP BY, type and
// bits alike.
TEST_F(DecimalSumTest, HashedGroupsSumAsGroupByDoes)
{
    db.execScript(QStringLiteral("create table f (k1, k2, v1, v2)"));
    const QString codes[] = {QStringLiteral("00001"), QStringLiteral("00002"), QStringLiteral("a\"b\\c"),
                             QStringLiteral("商品\n𠀋"), QString()};
    // The rows by their first `keys` columns.
    auto rows = [&](const QString& sql, int keys) {
        std::map<QString, QVariantList> out;
        for (const plat::Row r : db.query(sql)) {
            QVariantList values = r.values();
            QString key;
            for (int k = 0; k < keys; ++k) {
                const QVariant v = values.takeFirst();
                key += (v.isNull() ? QStringLiteral("null") : v.toString()) + QLatin1Char('|');
            }
            out[key] = values;
        }
        return out;
    };
    auto same = [](const QVariant& a, const QVariant& b) {
        if (a.typeId() != b.typeId()) return false;
        if (a.typeId() != QMetaType::Double) return a == b;
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    };
    const QString hashed = QStringLiteral(
        "(select json_extract(value,'$[0]') k1, json_extract(value,'$[1]') k2, "
        "decsum(json_extract(value,'$[2]'), 0) s1, decsum(json_extract(value,'$[3]'), 0) s2 "
        "from json_each((select decsumgroups(2, k1, k2, v1, v2) from f)))");
    const QString sorted = QStringLiteral("(select k1, k2, decsum(v1) s1, decsum(v2) s2 from f group by k1, k2)");
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937_64 rng(seed);
        std::vector<double> figures;
        addRandomFigures(figures, rng, 100, 12);
        db.exec(QStringLiteral("delete from f"));
        plat::Transaction t(db);
        for (int i = 0; i < 6000; ++i) {
            const QString& code = codes[rng() % 5];
            const QVariant k1 = code.isNull() ? QVariant() : QVariant(code);
            const QVariant k2 = rng() % 7 == 0 ? QVariant() : QVariant(qlonglong(rng() % 4) - 1);
            auto value = [&]() -> QVariant {
                switch (rng() % 8) {
                case 0:
                    return QVariant();
                case 1:
                    return qlonglong(rng() % 2000) - 1000;
                case 2:
                    return QStringLiteral("%1.%2").arg(qlonglong(rng() % 100000) - 50000).arg(rng() % 100);
                default:
                    return figures[rng() % figures.size()];
                }
            };
            // A group of integers alone stays whole.
            const QVariant v1 = value();
            const QVariant v2 = k2 == QVariant(qlonglong(2)) ? QVariant(qlonglong(rng() % 50)) : value();
            db.exec(QStringLiteral("insert into f values(?, ?, ?, ?)"), {k1, k2, v1, v2});
        }
        t.commit();
        const std::pair<QString, int> outers[] = {
            {QStringLiteral("select k1, k2, s1, s2, typeof(s1), typeof(s2) from %1"), 2},
            {QStringLiteral("select k1, decsum(s1), decsum(case when k2>0 then -s2 else 0 end), count(*) from %1 "
                            "group by k1"),
             1}};
        for (const auto& [outer, keys] : outers) {
            const auto want = rows(outer.arg(sorted), keys);
            const auto got = rows(outer.arg(hashed), keys);
            ASSERT_EQ(got.size(), want.size()) << outer.toStdString();
            for (const auto& [key, values] : want) {
                const QVariantList& g = got.at(key);
                ASSERT_EQ(g.size(), values.size());
                for (int i = 0; i < values.size(); ++i)
                    EXPECT_TRUE(same(g[i], values[i]))
                        << "seed " << seed << " group " << key.toStdString() << " column " << i << ": "
                        << g[i].toString().toStdString() << " against " << values[i].toString().toStdString();
            }
        }
    }
    // No rows: no groups.
    db.exec(QStringLiteral("delete from f"));
    EXPECT_EQ(db.scalar(QStringLiteral("select decsumgroups(1, k1, v1) from f")).toString(), QStringLiteral("[]"));
    // What decsum refuses, a key of another kind and a wrong count stop it.
    db.exec(QStringLiteral("insert into f values('a', 1, 'x', 1)"));
    EXPECT_THROW(db.scalar(QStringLiteral("select decsumgroups(2, k1, k2, v1, v2) from f")), DbError);
    EXPECT_THROW(db.scalar(QStringLiteral("select decsumgroups(1, 1.5, v2) from f")), DbError);
    EXPECT_THROW(db.scalar(QStringLiteral("select decsumgroups(0, k1, v2) from f")), DbError);
    EXPECT_THROW(db.scalar(QStringLiteral("select decsumgroups(5, k1, v2) from f")), DbError);
}

} // namespace

namespace {

// decround(x, n): a stored figure as the books read it (its 15 significant
// digits) at n decimals, halves away from zero; an integer as it is, NULL
// as NULL; what decsum refuses is refused.
TEST_F(DecimalSumTest, RoundsAFigureAtItsUnit)
{
    struct Case {
        QVariant v;
        int places;
        QVariant expected;
    } cases[] = {
        {0.1 + 0.2 - 0.3, 4, 0.0}, // 5.55e-17
        {-(0.1 + 0.2 - 0.3), 4, 0.0},
        {0.1 + 0.2, 4, 0.3},
        {1.23456, 4, 1.2346},
        {-1.23455, 4, -1.2346}, // its 15 digits are a tie, below it in binary
        {0.00005, 4, 0.0001},
        {0.00004, 4, 0.0},
        {99999999999.9999, 4, 99999999999.9999},
        {2.5, 0, 3.0},
        {-2.5, 0, -3.0},
        {QString("0.12345"), 4, 0.1235},
        {qlonglong(7), 4, qlonglong(7)},
    };
    for (const Case& c : cases) {
        const QVariant got = db.scalar(QStringLiteral("select decround(?, ?)"), {c.v, c.places});
        EXPECT_EQ(got.typeId(), c.expected.typeId()) << c.v.toString().toStdString();
        EXPECT_EQ(got, c.expected) << c.v.toString().toStdString() << " at " << c.places;
        if (got.toDouble() == 0) {
            EXPECT_FALSE(std::signbit(got.toDouble())); // never -0
        }
    }
    EXPECT_TRUE(db.scalar(QStringLiteral("select decround(null, 4)")).isNull());
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        QVariant v, places;
        const char* cause;
    } refused[] = {
        {QString("abc"), 4, "not a number: 'abc'"},
        {inf, 4, "infinite value: Inf"},
        {1.5, 16, "from 0 to 15"},
        {1.5, -1, "from 0 to 15"},
        {1.5, 1.5, "from 0 to 15"},
    };
    for (const auto& r : refused) {
        try {
            const QVariant got = db.scalar(QStringLiteral("select decround(?, ?)"), {r.v, r.places});
            ADD_FAILURE() << r.cause << " gave " << got.toString().toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromLatin1(r.cause))) << e.text().toStdString();
        }
    }
}

// decunits(x, n): decround(x, n) as a whole count of 10^-n; NULL for NULL,
// for what is no number and for a count past 64 bits, so a trigger keeping
// a sum with it never fails the write that fired it.
TEST_F(DecimalSumTest, CountsAFigureInUnits)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QVariant v;
        int places;
        QVariant expected; // null: NULL
    } cases[] = {
        {1.25, 4, qlonglong(12500)},
        {0.1 + 0.2, 4, qlonglong(3000)},
        {0.1 + 0.2 - 0.3, 4, qlonglong(0)},
        {-1.23455, 4, qlonglong(-12346)},
        {99999999999.9999, 4, qlonglong(999999999999999)},
        {-120000000000.5, 4, qlonglong(-1200000000005000)},
        {922337203685477.0, 4, qlonglong(9223372036854770000)},
        {2.5, 0, qlonglong(3)},
        {qlonglong(7), 4, qlonglong(70000)},
        {QString("0.12345"), 4, qlonglong(1235)},
        {1e15, 4, QVariant()},
        {qlonglong(1000000000000000), 4, QVariant()},
        {inf, 4, QVariant()},
        {QString("abc"), 4, QVariant()},
        {QVariant(), 4, QVariant()},
    };
    for (const Case& c : cases) {
        const QVariant got = db.scalar(QStringLiteral("select decunits(?, ?)"), {c.v, c.places});
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.v.toString().toStdString();
        if (!c.expected.isNull()) {
            EXPECT_EQ(got.typeId(), QMetaType::LongLong) << c.v.toString().toStdString();
            EXPECT_EQ(got.toLongLong(), c.expected.toLongLong()) << c.v.toString().toStdString();
        }
    }
    EXPECT_THROW(db.scalar(QStringLiteral("select decunits(1.5, 16)")), DbError);
}

// decunitsums(a, b, n): both columns' counts summed exactly in one pass,
// past 64 bits along the way; NULL where a figure has no count or a sum
// ends past 64 bits.
TEST_F(DecimalSumTest, SumsTwoColumnsInUnits)
{
    const qlonglong most = std::numeric_limits<qlonglong>::max();
    struct Case {
        const char* name;
        std::vector<std::pair<QVariant, QVariant>> rows;
        int places;
        QVariant expected; // null: NULL
    } cases[] = {
        {"no rows", {}, 4, "0 0"},
        {"money and NULLs",
         {{1.25, QVariant()}, {0.1 + 0.2, -1.23455}, {QVariant(), QString("0.12345")}},
         4,
         "15500 -11111"},
        {"past 64 bits and back", {{most, 0}, {most, 0}, {-most, 1}}, 0, QString("%1 1").arg(most)},
        {"ends past 64 bits", {{0, most}, {0, 1}}, 0, QVariant()},
        {"a figure without a count", {{1.0, 2.0}, {QString("abc"), 1.0}}, 4, QVariant()},
        {"a count past 64 bits", {{1e15, 0.0}}, 4, QVariant()},
    };
    db.exec(QStringLiteral("create table pairs(a, b)"));
    for (const Case& c : cases) {
        db.exec(QStringLiteral("delete from pairs"));
        for (const auto& [a, b] : c.rows)
            db.exec(QStringLiteral("insert into pairs(a, b) values(?, ?)"), {a, b});
        const QVariant got = db.scalar(QStringLiteral("select decunitsums(a, b, ?) from pairs"), {c.places});
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.name;
        if (!c.expected.isNull()) {
            EXPECT_EQ(got.toString(), c.expected.toString()) << c.name;
        }
    }
    EXPECT_THROW(db.scalar(QStringLiteral("select decunitsums(a, b, 16) from pairs")), DbError);
}

// The quick path for figures already on the unit agrees with Decimal on
// money, thirds and random bits alike, in decround and decunits.
TEST_F(DecimalSumTest, RoundedFigureIsItsBookAmount)
{
    std::mt19937_64 rng(11);
    std::vector<double> values = {0.30000000000000004,
                                  5.551115123125783e-17,
                                  1.00005,
                                  99999999999.99995,
                                  12345678901.2345,
                                  -0.00015,
                                  1e15,
                                  1.0 / 3};
    addRandomFigures(values, rng, 10000, 12);
    plat::Transaction t(db);
    for (size_t i = 0; i < values.size(); ++i)
        db.exec(QStringLiteral("insert into t(g, v) values(?, ?)"), {qlonglong(i), values[i]});
    t.commit();
    int checked = 0;
    db.each(QStringLiteral("select g, decround(v, 4), decunits(v, 4) from t order by g"), {},
            [&](const plat::Cursor& c) {
                const double v = values[size_t(c.number(0))];
                const Decimal unit = Decimal::fromDouble(v, Decimal::kDigits).roundedTo(4);
                const double expected = unit.rounded().toDouble() + 0.0;
                const double got = c.number(1);
                if (std::memcmp(&got, &expected, sizeof got) != 0)
                    ADD_FAILURE() << "value " << v << ": " << got << " against " << expected;
                const QString units = (unit * Decimal(10000)).text();
                bool fits = false;
                (void)units.toLongLong(&fits);
                if (c.isNull(2) ? fits : !fits || c.text(2) != units)
                    ADD_FAILURE() << "value " << v << ": " << c.text(2).toStdString() << " units against "
                                  << units.toStdString();
                ++checked;
            });
    EXPECT_EQ(checked, int(values.size()));
}

} // namespace
