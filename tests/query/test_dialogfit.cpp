// The condition and date dialogs and the long work window whole on a
// 1366x768 screen: each as shown with its frame fits the screen, and every
// widget it shows lies inside it (the buttons at the bottom edge included).
#include "../support/fixture.h"
#include "platform/longwork.h"
#include "query/arapselectfrm.h"
#include "query/billcondfrm.h"
#include "query/conditionfrm.h"
#include "query/dateselectfrm.h"
#include "query/monthinfoselectfrm.h"
#include "query/saledatefrm.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// The base set-up runs first; the caption is then put on MainFrm, before a test body builds its
// first dialog.
class DialogFit : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        MainFrm->Etype2Caption = "业务员";
    }
};

// The widgets of a dialog that lie outside it, by name and place.
QStringList outside(QWidget* dlg)
{
    // An empty result means that the dialog is whole. findChildren() goes down through every
    // level, so widgets inside panels and group boxes are checked as well as direct children.
    QStringList out;
    const QRect whole = dlg->rect();
    for (QWidget* w : dlg->findChildren<QWidget*>()) {
        // isVisibleTo() asks whether a widget would show along with the dialog, so widgets hidden
        // on purpose don't count. Child windows are skipped because their position is not relative
        // to the dialog.
        if (!w->isVisibleTo(dlg) || w->isWindow()) continue;
        // A nested widget's own position is relative to its parent, so it is mapped to the dialog
        // before comparing. In a dialog 300 high, a button at y 280 and 25 high ends at row 304,
        // past the last row 299, and is listed.
        const QRect r(w->mapTo(dlg, QPoint(0, 0)), w->size());
        if (!whole.contains(r))
            out << QStringLiteral("%1 %2 at %3,%4 %5x%6")
                       .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
    }
    return out;
}

TEST_F(DialogFit, ConditionAndDateDialogsAreWholeOnA1366x768Screen)
{
    const QSize screen(1366, 768);
    // A window frame of the desktop: title bar and borders.
    const QSize frame(16, 40);
    // Functions rather than finished dialogs: each dialog is built on its turn in the loop and
    // destroyed before the next one is made.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> dialogs = {
        {"TBillConfitionFrm",
         [] {
             // FormShow() is called by hand before show(), so that what it changes on the form is
             // in place when the sizes are measured.
             auto d = std::make_unique<TBillConfitionFrm>();
             d->FormShow();
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"TQueryConditionFrm",
         [] {
             auto d = std::make_unique<TQueryConditionFrm>();
             d->FormShow();
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"TLongQueryConditionFrm",
         [] {
             auto d = std::make_unique<TLongQueryConditionFrm>();
             d->FormShow();
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"TMoveQueryConditionFrm",
         [] {
             auto d = std::make_unique<TMoveQueryConditionFrm>();
             d->FormShow();
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"TJXCQueryConditionFrm",
         [] {
             auto d = std::make_unique<TJXCQueryConditionFrm>();
             d->FormShow();
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"TBalanceQueryConditionFrm",
         [] {
             auto d = std::make_unique<TBalanceQueryConditionFrm>();
             d->FormShow();
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"TDateSelectFrm", [] { return std::unique_ptr<QWidget>(std::make_unique<TDateSelectFrm>()); }},
        {"TSaleSearchdateFrm", [] { return std::unique_ptr<QWidget>(std::make_unique<TSaleSearchdateFrm>()); }},
        {"TARAPSelectFrm", [] { return std::unique_ptr<QWidget>(std::make_unique<TARAPSelectFrm>()); }},
        {"TMonthInfoSelectFrm", [] { return std::unique_ptr<QWidget>(std::make_unique<TMonthInfoSelectFrm>()); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> d = make();
        d->show();
        // Sizes are read only once the window is on screen and its pending events are handled. A
        // dialog that is never exposed ends the test here, leaving the later ones unchecked.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        QApplication::processEvents();
        // With the frame taken off, a dialog may be at most 1350 wide and 728 high.
        EXPECT_LE(d->width() + frame.width(), screen.width());
        EXPECT_LE(d->height() + frame.height(), screen.height());
        // Comparing with an empty list makes a failure print the widgets that stick out.
        EXPECT_EQ(outside(d.get()), QStringList());
        d->close();
    }
}

// The window long work shows (a backup's progress) with its longest step.
TEST_F(DialogFit, LongWorkWindowIsWhole)
{
    // The delay is a global reached by reference; at 0 even this short work should bring up its
    // window. The old value is kept to be put back below.
    const int kept = std::exchange(plat::LongWorkShowAfterMs(), 0);
    QWidget owner;
    owner.show();
    int looked = 0;
    QTimer look;
    // RunLongWork() returns only when the work is over, so the window is examined from a timer
    // that fires meanwhile. It is found among the top-level widgets by its object name.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == plat::kLongWorkWindow && w->isVisible()) {
                ++looked;
                EXPECT_LE(w->height() + 40, 768);
                EXPECT_EQ(outside(w), QStringList());
            }
    });
    // A look every 50 ms against two sleeps of 200 ms leaves room for several looks at each step,
    // the long text included.
    look.start(50);
    plat::RunLongWork("Corvane经典版", "正在备份数据……", [](plat::LongWork& work) {
        QThread::msleep(200);
        work.step("正在保存恢复前数据并恢复数据……");
        QThread::msleep(200);
    });
    look.stop();
    plat::LongWorkShowAfterMs() = kept;
    // Without this the test would pass with no window ever seen, since the checks above run only
    // when one is found.
    EXPECT_GT(looked, 0);
}

} // namespace
