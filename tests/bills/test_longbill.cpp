// Long bills on the paths the program opens them: 进货单 from the home page
// of the maximised main window, its lines typed with keys through the shown
// picker, and a posted bill viewed from 经营历程 → 查看单据. Every figure
// shows whole and no column a clerk reads narrows to nothing. Wherever the
// wheel, the scroll bar or the keys leave the grid, the frozen code and name
// stand beside their own line's quantity, and the picker and every window on
// the way are children of the window they were opened from.
#include "../support/figuresfit.h"
#include "billfixture.h"
#include "common/billwindows.h"
#include "common/commands.h"
#include "journals/billlistfrm.h"
#include "journals/register.h"
#include "masterdata/selectfrm.h"
#include "platform/stringgrid.h"
#include "query/billcondfrm.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

namespace {

using namespace goodscol;

// Line r holds goods "B<r>" (three digits) with quantity r.
QString codeOf(int line)
{
    return QStringLiteral("B%1").arg(line, 3, 10, QLatin1Char('0'));
}

class LongBill : public BillFixture {
protected:
    void SetUp() override
    {
        BillFixture::SetUp();
        {
            plat::Transaction t(db());
            for (int r = 1; r <= kGoods; ++r)
                db().exec("insert into b_ptype(typeid, parid, usercode, fullname, pycode, standard, unit1) "
                          "values(?, '00000', ?, ?, ?, '标准', '个')",
                          {QStringLiteral("%1").arg(r + 3, 5, 10, QLatin1Char('0')), codeOf(r),
                           QStringLiteral("货品") + codeOf(r), codeOf(r)});
            db().exec("update b_ptype set sonsum=?, soncount=? where typeid='00000'", {kGoods + 3, kGoods + 3});
            t.commit();
        }
        // The main window as the program starts it, with the state loaded
        // so far, and the picker kept as its child.
        main = new TMainFrm;
        static_cast<TMainFrmState&>(*main) = *state;
        state.reset(main);
        main->LoggedIn = true;
        main->UserRights = QString(90, QLatin1Char('1'));
        RegisterShellCommands(main);
        RegisterJournalCommands(main);
        SelectFrm->setParent(main, SelectFrm->windowFlags());
        main->showMaximized();
        ShowActive(main);

        // With no answer queued, the picker is shown over the bill and Enter
        // takes its current row.
        auto browse = hooks.windows["TSelectFrm"];
        hooks.onWindow("TSelectFrm", [this, browse](QDialog* d) {
            if (!picks.empty()) return browse(d);
            auto* f = static_cast<TSelectFrm*>(d);
            pickerParents.push_back(f->parentWidget());
            f->show();
            ShowActive(f);
            pickerTransients.push_back(f->windowHandle()->transientParent());
            QTest::keyClick(f->sg, Qt::Key_Return);
            return f->result();
        });
    }
    void TearDown() override
    {
        CommandTable::instance().reset();
        BillFixture::TearDown();
    }

    // A bill window as execModal shows it.
    static TGoodsBillFrm* shown(QDialog* d)
    {
        auto* w = static_cast<TGoodsBillFrm*>(d);
        w->show();
        ShowActive(w);
        return w;
    }
    // Keys to the focused widget of the bill window.
    static void keys(const QString& text)
    {
        for (QChar c : text) {
            ASSERT_TRUE(QApplication::focusWidget()) << "no window has the keys";
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = {})
    {
        ASSERT_TRUE(QApplication::focusWidget()) << "no window has the keys";
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }
    // Wheel notches over a point of the grid (down when negative).
    static void wheel(plat::StringGrid* g, QPoint at, int notches)
    {
        QWidget* target = g->childAt(at);
        const QPointF local = target->mapFrom(g, at);
        QWheelEvent e(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }
    // A point of the grid at (x, y) of its viewport.
    static QPoint inView(const plat::StringGrid* g, int x, int y)
    {
        return g->viewport()->geometry().topLeft() + QPoint(x, y);
    }
    static int codeX(const plat::StringGrid* g) { return g->frozenColumnPane()->columnViewportPosition(0) + 8; }
    static int qtyX(const plat::StringGrid* g) { return g->columnViewportPosition(Qty - g->fixedCols()) + 8; }

    // Every line shown: the code in the frozen pane and the quantity at the
    // same height belong to one line, read at the top and the bottom pixel
    // line of each row; the current cell lies in view.
    static void expectInStep(plat::StringGrid* g, const std::string& how, bool currentInView = true,
                             int minReads = 20)
    {
        SCOPED_TRACE(how);
        ASSERT_TRUE(g->frozenColumnPane() && g->frozenColumnPane()->isVisible());
        const int h = g->viewport()->height(), rowH = g->defaultRowHeight();
        ASSERT_LT(qtyX(g), g->viewport()->width());
        int reads = 0;
        for (int top = g->rowViewportPosition(g->rowAt(0)); top < h; top += rowH) {
            for (int y : {top + 1, top + rowH - 2}) {
                if (y < 0 || y >= h) continue;
                const auto code = GridCellAt(*g, inView(g, codeX(g), y));
                const auto qty = GridCellAt(*g, inView(g, qtyX(g), y));
                ASSERT_EQ(code.first, Code) << y;
                ASSERT_EQ(qty.first, Qty) << y;
                ASSERT_EQ(code.second, qty.second) << y;
                const QString q = g->cell(Qty, qty.second);
                if (!q.isEmpty()) {
                    ASSERT_EQ(g->cell(Code, code.second), codeOf(q.toInt())) << y;
                    ++reads;
                }
            }
        }
        EXPECT_GE(reads, minReads);
        if (currentInView) {
            const QRect cur = g->visualRect(g->currentIndex());
            EXPECT_GE(cur.top(), 0);
            EXPECT_LE(cur.bottom(), h);
        }
    }

    // The wheel over both panes, the scroll bar's groove clicked and its
    // handle dragged, Ctrl+End, Up thirty times, Page Up, and down again.
    static void scrollEveryWay(plat::StringGrid* g, int lastLine)
    {
        QScrollBar* bar = g->verticalScrollBar();
        const int mid = g->viewport()->height() / 2;
        bar->setValue(0);
        wheel(g, inView(g, qtyX(g), mid), -1);
        EXPECT_GE(bar->value(), g->defaultRowHeight());
        EXPECT_EQ(bar->value() % g->defaultRowHeight(), 0);
        for (int i = 0; i < 6; ++i)
            wheel(g, inView(g, qtyX(g), mid), -1);
        expectInStep(g, "wheel over the quantities", false);
        wheel(g, inView(g, codeX(g), mid), -3);
        expectInStep(g, "wheel over the codes", false);
        wheel(g, inView(g, codeX(g), mid), 2);
        expectInStep(g, "wheel up", false);

        const int before = bar->value();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - bar->width() - 3));
        EXPECT_GT(bar->value(), before);
        expectInStep(g, "scroll bar page", false);
        bar->setValue(0);
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->width() + 6));
        QTest::mouseMove(bar, QPoint(bar->width() / 2, bar->height() / 2));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
        EXPECT_GT(bar->value(), bar->maximum() / 4);
        expectInStep(g, "scroll bar dragged", false);

        g->setFocus();
        key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(g->currentRow(), g->rowCount() - 1);
        expectInStep(g, "Ctrl+End");
        const int from = g->currentRow();
        for (int i = 1; i <= 30; ++i) {
            key(Qt::Key_Up);
            ASSERT_EQ(g->currentRow(), from - i);
            ASSERT_GE(g->visualRect(g->currentIndex()).top(), 0) << i;
        }
        expectInStep(g, "Up thirty times");
        key(Qt::Key_PageUp);
        expectInStep(g, "Page Up");
        for (int i = 0; i < 40 && g->currentRow() < lastLine; ++i) {
            key(Qt::Key_Down);
            ASSERT_LE(g->visualRect(g->currentIndex()).bottom(), g->viewport()->height()) << i;
        }
        expectInStep(g, "Down");
    }

    void typeSeventyLines(TGoodsBillFrm* w)
    {
        constexpr int kLines = 70;
        EXPECT_EQ(w->parentWidget(), main);
        fillHead(w);
        plat::StringGrid* g = w->sg;
        g->setFocus();
        g->setCurrentCell(Code, 1);
        for (int r = 1; r <= kLines; ++r) {
            SCOPED_TRACE(r);
            ASSERT_NO_FATAL_FAILURE(keys(codeOf(r)));
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return)); // the picker
            // Closed, it leaves the bill on top.
            ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
            ASSERT_EQ(g->cell(Code, r), codeOf(r));
            ASSERT_EQ(g->currentCol(), Qty);
            ASSERT_NO_FATAL_FAILURE(keys(QString::number(r)));
            for (int i = 0; i < 4; ++i) // quantity, price, amount, comment
                ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
            ASSERT_EQ(g->currentRow(), r + 1);
            expectInStep(g, "typed", true, std::min(2 * r, 20));
        }
        // The picker was the bill's child each time, and the main window's
        // again afterwards.
        ASSERT_EQ(pickerParents.size(), size_t(kLines));
        for (size_t i = 0; i < pickerParents.size(); ++i) {
            EXPECT_EQ(pickerParents[i], w) << i;
            EXPECT_EQ(pickerTransients[i], w->windowHandle()) << i;
        }
        EXPECT_EQ(SelectFrm->parentWidget(), main);
        scrollEveryWay(g, kLines);
    }

    static constexpr int kGoods = 500;
    TMainFrm* main = nullptr;
    std::vector<QWidget*> pickerParents;
    std::vector<QWindow*> pickerTransients;
};

TEST_F(LongBill, SeventyTypedLinesKeepTheirGoodsBesideThem)
{
    bool ran = false;
    hooks.onWindow("TBuybillFrm", [&](QDialog* d) {
        ran = true;
        typeSeventyLines(shown(d));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(main->findChild<QWidget*>(QStringLiteral("进货单")), Qt::LeftButton);
    EXPECT_TRUE(ran);
}

TEST_F(LongBill, APostedBillOfFiveHundredLinesViewedFromTheJournal)
{
    constexpr int kLines = 500;
    {
        plat::Transaction t(db());
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, ifcheck, "
                  "total, qty, period, detailcount) values(1, 'JH-500', '11', '2024-03-05', '00001', '00001', "
                  "'00001', 1, 0, 0, 1, ?)",
                  {kLines});
        for (int r = 1; r <= kLines; ++r)
            db().exec("insert into buybill(billid, orderid, ptypeid, qty, price, total) values(1, ?, ?, ?, 1, ?)",
                      {r, QStringLiteral("%1").arg(r + 3, 5, 10, QLatin1Char('0')), r, r});
        t.commit();
    }
    QStringList path;
    QWidget* journal = nullptr;
    hooks.onWindow("TBillConfitionFrm", [&](QDialog* d) {
        path << d->objectName();
        EXPECT_EQ(d->parentWidget(), main);
        d->show();
        ShowActive(d);
        QTest::mouseClick(static_cast<TBillConfitionFrm*>(d)->BtnOK, Qt::LeftButton);
        return d->result();
    });
    hooks.onWindow("TBillListFrm", [&](QDialog* d) {
        path << d->objectName();
        EXPECT_EQ(d->parentWidget(), main);
        auto* list = static_cast<TBillListFrm*>(d);
        journal = list;
        list->show();
        ShowActive(list);
        EXPECT_EQ(list->billRows(), 1);
        QTest::mouseClick(list->sg->viewport(), Qt::LeftButton, {}, GridCellCenter(*list->sg, 2, 1));
        QTest::mouseClick(list->btnShowBill, Qt::LeftButton);
        return 0;
    });
    hooks.onWindow("TBuybillFrm", [&](QDialog* d) {
        path << d->objectName();
        EXPECT_EQ(d->parentWidget(), journal);
        TGoodsBillFrm* w = shown(d);
        plat::StringGrid* g = w->sg;
        EXPECT_EQ(g->rowCount(), kLines + 1);
        expectInStep(g, "opened");
        scrollEveryWay(g, kLines);
        return 0;
    });
    QTest::mouseClick(main->findChild<QToolButton*>(QStringLiteral("btnJylc")), Qt::LeftButton);
    EXPECT_EQ(path, (QStringList{"TBillConfitionFrm", "TBillListFrm", "TBuybillFrm"}));
}

// Lines typed through the shown picker keep every column the clerk reads
// in view at a width: the frozen code and name, 规格 and the figures.
TEST_F(LongBill, TypedLinesKeepTheirColumnsWide)
{
    bool ran = false;
    auto work = [&](TGoodsBillFrm* w) {
        fillHead(w);
        plat::StringGrid* g = w->sg;
        g->setFocus();
        g->setCurrentCell(Code, 1);
        for (int r = 1; r <= 3; ++r) {
            SCOPED_TRACE(r);
            ASSERT_EQ(g->currentCol(), Code);
            ASSERT_NO_FATAL_FAILURE(keys(codeOf(r)));
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
            ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
            ASSERT_NO_FATAL_FAILURE(keys(QStringLiteral("3")));
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
            ASSERT_NO_FATAL_FAILURE(keys(QStringLiteral("123456789012.34")));
            for (int i = 0; i < 3; ++i) // price, amount, comment
                ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
            QCoreApplication::processEvents();
            for (int c : {Code, Name, Standard, Unit, Qty, Price, Total}) {
                EXPECT_GT(g->colWidth(c), 0) << c;
                EXPECT_EQ(seenWidth(*g, c), g->colWidth(c)) << c << " scrolled " << g->horizontalScrollBar()->value();
            }
            EXPECT_EQ(cutFigures(*g), QStringList());
        }
        EXPECT_EQ(g->cell(Total, 3), "370370367037.02");
    };
    hooks.onWindow("TBuybillFrm", [&](QDialog* d) {
        ran = true;
        work(shown(d));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(main->findChild<QWidget*>(QStringLiteral("进货单")), Qt::LeftButton);
    EXPECT_TRUE(ran);
}

// A bill of 12-digit amounts reopened from the journal, posted and as a
// draft: 单价 and 金额 show whole.
TEST_F(LongBill, AReopenedBillShowsItsFiguresWhole)
{
    for (int ifcheck : {1, 0}) {
        SCOPED_TRACE(ifcheck);
        db().exec("delete from billindex");
        db().exec("delete from buybill");
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, ifcheck, "
                  "total, qty, period, detailcount) values(1, 'JH-1', '11', '2024-03-05', '00001', '00001', "
                  "'00001', ?, 987654321098.76, 9, 1, 2)",
                  {ifcheck});
        db().exec("insert into buybill(billid, orderid, ptypeid, qty, price, total) values(1, 1, '00004', 8, "
                  "123456789012.34, 987654320098.72)");
        db().exec("insert into buybill(billid, orderid, ptypeid, qty, price, total) values(1, 2, '00005', 1, "
                  "1000.04, 1000.04)");
        bool opened = false;
        hooks.onWindow("TBuybillFrm", [&](QDialog* d) {
            opened = true;
            TGoodsBillFrm* w = shown(d);
            QCoreApplication::processEvents();
            EXPECT_EQ(w->sg->cell(Price, 1), "123456789012.34");
            EXPECT_EQ(cutFigures(*w->sg), QStringList());
            w->BillMode = bfmView; // closes without the prompt
            return 0;
        });
        OpenBill("1", "11", ifcheck ? bfmView : bfmEditDraft);
        EXPECT_TRUE(opened);
    }
}

} // namespace
