// A bill saved with F7 leaves nothing of itself in the next bill: opened by
// its menu command on the main window, worked with keys, the window after
// the save reads as it did when it opened (the bill code aside).
#include "common/billtypes.h"
#include "common/commands.h"
#include "moneyfixture.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using plat::ui::Expect;

namespace {

class FreshBill : public MoneyFixture {
protected:
    void SetUp() override
    {
        MoneyFixture::SetUp();
        setSwitch("Sys_ClearBillHead", true);
        auto* main = new TMainFrm;
        static_cast<TMainFrmState&>(*main) = *state;
        state.reset(main);
        main->LoggedIn = true;
        RegisterShellCommands(main);
        SelectFrm->setParent(main, SelectFrm->windowFlags());
        main->showMaximized();
        ShowActive(main);
    }
    void TearDown() override
    {
        CommandTable::instance().reset();
        MoneyFixture::TearDown();
    }

    // What the window shows: every named field and label and every grid
    // cell past the row numbers, the bill code left out.
    static QStringList shown(QWidget* w)
    {
        QStringList out;
        for (auto* e : w->findChildren<QLineEdit*>())
            if (!e->objectName().isEmpty() && e->objectName() != "EdtBillcode" && e->isVisible())
                out << e->objectName() + "=" + e->text();
        // A total reads by its value: "0" and "0.00" are both nothing.
        for (auto* l : w->findChildren<QLabel*>()) {
            bool number = false;
            const double v = l->text().toDouble(&number);
            if (!l->objectName().isEmpty() && l->isVisible())
                out << l->objectName() + "=" + (number ? QString::number(v) : l->text());
        }
        for (auto* g : w->findChildren<plat::StringGrid*>())
            for (int r = 0; r < g->rowCount(); ++r)
                for (int c = 1; c < g->colCount(); ++c)
                    if (!g->cell(c, r).isEmpty())
                        out << QString("%1(%2,%3)=%4").arg(g->objectName()).arg(c).arg(r).arg(g->cell(c, r));
        return out;
    }
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    static void keys(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    // Enter in a header field picks `id` through its picker.
    void enterPick(QLineEdit* field, const QString& id)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        answerPicker(id);
        key(Qt::Key_Return);
    }
    // Enter in the code cell of the line picks `id`; the cells after it
    // are typed, each with Enter.
    void enterLine(plat::StringGrid* g, int row, const QString& id, const QStringList& typed)
    {
        ClickCell(*g, 1, row);
        answerPicker(id);
        key(Qt::Key_Return);
        for (const QString& t : typed) {
            keys(t);
            key(Qt::Key_Return);
        }
    }
};

// The payment of the partner with a payable of 1000 left its 1000 in the
// next bill's balance label; every money and goods bill with a partner.
TEST_F(FreshBill, ASavedBillLeavesNothingInTheNext)
{
    db().exec("update b_btype set aptotal=1000 where typeid='00001'");
    // The type and the line's account; goods lines pick goods 00001.
    const struct {
        const char* type;
        QString line;
    } cases[] = {{"13", kCash},      {"23", kCash},     {"42", kAdjLoss},
                 {"44", kInterest},  {"52", kDiscount}, {"57", QStringLiteral("000010000200001")},
                 {"11", "00001"},    {"21", "00001"},   {"35", "00001"}};
    for (const auto& c : cases) {
        const char* type = c.type;
        SCOPED_TRACE(type);
        const BillTypeInfo* t = FindBillType(type);
        ASSERT_NE(t, nullptr);
        bool worked = false;
        hooks.onWindow(QString::fromLatin1(t->window), [&](QDialog* d) {
            auto* w = static_cast<TBillFrame*>(d);
            ShowActive(w);
            const QStringList fresh = shown(w);
            enterPick(w->EdtBtype, "00001");
            EXPECT_NE(w->lblAp->text(), fresh.filter("lblAp=").value(0).mid(6));
            enterPick(w->EdtEtype, "00001");
            if (auto* goods = dynamic_cast<TGoodsBillFrm*>(w)) {
                enterPick(goods->edtktype, "00001");
                enterLine(w->sg, 1, c.line, {"2", "5"});
            } else {
                enterLine(w->sg, 1, c.line, {"100"});
            }
            EXPECT_NE(shown(w), fresh);
            hooks.expect(Expect::notice("单据保存成功！"));
            key(Qt::Key_F7);
            EXPECT_TRUE(hooks.verify());
            EXPECT_EQ(shown(w), fresh);
            worked = true;
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(RunCommand(QString::fromUtf8(t->name)));
        EXPECT_TRUE(worked);
        EXPECT_EQ(count("select count(*) from billindex where billtype=?", {type}), 1);
    }
}

} // namespace
