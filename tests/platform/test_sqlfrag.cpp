// SQL fragments: text with its bound values, run against a real database.
#include "../support/fixture.h"
#include "platform/db.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

using plat::Database;
using plat::Params;
using plat::Sql;

namespace {

// Builds SQL conditions as text plus bound values and checks them twice: the text and values a
// fragment holds, and the rows it selects in a real SQLite file. The fixture opens a new database
// for each test with two tables, one of codes and one of bills, which the tests fill themselves. A
// condition under test is appended to a select, so its placeholders and values must line up for
// the expected ids to come back. The upper bound of a code range is also tested alone, without a
// database, because the range conditions depend on it.
class SqlFrag : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        const QString file = emptyFile(QStringLiteral("t.db"));
        // A fatal failure here also keeps the test body from running, so no test works on a
        // database that did not open.
        ASSERT_TRUE(db.open(file));
        // The primary key on typeid gives the table its index, which the query plan check further
        // down relies on.
        db.execScript(QStringLiteral("create table tree (typeid text primary key, name text);"
                                     "create table bill (id integer, billtype text, k text, n integer)"));
    }
    // The ids of the bills a condition selects, in order.
    QList<int> ids(const Sql& cond)
    {
        // The condition must not be empty: nothing would stand between "where" and "order by", and
        // the statement would not parse.
        Sql q(QStringLiteral("select id from bill where "));
        q.append(cond).append(QStringLiteral(" order by id"));
        QList<int> out;
        for (const plat::Row r : db.query(q))
            out << int(r.integer("id"));
        return out;
    }
    void addBill(int id, const QString& type, const QString& k, int n)
    {
        // The values are bound, so a k that contains quotes is stored as it is.
        db.exec(Sql(QStringLiteral("insert into bill(id, billtype, k, n) values(?, ?, ?, ?)"), {id, type, k, n}));
    }
    Database db;
};

TEST_F(SqlFrag, InListSelectsItsValuesAndAnEmptyListNothing)
{
    addBill(1, "11", "a", 1);
    addBill(2, "21", "b", 2);
    addBill(3, "22", "c", 3);
    const Sql two = Sql::in(u"billtype", QStringList{"21", "22"});
    EXPECT_EQ(two.text(), "billtype in (?, ?)");
    EXPECT_EQ(two.values(), Params({"21", "22"}));
    EXPECT_EQ(ids(two), QList<int>({2, 3}));
    EXPECT_EQ(ids(Sql::in(u"n", Params{3})), QList<int>({3}));

    // An empty list becomes a constant false condition with nothing to bind, so it can still
    // follow "where" or be joined to others.
    const Sql none = Sql::in(u"billtype", QStringList{});
    EXPECT_EQ(none.text(), "1=0");
    EXPECT_TRUE(none.values().isEmpty());
    EXPECT_EQ(ids(none), QList<int>());
    EXPECT_FALSE(db.exists(Sql(QStringLiteral("select 1 from bill where ")).append(none)));
}

// The end is the smallest text above all texts that start with the code. The last code point goes
// up by one; one that is already the highest is dropped and the one before it raised, so "a"
// followed by U+10FFFF gives "b". When no character can be raised there is no end.
TEST(SubtreeEnd, LastCharacterRaised)
{
    const struct {
        const char* code;
        const char* end; // nullptr: no end
    } cases[] = {
        {"00001", "00002"},
        {"0000100009", "000010000:"}, // '9' + 1 is ':', no carry into the next digit
        {"9", ":"},
        {"A1Z", "A1["},
        {"a1z", "a1{"},
        {"苹", "苺"},
        {"\xed\x9f\xbf", "\xee\x80\x80"}, // U+D7FF -> U+E000, past the surrogates
        {"a\xf4\x8f\xbf\xbf", "b"},       // the highest code point carries
        {"\xf4\x8f\xbf\xbf", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto end = plat::subtreeEnd(QString::fromUtf8(c.code));
        if (c.end)
            EXPECT_EQ(end, QString::fromUtf8(c.end)) << c.code;
        else
            EXPECT_EQ(end, std::nullopt) << c.code;
    }
}

TEST_F(SqlFrag, SubtreeRangeSelectsExactlyTheCodesThatStartWithTheCode)
{
    // The list holds neighbours at the edges of each range: "0000:" is exactly the end for "00009"
    // and must stay out of it. The empty code has to select every row, and U+10FFFF has a range
    // without an upper bound.
    const QStringList codes = {"00001",
                               "0000100001",
                               "0000100009",
                               "000010000900001",
                               "0000100010",
                               "00002",
                               "00009",
                               "0000900001",
                               "0000:",
                               "00010",
                               "A",
                               "AZ",
                               "AZ1",
                               "A[",
                               "B",
                               "a",
                               "az",
                               "b",
                               "苹",
                               "苹果",
                               "苺",
                               "0",
                               "1",
                               "",
                               "\xf4\x8f\xbf\xbf"};
    // One transaction spares a commit for each insert.
    db.begin();
    for (const QString& c : codes)
        db.exec(Sql(QStringLiteral("insert into tree(typeid, name) values(?, ?)"), {c, c}));
    db.commit();

    for (const QString& code : codes) {
        const Sql cond = Sql::subtree(u"typeid", code);
        Sql q(QStringLiteral("select typeid from tree where "));
        q.append(cond).append(QStringLiteral(" order by typeid"));
        QStringList got;
        for (const plat::Row r : db.query(q))
            got << r.str(0);
        // The expected rows come from a plain prefix test, independent of the range comparison in
        // SQL.
        QStringList want;
        for (const QString& c : codes)
            if (c.startsWith(code)) want << c;
        // SQLite compares text by its UTF-8 bytes by default, while QString compares UTF-16 units,
        // which puts surrogate pairs before U+E000 to U+FFFF.
        std::sort(want.begin(), want.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        EXPECT_EQ(got, want) << code.toStdString();
    }

    const Sql s = Sql::subtree(u"t.typeid", QStringLiteral("00009"));
    EXPECT_EQ(s.text(), "t.typeid >= ? and t.typeid < ?");
    EXPECT_EQ(s.values(), Params({"00009", "0000:"}));
    // The range is served by the key's index.
    Sql plan(QStringLiteral("explain query plan select name from tree t where "));
    plan.append(s);
    const plat::Rows p = db.query(plan);
    ASSERT_FALSE(p.empty());
    // SQLite's plan says SEARCH when it looks rows up by a key and SCAN when it walks the whole
    // table.
    EXPECT_TRUE(p.first().str("detail").contains("SEARCH")) << p.first().str("detail").toStdString();
}

TEST_F(SqlFrag, ConditionsJoinWithTheirValuesInOrder)
{
    for (int i = 1; i <= 6; ++i)
        addBill(i, i % 2 ? "11" : "21", QStringLiteral("k%1").arg(i), i * 10);

    // Empty conditions add neither text nor a stray "and", whether they come first or in the
    // middle.
    Sql where;
    where.andWhere(Sql()); // nothing
    EXPECT_TRUE(where.isEmpty());
    where.andWhere(Sql(QStringLiteral("n >= ?"), {20}))
        .andWhere(Sql::in(u"billtype", QStringList{"21"}))
        .andWhere(Sql())
        .andWhere(Sql(QStringLiteral("k = ? or n = ?"), {"k4", 60}))
        .andWhere(Sql(QStringLiteral("n < ?"), {60}));
    // Only the condition with a top-level "or" gets parentheses. Bills 2, 4 and 6 pass the first
    // two conditions, the parenthesised one keeps 4 and 6, and n < 60 drops 6.
    EXPECT_EQ(where.text(), "n >= ? and billtype in (?) and (k = ? or n = ?) and n < ?");
    EXPECT_EQ(where.values(), Params({20, "21", "k4", 60, 60}));
    // Without the parentheses "or n = 60" would select bill 6.
    EXPECT_EQ(ids(where), QList<int>({4}));

    // The text has two placeholders but only one value until the append with empty text supplies
    // the second. "between" includes both ends, so n = 20, 30 and 40 count.
    Sql raw(QStringLiteral("select count(*) from bill where n between ? and ?"), {20});
    raw.append(QString(), {40});
    EXPECT_EQ(db.scalar(raw).toInt(), 3);
    Sql update(QStringLiteral("update bill set k = ? where "), {"new"});
    // "new" stays ahead of the ids, matching the order of the placeholders.
    update.append(Sql::in(u"id", Params{1, 2}));
    EXPECT_EQ(db.exec(update), 2);
    EXPECT_EQ(db.scalar(Sql(QStringLiteral("select group_concat(id) from bill where k = ?"), {"new"})), "1,2");
}

TEST_F(SqlFrag, UserTextIsOnlyEverABoundValue)
{
    // Pasted into a quoted literal, this text would close it and make the condition true for all
    // rows.
    const QString evil = QStringLiteral("x' or 1=1 --");
    addBill(1, "11", "plain", 1);
    addBill(2, "21", evil, 2);
    db.exec(Sql(QStringLiteral("insert into tree(typeid) values(?)"), {QStringLiteral("00001")}));

    Sql cond = Sql::in(u"k", QStringList{evil, QStringLiteral("nothing")});
    cond.andWhere(Sql::subtree(u"billtype", QStringLiteral("2")));
    cond.andWhere(Sql(QStringLiteral("k <> ?"), {evil + QStringLiteral("\"); drop table bill; --")}));
    EXPECT_FALSE(cond.text().contains(QStringLiteral("1=1")));
    EXPECT_FALSE(cond.text().contains(QLatin1Char('\'')));
    EXPECT_TRUE(cond.values().contains(evil));
    EXPECT_EQ(ids(cond), QList<int>({2})); // the stored text matches itself, nothing more

    // A subtree of user text selects nothing it should not.
    EXPECT_FALSE(db.exists(Sql(QStringLiteral("select 1 from tree where ")).append(Sql::subtree(u"typeid", evil))));
    // Both bills are still there, so the "drop table" inside a bound value was never run.
    EXPECT_EQ(db.scalar(Sql(QStringLiteral("select count(*) from bill"))).toInt(), 2);

    // Column names are fixed identifiers only.
    for (const char* bad : {"k = k or 1", "k; drop table bill", "k'", "1k", "", "a b", "名称", "k--"}) {
        // Column names go into the SQL text itself and cannot be bound, so both builders throw on
        // anything that is not an identifier.
        EXPECT_FALSE(plat::isIdentifier(QString::fromUtf8(bad))) << bad;
        EXPECT_THROW(Sql::in(QString::fromUtf8(bad), Params{1}), std::invalid_argument) << bad;
        EXPECT_THROW(Sql::subtree(QString::fromUtf8(bad), evil), std::invalid_argument) << bad;
    }
    // A dot may qualify a column with its table alias, and digits are accepted after the first
    // character.
    for (const char* good : {"k", "billtype", "i.comment", "_x1", "total12"})
        EXPECT_TRUE(plat::isIdentifier(QString::fromUtf8(good))) << good;
}

} // namespace
