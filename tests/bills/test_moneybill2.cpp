// The money bill window on the internal transfer, prepaid expense,
// receivable and payable adjustment, fund and fixed-asset bills: what each
// type shows and stores, the amount rules, the codes shared by two types,
// the ids a draft keeps, printing, and posting compared with postdrafts.
#include "common/billtypes.h"
#include "moneyfixture.h"
#include "posting/postbill.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace moneycol;
using plat::ui::Expect;

namespace {

const QString kAsset = QStringLiteral("000010000200001"); // 办公设备
const QString kGain = QStringLiteral("000030000300002");  // 调账收益

// The order matters: the view test compares the code prefixes of the opened windows with a list in
// this same order, and the posting test expects one posted bill for each of the twelve entries.
const char* const kTypes[] = {"43", "45", "46", "51", "52", "53", "54", "55", "56", "57", "58", "59"};

// The account of a line of the type.
QString lineAccount(const QString& type, int row)
{
    // Row 1 gets the first account and any other row the second. The fixed-asset types fall
    // through to the last return, so both of their lines carry the same account and still have to
    // be stored as two lines.
    if (type == "43" || type == "45") return row == 1 ? kBank : kCash;
    if (type == "46" || type == "52" || type == "53" || type == "56") return row == 1 ? kDiscount : kAdjLoss;
    if (type == "51" || type == "54" || type == "55") return row == 1 ? kInterest : kGain;
    return kAsset;
}

// Adds to the shared fixture a standard two-line bill for any of the types, a save that expects to
// succeed, and a lookup of the bill just stored.
class MoneyBill2 : public MoneyFixture {
protected:
    // A bill of the type with lines of 100 and 50.5 and, where the type has
    // one, an amount at once equal to the total.
    std::unique_ptr<TMoneyBillFrm> filled(const QString& type, TBillFormMode mode = bfmNew)
    {
        // The head and the lines come before the copy button, because the button takes the total
        // as it stands: 100 + 50.5 gives an amount of 150.5. EdtPayMoney is null for the types
        // without an amount at once, so the pointer doubles as the test for that.
        auto w = openMoney(type, mode);
        head(w.get());
        line(w.get(), 1, lineAccount(type, 1), "100");
        line(w.get(), 2, lineAccount(type, 2), "50.5");
        if (w->EdtPayMoney) w->SpeedButton5Click();
        return w;
    }
    bool save(TMoneyBillFrm* w)
    {
        // The notice must be announced before the click that raises it. Use this helper only where
        // the save should succeed; the tests of a refused save announce their own message and call
        // BtnSaveDftClick directly.
        hooks.expect(Expect::notice("单据保存成功！"));
        return w->BtnSaveDftClick();
    }
    // Takes the highest id as the newest bill, so call it straight after the save in question. The
    // id comes back as text for openMoney, and the queries turn it into a number again.
    QString lastBillId() { return db().scalar("select max(billid) from billindex").toString(); }
};

// Opens an empty window for each type and compares its texts, size, first focus and optional
// controls with one table row. Nothing is saved in the loop, so each type proposes serial 0001,
// even the two that share a prefix.
TEST_F(MoneyBill2, NewWindowOfEachType)
{
    // A nullptr in balance, bank or pay means that the window must not have that control at all.
    // The trailing spaces are part of the expected texts, and for 46 the caption and the title
    // differ in just those spaces.
    const struct {
        const char *type, *caption, *title, *code, *col1, *col2, *col3, *balance, *bank, *pay, *focus;
        int width, height;
    } cases[] = {
        {"43", "内部转款单", "内部转款单", "ZK", "转入账户编号", "转入账户名称", "转入金额", nullptr, "转出账户：",
         "转出金额：", "EdtEtype", 860, 600},
        {"45", "待摊费用发生  ", "待摊费用发生  ", "EH", "支付账户编号", "支付账户名称", "支付金额", nullptr, nullptr,
         nullptr, "EdtEtype", 710, 480},
        {"46", "待摊费用摊销", "待摊费用摊销  ", "EA", "费用编号", "摊销费用名称", "金额", nullptr, nullptr, nullptr,
         "EdtEtype", 696, 480},
        {"51", "应收款增加", "应收款增加  ", "RI", "收入编号", "收入名称", "金额", "应收账款： ", nullptr, nullptr,
         "EdtBtype", 710, 480},
        {"52", "应收款减少", "应收款减少  ", "RD", "费用编号", "费用名称", "金额", "应收账款： ", nullptr, nullptr,
         "EdtBtype", 722, 471},
        {"53", "应付款增加", "应付款增加  ", "PI", "费用编号", "费用名称", "金额", "应收账款： ", nullptr, nullptr,
         "EdtBtype", 710, 480},
        {"54", "应付款减少", "应付款减少  ", "RI", "收入编号", "收入名称", "金额", "应付账款： ", nullptr, nullptr,
         "EdtBtype", 710, 480},
        {"55", "资金增加", "资金增加  ", "BI", "收入编号", "收入名称", "金额", nullptr, "收款账户：", "收款金额：",
         "EdtEtype", 710, 510},
        {"56", "资金减少", "资金减少  ", "BD", "费用编号", "费用名称", "金额", nullptr, "付款账户：", "付款金额：",
         "EdtEtype", 715, 485},
        {"57", "固定资产购买", "固定资产购买  ", "FB", "固定资产编号", "固定资产名称", "金额", "应付账款： ",
         "付款账户：", "付款金额：", "EdtBtype", 710, 480},
        {"58", "固定资产变卖", "固定资产变卖  ", "FS", "固定资产编号", "固定资产名称", "金额", "应付账款： ",
         "收款账户：", "收款金额：", "EdtBtype", 720, 480},
        {"59", "固定资产折旧", "固定资产折旧  ", "FD", "固定资产编号", "固定资产名称", "金额", nullptr, nullptr,
         nullptr, "EdtEtype", 696, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto w = openMoney(c.type);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(w->RzLabel1->text(), c.title);
        // The object name has to agree with the window name in the bill type table, since the
        // OpenBill test registers its window handlers under that name.
        EXPECT_EQ(w->objectName(), FindBillType(c.type)->window);
        EXPECT_EQ(w->EdtBillcode->text(), QString(c.code) + "-2024-03-05-0001");
        EXPECT_EQ(w->sg->cell(Code, 0), c.col1);
        EXPECT_EQ(w->sg->cell(Name, 0), c.col2);
        EXPECT_EQ(w->sg->cell(Amount, 0), c.col3);
        EXPECT_EQ(w->sg->cell(Id, 0), "atypeid");
        // Row 0 holds the headings, which leaves rows 1 to 4 for entry.
        EXPECT_EQ(w->sg->rowCount(), 5);
        EXPECT_EQ(w->totalsum->text(), "0.00");
        EXPECT_EQ(w->size(), QSize(c.width, c.height));
        // the layout fits the size of the type
        EXPECT_LE(w->minimumSizeHint().width(), c.width);
        EXPECT_LE(w->minimumSizeHint().height(), c.height);
        EXPECT_EQ(w->FocusName, c.focus);
        // The codes are compared as text, which works because they all have two digits. The
        // condition holds for 51 to 54 and for no other type in the table.
        EXPECT_EQ(w->sg->alternatingRowColors(), QString(c.type).startsWith("5") && QString(c.type) < "55");
        // The presence check is an ASSERT because the label is read through a pointer next; a
        // mismatch has to end the test before that. The checks for the bank and amount fields
        // follow the same pattern.
        ASSERT_EQ(w->EdtBtype != nullptr, c.balance != nullptr);
        if (c.balance) {
            EXPECT_EQ(w->Label13->text(), c.balance);
        }
        ASSERT_EQ(w->EdtBank != nullptr, c.bank != nullptr);
        if (c.bank) {
            EXPECT_EQ(w->findChild<QLabel*>("Label9")->text(), c.bank);
            EXPECT_EQ(w->EdtBank->text(), "现金");
        }
        ASSERT_EQ(w->EdtPayMoney != nullptr, c.pay != nullptr);
        if (c.pay) {
            EXPECT_EQ(w->findChild<QLabel*>("Label10")->text(), c.pay);
        }
        // 52 prints only a saved bill
        EXPECT_EQ(w->BtnPrint->isEnabled(), QString(c.type) != "52");
    }
    // the amortising window opens the help topic of the incurred one
    QDir().mkpath(path("help"));
    auto w = openMoney("46");
    w->FormKeyDown(Qt::Key_F1);
    // Stops the test if no file, or more than one, was opened, so that the index below is valid.
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_TRUE(hooks.opened[0].contains("待摊费用发生")) << hooks.opened[0].toStdString();
}

// Saves the standard bill of each type and reads back its head row and its lines from the detail
// table that belongs to the type.
TEST_F(MoneyBill2, SaveWritesTheBillOfEachType)
{
    // With the switch on, a summary left empty is generated on saving. The end of this test turns
    // it off and expects NULL in the column.
    setSwitch("Sys_AutoSummary", true);
    // The columns in and out are the expected intotal and outtotal. Types 55 and 58 bring money
    // in; 43, 45, 46, 56 and 57 record it as going out, 46 even without an account; 51 to 54 and
    // 59 leave both at 0.
    const struct {
        const char *type, *table, *btype, *atype, *summary;
        double in, out;
    } cases[] = {
        {"43", "bankchangebill", "", "0000100003", "转款到【基本存款账户】等共计150.50元:张三", 0, 150.5},
        {"45", "expensebill", "", "0000100003", "待摊费用共计150.50元:张三", 0, 150.5},
        {"46", "expensebill", "", "", "费用摊销共计150.50元:张三", 0, 150.5},
        {"51", "adjustbill", "00001", "", "调账：在【东方文具】的往来账上盈利150.50元:张三", 0, 0},
        {"52", "adjustbill", "00001", "", "调账：在【东方文具】的往来账上亏损150.50元:张三", 0, 0},
        {"53", "adjustbill", "00001", "", "调账：在【东方文具】的往来账上亏损150.50元:张三", 0, 0},
        {"54", "adjustbill", "00001", "", "调账：在【东方文具】的往来账上盈利150.50元:张三", 0, 0},
        {"55", "adjustbill", "", "0000100003", "调账：:调账收入盘点：张三", 150.5, 0},
        {"56", "adjustbill", "", "0000100003", "调账：:调账亏损盘点：张三", 0, 150.5},
        {"57", "fixedbill", "00001", "0000100003", "购置【办公设备】等固定资产，共计150.50元:张三", 0, 150.5},
        {"58", "fixedbill", "00001", "0000100003", "变卖【办公设备】等固定资产，共计150.50元:张三", 150.5, 0},
        {"59", "fixedbill", "", "0000100003", "折旧【办公设备】等固定资产，共计150.50元:张三", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Emptying the tables makes the bill of this round the only one, so the queries need no
        // id. It also restarts the serials: without it 54 would meet the RI code left by 51, and
        // its next code would not end in 0002.
        for (const char* t : {"billindex", "expensebill", "bankchangebill", "adjustbill", "fixedbill"})
            db().exec(QString("delete from %1").arg(t));
        auto w = filled(c.type);
        // a row with an amount but no account is neither checked nor saved
        typeCell(w->sg, Amount, 4, "x");
        ASSERT_TRUE(save(w.get()));
        const plat::Row r = db().query("select * from billindex").first();
        EXPECT_EQ(r.str("billtype"), c.type);
        EXPECT_EQ(r.str("btypeid"), c.btype);
        EXPECT_EQ(r.str("atypeid"), c.atype);
        EXPECT_EQ(r.str("ktypeid"), "");
        EXPECT_EQ(r.str("etypeid"), "00001");
        // 100 + 50.5 from the two complete lines; the text typed into row 4 adds nothing, and
        // detailcount stays at 2 for the same reason.
        EXPECT_EQ(r.num("total"), 150.5);
        EXPECT_EQ(r.num("intotal"), c.in);
        EXPECT_EQ(r.num("outtotal"), c.out);
        EXPECT_EQ(r.integer("detailcount"), 2);
        EXPECT_EQ(r.str("summary"), c.summary);
        const plat::Rows l =
            db().query(QString("select orderid, atypeid, total from %1 order by orderid").arg(c.table));
        // Two rows must exist before row(1) is read below.
        ASSERT_EQ(l.count(), 2);
        EXPECT_EQ(l.row(0).str("atypeid"), lineAccount(c.type, 1));
        EXPECT_EQ(l.row(1).integer("orderid"), 2);
        EXPECT_EQ(l.row(1).num("total"), 50.5);
        // the next bill starts on cash again
        EXPECT_EQ(w->EdtBillcode->text().right(4), "0002");
        if (w->EdtBank) {
            EXPECT_EQ(w->EdtBank->text(), "现金");
            EXPECT_EQ(w->AtypeId, kCash);
        }
    }
    // a typed summary is stored as typed; without the switch none is written
    auto w = filled("55");
    // The switch is still on here, so this shows that typed text wins over the generated summary.
    w->EdtSummary->setText("盘点");
    ASSERT_TRUE(save(w.get()));
    EXPECT_EQ(db().scalar("select summary from billindex where billid=?", {lastBillId().toInt()}).toString(), "盘点");
    setSwitch("Sys_AutoSummary", false);
    w = filled("55");
    ASSERT_TRUE(save(w.get()));
    EXPECT_TRUE(db().scalar("select summary from billindex where billid=?", {lastBillId().toInt()}).isNull());
}

// The amount at once of 43, 55 and 56 must equal the total; both are
// compared after rounding to the amount decimals.
TEST_F(MoneyBill2, AmountMustEqualTheTotal)
{
    // 43 has its own wording for an amount that differs from the total; 55 and 56 share the other
    // one.
    const char* const bad43 = "付款金额与收款总金额不一致！";
    const char* const bad55 = "付款总金额应该等于单据金额";
    // Each case gives the amount decimals, the typed amount, the line amounts and the expected
    // refusal. With 0 decimals, 100.4 becomes 100 while a line of 100.5 becomes 101, so the save
    // is refused; 100.5 against 100.50 gives 101 on both sides and passes.
    const struct {
        const char *type, *decimals, *amount;
        std::vector<const char*> lines;
        const char* message; // nullptr: saved
    } cases[] = {
        {"43", "2", "100", {"60", "40"}, nullptr},
        {"43", "2", "100.00", {"60", "40"}, nullptr},
        {"43", "2", "99.99", {"60", "40"}, bad43},
        {"43", "2", "100.001", {"60", "40"}, nullptr}, // 100.00 as an amount
        {"43", "2", "100.005", {"60", "40"}, bad43},   // 100.01
        {"43", "1", "10.04", {"10.01"}, nullptr},      // both 10.0
        {"43", "2", "", {"60", "40"}, bad43},          // an empty amount is 0
        {"43", "2", "", {}, "付款金额不能等于0！"},
        {"43", "2", "-100", {"60", "40"}, bad43},
        {"55", "2", "100.00", {"60", "40"}, nullptr},
        {"55", "2", "99.99", {"60", "40"}, bad55},
        {"55", "2", "", {"60", "40"}, bad55},
        {"55", "2", "0", {}, "合计金额不能为零"},
        {"56", "2", "100", {"60", "40"}, nullptr},
        {"56", "0", "100.5", {"100.50"}, nullptr},
        {"56", "0", "100.4", {"100.5"}, bad55},
        {"56", "2", "100.01", {"60", "40"}, bad55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.amount);
        // Set before the window is opened, so that the whole bill is entered and checked with the
        // decimals of this case.
        state->TotalDecimal = c.decimals;
        auto w = openMoney(c.type);
        head(w.get());
        for (size_t i = 0; i < c.lines.size(); ++i)
            line(w.get(), int(i) + 1, lineAccount(c.type, int(i) + 1), c.lines[i]);
        w->EdtPayMoney->setText(c.amount);
        // Bills of earlier cases stay in the table, so success and refusal are judged by the
        // change in the count and not by a fixed number.
        const int before = count("select count(*) from billindex");
        if (!c.message) {
            EXPECT_TRUE(save(w.get()));
            EXPECT_EQ(count("select count(*) from billindex"), before + 1);
            continue;
        }
        hooks.expect(Expect::notice(QString::fromUtf8(c.message)));
        EXPECT_FALSE(w->BtnSaveDftClick());
        // Proves that the announced notice really appeared; the false result alone would not tell
        // which rule stopped the save.
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(count("select count(*) from billindex"), before);
        // The focus, icon and caption are checked only for the refusals that concern the amount.
        // The zero-total message of 55 is about the lines, so it is left out here.
        if (QString(c.message) != "合计金额不能为零") {
            EXPECT_EQ(w->FocusName, "EdtPayMoney");
            EXPECT_EQ(hooks.last()->icon, plat::ui::Icon::Warning);
            EXPECT_EQ(hooks.last()->caption, "提示");
        }
        // The check writes the 0 it assumed back into an empty field, so the user sees the value
        // that was compared.
        if (QString(c.amount).isEmpty()) {
            EXPECT_EQ(w->EdtPayMoney->text(), "0");
        }
    }
    // the copy button makes any non-zero total pass; a to-account may be the from-account
    state->TotalDecimal = "2";
    auto w = openMoney("43");
    head(w.get());
    line(w.get(), 1, kCash, "12.345");
    // With two decimals the button rounds 12.345 to 12.35. The save rounds the total in the same
    // way before comparing, so the two agree although the line itself has three decimals.
    w->SpeedButton5->click();
    EXPECT_EQ(w->EdtPayMoney->text(), "12.35");
    EXPECT_TRUE(save(w.get()));
    EXPECT_EQ(db().scalar("select atypeid from bankchangebill where billid=?", {lastBillId().toInt()}).toString(),
              kCash);
}

// Covers picking, cancelling and pressing Enter in the account field. 43 differs from the other
// types in what a cancel does, so it is handled first and on its own.
TEST_F(MoneyBill2, FromAccountPickers)
{
    // 43: a cancelled from-account pick empties the field; the save then stops
    auto w = filled("43");
    pickField(w.get(), w->EdtBank, kBank);
    EXPECT_EQ(pickerCalls.back().caption, "选择转出账户");
    EXPECT_EQ(pickerCalls.back().kind, "bank");
    EXPECT_EQ(w->AtypeId, kBank);
    // An empty optional stands for a cancelled picker. Both the text and AtypeId have to be
    // cleared, since AtypeId is the id behind the shown name.
    pickField(w.get(), w->EdtBank, std::nullopt);
    EXPECT_EQ(w->EdtBank->text(), "");
    EXPECT_EQ(w->AtypeId, "");
    EXPECT_EQ(w->FocusName, "EdtPayMoney");
    hooks.expect(Expect::notice("付款账户为空！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    EXPECT_EQ(w->FocusName, "EdtBank");
    // Enter in the account field opens the picker
    answerPicker(kBank);
    // The same key event is sent again to the other windows further down. The picker answer has to
    // be queued before sendEvent, because the picker opens and closes inside that call.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w->EdtBank, &enter);
    EXPECT_EQ(w->AtypeId, kBank);
    ASSERT_TRUE(save(w.get()));
    // The refused save above stored nothing, so this is the only bill and the query needs no id.
    EXPECT_EQ(db().scalar("select atypeid from billindex").toString(), kBank);
    EXPECT_EQ(w->AtypeId, kCash); // the next bill

    // the others keep the account after a cancel
    const struct {
        // enterOpens tells whether Enter in the account field opens the picker: it does for 55 and
        // 56, but not for 57 and 58.
        const char *type, *caption;
        bool enterOpens;
    } cases[] = {{"55", "选择收款账户", true},
                 {"56", "选择收付款账户", true},
                 {"57", "选择付款账户", false},
                 {"58", "选择付款账户", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto o = openMoney(c.type);
        pickField(o.get(), o->EdtBank, kBank);
        EXPECT_EQ(pickerCalls.back().caption, c.caption);
        pickField(o.get(), o->EdtBank, std::nullopt);
        EXPECT_EQ(o->EdtBank->text(), "基本存款账户");
        EXPECT_EQ(o->AtypeId, kBank);
        // An answer is queued only where the picker should open. There the account changes from
        // bank to cash; for 57 and 58 it must still be the bank after Enter.
        if (c.enterOpens) answerPicker(kCash);
        QCoreApplication::sendEvent(o->EdtBank, &enter);
        EXPECT_EQ(o->AtypeId, c.enterOpens ? kCash : kBank);
    }
}

TEST_F(MoneyBill2, PartnerBalanceOnPickAndLoad)
{
    // picked is the balance text right after choosing the partner, loaded the text after reopening
    // the draft. Negative balances come with a full-width or a plain minus, and the comparison is
    // exact: 54 shows the plain one on picking and the full-width one on loading.
    const struct {
        const char *type, *partner, *picked, *loaded;
    } cases[] = {
        {"51", "00001", "200", "200"}, {"51", "00002", "－300", "－300"}, {"53", "00002", "－300", "－300"},
        {"54", "00001", "200", "200"}, {"54", "00002", "-300", "－300"},  {"57", "00002", "-300", "-300"},
        {"58", "00001", "200", "200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.partner);
        auto w = openMoney(c.type);
        head(w.get(), c.partner);
        // head calls one more picker after the partner's, so the partner call is the last but one
        // in the list.
        EXPECT_EQ(pickerCalls[pickerCalls.size() - 2].caption, "选择往来单位");
        EXPECT_EQ(w->lblAp->text(), c.picked);
        line(w.get(), 1, lineAccount(c.type, 1), "5");
        // Among these cases only 57 and 58 have this field. They may be saved with an amount at
        // once that differs from the total, here 0 against a line of 5.
        if (w->EdtPayMoney) w->EdtPayMoney->setText("0");
        ASSERT_TRUE(save(w.get()));
        auto e = openMoney(c.type, bfmEditDraft, lastBillId());
        EXPECT_EQ(e->lblAp->text(), c.loaded);
        EXPECT_EQ(e->EdtBtype->text(), QString(c.partner) == "00001" ? "东方文具" : "明光商店");
    }
}

// 51 and 54 share the prefix "RI": the second bill of a day takes the next free serial.
TEST_F(MoneyBill2, ReceivableIncreaseAndPayableDecreaseShareTheirCodes)
{
    // Both windows are opened before either saves, so both propose 0001. Proposing a code does not
    // reserve it.
    auto inc = filled("51");
    auto dec = filled("54");
    EXPECT_EQ(inc->EdtBillcode->text(), "RI-2024-03-05-0001");
    EXPECT_EQ(dec->EdtBillcode->text(), "RI-2024-03-05-0001");
    ASSERT_TRUE(save(inc.get()));
    // the window opened before the first save is refused once with a fresh code
    hooks.expect(Expect::notice("系统内有重复的单据编号！"));
    hooks.expect(Expect::notice("系统将重新自动生成新的单据编号！"));
    // The first click only replaces the code and stores nothing; it takes the second click to save
    // the bill under 0002.
    EXPECT_FALSE(dec->BtnSaveDftClick());
    EXPECT_EQ(dec->EdtBillcode->text(), "RI-2024-03-05-0002");
    ASSERT_TRUE(save(dec.get()));
    // a window opened afterwards proposes the next free serial at once
    auto next = filled("51");
    EXPECT_EQ(next->EdtBillcode->text(), "RI-2024-03-05-0003");
    // The window before it has not been saved, so 0003 is still free and is proposed a second
    // time.
    auto dec2 = filled("54");
    EXPECT_EQ(dec2->EdtBillcode->text(), "RI-2024-03-05-0003");
    ASSERT_TRUE(save(dec2.get()));
    EXPECT_EQ(dec2->EdtBillcode->text(), "RI-2024-03-05-0004"); // the next bill of the window
    EXPECT_EQ(count("select count(*) from billindex where billcode like 'RI-%'"), 3);
    EXPECT_EQ(count("select count(distinct billcode) from billindex"), 3);
}

// Ids a window does not show: 45 always stores cash, 46 nothing, 59 keeps
// what its draft holds.
TEST_F(MoneyBill2, HiddenIdsThroughADraftRoundTrip)
{
    // The expected ids are those found after the draft was altered in the database and saved once
    // more from its window.
    const struct {
        const char *type, *stored, *storedBtype;
    } cases[] = {{"45", "0000100003", ""}, {"46", "", ""}, {"59", "000010000400001", "00002"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto w = filled(c.type);
        ASSERT_TRUE(save(w.get()));
        // Plants a bank account and a partner that these windows do not show. After the next save,
        // 45 is back to cash, 46 has neither id, and 59 still has both.
        db().exec("update billindex set atypeid=?, btypeid='00002' where billid=?", {kBank, lastBillId().toInt()});
        auto e = openMoney(c.type, bfmEditDraft, lastBillId());
        EXPECT_EQ(e->sg->cell(Name, 2),
                  QString(c.type) == "45"       ? "现金"
                      : c.type == QString("46") ? "调账亏损"
                                                : "办公设备");
        line(e.get(), 2, lineAccount(c.type, 2), "60");
        ASSERT_TRUE(save(e.get()));
        // Unlike a window for new bills, one that edits a draft closes after saving.
        EXPECT_TRUE(e->IsClosed());
        const plat::Row r = db().query("select * from billindex").first();
        EXPECT_EQ(r.str("atypeid"), c.stored);
        EXPECT_EQ(r.str("btypeid"), c.storedBtype);
        EXPECT_EQ(r.num("total"), 160);
        // Saving the draft again must leave a single bill and not add a second one.
        EXPECT_EQ(count("select count(*) from billindex"), 1);
        for (const char* t : {"billindex", "expensebill", "fixedbill"})
            db().exec(QString("delete from %1").arg(t));
    }
}

TEST_F(MoneyBill2, PrintPairsOfEachType)
{
    PrintRequest got;
    int printed = 0;
    // Captures the print job instead of printing it. The function refers to local variables of
    // this test, so the last statement of the test has to remove it again.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& job) {
        got = job;
        ++printed;
    });
    state->Etype2Caption = "审核人";
    // The empty names are fixed positions: slot 2 is filled with the partner label for 57 and 58,
    // slot 3 stays empty. The order counts, since the pairs are compared by index.
    const std::vector<const char*> noMoney{"单据编号", "单据日期", "",         "",    "经手人",
                                           "审核人",   "合计金额", "附加说明", "摘要"};
    const std::vector<const char*> adjust{"单据编号", "单据日期", "往来单位", "经手人",
                                          "审核人",   "金额",     "附加说明", "摘要"};
    // Copies the nine basic names, sets slot 2 and appends the account and amount labels, which
    // gives eleven names with the amount at index 10.
    auto with = [&](const char* b, const char* bank, const char* pay) {
        std::vector<const char*> v = noMoney;
        v[2] = b;
        v.push_back(bank);
        v.push_back(pay);
        return v;
    };
    // totalPair is the index of the total: 6 in the nine-name list and those built from it, 5 in
    // the shorter list of the adjustment bills. 52 is missing because it cannot print before it is
    // saved.
    const struct {
        const char *type, *key, *card;
        std::vector<const char*> names;
        int totalPair;
    } cases[] = {
        {"43", "BankChangeBill", "", with("", "付款账户", "付款金额"), 6},
        {"45", "ExpenseHappenBill", "", noMoney, 6},
        {"46", "ExpenseAllocateBill", "", noMoney, 6},
        {"51", "ArIncBill", "Ar", adjust, 5},
        {"53", "ApIncBill", "Ap", adjust, 5},
        {"54", "ApDecBill", "Ap", adjust, 5},
        {"55", "BankrollIncBill", "", with("", "收款账户", "收款金额"), 6},
        {"56", "BankrollDecBill", "", with("", "付款账户", "付款金额"), 6},
        {"57", "FixedBuyBill", "", with("往来单位", "付款账户", "付款金额"), 6},
        {"58", "FixedSaleBill", "", with("往来单位", "收款账户", "收款金额"), 6},
        {"59", "FixedDepreciationBill", "", noMoney, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto w = filled(c.type);
        // Prints a bill that has not been saved, so the pairs come from what was entered in the
        // window.
        w->BtnPrintClick();
        EXPECT_EQ(got.key, c.key);
        EXPECT_EQ(got.partnerKind, c.card);
        if (*c.card) {
            EXPECT_EQ(got.partnerId, "00001");
        }
        ASSERT_EQ(got.pairs.size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(got.pairs[i].first, c.names[i]) << i;
        EXPECT_EQ(got.pairs[size_t(c.totalPair)].second, "150.50");
        // Only the lists with an account and an amount at once have eleven names; the copy button
        // made that amount equal to the total.
        if (c.names.size() == 11) {
            EXPECT_EQ(got.pairs[10].second, "150.50");
        }
    }
    // 52 prints once a bill of the showing was saved, and a stored bill at once
    auto w = filled("52");
    EXPECT_FALSE(w->BtnPrint->isEnabled());
    ASSERT_TRUE(save(w.get()));
    EXPECT_TRUE(w->BtnPrint->isEnabled());
    const QString id = lastBillId();
    // Marks the bill as posted directly in the database, so that it can be opened for viewing
    // without running the posting.
    db().exec("update billindex set ifcheck=1");
    auto v = openMoney("52", bfmView, id);
    EXPECT_TRUE(v->BtnPrint->isEnabled());
    v->BtnPrint->click();
    EXPECT_EQ(got.key, "ArDecBill");
    EXPECT_EQ(got.partnerKind, "Ar");
    EXPECT_EQ(got.pairs[5].second, "150.50"); // the loaded total as an amount
    SetPrintFrontEnd({});
}

TEST_F(MoneyBill2, ViewAndOpenBill)
{
    // each type opens through OpenBill under its own window name
    std::vector<QString> seen;
    // The handlers are registered first because OpenBill runs the dialog itself. Each one calls
    // FormShow, notes the two-letter prefix of the code and returns Accepted as the result of the
    // dialog.
    for (const char* type : kTypes)
        hooks.onWindow(FindBillType(type)->window, [&](QDialog* d) {
            auto* w = static_cast<TMoneyBillFrm*>(d);
            w->FormShow();
            seen.push_back(w->EdtBillcode->text().left(2));
            return int(QDialog::Accepted);
        });
    for (const char* type : kTypes)
        OpenBill("", type, bfmNew);
    EXPECT_EQ(seen, std::vector<QString>({"ZK", "EH", "EA", "RI", "RD", "PI", "RI", "BI", "BD", "FB", "FS", "FD"}));

    // a posted fund increase shows the stored amount, read-only and red when reversed
    auto w = filled("55");
    pickField(w.get(), w->EdtBank, kBank);
    ASSERT_TRUE(save(w.get()));
    db().exec("update billindex set ifcheck=1, redword=1");
    auto v = openMoney("55", bfmView, lastBillId());
    // The stored amount is shown as it is, 150.5, without being padded to two decimals as in the
    // print job.
    EXPECT_EQ(v->EdtPayMoney->text(), "150.5");
    EXPECT_EQ(v->EdtBank->text(), "基本存款账户");
    EXPECT_TRUE(v->EdtPayMoney->isReadOnly());
    EXPECT_EQ(v->EdtPayMoney->styleSheet(), "color: red;");
    EXPECT_TRUE(v->SpeedButton4->isHidden());
    EXPECT_TRUE(v->SpeedButton5->isHidden());
    // A viewed bill refuses to be saved even when the handler is called directly, not only because
    // its buttons are hidden.
    EXPECT_FALSE(v->BtnSaveDftClick());
    v->OpenPicker(v->EdtBank); // nothing in view
}

// Each type entered in its window and posted leaves the same rows as the
// same draft posted by postdrafts.
TEST_F(MoneyBill2, WindowPostingMatchesPostdrafts)
{
    // The callback enters the bills. With post set it posts each one in its window; otherwise it
    // saves drafts, which are left to postdrafts. The list names the tables whose rows must agree
    // between the two ways.
    compareWithPostdrafts(
        [this](bool post) {
            for (const char* type : kTypes) {
                SCOPED_TRACE(type);
                auto w = filled(type);
                // These two may settle part of the total at once, so 40 of the 150.5 goes through
                // the bank and 110.5 is left over. This exercises a split that the equal amounts
                // of filled would not reach.
                if (QString(type) == "57" || QString(type) == "58") {
                    pickField(w.get(), w->EdtBank, kBank);
                    w->EdtPayMoney->setText("40");
                }
                hooks.expect(Expect::notice(post ? "单据审核过账成功！" : "单据保存成功！"));
                ASSERT_TRUE(post ? w->BtnAuditingClick() : w->BtnSaveDftClick());
            }
        },
        {"billindex", "bankchangebill", "expensebill", "adjustbill", "fixedbill", "balance", "listtable", "b_btype",
         "b_atype"});
    // One posted bill for each type; together with the next check it keeps the comparison from
    // passing merely because both sides are empty.
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), 12);
    EXPECT_GT(count("select count(*) from listtable"), 12);
}

} // namespace
