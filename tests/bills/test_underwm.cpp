// Window stacking under a real window manager (these suites run on a fresh
// Xvfb display with openbox, see tests/support/underwm.sh; elsewhere they
// skip): the designer opened from a bill's print window keeps its tool
// windows above it whatever is clicked on its surface, its script editor
// comes up above them, and a picker lies above its bill.

#include "../support/scopedui.h"
#include "../support/windowstack.h"
#include "billfixture.h"
#include "common/billtypes.h"
#include "common/billwindows.h"
#include "common/printrequest.h"
#include "designer/qeldesignerui.h"
#include "designer/qeldesignform.h"
#include "designer/qeleditorform.h"
#include "designer/qelfieldlist.h"
#include "designer/qelinspform.h"
#include "designer/qelworkspace.h"
#include "masterdata/selectfrm.h"
#include "platform/stringgrid.h"
#include "report/model/qelreportparser.h"
#include "report/styles/qelstyles.h"
#include "shell/printfrm.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

class WindowManagerStacking : public BillFixture {
protected:
    void SetUp() override
    {
        BillFixture::SetUp();
        if (!underWindowManager()) GTEST_SKIP() << "needs a window manager (run through ctest)";
        InstallReportParser();
        QelRegisterStyles();
        ui.emplace();
        SetPrintFrontEnd(RunPrintFrm);
    }
    void TearDown() override
    {
        SetPrintFrontEnd({});
        ui.reset();
        BillFixture::TearDown();
    }

    // Opens the bill as the program does and works it while it is shown.
    void inBill(const QString& type, const std::function<void(TGoodsBillFrm*)>& work)
    {
        const BillTypeInfo* t = FindBillType(type);
        ASSERT_NE(t, nullptr);
        bool opened = false;
        hooks.onWindow(QString::fromLatin1(t->window), [&](QDialog* d) -> int {
            opened = true;
            showModal(d);
            ShowActive(d);
            auto* w = static_cast<TGoodsBillFrm*>(d);
            work(w);
            w->BillMode = bfmView; // closes without the save prompt
            return int(QDialog::Rejected);
        });
        OpenBill(QString(), type, bfmNew);
        EXPECT_TRUE(opened);
    }

    // Shown as exec() shows a window: modal for the program; placed by the
    // window manager. (The designer hands the activation to its field list.)
    static void showModal(QWidget* w)
    {
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(300);
    }

    // Every shown tool window of the designer above it.
    static void expectToolsAbove(TQelDesignForm* form, const char* after)
    {
        for (QWidget* tool : {static_cast<QWidget*>(form->Inspector), static_cast<QWidget*>(form->FieldList())}) {
            if (!tool || !tool->isVisible()) continue;
            EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove(tool, form); }, 2000))
                << tool->metaObject()->className() << " below the designer after " << after << ": "
                << stackingText().toStdString();
        }
    }

    std::optional<ScopedUiOf<TQelDesignerUi>> ui;
};

TEST_F(WindowManagerStacking, DesignerToolWindowsStayAboveItAfterClicksOnTheSurface)
{
    state->CurrentUserName = QStringLiteral("张会计");
    int designs = 0, editors = 0;
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) -> int {
        showModal(d);
        QTest::keyClick(d, Qt::Key_F7); // 打印设计
        return int(QDialog::Rejected);
    });
    hooks.onWindow(QStringLiteral("TQelEditorForm"), [&](QDialog* d) -> int {
        ++editors;
        showModal(d);
        // The script editor opened from the inspector: above the designer
        // and its tool windows.
        auto* form = qobject_cast<TQelDesignForm*>(d->parentWidget() ? d->parentWidget()->window() : nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TQelDesignForm*>(w); f && f->isVisible()) form = f;
        EXPECT_NE(form, nullptr);
        if (form) {
            for (QWidget* below : {static_cast<QWidget*>(form), static_cast<QWidget*>(form->Inspector)})
                EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove(d, below); }, 2000))
                    << "script editor under " << below->metaObject()->className() << ": "
                    << stackingText().toStdString();
        }
        clickOnScreen(d, QPoint(d->width() / 2, 10));
        if (form) {
            EXPECT_TRUE(stackedAbove(d, form)) << stackingText().toStdString();
        }
        d->close();
        return d->result();
    });
    hooks.onWindow(QStringLiteral("TQelDesignForm"), [&](QDialog* d) -> int {
        ++designs;
        auto* form = static_cast<TQelDesignForm*>(d);
        showModal(d);
        if (!QTest::qWaitFor([&] { return form->Inspector->isVisible(); })) {
            ADD_FAILURE() << "no inspector";
            return int(QDialog::Rejected);
        }
        TQelWorkSpace* surface = form->WorkSpace;
        const auto cellAt = [&](int x, int y) { return surface->ToControl(TQelRect{x, y, x + 1, y + 1}).center(); };
        expectToolsAbove(form, "opening");

        // A cell of the page, another, then Insert and a cell again.
        clickOnScreen(surface, cellAt(200, 40));
        expectToolsAbove(form, "a click on a cell");
        clickOnScreen(surface, cellAt(300, 120));
        expectToolsAbove(form, "a click on another cell");
        QTest::keyClick(surface, Qt::Key_Insert);
        QTest::qWait(200);
        clickOnScreen(surface, cellAt(200, 40));
        expectToolsAbove(form, "Insert and a click on a cell");
        // The designer's title bar, as a user brings a window forward.
        clickOnScreen(form, QPoint(form->width() / 2, -10));
        expectToolsAbove(form, "a click on the title bar");

        // The inspector's script button for the page's OnBeforePrint.
        TQelInspForm* insp = form->Inspector;
        clickOnScreen(surface, surface->rect().bottomRight() - QPoint(30, 30)); // the page itself
        int row = -1;
        for (int i = 0; i < insp->RowCount(); ++i)
            if (insp->RowName(i) == QLatin1String("OnBeforePrint")) row = i;
        if (row >= 0) {
            insp->Box->ensureVisible(20, row * insp->RowHeight + insp->RowHeight / 2);
            clickOnScreen(insp->PaintBox1, QPoint(20, row * insp->RowHeight + insp->RowHeight / 2));
            clickOnScreen(insp->EditBtn, insp->EditBtn->rect().center());
        } else {
            ADD_FAILURE() << "the inspector shows no OnBeforePrint";
        }
        expectToolsAbove(form, "the script editor");
        // Insert added a row.
        hooks.expect(plat::ui::Expect::question(QStringLiteral("退出前保存当前的报表文档吗?"), plat::ui::No));
        d->close();
        return d->result();
    });
    inBill(QStringLiteral("11"), [&](TGoodsBillFrm* w) {
        fillHead(w);
        addLine(w, 1, QStringLiteral("00001"), QStringLiteral("3"), QStringLiteral("2.5"));
        QTest::mouseClick(w->BtnPrint, Qt::LeftButton);
    });
    EXPECT_EQ(designs, 1);
    EXPECT_EQ(editors, 1);
    EXPECT_TRUE(hooks.verify());
}

// The goods picker opened from the bill's code cell lies above the bill,
// also after a click on its list.
TEST_F(WindowManagerStacking, PickerAboveItsBill)
{
    int shown = 0;
    auto answer = hooks.windows["TSelectFrm"]; // the head's pickers
    hooks.onWindow(QStringLiteral("TSelectFrm"), [&](QDialog* d) -> int {
        if (!picks.empty()) return answer(d);
        ++shown;
        auto* f = static_cast<TSelectFrm*>(d);
        showModal(f);
        QWidget* bill = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TGoodsBillFrm*>(w) && w->isVisible()) bill = w;
        EXPECT_NE(bill, nullptr);
        if (bill) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove(f, bill); }, 2000)) << stackingText().toStdString();
            clickOnScreen(f->sg->viewport(), QPoint(40, 10));
            EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove(f, bill); }, 2000)) << stackingText().toStdString();
        }
        f->reject();
        return f->result();
    });
    inBill(QStringLiteral("21"), [&](TGoodsBillFrm* w) {
        fillHead(w, QStringLiteral("00002"));
        keyInGrid(w->sg, goodscol::Code, 1, Qt::Key_Return);
    });
    EXPECT_EQ(shown, 1);
}

} // namespace
