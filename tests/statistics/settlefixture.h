/*
 * Seeds a small set of books for each test and gives it helpers that write bills straight into the
 * tables. A bill helper first has header() write the index row, then adds the detail rows under
 * the id it returns, and last hands id and type to PostBill, which needs the rows in place. The
 * ids tie the helpers together: a goods bill's id can be allocated against in moneyBill(), or
 * passed to reverse(), copy() and code(). A failed posting, reversal or copy is recorded with
 * EXPECT_TRUE, so the test fails but runs on.
 */
#pragma once
// Posted bills for the settlement windows: books opened in period 1, three
// goods with stock, four partners, bills written as the bill windows write
// their drafts and posted, reversed and copied by the posting library.

#include "../support/fixture.h"
#include "common/billtypes.h"
#include "posting/billcopy.h"
#include "posting/postbill.h"
#include "posting/redreverse.h"

#include <utility>
#include <vector>

class SettleFixture : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // The clock stands on the helpers' default bill date, inside the range given to period 1
        // below.
        setNow("2024-03-05 09:00:00");
        db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
        db().exec("update monthproc set begindate='2024-01-01', enddate='2024-12-31' where period=1");
        for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{
                 {"0000100001", "钢笔"}, {"0000100002", "铅笔"}, {"0000100003", "橡皮"}}) {
            db().exec("insert into b_ptype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                      {id, id, QString::fromUtf8(name)});
            // Quantity, price and total have to agree: 1000 at 5 is 5000. The warehouse is the one
            // goodsBill() writes on its bills.
            db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total, lastprice) "
                      "values('0000100001', ?, 1000, 5, 5000, 5)",
                      {id});
        }
        // The root's child counts are kept by hand, here and for the partners below, so adding a
        // row to either list means raising its count too.
        db().exec("update b_ptype set sonsum=3, soncount=3 where typeid='00000'");
        for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{
                 {"B1", "甲商行"}, {"B2", "乙工厂"}, {"B3", "丙超市"}, {"B4", "丁批发"}})
            db().exec("insert into b_btype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                      {id, id, QString::fromUtf8(name)});
        db().exec("update b_btype set sonsum=4, soncount=4 where typeid='00000'");
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('0000100001', '00000', 'K1', '总仓')");
        db().exec("insert into b_employee(typeid, parid, usercode, fullname) values('E1', '00000', 'E1', '张三')");
        db().exec("update syscon set subvalue=0 where subid='Sys_UnderCost'");
        // Loaded after the updates above, so that the state is read from the changed tables.
        state->LoadSysData();
        state->LoadSysCon();
        state->IsAdmin = true;
        state->LoggedIn = true;
        state->CurrentUserName = "管理员";
    }

    struct Line {
        const char* goods; // the goods code's last digit: "1" 钢笔, "2" 铅笔, "3" 橡皮
        double qty, price;
    };

    // A purchase, sale or return ("11", "12", "21", "22") with money paid or
    // received at once; posted unless asked otherwise.
    long long goodsBill(const char* type, const std::vector<Line>& lines, double atOnce = 0,
                        const char* partner = "B1", bool post = true, const char* date = "2024-03-05")
    {
        // Summed from the lines so that the index row agrees with the detail rows: 10 at 8 and 5
        // at 2 give 90.
        double total = 0;
        for (const Line& l : lines)
            total += l.qty * l.price;
        // Picks the side for the money at once. Types 21 and 12 bring money in, 11 and 22 pay it
        // out: a 21 with 30 at once gets intotal 30 and outtotal 0.
        const bool in = QByteArray(type) == "21" || QByteArray(type) == "12";
        const long long id = header(type, partner, total, in ? atOnce : 0, in ? 0 : atOnce, int(lines.size()), date,
                                    "0000100001");
        // The first digit picks the detail table, so 12 goes to buybill although its money comes
        // in.
        const char* table = QByteArray(type).startsWith('1') ? "buybill" : "salebill";
        int order = 0;
        // Rows are numbered from 1, and the goods digit completes the code: "2" becomes
        // 0000100002.
        for (const Line& l : lines)
            db().exec(QStringLiteral("insert into %1(billid, orderid, ptypeid, qty, price, total, comment) "
                                     "values(?,?,?,?,?,?,'')")
                          .arg(QLatin1String(table)),
                      {id, ++order, QStringLiteral("000010000") + QLatin1String(l.goods), l.qty, l.price,
                       l.qty * l.price});
        if (post) {
            EXPECT_TRUE(PostBill(QString::number(id), type)) << type;
        }
        return id;
    }

    // A payment ("13") or receipt ("23") of cash or bank money allocated
    // against bills (bill id -1: the partner's opening).
    long long moneyBill(const char* type, double amount, const std::vector<std::pair<long long, double>>& allocations,
                        const char* partner = "B1", const QString& account = AtypeCash, bool post = true)
    {
        // The account given by the caller goes on the single detail line; the index row carries
        // AtypeCash from header().
        const long long id = header(type, partner, amount, 0, 0, 1, "2024-03-05", "");
        db().exec(QStringLiteral("insert into %1(billid, orderid, atypeid, total, comment) values(?,1,?,?,'')")
                      .arg(QByteArray(type) == "13" ? "paybill" : "gatheringbill"),
                  {id, account, amount});
        int order = 0;
        // One balance row per allocation, direction 1 for a payment and 2 for a receipt. A receipt
        // of 100 allocated as {{5, 60}, {-1, 40}} writes rows 1 and 2. The sums are not compared
        // with the amount, and an empty list writes none.
        for (const auto& [old, sum] : allocations)
            db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?,?,?,?,?,?)",
                      {id, old, partner, sum, QByteArray(type) == "13" ? 1 : 2, ++order});
        if (post) {
            EXPECT_TRUE(PostBill(QString::number(id), type)) << type;
        }
        return id;
    }

    // A cash expense bill ("41") of one expense type.
    long long cashExpense(double amount)
    {
        // The amount is both the bill's total and its outtotal, with no partner and no warehouse.
        const long long id = header("41", "", amount, 0, amount, 1, "2024-03-05", "");
        db().exec("update billindex set atypeid=? where billid=?", {AtypeCash, id});
        db().exec("insert into expensebill(billid, orderid, atypeid, total, comment) values(?,1,?,?,'')",
                  {id, "000040000300001", amount});
        EXPECT_TRUE(PostBill(QString::number(id), "41"));
        return id;
    }

    void reverse(long long id, const char* type) { EXPECT_TRUE(RedReverseBill(QString::number(id), type)) << id; }
    long long copy(long long id, const char* type)
    {
        EXPECT_TRUE(CopyBill(QString::number(id), type)) << id;
        // Takes the highest bill id as the copy's, so read it before writing another bill.
        return db().scalar("select max(billid) from billindex").toLongLong();
    }
    // Sets the opening and the current balances alike, overwriting what posted bills have added,
    // so call it before posting for that partner.
    void opening(const char* partner, double ar, double ap)
    {
        db().exec("update b_btype set artotalini=?, aptotalini=?, artotal=?, aptotal=? where typeid=?",
                  {ar, ap, ar, ap, partner});
    }
    QString code(long long id)
    {
        return db().scalar("select billcode from billindex where billid=?", {id}).toString();
    }

    // A bill's index row; its lines are the caller's.
    long long header(const char* type, const char* partner, double total, double intotal, double outtotal,
                     int lines, const char* date, const char* ktype)
    {
        // The type must be one FindBillType knows, as its prefix starts the bill code.
        const BillTypeInfo* info = FindBillType(QLatin1String(type));
        // Ids follow the highest one in use; an empty table gives 1.
        const long long id = db().scalar("select coalesce(max(billid),0)+1 from billindex").toLongLong();
        // The row starts as a draft in period 1 with ifcheck 0. The id also ends the code, summary
        // and comment, which lets a test tell bills apart by their texts.
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, etypeid, "
                  "etypeid2, bille, ifcheck, total, atypeid, intotal, outtotal, period, detailcount, summary, "
                  "comment) values(?,?,?,?,?,?,'','E1','','00000',0,?,?,?,?,1,?,?,?)",
                  {id, QString::fromLatin1(info->prefix) + "-" + QString::number(id), type, date, partner, ktype, total,
                   AtypeCash, intotal, outtotal, lines, QStringLiteral("摘要") + QString::number(id),
                   QStringLiteral("说明") + QString::number(id)});
        return id;
    }
};
