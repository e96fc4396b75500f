// The query condition dialogs: what OK writes into the query fields, the
// remembered dates and the bill types of the long dialog.
#include "../support/fixture.h"
#include "../support/picks.h"
#include "masterdata/selectfrm.h"
#include "query/conditionfrm.h"
#include "stock/checkfrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <deque>

namespace {

// Checks what the query condition dialogs and the stocktake opening dialog make of picks, typed
// text, dates and check boxes. A test opens a dialog with FormShow, picks through PickRow or
// through key and mouse events, calls Ok and reads Answer; tests that go through RunQueryCondition
// do this inside a window hook. A hook is registered under the window's class name, and the value
// it returns stands as the dialog's result. The picker is scripted in the same way, so its answer
// must be registered before the step that opens it.
class Conditions : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        // Set before a test builds its dialog, so that the etype2 row can be expected to read
        // exactly 全部业务员.
        MainFrm->Etype2Caption = "业务员";
    }
    // The picker answers with a code and a name, or with nothing.
    void pickerAnswers(const QString& code, const QString& name)
    {
        // The lambda holds copies of code and name because it runs after this method has returned.
        // An empty code makes the picker end with Rejected; a later call replaces the earlier
        // answer.
        hooks.onWindow("TSelectFrm", [code, name](QDialog* d) {
            static_cast<TSelectFrm*>(d)->Choice = PickedRow(code, name);
            return int(code.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
        });
    }
};

TEST_F(Conditions, OkWithoutPicksWritesDefaultsOfItsOwnRowsOnly)
{
    TQueryConditionFrm d;
    d.FormShow();
    // Checked before Ok so that the Accepted result below can only come from Ok itself.
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.DtpBegin->date(), QDate(2000, 1, 1));
    EXPECT_EQ(d.DtpEnd->date(), QDate(2099, 12, 31));
    d.edtEtype->setText("typed only"); // search text, not a condition
    d.Ok();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QueryCondition& w = d.Answer();
    EXPECT_EQ(w.beginDate, "2000-01-01");
    EXPECT_EQ(w.endDate, "2099-12-31");
    const std::pair<QString, QString> written[] = {
        {w.btypeId, w.btypeName},   {w.etypeId, w.etypeName}, {w.etype2Id, w.etype2Name},
        {w.ktypeId, w.ktypeName},   {w.ptypeId, w.ptypeName},
    };
    // Same order as the id and name pairs above and below; the loops match them by index.
    const char* names[] = {"全部单位", "全部职员", "全部业务员", "全部仓库", "全部商品"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(written[i].first, "") << i;
        EXPECT_EQ(written[i].second, names[i]) << i;
    }
    // The answer: the same rows and dates, nothing for a row it lacks.
    const QueryCondition& a = d.Answer();
    const std::pair<QString, QString> answered[] = {
        {a.btypeId, a.btypeName}, {a.etypeId, a.etypeName}, {a.etype2Id, a.etype2Name},
        {a.ktypeId, a.ktypeName}, {a.ptypeId, a.ptypeName},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(answered[i].first, "") << i;
        EXPECT_EQ(answered[i].second, names[i]) << i;
    }
    EXPECT_EQ(a.beginDate + "|" + a.endDate, "2000-01-01|2099-12-31");
    // The joined text is empty only if both parts are, so this one check covers the id and the
    // name of a row this dialog does not have.
    EXPECT_EQ(a.ktype2Id + a.ktype2Name, "");
    EXPECT_EQ(sysdata("SearchBeginDate"), "2000-01-01"); // not remembered
}

TEST_F(Conditions, PickIsKeptWhenALaterPickIsCancelled)
{
    TQueryConditionFrm d;
    d.FormShow();
    pickerAnswers("00002", "二号库");
    d.PickRow(ConditionRow::Warehouse);
    EXPECT_EQ(d.edtKtype->text(), "二号库");
    pickerAnswers("", "");
    // Sent straight to the edit field, to open the picker by double-click instead of through
    // PickRow.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(d.edtKtype, &dbl);
    // One picker from PickRow and one from the double-click. Without this count the test would
    // also pass if the double-click did nothing and the cancelled pick never took place.
    EXPECT_EQ(hooks.modalsShown.size(), 2u);
    d.Ok();
    EXPECT_EQ(d.Answer().ktypeId, "00002");
    EXPECT_EQ(d.Answer().ktypeName, "二号库");
    EXPECT_EQ(d.Answer().ktypeId + "|" + d.Answer().ktypeName, "00002|二号库");
}

TEST_F(Conditions, DisabledRowGivesNoCondition)
{
    TQueryConditionFrm d;
    // Disabled before FormShow, so the row is already off when the dialog fills its fields.
    d.DisableRow(ConditionRow::Goods);
    d.FormShow();
    pickerAnswers("00001", "文具");
    d.PickRow(ConditionRow::Goods);
    // PickRow on a disabled row must return before it opens the picker; the answer 00001 prepared
    // above is never asked for.
    EXPECT_TRUE(hooks.modalsShown.empty());
    d.Ok();
    EXPECT_EQ(d.Answer().ptypeId, "");
    EXPECT_EQ(d.Answer().ptypeName, "全部商品");
    EXPECT_EQ(d.Answer().ptypeId + "|" + d.Answer().ptypeName, "|全部商品");
}

TEST_F(Conditions, MoveDialogWritesBothWarehousesAndLeavesGoodsAndPartner)
{
    TMoveQueryConditionFrm d;
    d.FormShow();
    // Read from the labels inside the condition group, so the check follows what the dialog builds
    // and not which edit fields its class has.
    QStringList rows; // the rows the dialog shows, by their labels
    for (const QLabel* l : d.GbCondition->findChildren<QLabel*>())
        rows << l->text();
    EXPECT_TRUE(rows.contains("收货仓库："));
    EXPECT_FALSE(rows.contains("商品名称："));
    EXPECT_FALSE(rows.contains("往来单位："));
    pickerAnswers("00002", "收货库");
    d.PickRow(ConditionRow::Warehouse2);
    d.Ok();
    const QueryCondition& a = d.Answer();
    EXPECT_EQ(a.ktype2Id, "00002");
    EXPECT_EQ(a.ktype2Name, "收货库");
    // The pick went to the second warehouse only; the first keeps its empty id and its default
    // name.
    EXPECT_EQ(a.ktypeId + "|" + a.ktypeName, "|全部仓库");
    EXPECT_EQ(a.ptypeId + a.btypeId, "");
    EXPECT_EQ(a.ktypeId, "");
    EXPECT_EQ(a.ktypeName, "全部仓库");
}

TEST_F(Conditions, LongDialogBillTypes)
{
    // Each case sets the two check boxes and lists the bill types expected from them: sale with
    // only the first box checked gives 21, with only the second 22, with both 21 and 22.
    struct Case {
        const char* mode;
        bool first, second;
        QStringList types; // empty: no bill type
    } cases[] = {
        {"sale", true, true, {"21", "22"}}, {"sale", true, false, {"21"}}, {"sale", false, true, {"22"}},
        {"buy", true, true, {"11", "12"}},  {"buy", true, false, {"11"}},  {"buy", false, true, {"12"}},
        {"sale", false, false, {}},         {"buy", false, false, {}},
    };
    // Keeps the condition of the last case for the query after the loop. That case must stay one
    // with both boxes cleared, or the query would no longer test the empty choice.
    plat::Sql last;
    for (const Case& c : cases) {
        // Names a failing case by its mode and two digits: sale10 is sale with the first box
        // checked and the second cleared.
        SCOPED_TRACE(std::string(c.mode) + (c.first ? "1" : "0") + (c.second ? "1" : "0"));
        TLongQueryConditionFrm d;
        d.QueryMode = c.mode;
        d.FormShow();
        const bool sale = QString(c.mode) == "sale";
        EXPECT_EQ(d.GbSale->isVisibleTo(&d), sale);
        EXPECT_EQ(d.GbBuy->isVisibleTo(&d), !sale);
        QCheckBox* first = sale ? d.ChkSale : d.ChkBuy;
        QCheckBox* second = sale ? d.ChkSaleBack : d.ChkBuyBack;
        // Both boxes start checked in either mode, so a dialog confirmed untouched covers both
        // bill types.
        EXPECT_TRUE(first->isChecked());
        EXPECT_TRUE(second->isChecked());
        first->setChecked(c.first);
        second->setChecked(c.second);
        d.Ok();
        // With an empty list this is still a condition with text of its own, one that no bill
        // meets. It differs from the empty condition that another mode answers, which sets no
        // limit at all; were it empty here, the statement after the loop would end in a bare
        // where.
        EXPECT_EQ(d.Answer().billTypes, plat::Sql::in(u"billtype", c.types));
        last = d.Answer().billTypes;
    }
    // No bill type selects no bill.
    EXPECT_FALSE(db().exists("select 1 from billindex where " + last.text(), last.values()));
    // Any other mode answers no bill-type condition.
    TLongQueryConditionFrm d;
    d.QueryMode = "other";
    d.FormShow();
    d.Ok();
    EXPECT_TRUE(d.Answer().billTypes.isEmpty());
}

TEST_F(Conditions, RememberedDatesOpenTheNextDialogs)
{
    {
        TQueryConditionFrm d;
        d.FormShow();
        d.DtpBegin->setDate(QDate(2024, 2, 1));
        d.DtpEnd->setDate(QDate(2024, 1, 15)); // not checked
        // Only with this box checked does Ok store the two dates that the dialogs below open with.
        d.ChkRemember->setChecked(true);
        d.Ok();
        EXPECT_EQ(d.Answer().beginDate, "2024-02-01");
        EXPECT_EQ(d.Answer().endDate, "2024-01-15");
    }
    EXPECT_EQ(sysdata("SearchBeginDate"), "2024-02-01");
    EXPECT_EQ(sysdata("SearchEndDate"), "2024-01-15");
    TMoveQueryConditionFrm move;
    TJXCQueryConditionFrm jxc;
    TLongQueryConditionFrm lng;
    TBalanceQueryConditionFrm bal;
    // All four dialogs take the remembered begin date. The move and jxc dialogs also take the
    // remembered end date, while the long and balance dialogs end on 2024-03-05, the day the test
    // clock shows.
    struct Case {
        TQueryConditionFrm* d;
        QDate end;
    } cases[] = {
        {&move, QDate(2024, 1, 15)}, {&jxc, QDate(2024, 1, 15)}, {&lng, QDate(2024, 3, 5)}, {&bal, QDate(2024, 3, 5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d->objectName().toStdString());
        c.d->FormShow();
        EXPECT_EQ(c.d->DtpBegin->date(), QDate(2024, 2, 1));
        EXPECT_EQ(c.d->DtpEnd->date(), c.end);
    }
}

TEST_F(Conditions, CancelWritesNothing)
{
    // The hook calls FormShow itself, so the fields are filled as in a normal opening, and then
    // leaves without Ok. RunQueryCondition must turn the Rejected result into an empty optional.
    hooks.onWindow("TBalanceQueryConditionFrm", [](QDialog* d) {
        static_cast<TQueryConditionFrm*>(d)->FormShow();
        return int(QDialog::Rejected);
    });
    TBalanceQueryConditionFrm d;
    EXPECT_EQ(d.windowTitle(), "查询条件");
    EXPECT_FALSE(RunQueryCondition(d));
    // The same dialog object is run a second time, now confirmed, to show that the earlier cancel
    // does not block a later answer.
    hooks.onWindow("TBalanceQueryConditionFrm", [](QDialog* d) {
        auto* f = static_cast<TQueryConditionFrm*>(d);
        f->FormShow();
        f->Ok();
        return int(QDialog::Accepted);
    });
    const std::optional<QueryCondition> got = RunQueryCondition(d);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->etypeId, "");
    EXPECT_EQ(got->etype2Name, "全部业务员");
}

TEST_F(Conditions, JxcEnterOpensThePicker)
{
    TJXCQueryConditionFrm d;
    d.FormShow();
    pickerAnswers("00001", "一号库");
    // The field is empty here and Enter still opens the picker. The long dialog differs: there
    // Enter in an empty field only moves on.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(d.edtKtype, &enter);
    d.Ok();
    EXPECT_EQ(d.Answer().ktypeId, "00001");
    EXPECT_EQ(d.Answer().ktypeName, "一号库");
}

// The long dialog as 销售明细 shows it, worked from the keyboard: a typed
// code and Enter open the picker filtered by it; a cancelled pick changes
// nothing, the typed text stays; Enter walks on through the fields, from the
// last one onto OK, and Enter on OK presses it.
TEST_F(Conditions, TypedCodeAndEnterPickAndEnterWalksToOk)
{
    TLongQueryConditionFrm d;
    d.QueryMode = "sale";
    QStringList filters;
    // One entry for each opening of the picker: cancel, pick, cancel. A fourth opening would call
    // front on an empty deque, so the steps below must open it exactly three times.
    std::deque<std::pair<QString, QString>> answers{{"", ""}, {"00003", "明光商店"}, {"", ""}};
    hooks.onWindow("TSelectFrm", [&](QDialog* p) {
        filters << static_cast<TSelectFrm*>(p)->SelectFilter;
        const auto [code, name] = answers.front();
        answers.pop_front();
        static_cast<TSelectFrm*>(p)->Choice = PickedRow(code, name);
        return int(code.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
    });
    // Set at the end of the hook. If the hook never ran, its checks would be skipped in silence,
    // and this flag would show it.
    bool walked = false;
    hooks.onWindow("TLongQueryConditionFrm", [&](QDialog*) {
        d.show();
        d.activateWindow();
        // Keyboard focus needs an active window; without one focusWidget may be null and the keys
        // below would have no target.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        // Sends Enter to whatever widget has the focus at that moment, so that repeated calls
        // follow the dialog's own way through its fields.
        auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
        auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : ""; };
        d.edtBtype->setFocus();
        QTest::keyClicks(d.edtBtype, "C001");
        enter(); // cancelled: the typed text and the focus stay
        EXPECT_EQ(d.edtBtype->text(), "C001");
        EXPECT_EQ(focused(), "edtBtype");
        // The cancelled pick left C001 in the field, so this Enter opens the picker with the same
        // filter again. That is why C001 stands twice in the expected filters.
        enter();
        EXPECT_EQ(d.edtBtype->text(), "明光商店");
        EXPECT_EQ(focused(), "edtEtype");
        d.edtBtype->setFocus();
        // The field must end up holding X9 alone, not 明光商店X9, so the old text has to give way when
        // typing starts after the focus returns.
        QTest::keyClicks(d.edtBtype, "X9");
        enter(); // cancelled: the pick stays, and so does the text typed over it
        EXPECT_EQ(d.edtBtype->text(), "X9");
        EXPECT_EQ(focused(), "edtBtype");
        // Tab leaves the field without opening the picker. Enter would open it a fourth time, when
        // no answer is left.
        QTest::keyClick(d.edtBtype, Qt::Key_Tab);
        QStringList way{focused()};
        // Nine presses lead from edtEtype to BtnOk and the tenth presses OK and hides the dialog.
        // The limit of 12 ends the loop if the focus ever gets stuck.
        for (int i = 0; i < 12 && d.isVisible(); ++i) {
            enter();
            if (d.isVisible()) way << focused();
        }
        EXPECT_EQ(way.join(' '), "edtEtype edtEtype2 edtKtype edtPtype ChkSale ChkSaleBack DtpBegin DtpEnd "
                                 "ChkRemember BtnOk");
        EXPECT_FALSE(d.isVisible());
        walked = true;
        return d.result();
    });
    const std::optional<QueryCondition> got = RunQueryCondition(d);
    EXPECT_TRUE(got);
    EXPECT_TRUE(walked);
    EXPECT_EQ(filters, QStringList({"C001", "C001", "X9"}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->btypeId, "00003");
    // The name is the field's text at OK, as it stands beside a pick.
    EXPECT_EQ(got->btypeName, "X9");
}

// A pick made with Enter in the last field of 按单结算查询 only fills the
// field: the focus moves onto OK and the dialog stays open.
TEST_F(Conditions, APickInTheLastFieldLeavesTheDialogOpen)
{
    TBalanceQueryConditionFrm d;
    hooks.onWindow("TSelectFrm", [&](QDialog* p) {
        static_cast<TSelectFrm*>(p)->Choice = PickedRow("00002", "李四");
        return int(QDialog::Accepted);
    });
    bool seen = false;
    hooks.onWindow("TBalanceQueryConditionFrm", [&](QDialog*) {
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        d.edtEtype2->setFocus();
        // The field needs some text, because Enter opens the picker only when there is something
        // to search for.
        QTest::keyClicks(d.edtEtype2, "L");
        QTest::keyClick(d.edtEtype2, Qt::Key_Return);
        // Guards against one key press doing two things: the Enter that opened the picker must not
        // also press OK.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.edtEtype2->text(), "李四");
        EXPECT_EQ(QApplication::focusWidget(), d.BtnOk);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
        seen = true;
        return d.result();
    });
    const std::optional<QueryCondition> got = RunQueryCondition(d);
    EXPECT_TRUE(seen);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->etype2Id, "00002");
}

// 盘点准备: a typed warehouse code and Enter open the picker filtered by it;
// a cancelled pick shows the picked warehouse again.
TEST_F(Conditions, StocktakeWarehouseTypedAndEntered)
{
    QStringList filters;
    // The first opening picks 00001, the second is cancelled.
    std::deque<QString> answers{"00001", ""};
    hooks.onWindow("TSelectFrm", [&](QDialog* p) {
        filters << static_cast<TSelectFrm*>(p)->SelectFilter;
        const QString code = answers.front();
        answers.pop_front();
        static_cast<TSelectFrm*>(p)->Choice = PickedRow(code, code.isEmpty() ? QString() : QStringLiteral("总仓"));
        return int(code.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
    });
    TCheckBeginFrm d;
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.EdtKtype->setFocus();
    QTest::keyClicks(d.EdtKtype, "K01");
    QTest::keyClick(d.EdtKtype, Qt::Key_Return);
    EXPECT_EQ(d.KtypeId, "00001");
    EXPECT_EQ(d.EdtKtype->text(), "总仓");
    // The focus never left the field, so the name must be selected by hand; otherwise the filter
    // would be 总仓K9 and not K9.
    d.EdtKtype->selectAll();
    QTest::keyClicks(d.EdtKtype, "K9");
    QTest::keyClick(d.EdtKtype, Qt::Key_Return);
    EXPECT_EQ(d.KtypeId, "00001");
    EXPECT_EQ(d.EdtKtype->text(), "总仓");
    EXPECT_EQ(filters, QStringList({"K01", "K9"}));
    EXPECT_TRUE(d.isVisible());
}

// The same through the shown picker: Enter on its row hands the warehouse
// back, Esc hands nothing back and the earlier pick stays.
TEST_F(Conditions, StocktakeWarehouseFromTheShownPicker)
{
    db().exec(
        "insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00001', '00000', 'K01', '总仓', 'ZC')");
    db().exec(
        "insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K02', '分仓', 'FC')");
    // The rows above are inserted directly, so the root's child counts have to be set to match the
    // two new warehouses.
    db().exec("update b_ktype set sonsum=2, soncount=2 where typeid='00000'");
    TSelectFrm picker;
    // The program reaches the picker through this global pointer, which here points to a local
    // object. It must be cleared before the test ends, or it would be left dangling for the next
    // test.
    SelectFrm = &picker;
    std::deque<int> keys{Qt::Key_Return, Qt::Key_Escape};
    QStringList shown;
    hooks.onWindow("TSelectFrm", [&](QDialog* p) {
        auto* f = static_cast<TSelectFrm*>(p);
        ShowActive(f);
        // Less one for the header row. The filter K01 leaves one warehouse and K leaves both,
        // hence K01:1 and K:2.
        shown << f->SelectFilter + ":" + QString::number(f->sg->rowCount() - 1);
        // The key goes to the focused widget, so the picker must have put the focus where Enter
        // and Esc work without a click.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(keys.front()));
        keys.pop_front();
        return f->result();
    });
    TCheckBeginFrm d;
    ShowActive(&d);
    d.EdtKtype->setFocus();
    QTest::keyClicks(d.EdtKtype, "K01");
    QTest::keyClick(d.EdtKtype, Qt::Key_Return);
    EXPECT_EQ(d.KtypeId, "00001");
    EXPECT_EQ(d.EdtKtype->text(), "总仓");
    d.EdtKtype->setFocus();
    d.EdtKtype->selectAll();
    QTest::keyClicks(d.EdtKtype, "K");
    QTest::keyClick(d.EdtKtype, Qt::Key_Return);
    EXPECT_EQ(shown, QStringList({"K01:1", "K:2"}));
    EXPECT_EQ(d.KtypeId, "00001");
    EXPECT_EQ(d.EdtKtype->text(), "总仓");
    EXPECT_FALSE(picker.isVisible());
    SelectFrm = nullptr;
}

} // namespace
