// Bill codes, the in-use test of master records and the transaction trace.
#include "../support/fixture.h"
#include "common/syslog.h"

#include <QFile>

namespace {

// Fixture for the tests that need bills in billindex: each test writes rows straight into the
// tables, asks the shared `data` object, and compares its answer with a literal.
class DataModule : public ProgramFixture {
protected:
    void addBill(const QString& type, const QString& code, const QVariantMap& extra = {})
    {
        // max() over an empty table is null, so coalesce makes the first bill number 0+1 = 1.
        const int id = db().scalar(QStringLiteral("select coalesce(max(billid),0)+1 from billindex")).toInt();
        db().exec(QStringLiteral("insert into billindex(billid, billtype, billcode) values(?,?,?)"), {id, type, code});
        // Each key of `extra` is pasted into the statement as a column name, because a placeholder
        // can stand only for a value; the value itself is bound.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            db().exec(QStringLiteral("update billindex set %1=? where billid=?").arg(it.key()), {it.value(), id});
    }
};

TEST_F(DataModule, NextBillCode)
{
    // The code carries the current day, so the clock is pinned before the first call.
    setNow(QStringLiteral("2024-01-02 09:00:00"));
    EXPECT_EQ(data->NextBillCode("JH", "11"), "JH-2024-01-02-0001");

    // empty codes and codes with "-" among their last four characters are ignored
    addBill("11", "");
    // The last four characters are "00-1"; the dash rules the code out, so the serial still starts
    // at 0001.
    addBill("11", "JH-2023-12-31-00-1");
    EXPECT_EQ(data->NextBillCode("JH", "11"), "JH-2024-01-02-0001");

    // the serial runs on across days
    addBill("11", "JH-2023-12-31-0041");
    // Added after 0041 but lower: the highest serial counts, not the newest row, so the next is
    // 41+1 = 0042.
    addBill("11", "JH-2023-12-30-0009");
    EXPECT_EQ(data->NextBillCode("JH", "11"), "JH-2024-01-02-0042");

    // a typed code counts by its last four characters; other types do not count
    addBill("11", "ABC0100");
    // Were type 12 counted, its 0500 would give 0501; the answer 0101 comes from "ABC0100" alone.
    addBill("12", "JT-2023-12-31-0500");
    EXPECT_EQ(data->NextBillCode("JH", "11"), "JH-2024-01-02-0101");

    // types 51 and 54 share the prefix but keep their own serials
    addBill("51", "RI-2024-01-01-0007");
    // Type 54 has no bill yet and starts at 0001, although the RI code stored under type 51
    // already stands at 0007.
    EXPECT_EQ(data->NextBillCode("RI", "54"), "RI-2024-01-02-0001");
    EXPECT_EQ(data->NextBillCode("RI", "51"), "RI-2024-01-02-0008");
}

TEST_F(DataModule, NextBillCodeAfter9999)
{
    addBill("21", "XS-2024-03-01-9999");
    // 9999+1 is 10000, of which four digits are kept: 0000.
    EXPECT_EQ(data->NextBillCode("XS", "21"), "XS-2024-03-05-0000");
    addBill("21", "XS-2024-03-05-0000");
    // 0000 ranks below 9999, so the highest stored serial is unchanged and the same code comes
    // back.
    EXPECT_EQ(data->NextBillCode("XS", "21"), "XS-2024-03-05-0000");
}

TEST_F(DataModule, NextBillCodeIgnoresCodesNotEndingInDigits)
{
    addBill("21", "XS-ABCD");
    addBill("21", "XS-2024-03-01-12a4");
    EXPECT_EQ(data->NextBillCode("XS", "21"), "XS-2024-03-05-0001");
    // "ABCD" and "12a4" both sort above "0012" as text, so this row shows that they do not hide a
    // lower but numeric serial: 12+1 = 0013.
    addBill("21", "XS-2024-03-01-0012");
    EXPECT_EQ(data->NextBillCode("XS", "21"), "XS-2024-03-05-0013");
}

TEST_F(DataModule, NextBillCodeSerials)
{
    setNow(QStringLiteral("2024-01-02 09:00:00"));
    // Each case lists the stored codes and the code expected next. "7" is shorter than four
    // characters and is read whole; "jh-…-0005" counts because the prefix is not compared;
    // "…-10000" ends in "0000", so 0999 wins and gives 1000.
    const struct {
        std::vector<const char*> codes; // nullptr: no code
        const char* next;
    } cases[] = {
        {{"7"}, "JH-2024-01-02-0008"},
        {{nullptr, "JH-0001", ""}, "JH-2024-01-02-0002"},
        {{"jh-2024-01-01-0005", "JH-2024-01-01-0004"}, "JH-2024-01-02-0006"},
        {{"JH-2024-01-01-0005", "JH-2024-01-01-00-9", "-999", "9-99"}, "JH-2024-01-02-0006"},
        {{"JH-2024-01-01-10000", "JH-2024-01-01-0999"}, "JH-2024-01-02-1000"},
    };
    for (const auto& c : cases) {
        // Serials left by an earlier case would count in the next one: the 7 of the first would
        // turn the second's 0002 into 0008.
        db().exec(QStringLiteral("delete from billindex"));
        for (const char* code : c.codes)
            data->adocon.insert(u"billindex",
                                {{"billid", QVariant()},
                                 {"billtype", "11"},
                                 {"billcode", code ? QVariant(QString::fromUtf8(code)) : QVariant()}});
        EXPECT_EQ(data->NextBillCode("JH", "11"), QString::fromLatin1(c.next)) << c.next;
    }

    // the serial is read through the index, not by visiting every bill
    const plat::Rows plan =
        db().query(QStringLiteral("explain query plan select substr(billcode,-4) from billindex where billtype=? "
                                  "and substr(billcode,-4)>'' and instr(substr(billcode,-4),'-')=0 "
                                  "order by substr(billcode,-4) desc limit 1"),
                   {"11"});
    // The plan belongs to the statement spelled out above, not to one captured from NextBillCode,
    // so a change to the query there has to be repeated here.
    QString detail;
    for (const plat::Row row : plan)
        detail += row.str("detail") + QLatin1Char('\n');
    EXPECT_TRUE(detail.contains("billindex_type_serial")) << detail.toStdString();
    // SQLite reports a temporary b-tree when it has to sort for ORDER BY; without one the index
    // itself delivers the rows in descending order, and limit 1 stops at the first.
    EXPECT_FALSE(detail.contains("TEMP B-TREE")) << detail.toStdString();
}

TEST_F(DataModule, JournalRowByColumnNames)
{
    setNow(QStringLiteral("2024-01-02 09:00:00"));
    const QString code = data->NextBillCode("JH", "11");
    plat::Transaction tr(db());
    // The returned id is the key the row is read back by below.
    const long long id = db().insert(u"billindex",
                                     {{"billcode", code},
                                      {"billtype", "11"},
                                      {"billdate", QDate(2024, 1, 2)},
                                      {"btypeid", "00001"},
                                      {"ktypeid", "00002"},
                                      {"etypeid", "00003"},
                                      {"bille", "张三"},
                                      {"ifcheck", 0},
                                      {"redword", 0},
                                      {"total", 150.0},
                                      {"qty", 3.0},
                                      {"comment", "O'Brien"},
                                      {"summary", "进货"},
                                      {"period", 1},
                                      {"passtime", QDateTime(QDate(2024, 1, 2), QTime(9, 0, 0))}});
    tr.commit();
    const plat::Rows rows = db().query(QStringLiteral("select * from billindex where billid=?"), {id});
    const plat::Row r = rows.first();
    EXPECT_EQ(r.str("billcode"), "JH-2024-01-02-0001");
    EXPECT_EQ(r.str("billdate"), "2024-01-02");
    EXPECT_EQ(r.str("passtime"), "2024-01-02 09:00:00");
    // The double 150.0 reads back as "150", without decimals, while the dates come back as ISO
    // text.
    EXPECT_EQ(r.str("total"), "150");
    EXPECT_EQ(r.str("comment"), "O'Brien");
    // The row just committed now holds 0001, so the serial moves on to 0002.
    EXPECT_EQ(data->NextBillCode("JH", "11"), "JH-2024-01-02-0002");
}

TEST_F(DataModule, IsTypeUnused)
{
    const QString id = QStringLiteral("0000100009");
    // an unknown kind is false without looking
    for (const char* kind : {"", "x", "B", "pp"})
        EXPECT_FALSE(data->IsTypeUnused(id, QString::fromLatin1(kind))) << kind;
    // The baseline: with no row naming the id yet, the known kinds report it unused, so a false
    // below is due to the row inserted there.
    for (const char* kind : {"b", "p", "e", "k", "a"})
        EXPECT_TRUE(data->IsTypeUnused(id, QString::fromLatin1(kind))) << kind;

    // one probe per kind that finds a use
    const struct {
        const char* kind;
        const char* sql;
    } uses[] = {
        {"b", "insert into listtable(billid, btypeid) values(1, ?)"},
        {"p", "insert into inigoodsstocks(ptypeid, ktypeid) values(?, 'k')"},
        {"e", "insert into loginuser(etypeid, password, \"right\", sysid) values(?, '', '', 0)"},
        {"k", "insert into billindex(billid, ktypeid) values(99, ?)"},
        {"a", "insert into listtable(billid, atypeid) values(2, ?)"},
    };
    // The rows pile up, but each puts the id into the column of its own kind only, so an earlier
    // row cannot answer for a later kind.
    for (const auto& u : uses) {
        db().exec(QString::fromLatin1(u.sql), {id});
        EXPECT_FALSE(data->IsTypeUnused(id, QString::fromLatin1(u.kind))) << u.kind;
    }
    // second roles are not probed
    db().exec(QStringLiteral("insert into billindex(billid, etypeid2, ktypeid2) values(100, 'E2', 'K2')"));
    // New ids are needed here, as the first one is in use under every kind by now.
    EXPECT_TRUE(data->IsTypeUnused("E2", "e"));
    EXPECT_TRUE(data->IsTypeUnused("K2", "k"));
}

TEST_F(DataModule, IsTypeUnusedBalances)
{
    db().exec(QStringLiteral("insert into b_btype(typeid, parid, artotal) values('00001', '00000', 50)"));
    // a current receivable alone does not count as a use
    EXPECT_TRUE(data->IsTypeUnused("00001", "b"));
    // The same row flips from unused to used once aptotalini is non-zero, with artotal still 50.
    db().exec(QStringLiteral("update b_btype set aptotalini=10 where typeid='00001'"));
    EXPECT_FALSE(data->IsTypeUnused("00001", "b"));

    db().exec(QStringLiteral("update b_atype set total=5 where typeid='0000100003'"));
    EXPECT_FALSE(data->IsTypeUnused("0000100003", "a"));
    // Another account without a balance stays unused: the probe looks at the given typeid, not at
    // the table as a whole.
    EXPECT_TRUE(data->IsTypeUnused("0000100001", "a"));
}

TEST_F(DataModule, TransactionTraceLines)
{
    state->CurrentUserName = QStringLiteral("张三");
    // The first begin writes one line, the nested one writes two (level 2 and the notice that a
    // transaction is already open), and commit and rollback write one each: five in all, compared
    // in order.
    db().begin();
    db().begin();
    db().commit();
    db().rollback();
    const QStringList lines = ReadLogFile();
    const QString head = QStringLiteral("2024-03-05 10:20:30  ~计算机：TESTPC  ~操作员：张三  ~操作：");
    EXPECT_EQ(lines,
              QStringList({head + "开启事务！TLevel:=1", head + "开启事务！TLevel:=2",
                           head + "已经在事务中，您再次开启了事务！TransactionLevel:=2", head + "提交事务！",
                           head + "事务回滚！"}));
}

TEST_F(DataModule, TraceFileFailureDoesNotStopTheDatabase)
{
    // a file where the backup folder should be
    QFile f(path(QStringLiteral("backup")));
    // With a plain file holding the name, no folder called "backup" can be created there and the
    // log has nowhere to go.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Proves that the obstacle works; otherwise the update below would show nothing about a
    // failing trace.
    EXPECT_FALSE(AppendLogFile(QStringLiteral("x")));
    plat::Transaction tr(db());
    db().exec(QStringLiteral("update sysdata set subvalue='x' where subname='tel'"));
    tr.commit();
    EXPECT_EQ(sysdata(QStringLiteral("tel")), "x");
}

} // namespace
