// The bill writer: ids, code, period, detail count and lines, written only
// inside the caller's transaction and taken back by its roll-back.
#include "platform/env.h"
#include "posting/billwriter.h"
#include "postingfixture.h"

#include <optional>
#include <stdexcept>

namespace {

// Runs a BillWriter inside a transaction that the test opens, then reads the header and the detail
// rows back and compares them with what was given or should have been filled in. A writer takes
// its id when it is built, numbers lines as they are added or copied, and writes its header last,
// so that the detail count can come from the lines before it. Commit and roll-back stay with the
// test, which uses both to show that the writer ends no transaction itself. The refusal cases run
// on one writer, which must still be usable afterwards.
class BillWriterTest : public PostingFixture {
protected:
    // The values come back in the order of the select, and the expectations rely on the positions:
    // index 4 is the detail count and index 8 the summary.
    QVariantList head(long long id)
    {
        return db()
            .query("select billtype, billcode, billdate, period, detailcount, bille, ifcheck, redword, summary "
                   "from billindex where billid=?",
                   {id})
            .first()
            .values();
    }
    // Rows are read by rowid, not by orderid, so the text shows the sequence in which lines were
    // written as well as the number each one got.
    QStringList lines(const QString& table, long long id)
    {
        QStringList out;
        for (const plat::Row r : db().query(
                 QStringLiteral("select orderid, ptypeid, qty from %1 where billid=? order by rowid").arg(table), {id}))
            out << r.str(0) + "|" + r.str(1) + "|" + r.str(2);
        return out;
    }
};

TEST_F(BillWriterTest, NewBillsTakeTheNextIdCodePeriodAndLineCount)
{
    const long long first = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}});
    db().exec("update billindex set billid=40 where billid=?", {first}); // ids need not be dense
    db().exec("update buybill set billid=40 where billid=?", {first});
    // Header columns that the caller leaves out are filled from this state: bill 42 gets period 3
    // and user 00007, while bill 43 gives its own period 2 and keeps it.
    state->CurrentPeriod = "3";
    state->CurrentUserId = "00007";
    const QString today = plat::env::todayText();
    // The type's next serial is held by a bill of another type: the code steps on.
    db().exec("insert into billindex(billid, billcode, billtype) values(41, ?, '21')", {"JH-" + today + "-0001"});
    plat::Transaction t(db());
    BillWriter a(db(), "11");
    // The highest id at this point is 41, the row inserted by hand under another type, so the
    // numbering spans all types and gives 42.
    EXPECT_EQ(a.id(), 42);
    a.addLine("buybill", {{"ptypeid", "P1"}, {"qty", 2.0}, {"price", 5.0}, {"total", 10.0}, {"comment", ""}});
    a.addLine("buybill", {{"ptypeid", "P2"}, {"qty", 3.0}, {"price", 1.0}, {"total", 3.0}, {"comment", ""}});
    EXPECT_EQ(a.lineCount(), 2);
    a.writeHeader({{"billdate", "2024-03-05"}, {"summary", "s"}});
    // The next writer sees the header written and continues the numbering of
    // its own lines from 1; its given code, period and count stand.
    BillWriter b(db(), "32");
    EXPECT_EQ(b.id(), 43);
    b.addLine("lossbill", {{"ptypeid", "P3"}, {"qty", 1.0}});
    // An empty bill code counts as given and is stored empty, without a generated one. Likewise
    // the count stays 9 although only one line was added.
    b.writeHeader({{"billcode", ""}, {"billdate", "2024-03-06"}, {"period", 2}, {"detailcount", 9}, {"ifcheck", 1}});
    t.commit();
    EXPECT_EQ(head(42), QVariantList({"11", "JH-" + today + "-0002", "2024-03-05", 3, 2, "00007", 0, 0, "s"}));
    EXPECT_EQ(lines("buybill", 42), QStringList({"1|P1|2", "2|P2|3"}));
    EXPECT_EQ(head(43), QVariantList({"32", "", "2024-03-06", 2, 9, "00007", 1, 0, QVariant()}));
    EXPECT_EQ(lines("lossbill", 43), QStringList({"1|P3|1"}));
}

TEST_F(BillWriterTest, CopiesLinesInTheirOrderAndHeadersFromAQuery)
{
    const long long src = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}, {"P2", 2, 5, 10}, {"P3", 3, 1, 3}});
    // Line numbers 1, 2, 3 become 3, 2, 1, so P3 now comes first by orderid but last by rowid. A
    // copy that followed storage order would write P1 first.
    db().exec("update buybill set orderid=4-orderid where billid=?", {src}); // stored against their order
    db().exec("update billindex set summary=null, period=5 where billid=?", {src});
    plat::Transaction t(db());
    BillWriter w(db(), "11");
    EXPECT_EQ(w.copyLines("buybill", {"orderid", "ptypeid", "qty"}, src), 3);
    w.writeHeader(BillWriter::columnsOf(
        db().query("select billcode, billdate, period, summary from billindex where billid=?", {src})));
    t.commit();
    EXPECT_EQ(lines("buybill", w.id()), QStringList({"1|P3|3", "2|P2|2", "3|P1|1"}));
    const QVariantList h = head(w.id());
    // The query gives no detail count, so the 3 comes from the copied lines. Code and period 5 are
    // taken from the source row, not generated or read from the state.
    EXPECT_EQ(h.mid(0, 5), QVariantList({"11", "JH-" + QString::number(src), "2024-03-05", 5, 3}));
    EXPECT_TRUE(h.at(8).isNull()); // NULL stays NULL
    EXPECT_TRUE(BillWriter::columnsOf(plat::Rows{}).isEmpty());
}

TEST_F(BillWriterTest, EverythingGoesWithTheCallersRollBack)
{
    const QString before = snapshot();
    // Both rounds expect top + 1, because the id used in the first round is free again once its
    // header is rolled back.
    const long long top = db().scalar("select coalesce(max(billid),0) from billindex").toLongLong();
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        plat::Transaction outer(db());
        {
            // The inner transaction is opened only in the nested round. Being declared before the
            // writer and inside this block, it outlives the writer and is gone before the outer
            // transaction ends.
            std::optional<plat::Transaction> inner;
            if (nested) inner.emplace(db());
            BillWriter w(db(), "21");
            EXPECT_EQ(w.id(), top + 1);
            w.addLine("salebill", {{"ptypeid", "P1"}, {"qty", 1.0}});
            w.writeHeader({{"billdate", "2024-03-05"}});
            EXPECT_EQ(count("select count(*) from billindex where billid=?", {w.id()}), 1);
            // The writer leaves the transaction as it found it.
            EXPECT_EQ(db().level(), nested ? 2 : 1);
            if (nested) inner->rollback();
        }
        if (!nested) outer.rollback();
        // In the nested round the outer transaction commits, yet nothing may remain: the inner
        // roll-back alone has to take back header and lines.
        if (nested) outer.commit();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(count("select count(*) from salebill where billid=?", {top + 1}), 0);
    }
}

TEST_F(BillWriterTest, MisuseIsRefusedBeforeAnyWrite)
{
    const QString before = snapshot();
    EXPECT_THROW(BillWriter(db(), "11"), std::logic_error); // no transaction
    plat::Transaction t(db());
    BillWriter w(db(), "11");
    // Id and type belong to the writer and can't be passed as columns. The mixed-case BillType on
    // the next line shows that the check ignores case.
    EXPECT_THROW(w.writeHeader({{"billid", 7}}), std::logic_error);
    EXPECT_THROW(w.writeHeader({{"BillType", "21"}}), std::logic_error);
    EXPECT_THROW(w.copyLines("buybill", {"orderid; drop table inout"}, 1), std::logic_error);
    // A bill date that is not a real "YYYY-MM-DD" day, or none at all.
    for (const QVariant& bad : {QVariant("2024-3-5"), QVariant("2024-02-30"), QVariant(" 2024-03-05"), QVariant(""),
                                QVariant(), QVariant(20240305)})
        EXPECT_THROW(w.writeHeader({{"billdate", bad}}), std::invalid_argument) << bad.toString().toStdString();
    EXPECT_THROW(w.writeHeader({{"summary", "s"}}), std::invalid_argument);
    // The exception is caught by hand because its text matters: it must quote the date as it was
    // given. The key in mixed case is still recognised as the bill date.
    try {
        w.writeHeader({{"BillDate", "2024-3-5"}});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "单据日期不合法！【2024-3-5】");
    }
    // The refusals above must not use up the writer's one header: this write succeeds, and only
    // the second one is refused.
    w.writeHeader({{"billdate", "2024-03-05"}});
    EXPECT_THROW(w.writeHeader({{"billdate", "2024-03-05"}}), std::logic_error);
    t.rollback();
    EXPECT_EQ(snapshot(), before);
}

} // namespace
