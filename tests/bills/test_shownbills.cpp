// Bill windows opened as the program opens them (OpenBill, the registered
// opener, the modal window), shown at their own size on the clerk's screen
// and worked with keys and mouse: the stock label after picks and clicks,
// the editable columns in view, and the totals of loaded bills.
#include "../support/figuresfit.h"
#include "common/billtypes.h"
#include "common/billwindows.h"
#include "masterdata/selectfrm.h"
#include "moneyfixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using plat::ui::Expect;

namespace {

class ShownBill : public MoneyFixture {
protected:
    void SetUp() override
    {
        MoneyFixture::SetUp();
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
                  "'分仓', 'FC')");
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00002', '00001', 7, 8, 56)");
        // With no answer queued the picker is shown and worked as the test says.
        auto answer = hooks.windows["TSelectFrm"];
        hooks.onWindow("TSelectFrm", [this, answer](QDialog* d) {
            if (!picks.empty()) return answer(d);
            auto* f = static_cast<TSelectFrm*>(d);
            pickerCalls.push_back({f->windowTitle(), f->SelectKind, f->SelectFilter, f->SelectKtypeId});
            ShowActive(f);
            if (inPicker)
                inPicker(f);
            else
                QTest::keyClick(f->sg, Qt::Key_Return);
            return f->result();
        });
    }

    // Opens the bill through OpenBill and works it while it is shown.
    void inWindow(const QString& type, TBillFormMode mode, const QString& id,
                  const std::function<void(TBillFrame*)>& work)
    {
        const BillTypeInfo* t = FindBillType(type);
        ASSERT_NE(t, nullptr);
        bool opened = false;
        hooks.onWindow(QString::fromLatin1(t->window), [&](QDialog* d) {
            opened = true;
            ShowActive(d);
            work(static_cast<TBillFrame*>(d));
            return int(QDialog::Rejected);
        });
        OpenBill(id, type, mode);
        EXPECT_TRUE(opened);
    }

    // Keys to the focused widget of the active window.
    static void keys(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), k, m); }

    // The row of the shown picker whose code is `code`.
    static int pickerRow(TSelectFrm* f, const QString& code)
    {
        for (int r = 1; r < f->sg->rowCount(); ++r)
            if (f->sg->cell(1, r) == code) return r;
        ADD_FAILURE() << "the picker lists no " << code.toStdString();
        return 1;
    }

    // Clicks (or double-clicks) the cell where the clerk sees it: a frozen
    // column in its own pane.
    static void clickSeen(plat::StringGrid* g, int col, int row, bool twice = false)
    {
        if (twice)
            DoubleClickCell(*g, col, row);
        else
            ClickCell(*g, col, row);
    }

    std::function<void(TSelectFrm*)> inPicker;
};

// How the goods is picked: its code typed (or typed after F2) and Enter in
// the picker, its row clicked and "选中&S" clicked, or double-clicks on the
// bill's code cell and on the picker's row.
enum class PickBy { TypedEnter, F2Enter, TypedButton, DoubleClicks };

} // namespace

// After a pick the label shows the stock in the bill's warehouse, whichever
// way the goods was picked; nothing for goods that has no stock there.
TEST_F(ShownBill, StockLabelAfterEachKindOfPick)
{
    const struct {
        const char* type;
        PickBy by;
        const char* code;
        const char* shown;
    } cases[] = {
        {"11", PickBy::TypedEnter, "G1", "100"}, {"11", PickBy::F2Enter, "G1", "100"},
        {"11", PickBy::TypedButton, "G2", "50"},   {"11", PickBy::DoubleClicks, "G1", "100"},
        {"11", PickBy::TypedEnter, "G3", ""},    {"21", PickBy::TypedEnter, "G1", "100"},
        {"21", PickBy::DoubleClicks, "G2", "50"}, {"31", PickBy::TypedEnter, "G1", "100"},
        {"33", PickBy::DoubleClicks, "G1", "100"}, {"35", PickBy::TypedEnter, "G2", "50"},
        {"37", PickBy::TypedEnter, "G1", "100"}, {"38", PickBy::TypedEnter, "G1", "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.code + " by " + std::to_string(int(c.by)));
        const QString code = QString::fromLatin1(c.code);
        inWindow(QString::fromLatin1(c.type), bfmNew, QString(), [&](TBillFrame* b) {
            auto* w = static_cast<TGoodsBillFrm*>(b);
            if (w->EdtBtype) pick(w, w->EdtBtype, "00001");
            pick(w, w->edtktype, "00001");
            if (w->EdtKtype) pick(w, w->EdtKtype, "00002");
            plat::StringGrid* g = w->sg;
            g->setFocus();
            g->setCurrentCell(goodscol::Code, 1);
            inPicker = nullptr;
            pickerCalls.clear();
            switch (c.by) {
            case PickBy::TypedEnter:
                keys(code);
                key(Qt::Key_Return);
                break;
            case PickBy::F2Enter:
                key(Qt::Key_F2);
                keys(code);
                key(Qt::Key_Return);
                break;
            case PickBy::TypedButton:
                inPicker = [&](TSelectFrm* f) {
                    clickSeen(f->sg, 2, pickerRow(f, code));
                    QTest::mouseClick(f->BtnSelect, Qt::LeftButton);
                };
                keys(code);
                key(Qt::Key_Return);
                break;
            case PickBy::DoubleClicks:
                inPicker = [&](TSelectFrm* f) { DoubleClickCell(*f->sg, 2, pickerRow(f, code)); };
                clickSeen(g, goodscol::Code, 1, true);
                break;
            }
            ShowActive(w);
            ASSERT_EQ(pickerCalls.size(), 1u);
            pickerCalls.clear();
            EXPECT_EQ(g->cell(goodscol::Code, 1), code);
            EXPECT_EQ(w->labrealqty->text(), QString::fromLatin1(c.shown));
            EXPECT_TRUE(w->labrealqty->isVisible());
            w->BillMode = bfmView; // closes without the prompt
        });
    }
}

namespace {

// Whether the cell lies whole in the grid's view, clear of its frozen
// columns (a frozen column is looked for in its own pane).
bool cellInView(plat::StringGrid* g, int col, int row)
{
    QTableView* pane = g->frozenColumnPane();
    const bool frozen = pane && pane->isVisible() && col - g->fixedCols() < g->frozenColCount();
    QTableView* v = frozen ? pane : g;
    const QRect r = v->visualRect(v->model()->index(row - g->fixedRows(), col - g->fixedCols()));
    if (!r.isValid() || !v->viewport()->rect().contains(r)) return false;
    if (frozen || !pane || !pane->isVisible()) return true;
    return !pane->geometry().intersects(r.translated(g->viewport()->pos()));
}

// Whether the widget lies whole on the screen of its window.
bool onScreen(QWidget* w)
{
    const QRect screen = w->window()->screen()->availableGeometry();
    return screen.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

// The partner picker opened from a bill's "…" shows 12-digit balances whole.
TEST_F(ShownBill, PickerBalancesShowWhole)
{
    db().exec("update b_btype set aptotal=123456789012.34, artotal=-987654321098.76 where typeid='00001'");
    state->SysShowArAp = true;
    inWindow(QStringLiteral("21"), bfmNew, QString(), [&](TBillFrame* w) {
        bool picked = false;
        inPicker = [&](TSelectFrm* f) {
            QCoreApplication::processEvents();
            const int row = pickerRow(f, QStringLiteral("S1"));
            EXPECT_EQ(f->sg->cell(3, row), "-987654321098.76");
            EXPECT_GT(f->sg->colWidth(3), 0);
            EXPECT_GT(f->sg->colWidth(4), 0);
            EXPECT_EQ(cutFigures(*f->sg), QStringList());
            ClickCell(*f->sg, 2, row);
            key(Qt::Key_Return);
            picked = true;
        };
        QTest::mouseClick(w->SbBtype, Qt::LeftButton);
        EXPECT_TRUE(picked);
        w->BillMode = bfmView;
    });
}

} // namespace

// At its own size every bill window lies on the screen, and every column a
// clerk types into shows or comes into view as the cursor moves to it.
TEST_F(ShownBill, EditableColumnsInViewAtTheWindowsOwnSize)
{
    for (const BillTypeInfo& t : BillTypes()) {
        const QString type = QString::fromLatin1(t.code);
        SCOPED_TRACE(t.code);
        inWindow(type, bfmNew, QString(), [&](TBillFrame* w) {
            EXPECT_TRUE(onScreen(w));
            std::vector<plat::StringGrid*> grids{w->sg};
            if (auto* s = w->findChild<plat::StringGrid*>(QStringLiteral("sg1"))) grids.push_back(s);
            for (plat::StringGrid* g : grids) {
                SCOPED_TRACE(g->objectName().toStdString());
                EXPECT_TRUE(onScreen(g));
                g->setFocus();
                g->setCurrentCell(1, 1);
                for (int col = 1; col < g->colCount(); ++col) {
                    if (g->colWidth(col) == 0 || !g->isCellEditable(col, 1)) continue;
                    if (cellInView(g, col, 1)) continue;
                    // Out of view: the arrow keys bring it in.
                    g->setCurrentCell(1, 1);
                    for (int guard = 0; g->currentCol() < col && guard < 40; ++guard)
                        key(Qt::Key_Right);
                    ASSERT_EQ(g->currentCol(), col);
                    EXPECT_TRUE(cellInView(g, col, 1)) << "column " << col;
                }
            }
            w->BillMode = bfmView;
        });
    }
}

// The payment's and the receipt's allocations show where the automatic
// allocation writes them, beside long codes and summaries.
TEST_F(ShownBill, AllocationsShowAtTheWindowsOwnSize)
{
    const QString summary = QString(30, QChar(0x6587)); // 30 characters
    for (const char* type : {"13", "23"}) {
        SCOPED_TRACE(type);
        const bool pay = QLatin1String(type) == QLatin1String("13");
        const char* billed = pay ? "11" : "21";
        const char* partner = pay ? "00001" : "00002";
        for (int id : {pay ? 5 : 7, pay ? 6 : 8}) {
            postedBill(id, billed, "2024-02-10", 100 + id, partner);
            db().exec("update billindex set billcode=?, summary=? where billid=?",
                      {QStringLiteral("JH-2024-02-10-00000%1").arg(id), summary, id});
        }
        inWindow(QString::fromLatin1(type), bfmNew, QString(), [&](TBillFrame* b) {
            auto* w = static_cast<TSettleBillFrm*>(b);
            pickField(w, w->EdtBtype, QString::fromLatin1(partner));
            pickField(w, w->EdtEtype, QStringLiteral("00001"));
            line(w, 1, kBank, QStringLiteral("150"));
            QTest::mouseClick(w->BtnAutoAllot, Qt::LeftButton);
            EXPECT_TRUE(onScreen(w));
            plat::StringGrid* g = w->sg1;
            EXPECT_EQ(g->cell(settlecol::Allot, 1), pay ? "105" : "107");
            EXPECT_EQ(g->cell(settlecol::Allot, 2), pay ? "45" : "43");
            for (int row : {1, 2}) {
                EXPECT_TRUE(cellInView(g, settlecol::Allot, row)) << row;
                EXPECT_TRUE(cellInView(g, settlecol::Summary, row)) << row;
            }
            EXPECT_TRUE(onScreen(g));
            w->BillMode = bfmView;
        });
    }
}

// Clicking a row shows its stock; a saved bill starts the next at "0"; a
// loaded bill shows the stock of all warehouses of its current row, and
// nothing where its window loads no stock.
TEST_F(ShownBill, StockLabelOnClicksSavesAndLoads)
{
    for (const char* type : {"11", "35"}) {
        SCOPED_TRACE(type);
        inWindow(QString::fromLatin1(type), bfmNew, QString(), [&](TBillFrame* b) {
            auto* w = static_cast<TGoodsBillFrm*>(b);
            pick(w, w->EdtBtype, "00001");
            pick(w, w->EdtEtype, "00001");
            pick(w, w->edtktype, "00001");
            plat::StringGrid* g = w->sg;
            g->setFocus();
            g->setCurrentCell(goodscol::Code, 1);
            for (const char* code : {"G1", "G2"}) {
                keys(QString::fromLatin1(code));
                key(Qt::Key_Return);
                ShowActive(w); // back from the picker
                keys("2");
                key(Qt::Key_Return);
                while (g->currentCol() != goodscol::Code)
                    key(Qt::Key_Return);
            }
            EXPECT_EQ(g->cell(goodscol::Id, 2), "00002");
            clickSeen(g, goodscol::Qty, 1);
            EXPECT_EQ(w->labrealqty->text(), "100");
            clickSeen(g, goodscol::Name, 2);
            EXPECT_EQ(w->labrealqty->text(), "50");
            clickSeen(g, goodscol::Comment, 1);
            EXPECT_EQ(w->labrealqty->text(), "100");
            hooks.expect(Expect::notice("单据保存成功！"));
            key(Qt::Key_F7);
            ASSERT_TRUE(hooks.verify());
            EXPECT_EQ(w->labrealqty->text(), "0");
            EXPECT_EQ(g->cell(goodscol::Id, 1), "");
            w->BillMode = bfmView;
        });
        const QString id = db().scalar("select max(billid) from billindex").toString();
        const bool stock = QLatin1String(type) == QLatin1String("11");
        for (TBillFormMode mode : {bfmEditDraft, bfmView}) {
            SCOPED_TRACE(int(mode));
            inWindow(QString::fromLatin1(type), mode, id, [&](TBillFrame* b) {
                auto* w = static_cast<TGoodsBillFrm*>(b);
                // The current row's from the start.
                EXPECT_EQ(w->labrealqty->text(), stock ? "107" : "");
                clickSeen(w->sg, goodscol::Code, 2);
                EXPECT_EQ(w->labrealqty->text(), stock ? "50" : "");
                clickSeen(w->sg, goodscol::Qty, 1);
                EXPECT_EQ(w->labrealqty->text(), stock ? "107" : "");
                w->BillMode = bfmView;
            });
        }
    }
}

// A partner picked on the shown window fills its labels and lists with long
// texts (a 30-character name, listed with its opening balance, 12-digit
// balances): the window keeps its size and its "…" buttons stay where they
// were, so the next click on one lands on it.
TEST_F(ShownBill, LongPickedTextsKeepTheWindowsSize)
{
    const QString name = QString(30, QChar(0x6587));
    db().exec("update b_btype set fullname=?, aptotal=123456789012.34, artotal=123456789012.34, "
              "aptotalini=123456789012.34, artotalini=123456789012.34 where typeid='00001'",
              {name});
    for (const BillTypeInfo& t : BillTypes()) {
        const QString type = QString::fromLatin1(t.code);
        SCOPED_TRACE(t.code);
        inWindow(type, bfmNew, QString(), [&](TBillFrame* w) {
            w->BillMode = bfmView; // closes without the prompt
            if (!w->EdtBtype || !w->SbEtype) return;
            w->BillMode = bfmNew;
            const QSize size = w->size();
            std::vector<std::pair<QToolButton*, QRect>> buttons;
            for (QToolButton* b : w->findChildren<QToolButton*>())
                if (b->isVisible()) buttons.emplace_back(b, QRect(b->mapTo(w, QPoint(0, 0)), b->size()));
            inPicker = [&](TSelectFrm* f) {
                ClickCell(*f->sg, 2, pickerRow(f, QStringLiteral("S1")));
                key(Qt::Key_Return);
            };
            QTest::mouseClick(w->SbBtype, Qt::LeftButton);
            ShowActive(w);
            ASSERT_EQ(w->BtypeId, "00001");
            EXPECT_EQ(w->size(), size);
            for (const auto& [b, r] : buttons)
                EXPECT_EQ(QRect(b->mapTo(w, QPoint(0, 0)), b->size()), r) << b->objectName().toStdString();
            // The employee's "…" is where the clerk saw it.
            const QPoint at = QRect(w->SbEtype->mapTo(w, QPoint(0, 0)), w->SbEtype->size()).center();
            ASSERT_EQ(w->childAt(at), w->SbEtype);
            inPicker = [&](TSelectFrm* f) {
                ClickCell(*f->sg, 2, pickerRow(f, QStringLiteral("E1")));
                key(Qt::Key_Return);
            };
            QTest::mouseClick(w->childAt(at), Qt::LeftButton);
            ShowActive(w);
            EXPECT_EQ(w->EtypeId, "00001");
            EXPECT_EQ(w->size(), size);
            w->BillMode = bfmView;
        });
    }
}
