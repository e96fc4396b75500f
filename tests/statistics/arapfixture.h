/*
 * Builds a small set of posted bills on which ledger tests can check balances and movements. The
 * first test in the process writes master data and opening balances, drafts each bill as raw rows,
 * posts the drafts and reverses one; the finished database is then backed up. Later tests restore
 * that copy instead of posting again. Both paths end the same way: the main window's settings are
 * reloaded and the bill ids are read back from the database, so a test sees the same state
 * whichever path ran.
 */
#pragma once
// Posted bills of receivables and payables: partners with live opening
// balances, sales, receipts, a purchase, an adjustment after the range, a
// fixed-asset purchase and a reversed receipt, all posted through PostBill
// and RedReverseBill in period 1 (March 2024 is the query range). billIds
// holds each bill's id by its code ("B3red" the red bill of "B3").

#include "common/billtypes.h"
#include "common/querycondition.h"
#include "posting/postbill.h"
#include "posting/redreverse.h"
#include "statfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <map>

class ArApFixture : public StatFixture {
protected:
    QueryCondition march; // the ledgers' dates
    // Partners: the folder 华东 with 甲, 乙 and the deleted 旧公司; 丙 buys and
    // sells; 丁 only owes.
    static inline const QString Folder = QStringLiteral("00001");
    static inline const QString Jia = QStringLiteral("0000100001");
    static inline const QString Yi = QStringLiteral("0000100002");
    static inline const QString Old = QStringLiteral("0000100003");
    static inline const QString Bing = QStringLiteral("00002");
    static inline const QString Ding = QStringLiteral("00003");

    // One bill to draft. key becomes the bill code and the lookup key in billIds, so it must be
    // unique. account may be null for the goods types 21 and 11 alone; for others it fills the
    // detail line.
    struct BillSpec {
        const char* key;
        const char* type;
        const char* date;
        QString btype;
        const char* etype;
        double total;
        double paid;         // received (sales) or paid (purchases, "57") at once
        const char* account; // the line's account of a money bill
    };

    void SetUp() override
    {
        StatFixture::SetUp();
        // The bills are posted once per test binary; later tests restore the
        // posted database.
        static QTemporaryDir cache;
        // The directory is static, so the copy lasts until the process ends and is then removed
        // with it.
        const QString posted = cache.path() + QStringLiteral("/posted.fdb");
        if (QFile::exists(posted)) {
            db().restoreFrom(posted);
        } else {
            post();
            // A failed ASSERT inside post() leaves just that function. Without this check a
            // half-posted database would be backed up and restored for the tests that follow.
            if (HasFatalFailure()) return;
            ASSERT_TRUE(db().backupTo(posted));
        }
        // These values live in memory and do not come back with a restored database, so they are
        // loaded on both paths.
        MainFrm->LoadSysData();
        MainFrm->LoadSysCon();
        MainFrm->CurrentUserName = "管理员";
        // A red bill shares its original's code but has a higher id. For B3 the lowest id is the
        // original and the highest goes under "B3red"; with a single bill both are equal and no
        // red entry is made.
        for (const plat::Row r : db().query("select billcode, min(billid), max(billid) from billindex group by billcode")) {
            billIds[r.str(0)] = r.str(1);
            if (r.str(1) != r.str(2)) billIds[r.str(0) + "red"] = r.str(2);
        }
        march.beginDate = "2024-03-01";
        march.endDate = "2024-03-31";
    }

    void post()
    {
        db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
        // Period 1 spans the whole year, so A3 of 5 April posts in the same period as the March
        // bills and yet falls outside the query range.
        db().exec("update monthproc set begindate='2024-01-01', enddate='2024-12-31' where period=1");
        MainFrm->LoadSysData();
        MainFrm->LoadSysCon();
        MainFrm->CurrentUserName = "管理员";
        tree("b_btype", Folder, "00000", 2, "华东");
        tree("b_btype", Jia, Folder, 0, "甲公司");
        tree("b_btype", Yi, Folder, 0, "乙公司");
        tree("b_btype", Old, Folder, 0, "旧公司");
        db().exec("update b_btype set deleted=1 where typeid=?", {Old});
        db().exec("update b_btype set soncount=3 where typeid=?", {Folder});
        tree("b_btype", Bing, "00000", 0, "丙公司");
        tree("b_btype", Ding, "00000", 0, "丁公司");
        db().exec("update b_btype set soncount=4, sonsum=3 where typeid='00000'");
        tree("b_employee", "00001", "00000", 0, "张三");
        tree("b_employee", "00002", "00000", 0, "李四");
        tree("b_ptype", "00001", "00000", 0, "钢笔");
        tree("b_ktype", "00001", "00000", 0, "总仓");
        // Enough for the sales below, which take 3 + 100 + 30 = 133 pieces.
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001','00001',1000,1,1000)");
        // Live balances before the bills.
        for (const auto& [id, ar, ap] : std::vector<std::tuple<QString, double, double>>{
                 {Jia, 120, 0}, {Yi, 50, 0}, {Old, 5, 0}, {Bing, 100, 0}, {Ding, 0, 25}})
            db().exec("update b_btype set artotal=?, aptotal=? where typeid=?", {ar, ap, id});

        // Bills are posted in this order, not by date: A3 of April precedes B1 of March, so ids do
        // not follow the dates.
        const BillSpec bills[] = {
            {"A1", "21", "2024-03-05", Jia, "00001", 30, 0, nullptr},
            {"A2", "23", "2024-03-10", Jia, "00001", 50, 0, "0000100003"},
            {"A3", "51", "2024-04-05", Jia, "00001", 20, 0, "000030000300002"}, // after the range
            {"B1", "21", "2024-03-07", Yi, "00002", 1000, 0, nullptr},
            {"B2", "23", "2024-03-08", Yi, "00002", 600, 0, "000010000400001"},
            {"B3", "23", "2024-03-09", Yi, "00002", 70, 0, "0000100003"}, // reversed below
            {"C1", "11", "2024-03-06", Bing, "00001", 500, 200, nullptr},
            {"C2", "21", "2024-03-12", Bing, "00001", 300, 0, nullptr},
            {"D1", "57", "2024-03-15", Ding, "00001", 80, 80, "000010000200001"},
        };
        std::map<QString, QString> ids;
        for (const BillSpec& b : bills) {
            const QString id = QString::number(draft(b));
            ASSERT_TRUE(PostBill(id, b.type)) << b.key;
            ids[b.key] = id;
        }
        // Runs after the loop, because it needs the id of B3 already posted.
        ASSERT_TRUE(RedReverseBill(ids["B3"], "23"));
    }

    long long draft(const BillSpec& b)
    {
        // Gives 1 on an empty table. The next draft relies on this row being inserted first, or it
        // would get the same id.
        const long long id = db().scalar("select coalesce(max(billid),0)+1 from billindex").toLongLong();
        const QString type = b.type;
        const bool goods = type == "21" || type == "11";
        // Decides the side of the money paid at once: C1 puts its 200 in outtotal and leaves
        // intotal 0, while a sale would do the reverse.
        const bool buying = type == "11" || type == "57";
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, etypeid, "
                  "etypeid2, bille, ifcheck, total, atypeid, intotal, outtotal, period, detailcount, summary) "
                  "values(?,?,?,?,?,?,'',?,'','00000',0,?,?,?,?,1,1,?)",
                  {id, b.key, type, b.date, b.btype, goods ? "00001" : "", b.etype, b.total, AtypeCash,
                   buying ? 0.0 : b.paid, buying ? b.paid : 0.0, QStringLiteral("摘要") + b.key});
        // The type decides the detail table. A type added to the list must be known to
        // FindBillType, as the result is used directly.
        const BillTypeInfo* info = FindBillType(type);
        // Goods lines have a fixed price of 10, so the quantity follows from the total: A1 with 30
        // becomes 3 pieces.
        if (goods)
            db().exec(QStringLiteral("insert into %1(billid, orderid, ptypeid, qty, price, total, comment) "
                                     "values(?,1,'00001',?,10,?,'')")
                          .arg(QLatin1String(info->detailTable)),
                      {id, b.total / 10, b.total});
        else
            db().exec(QStringLiteral("insert into %1(billid, orderid, atypeid, total, comment) values(?,1,?,?,'')")
                          .arg(QLatin1String(info->detailTable)),
                      {id, b.account, b.total});
        return id;
    }

    // Filled from the database and not from post(), which is skipped when the copy is restored.
    std::map<QString, QString> billIds;
};
