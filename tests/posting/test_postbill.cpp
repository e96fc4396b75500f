// The posting frame: PostBill's checks, the period stamp and count, the
// draft delete, the shared checks, and the rules of the transaction.
#include "platform/env.h"
#include "postingfixture.h"

#include "masterdata/balances.h"
#include "posting/billcopy.h"
#include "posting/postframe.h"
#include "posting/redreverse.h"

#include <QFile>
#include <cmath>
#include <functional>
#include <sqlite3.h>

using plat::ui::Expect;
using plat::ui::No;
using plat::ui::Yes;

namespace {

class PostBillTest : public PostingFixture { };

int billcount(PostingFixture* f, plat::Database& db)
{
    (void)f;
    return db.scalar("select billcount from monthproc where period=1").toInt();
}

TEST_F(PostBillTest, RefusalsBeforeThePoster)
{
    const long long id = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}});
    // Without right 86.
    state->IsAdmin = false;
    state->UserRights = QString(90, '1');
    state->UserRights[85] = '0';
    hooks.expect(Expect::notice("没有单据过账的权限!"));
    EXPECT_FALSE(post(id, "11"));
    state->IsAdmin = true;
    // A bill that is not there.
    hooks.expect(Expect::notice("说明：\n\n系统没有找见所有过账的单据，可能已经被删掉！"));
    EXPECT_FALSE(post(id + 1, "11"));
    // Dated before the period: the begin date named twice.
    const long long early = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}}, "2023-12-31");
    hooks.expect(Expect::notice("说明：\n当前单据日期【2023-12-31】在本期开始日期【2024-01-01】之前\n\n处理方法：\n"
                                "请讲单据日期调整到【2024-01-01】之后"));
    EXPECT_FALSE(post(early, "11"));
    EXPECT_EQ(hooks.last()->caption, "失败");
    // A type outside the table.
    EXPECT_FALSE(post(id, "99"));
    EXPECT_EQ(billcount(this, db()), 0);
    EXPECT_EQ(count("select count(*) from inout"), 0);
}

// A draft dated in any form but a real "YYYY-MM-DD" day would post and then
// fall out of every date range: refused, naming the draft and its date, by
// the dispatcher and by the poster's own check in its transaction; a copy
// of a posted bill so dated is refused by the bill writer.
TEST_F(PostBillTest, ADateThatIsNotYearMonthDayRefusesTheDraft)
{
    for (const char* date : {"2024-3-5", "2024-02-30", "", " 2024-03-05", "2024/03/05", "2024-03-05 00:00:00"}) {
        SCOPED_TRACE(date);
        const long long id = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}}, date);
        const QString code = db().scalar("select billcode from billindex where billid=?", {id}).toString();
        const QString text = QStringLiteral("单据日期不合法！\n单据【") + code + QStringLiteral("】的单据日期【") +
            date + QStringLiteral("】不是“年-月-日”（如2024-03-05）格式的日期。");
        const QString before = snapshot();
        hooks.expect(Expect::notice(text));
        EXPECT_FALSE(PostBill(QString::number(id), "11"));
        EXPECT_EQ(hooks.last()->caption, "失败");
        watch.prompts.clear();
        hooks.expect(Expect::notice(text));
        EXPECT_FALSE(PostBuyBill(QString::number(id)));
        ASSERT_FALSE(watch.prompts.empty());
        EXPECT_EQ(watch.prompts.back().text, text);
        EXPECT_EQ(snapshot(), before);
    }
    // control characters in the date are shown, and cut nothing after them
    const long long nul = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}});
    db().exec("update billindex set billdate=? where billid=?", {QString::fromUtf8("2024-03\0-05\x1B\t", 13), nul});
    hooks.expect(Expect::notice("的单据日期【2024-03\\0-05\\x1B\\t】不是“年-月-日”（如2024-03-05）格式的日期。"));
    EXPECT_FALSE(PostBill(QString::number(nul), "11"));
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), 0);
    EXPECT_EQ(count("select count(*) from inout"), 0);

    const long long posted = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}});
    ASSERT_TRUE(post(posted, "11"));
    db().exec("update billindex set billdate='2024-3-5' where billid=?", {posted});
    const int bills = count("select count(*) from billindex");
    QString error = errorOf([&] { static_cast<void>(CopyBill(QString::number(posted), "11")); });
    EXPECT_TRUE(error.contains("单据日期不合法！【2024-3-5】")) << error.toStdString();
    EXPECT_EQ(count("select count(*) from billindex"), bills);
    // the right characters stored as bytes: no text for the date ranges
    db().exec("update billindex set billdate=cast('2024-03-05' as blob) where billid=?", {posted});
    error = errorOf([&] { static_cast<void>(CopyBill(QString::number(posted), "11")); });
    EXPECT_TRUE(error.contains("单据日期不合法！【X'323032342D30332D3035'】")) << error.toStdString();
    EXPECT_EQ(count("select count(*) from billindex"), bills);
    // and a draft so dated is refused by the dispatcher and the poster
    const long long blob = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}});
    db().exec("update billindex set billdate=cast(billdate as blob) where billid=?", {blob});
    const QString before = snapshot();
    hooks.expect(Expect::notice("的单据日期【X'323032342D30332D3035'】不是“年-月-日”"));
    EXPECT_FALSE(PostBill(QString::number(blob), "11"));
    hooks.expect(Expect::notice("的单据日期【X'323032342D30332D3035'】不是“年-月-日”"));
    EXPECT_FALSE(PostBuyBill(QString::number(blob)));
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PostBillTest, PostsOnThePeriodsFirstDayAndCountsIt)
{
    const long long id = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}}, "2024-01-01");
    db().exec("update billindex set period=0 where billid=?", {id});
    setNow("2024-03-06 08:09:10");
    EXPECT_TRUE(post(id, "11"));
    EXPECT_EQ(billcount(this, db()), 1);
    const plat::Rows bRows = db().query("select ifcheck, passtime, period from billindex where billid=?", {id});
    const plat::Row b = bRows.first();
    EXPECT_EQ(b.str("ifcheck"), "1");
    EXPECT_EQ(b.str("passtime"), "2024-03-06 08:09:10");
    EXPECT_EQ(b.str("period"), "1");
    // Posting it again writes the log line, then refuses.
    const int logs = count("select count(*) from syslog");
    hooks.expect(Expect::notice("该单据已经过账了！"));
    EXPECT_FALSE(post(id, "11"));
    EXPECT_EQ(count("select count(*) from syslog"), logs + 1);
    EXPECT_EQ(db().scalar("select summary from syslog order by id desc limit 1").toString(),
              "单据过账billcode： JH-" + QString::number(id));
    EXPECT_EQ(billcount(this, db()), 1);
}

TEST_F(PostBillTest, BooksNotOpenedKeepsOnlyThePeriodStamp)
{
    const long long id = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}});
    db().exec("update billindex set period=0 where billid=?", {id});
    state->BooksOpened = "0";
    const QString before = snapshot();
    hooks.expect(Expect::notice("系统还没有开账，不可以过账！"));
    EXPECT_FALSE(post(id, "11"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(db().scalar("select period from billindex where billid=?", {id}).toInt(), 1);
}

TEST_F(PostBillTest, DeleteDraftBill)
{
    const long long pay = draft("13", 50, 0, 0, {{AtypeCash, 0, 0, 50}});
    db().exec(
        "insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?, -1, 'B1', 50, 1, 1)",
        {pay});
    const long long buy = draft("11", 10, 0, 10, {{"P1", 1, 10, 10}});
    db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?, ?, 'B1', 10, 1, 1)",
              {buy, buy});
    EXPECT_TRUE(DeleteDraftBill(QString::number(pay), "13"));
    EXPECT_TRUE(DeleteDraftBill(QString::number(buy), "11"));
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    EXPECT_EQ(count("select count(*) from paybill") + count("select count(*) from buybill"), 0);
    EXPECT_EQ(count("select count(*) from balance where billid=?", {pay}), 0);
    EXPECT_EQ(count("select count(*) from balance where billid=?", {buy}), 1);
    hooks.expect(Expect::notice("原单据已经被删除！"));
    EXPECT_TRUE(DeleteDraftBill(QString::number(pay), "13"));
    const long long posted = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}});
    ASSERT_TRUE(post(posted, "11"));
    hooks.expect(Expect::notice("该单据已经被别人过账！"));
    EXPECT_FALSE(DeleteDraftBill(QString::number(posted), "11"));
    EXPECT_EQ(count("select count(*) from buybill where billid=?", {posted}), 1);
}

TEST_F(PostBillTest, DeleteDraftIsOneTransaction)
{
    const long long id = draft("23", 50, 0, 0, {{AtypeCash, 0, 0, 50}});
    db().exec(
        "insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?, -1, 'B1', 50, 2, 1)",
        {id});
    db().exec("create temp trigger fail before delete on main.balance begin select raise(abort, 'injected'); end");
    EXPECT_THROW(static_cast<void>(DeleteDraft(QString::number(id), "23")), plat::DbError);
    EXPECT_EQ(count("select count(*) from billindex"), 1);
    EXPECT_EQ(count("select count(*) from gatheringbill"), 1);
}

TEST_F(PostBillTest, SharedChecks)
{
    // The refusal's first line; the lines below it give cause and remedy.
    const auto text = [](const std::optional<PostPrompt>& m) { return m ? m->text.section(u'\n', 0, 0) : QString(); };
    // The cost check: no stock row passes; price 0 with total 0 compares;
    // price -2 with total 5 passes; 3.004 against 3 under 2 decimals passes.
    EXPECT_FALSE(posting::costPriceRefusal("P1", "K1", posting::Decimal(7)));
    setStock("K1", "P1", 1, 0, 0);
    EXPECT_EQ(text(posting::costPriceRefusal("P1", "K1", posting::Decimal(1))), "单据上商品【钢笔】的成本价和当前成本价不一致，不允许过账！");
    EXPECT_FALSE(posting::costPriceRefusal("P1", "K1", posting::Decimal(0)));
    setStock("K1", "P2", 1, -2, 5);
    EXPECT_FALSE(posting::costPriceRefusal("P2", "K1", posting::Decimal(9)));
    setStock("K1", "P3", 1, 3.004, 3.004);
    EXPECT_FALSE(posting::costPriceRefusal("P3", "K1", posting::Decimal(3)));
    // The negative-stock check: 5 of 5 passes, 5.0001 fails unless allowed.
    EXPECT_FALSE(posting::negativeStockRefusal("钢笔", posting::Decimal(5), posting::Decimal(5)));
    const auto negative = posting::negativeStockRefusal("钢笔", posting::Decimal(5), posting::Decimal(5.0001));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->text, "商品【钢笔】的库存将会出现负库存，而当前系统设置不允许负库存\n\n\n"
                              "※解决办法※：重新修改销售数量或者在【用户配置】中允许负库存。");
    setSwitch("Sys_AllowNeg", true);
    EXPECT_FALSE(posting::negativeStockRefusal("钢笔", posting::Decimal(5), posting::Decimal(5.0001)));
    // The abnormal-cost warning: 0 warns, 0.0001 does not, nothing when switched off.
    EXPECT_EQ(text(posting::abnormalCostWarning(3, posting::Decimal(0))), "若过账后，第【3】行商品的成本单价是 0 ，为异常现象！");
    EXPECT_FALSE(posting::abnormalCostWarning(3, posting::Decimal(0.0001)));
    setSwitch("Sys_CostAbnormity", false);
    EXPECT_FALSE(posting::abnormalCostWarning(3, posting::Decimal(-1)));
}

// A write that fails at any point of a posting leaves every row as it was.
TEST_F(PostBillTest, InjectedFailureAtAnyWriteLeavesNoRowChanged)
{
    setStock("K1", "P1", 30, 8, 240);
    setPartner("B1", 100, 0);
    struct Case {
        const char* type;
        double total, in, out;
        std::vector<DraftLine> lines;
    };
    const std::vector<Case> cases = {
        {"11", 100, 0, 30, {{"P1", 10, 5, 50}, {"P2", 5, 10, 50}}},
        {"12", 15, 5, 0, {{"P1", 5, 3, 15}}},
        {"21", 120, 0, 30, {{"P1", 10, 12, 120}}},
        {"21", 120, 30, 0, {{"P1", 10, 12, 120}}},
        {"22", 48, 0, 20, {{"P1", 4, 12, 48}}},
        {"13", 150, 0, 0, {{AtypeCash, 0, 0, 100}, {"000010000400001", 0, 0, 50}}},
        {"23", 80, 0, 0, {{AtypeCash, 0, 0, 80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        postFailingEachWrite(draft(c.type, c.total, c.in, c.out, c.lines), c.type);
    }
    checkBooks();
}

TEST_F(PostBillTest, NoDialogInsideTheTransactionAndAQuestionIsAskedOnce)
{
    // Two short lines with negative stock allowed: the warning of line 1
    // comes before the question of line 2, each question once, though the
    // posting reruns after every answer.
    setSwitch("Sys_AllowNeg", true);
    setStock("K1", "P1", 1, 0, 10, 0); // short, and no cost: prompt
    setStock("K1", "P2", 1, 2, 2);    // short
    const long long id = draft("21", 40, 0, 0, {{"P1", 2, 10, 20}, {"P2", 2, 10, 20}});
    hooks.expect(Expect::question("第1行商品【钢笔】库存不足，是否继续过账？", Yes));
    hooks.expect(Expect::input("请输入【钢笔】的成本价", "abc"));
    hooks.expect(Expect::question("您输入的成本单价格式不合法，是否继续过账？", Yes));
    hooks.expect(Expect::input("请输入【钢笔】的成本价", "0"));
    hooks.expect(Expect::question("您输入的成本单价不能小于等于0，是否继续过账？", Yes));
    hooks.expect(Expect::input("请输入【钢笔】的成本价", "3"));
    // 2 at 3 from 1 worth 10: -1 worth 4, keeping its rate 0.
    hooks.expect(Expect::notice("若过账后，第【1】行商品的成本单价是 0 ，为异常现象！"));
    hooks.expect(Expect::question("第2行商品【铅笔】库存不足，是否继续过账？", Yes));
    EXPECT_TRUE(post(id, "21"));
    EXPECT_EQ(watch.prompts.size(), 8u);
    EXPECT_EQ(journal(id), QStringList({"0000100001:-10", "0000400001:10", "0000300001:40", "0000100005:40"}));
    EXPECT_EQ(hooks.messages.at(1).caption, "成本价输入");
    EXPECT_EQ(hooks.messages.at(1).text, "请输入【钢笔】的成本价" + QString(10, ' '));
}

TEST_F(PostBillTest, AnotherWorkstationPostsWhileTheQuestionIsOpen)
{
    setSwitch("Sys_AllowNeg", true);
    setStock("K1", "P1", 1, 5, 5);
    const long long id = draft("21", 20, 0, 0, {{"P1", 2, 10, 20}});
    plat::Database other;
    ASSERT_TRUE(other.open(db().path()));
    watch.onDialog = [&](const PostPrompt& p) {
        if (p.kind == PostPrompt::Question)
            other.exec("update billindex set ifcheck=1 where billid=?", {id}); // fails if a transaction were open
    };
    hooks.expect(Expect::question("库存不足", Yes));
    hooks.expect(Expect::notice("该单据已经被别人过账！"));
    EXPECT_FALSE(PostBill(QString::number(id), "21"));
    EXPECT_EQ(count("select count(*) from inout"), 0);
    EXPECT_EQ(count("select count(*) from listtable"), 0);
    EXPECT_EQ(stock("K1", "P1").qty, 1);
    EXPECT_EQ(billcount(this, db()), 0);
}

TEST_F(PostBillTest, NonFiniteAmountsAreRolledBack)
{
    setStock("K1", "P1", 1e308, 10, 1e308);
    const long long id = draft("21", 1e308, 0, 0, {{"P1", 1e308, 1e308, 1e308}});
    const QString before = snapshot();
    // the figures are past the limit: the first is refused, named
    const QString message = "单据【" + db().scalar("select billcode from billindex where billid=?", {id}).toString() +
        "】第1行的【数量】超出范围（绝对值不能超过10000000000000），不能过账！";
    hooks.expect(Expect::notice(message));
    EXPECT_FALSE(PostBill(QString::number(id), "21"));
    ASSERT_FALSE(watch.prompts.empty());
    EXPECT_EQ(watch.prompts.back().text, message);
    EXPECT_EQ(snapshot(), before);
}

// A draft with several faults reports the one met first: the amounts beyond
// exact cents by line, then the header's, then the lines read strictly.
TEST_F(PostBillTest, ADraftWithSeveralFaultsReportsTheFirst)
{
    setStock("K1", "P1", 100, 5, 500);
    const struct {
        const char* type;
        const char* line1;  // set on the first line
        const char* line2;  // set on the second line
        const char* header; // set on the header
        const char* message;
    } cases[] = {
        {"11", "qty='abc'", "price=1e308", "", "单据【%1】第1行的【数量】不是数字，不能过账！"},
        {"21", "total=NULL", "qty=99999999999999", "", "单据【%1】第1行的【金额】不是数字，不能过账！"},
        {"11", "qty=1", "price=1e308", "total='abc'", "单据【%1】第2行的【单价】超出范围（绝对值不能超过10000000000000），不能过账！"},
        {"11", "qty='abc'", "", "total=99999999999999", "单据【%1】第1行的【数量】不是数字，不能过账！"},
        {"11", "", "qty=99999999999999", "total=99999999999999", "单据【%1】第2行的【数量】超出范围（绝对值不能超过10000000000000），不能过账！"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.line1) + " / " + c.line2 + " / " + c.header;
        const QString table = QString(c.type) == "11" ? "buybill" : "salebill";
        const long long id = draft(c.type, 30, 0, 0, {{"P1", 1, 10, 10}, {"P1", 2, 10, 20}});
        const char* sets[] = {c.line1, c.line2};
        for (int i = 0; i < 2; ++i)
            if (*sets[i])
                db().exec(QStringLiteral("update %1 set %2 where rowid=(select rowid from %1 where billid=? "
                                         "order by rowid limit 1 offset %3)")
                              .arg(table, QString(sets[i]), QString::number(i)),
                          {id});
        if (*c.header) db().exec(QStringLiteral("update billindex set %1 where billid=?").arg(c.header), {id});
        const QString before = snapshot();
        watch.prompts.clear();
        const QString message = QString::fromUtf8(c.message).replace(
            "%1", db().scalar("select billcode from billindex where billid=?", {id}).toString());
        hooks.expect(Expect::notice(message));
        EXPECT_FALSE(PostBill(QString::number(id), c.type)) << what;
        ASSERT_FALSE(watch.prompts.empty()) << what;
        EXPECT_EQ(watch.prompts.back().text, message) << what;
        EXPECT_EQ(snapshot(), before) << what;
    }
}

// A draft line whose quantity, price or amount is no finite number refuses
// the bill, naming the line; nothing is posted.
TEST_F(PostBillTest, LinesThatAreNotNumbersRefuseTheBill)
{
    setStock("K1", "P1", 100, 5, 500);
    const struct {
        const char* type;
        const char* table;
        const char* column;
        QVariant value;
        const char* message; // %1: the bill's code
    } cases[] = {
        {"11", "buybill", "qty", "abc", "单据【%1】第2行的【数量】不是数字，不能过账！"},
        {"11", "buybill", "qty", "12abc", "单据【%1】第2行的【数量】不是数字，不能过账！"},
        {"11", "buybill", "qty", "1,000", "单据【%1】第2行的【数量】不是数字，不能过账！"},
        {"11", "buybill", "qty", QVariant(), "单据【%1】第2行的【数量】不是数字，不能过账！"},
        {"11", "buybill", "qty", QByteArray("\x01\x02", 2), "单据【%1】第2行的【数量】不是数字，不能过账！"},
        {"21", "salebill", "price", "abc", "单据【%1】第2行的【单价】不是数字，不能过账！"},
        {"21", "salebill", "price", std::nan(""), "单据【%1】第2行的【单价】不是数字，不能过账！"},
        {"21", "salebill", "total", QVariant(), "单据【%1】第2行的【金额】不是数字，不能过账！"},
        {"11", "buybill", "qty", 1e308, "单据【%1】第2行的【数量】超出范围（绝对值不能超过10000000000000），不能过账！"},
        {"13", "paybill", "total", "12abc", "单据【%1】第2行的【金额】不是数字，不能过账！"},
        {"13", "paybill", "total", QByteArray("x"), "单据【%1】第2行的【金额】不是数字，不能过账！"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.table) + "." + c.column + " = " + c.value.toString().toStdString();
        const bool money = QString(c.type) == "13";
        const long long id = money ? draft(c.type, 30, 0, 0, {{AtypeCash, 0, 0, 10}, {AtypeCash, 0, 0, 20}})
                                   : draft(c.type, 30, 0, 0, {{"P1", 1, 10, 10}, {"P1", 2, 10, 20}});
        db().exec(
            QStringLiteral("update %1 set %2=? where billid=? and rowid=(select max(rowid) from %1 where billid=?)")
                .arg(c.table, c.column),
            {c.value, id, id});
        const QString before = snapshot();
        watch.prompts.clear();
        const QString message = QString::fromUtf8(c.message).replace(
            "%1", db().scalar("select billcode from billindex where billid=?", {id}).toString());
        hooks.expect(Expect::notice(message));
        EXPECT_FALSE(PostBill(QString::number(id), c.type)) << what;
        ASSERT_FALSE(watch.prompts.empty()) << what;
        EXPECT_EQ(watch.prompts.back().text, message) << what;
        EXPECT_EQ(snapshot(), before) << what;
        EXPECT_EQ(count("select ifcheck from billindex where billid=?", {id}), 0) << what;
    }
    checkBooks();
}

// Quantities, prices and amounts beyond exact cents (a draft written by
// another program) refuse the bill by line, or by its header; the books stay.
TEST_F(PostBillTest, AmountsBeyondExactCentsRefuseTheBill)
{
    setStock("K1", "P1", 100, 5, 500);
    // The stock account stands for the rows.
    db().exec("update b_atype set total=500, totalsum=500 where typeid=?", {AtypeStock});
    openTotal[AtypeStock] = 500;
    RecalcAtypeTotals();
    const struct {
        const char* type;
        const char* table;
        const char* set; // applied to the second line, or to the header
        const char* message;
    } cases[] = {
        {"11", "buybill", "qty=99999999999999", "单据【%1】第2行的【数量】超出范围（绝对值不能超过10000000000000），不能过账！"},
        {"11", "buybill", "price=1e308", "单据【%1】第2行的【单价】超出范围（绝对值不能超过10000000000000），不能过账！"},
        {"11", "buybill", "price=9e999", "单据【%1】第2行的【单价】不是数字，不能过账！"},
        {"21", "salebill", "total=-10000000000000.5", "单据【%1】第2行的【金额】超出范围（绝对值不能超过10000000000000），不能过账！"},
        // The figures read; their product does not.
        {"11", "buybill", "qty=10000000, price=10000000", "第2行数据不合法，不能过账！"},
        {"13", "paybill", "total=2e13", "单据【%1】第2行的【金额】超出范围（绝对值不能超过10000000000000），不能过账！"},
        {"11", "billindex", "total=99999999999999", "单据【%1】的【金额】超出范围（绝对值不能超过10000000000000），不能过账！"},
        {"13", "billindex", "intotal=-1e14", "单据【%1】的【收款金额】超出范围（绝对值不能超过10000000000000），不能过账！"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.table) + " " + c.set;
        const long long id = spoiledDraft(c.type, c.table, c.set);
        const QString before = snapshot();
        watch.prompts.clear();
        const QString message = QString::fromUtf8(c.message).replace(
            "%1", db().scalar("select billcode from billindex where billid=?", {id}).toString());
        hooks.expect(Expect::notice(message));
        EXPECT_FALSE(PostBill(QString::number(id), c.type)) << what;
        ASSERT_FALSE(watch.prompts.empty()) << what;
        EXPECT_EQ(watch.prompts.back().text, message) << what;
        EXPECT_EQ(snapshot(), before) << what;
    }
    // A line at the limit still reads, but no amount or balance may reach
    // it: the refusal names the amount or the balance.
    const long long over = draft("11", 1e11, 0, 0, {{"P1", 1, 1e11, 1e11}});
    const QString before = snapshot();
    hooks.expect(Expect::notice("科目【库存商品】的金额将为100000000000，达到或超过100000000000，不能处理！"));
    EXPECT_FALSE(PostBill(QString::number(over), "11"));
    EXPECT_EQ(snapshot(), before);
    const long long at = draft("11", 99999999500, 0, 0, {{"P1", 1, 99999999500, 99999999500}});
    const QString beforeAt = snapshot();
    hooks.expect(Expect::notice("仓库【总仓】商品【钢笔】的库存金额将为100000000000，达到或超过100000000000，不能处理！"));
    EXPECT_FALSE(PostBill(QString::number(at), "11"));
    EXPECT_EQ(snapshot(), beforeAt);
    // Nor the stock account (P1 holds 500).
    const long long all = draft("11", 99999999999.99, 0, 0, {{"P3", 1, 99999999999.99, 99999999999.99}});
    const QString beforeAll = snapshot();
    hooks.expect(Expect::notice("科目【库存商品】的余额将为100000000499.99，达到或超过100000000000，不能处理！"));
    EXPECT_FALSE(PostBill(QString::number(all), "11"));
    EXPECT_EQ(snapshot(), beforeAll);
    const long long id = draft("11", 99999999499.99, 0, 0, {{"P3", 1, 99999999499.99, 99999999499.99}});
    EXPECT_TRUE(PostBill(QString::number(id), "11"));
    checkBooks();
}

} // namespace

namespace {

// Commits on the working connection (commit hook) and write transactions
// on the file (its change counter) while the action runs.
struct Commits {
    int hook = 0;
    unsigned file = 0;
};

unsigned changeCounter(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray h = f.read(28);
    return h.size() < 28 ? 0
                         : (unsigned(uchar(h[24])) << 24) | (unsigned(uchar(h[25])) << 16) |
            (unsigned(uchar(h[26])) << 8) | unsigned(uchar(h[27]));
}

template <class Action> Commits commitsOf(plat::Database& db, Action&& action)
{
    Commits c;
    sqlite3_commit_hook(
        db.handle(),
        [](void* n) {
            ++*static_cast<int*>(n);
            return 0;
        },
        &c.hook);
    const unsigned before = changeCounter(db.path());
    action();
    c.file = changeCounter(db.path()) - before;
    sqlite3_commit_hook(db.handle(), nullptr, nullptr);
    return c;
}

} // namespace

// The log row goes into the bill's own transaction: a posted bill, a
// refused one and a reversal each commit once, and each leaves its log row.
TEST_F(PostBillTest, OneCommitPerBill)
{
    state->SysSysLog = true;
    setStock("K1", "P1", 10, 10, 100);
    const long long sale = draft("21", 30, 0, 0, {{"P1", 2, 15, 30}});
    const long long unsold = draft("21", 400, 0, 0, {{"P1", 20, 20, 400}});
    state->SysAllowNeg = false;
    struct Case {
        const char* what;
        std::function<bool()> run;
        bool done;
        const char* log;
        const char* notice;
    } cases[] = {
        {"posted", [&] { return PostBill(QString::number(sale), "21"); }, true, "单据过账billcode", nullptr},
        {"refused by the poster", [&] { return PostBill(QString::number(unsold), "21"); }, false, "单据过账billcode",
         "负库存"},
        {"refused as posted", [&] { return PostBill(QString::number(sale), "21"); }, false, "单据过账billcode",
         "该单据已经过账了！"},
        {"reversed", [&] { return RedReverseBill(QString::number(sale), "21"); }, true, "单据红冲billid", nullptr},
        {"copied", [&] { return CopyBill(QString::number(sale), "21"); }, true, "单据复制billid", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.notice) hooks.expect(Expect::notice(QString::fromUtf8(c.notice)));
        const int logs = count("select count(*) from syslog where summary like ?", {QString::fromUtf8(c.log) + "%"});
        bool done = false;
        const Commits n = commitsOf(db(), [&] { done = c.run(); });
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(n.hook, 1);
        EXPECT_EQ(n.file, 1u);
        EXPECT_EQ(count("select count(*) from syslog where summary like ?", {QString::fromUtf8(c.log) + "%"}),
                  logs + 1);
    }
}
