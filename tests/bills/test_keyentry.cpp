// Bills entered from the keyboard on shown windows: a typed code reaches the
// picker, Enter in the picker takes the line, typed quantities and prices
// replace the cells, and F6/F7 save what an open cell editor holds.
#include "../support/exactsum.h"
#include "../support/figuresfit.h"
#include "common/amounts.h"
#include "masterdata/selectfrm.h"
#include "moneyfixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTableView>
#include <QScrollBar>
#include <utility>

using plat::ui::Expect;

namespace {

class KeyEntry : public MoneyFixture {
protected:
    void SetUp() override
    {
        MoneyFixture::SetUp();
        // With no answer queued, the picker is shown and Enter takes its
        // current row; with pickCode set, the arrow keys first go to the row
        // of that code.
        auto browse = hooks.windows["TSelectFrm"];
        hooks.onWindow("TSelectFrm", [this, browse](QDialog* d) {
            if (!picks.empty()) return browse(d);
            auto* f = static_cast<TSelectFrm*>(d);
            pickerCalls.push_back({f->windowTitle(), f->SelectKind, f->SelectFilter, f->SelectKtypeId});
            f->show();
            f->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(f));
            if (const QString code = std::exchange(pickCode, QString()); !code.isEmpty()) {
                int row = -1;
                for (int r = 1; r < f->sg->rowCount(); ++r)
                    if (f->sg->cell(1, r) == code) row = r;
                EXPECT_GT(row, 0) << "the picker lists no " << code.toStdString();
                for (int i = 0; row > 0 && f->sg->currentRow() != row && i < f->sg->rowCount(); ++i)
                    QTest::keyClick(f->sg, f->sg->currentRow() < row ? Qt::Key_Down : Qt::Key_Up);
                EXPECT_EQ(f->sg->currentRow(), row);
            }
            QTest::keyClick(f->sg, Qt::Key_Return);
            return f->result();
        });
    }
    void showBill(QWidget* w)
    {
        w->resize(1100, 640);
        w->show();
        active(w);
    }
    void active(QWidget* w)
    {
        if (QApplication::activeWindow() == w) return;
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Keys to the focused widget of the bill window.
    void keys(QWidget* w, const QString& text)
    {
        active(w);
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    void key(QWidget* w, Qt::Key k)
    {
        active(w);
        QTest::keyClick(QApplication::focusWidget(), k);
    }
    void toCell(plat::StringGrid* g, int col, int row)
    {
        g->setFocus();
        g->setCurrentCell(col, row);
    }
    double stored(const QString& table, const char* column, int order = 1)
    {
        return db()
            .scalar(QStringLiteral("select %1 from %2 where billid=(select max(billid) from billindex) "
                                   "and orderid=?")
                        .arg(QLatin1String(column), table),
                    {order})
            .toDouble();
    }
    QString storedText(const QString& table, const char* column, int order = 1)
    {
        return db()
            .scalar(QStringLiteral("select %1 from %2 where billid=(select max(billid) from billindex) "
                                   "and orderid=?")
                        .arg(QLatin1String(column), table),
                    {order})
            .toString();
    }
    // The code the next shown picker is walked to; empty: its current row.
    QString pickCode;
};

} // namespace

TEST_F(KeyEntry, GoodsLineTypedInEveryMould)
{
    db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
              "'分仓', 'FC')");
    for (const char* type : {"11", "12", "21", "22", "31", "32", "33", "34", "35", "36", "37", "38"}) {
        SCOPED_TRACE(type);
        auto w = open(QString::fromLatin1(type));
        showBill(w.get());
        fillAnyHead(w.get());
        plat::StringGrid* g = w->sg;
        toCell(g, goodscol::Code, 1);
        pickerCalls.clear();
        keys(w.get(), "G2");
        key(w.get(), Qt::Key_Return);
        ASSERT_EQ(pickerCalls.size(), 1u);
        EXPECT_EQ(pickerCalls[0].filter, "G2");
        EXPECT_EQ(g->cell(goodscol::Id, 1), "00002");
        EXPECT_EQ(g->currentCol(), goodscol::Qty);
        keys(w.get(), "5");
        key(w.get(), Qt::Key_Return);
        EXPECT_EQ(g->cell(goodscol::Qty, 1), "5");
        // Where Enter led to a price, it is overtyped.
        const int priceCol = g->currentCol();
        const bool priced = priceCol == goodscol::Price || priceCol == goodscol::NewPrice;
        if (priced) {
            keys(w.get(), "1.4");
            key(w.get(), Qt::Key_Return);
            EXPECT_DOUBLE_EQ(g->cell(priceCol, 1).toDouble(), 1.4);
        }
        if (w->sg1) { // the product side of the production bill
            toCell(w->sg1, goodscol::Code, 1);
            keys(w.get(), "G3");
            key(w.get(), Qt::Key_Return);
            EXPECT_EQ(w->sg1->cell(goodscol::Id, 1), "00003");
            keys(w.get(), "2");
            key(w.get(), Qt::Key_Return);
            keys(w.get(), "3.5");
            key(w.get(), Qt::Key_Return);
            EXPECT_DOUBLE_EQ(w->sg1->cell(goodscol::Price, 1).toDouble(), 3.5);
        }
        hooks.expect(Expect::notice("单据保存成功！"));
        key(w.get(), Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        const QString table = DetailTableOf(w->Desc());
        EXPECT_DOUBLE_EQ(stored(table, "qty"), 5);
        if (priced && priceCol == goodscol::Price) {
            EXPECT_DOUBLE_EQ(stored(table, "price"), 1.4);
            EXPECT_NEAR(std::abs(stored(table, "total")), 7, 1e-9);
        }
    }
}

TEST_F(KeyEntry, ShortcutsSaveWhatAnOpenEditorHolds)
{
    const struct {
        int col;
        const char* typed;
        const char* column;
        double qty, price, total;
        const char* comment;
    } cells[] = {
        {goodscol::Qty, "5", "qty", 5, 2.5, 12.5, ""},
        {goodscol::Price, "1.4", "price", 3, 1.4, 4.2, ""},
        {goodscol::Total, "9", "total", 3, 3, 9, ""},
        {goodscol::Comment, "abc", "comment", 3, 2.5, 7.5, "abc"},
    };
    for (Qt::Key shortcut : {Qt::Key_F7, Qt::Key_F6}) {
        for (const auto& c : cells) {
            SCOPED_TRACE(std::string(c.column) + (shortcut == Qt::Key_F7 ? " F7" : " F6"));
            auto w = open("11");
            showBill(w.get());
            fillHead(w.get());
            plat::StringGrid* g = w->sg;
            toCell(g, goodscol::Code, 1);
            keys(w.get(), "G2");
            key(w.get(), Qt::Key_Return);
            keys(w.get(), "3");
            key(w.get(), Qt::Key_Return);
            keys(w.get(), "2.5");
            key(w.get(), Qt::Key_Return);
            // The cell is overtyped and the window's key pressed with its editor open.
            toCell(g, c.col, 1);
            keys(w.get(), QString::fromLatin1(c.typed));
            ASSERT_NE(g->cellEditor(), nullptr);
            hooks.expect(Expect::notice(shortcut == Qt::Key_F7 ? "单据保存成功！" : "单据审核过账成功！"));
            key(w.get(), shortcut);
            ASSERT_TRUE(hooks.verify());
            EXPECT_DOUBLE_EQ(stored("buybill", "qty"), c.qty);
            EXPECT_DOUBLE_EQ(stored("buybill", "price"), c.price);
            EXPECT_DOUBLE_EQ(stored("buybill", "total"), c.total);
            EXPECT_EQ(storedText("buybill", "comment"), c.comment);
            w->close();
        }
    }
}

TEST_F(KeyEntry, MoneyLineTypedAndSavedFromOpenEditors)
{
    const QString code = db().scalar("select usercode from b_atype where typeid=?", {kDiscount}).toString();
    const struct {
        Qt::Key shortcut;
        bool commentOpen;
    } cases[] = {{Qt::Key_F7, false}, {Qt::Key_F7, true}, {Qt::Key_F6, false}, {Qt::Key_F6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commentOpen ? "comment open" : "amount open");
        auto w = openMoney("42");
        showBill(w.get());
        head(w.get());
        plat::StringGrid* g = w->sg;
        toCell(g, moneycol::Code, 1);
        pickerCalls.clear();
        keys(w.get(), code);
        key(w.get(), Qt::Key_Return);
        ASSERT_EQ(pickerCalls.size(), 1u);
        EXPECT_EQ(pickerCalls[0].filter, code);
        EXPECT_EQ(g->cell(moneycol::Id, 1), kDiscount);
        EXPECT_EQ(g->currentCol(), moneycol::Amount);
        keys(w.get(), "10.5");
        if (c.commentOpen) {
            key(w.get(), Qt::Key_Return);
            EXPECT_EQ(g->currentCol(), moneycol::Comment);
            keys(w.get(), "note");
        }
        hooks.expect(Expect::notice(c.shortcut == Qt::Key_F7 ? "单据保存成功！" : "单据审核过账成功！"));
        key(w.get(), c.shortcut);
        ASSERT_TRUE(hooks.verify());
        EXPECT_DOUBLE_EQ(stored("expensebill", "total"), 10.5);
        EXPECT_EQ(storedText("expensebill", "comment"), c.commentOpen ? "note" : "");
    }
}

TEST_F(KeyEntry, OvertypedPresetPriceKeepsAmountInStep)
{
    // The preset price 12 of G1, overtyped with 9.5 after the quantity.
    auto w = open("21");
    showBill(w.get());
    pick(w.get(), w->EdtBtype, "00002");
    pick(w.get(), w->EdtEtype, "00001");
    pick(w.get(), w->edtktype, "00001");
    plat::StringGrid* g = w->sg;
    toCell(g, goodscol::Code, 1);
    keys(w.get(), "G1");
    key(w.get(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(g->cell(goodscol::Price, 1).toDouble(), 12);
    keys(w.get(), "2");
    key(w.get(), Qt::Key_Return);
    ASSERT_EQ(g->currentCol(), goodscol::Price);
    keys(w.get(), "9.5");
    key(w.get(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(g->cell(goodscol::Price, 1).toDouble(), 9.5);
    EXPECT_DOUBLE_EQ(g->cell(goodscol::Total, 1).toDouble(), 19);
    EXPECT_EQ(w->totalsum->text(), "19");
}

namespace {

// The object names Tab reaches, from the focused first field round to it
// again; a grid that takes typing is left with Ctrl+Tab.
QStringList tabWalk(QWidget* w, int steps, bool back = false)
{
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        Qt::KeyboardModifiers m = back ? Qt::ShiftModifier : Qt::NoModifier;
        if (auto* g = qobject_cast<plat::StringGrid*>(QApplication::focusWidget()); g && g->isEditable())
            m |= Qt::ControlModifier;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, m);
        QWidget* f = QApplication::focusWidget();
        // A cell editor stands for its grid.
        while (f && f != w && !f->objectName().startsWith(QLatin1String("sg")) && f->objectName().isEmpty())
            f = f->parentWidget();
        names << (f ? f->objectName() : QStringLiteral("(none)"));
    }
    return names;
}

} // namespace

TEST_F(KeyEntry, TabWalksEveryMouldInTheFieldOrder)
{
    state->SysModifyBilldate = true;
    const QString code = QStringLiteral("EdtSummary EdtComment EdtBillcode billdate ");
    const QString buttons = QStringLiteral(" BtnAuditing BtnSaveDft BtnPrint btn1");
    const struct {
        const char* type;
        const char* head;
        const char* body;
    } moulds[] = {
        {"11", "EdtBtype EdtEtype edtktype EdtEtype2", "sg EdtBank EdtPayMoney"},
        {"12", "EdtBtype EdtEtype edtktype EdtEtype2", "sg EdtBank EdtPayMoney"},
        {"21", "EdtBtype EdtEtype edtktype EdtEtype2", "sg EdtBank EdtPayMoney"},
        {"22", "EdtBtype EdtEtype edtktype EdtEtype2", "sg EdtBank EdtPayMoney"},
        {"31", "EdtOutKtype EdtEtype EdtEtype2", "sg"},
        {"32", "EdtOutKtype EdtEtype EdtEtype2", "sg"},
        {"33", "EdtOutKtype EdtEtype EdtKtype EdtEtype2", "sg"},
        {"34", "EdtOutKtype EdtEtype EdtKtype EdtEtype2", "sg"},
        {"35", "EdtBtype EdtEtype edtktype EdtEtype2", "sg"},
        {"36", "EdtBtype EdtEtype edtktype EdtEtype2", "sg"},
        {"37", "EdtEtype EdtKtype", "sg"},
        {"38", "EdtOutKtype EdtEtype EdtKtype EdtEtype2", "sg sg1"},
        {"13", "EdtBtype EdtEtype EdtEtype2", "sg sg1 BtnAutoAllot"},
        {"23", "EdtBtype EdtEtype EdtEtype2", "sg1 sg BtnAutoAllot"},
        {"41", "EdtEtype EdtEtype2", "sg"},
        {"42", "EdtBtype EdtEtype EdtEtype2", "sg EdtBank EdtPayMoney"},
        {"43", "EdtEtype EdtEtype2", "sg EdtBank EdtPayMoney"},
        {"44", "EdtBtype EdtEtype EdtEtype2", "sg EdtBank EdtPayMoney"},
        {"46", "EdtEtype EdtEtype2", "sg"},
        {"52", "EdtBtype EdtEtype EdtEtype2", "sg"}, // printing waits for a saved bill
        {"55", "EdtEtype EdtEtype2", "sg EdtBank EdtPayMoney"},
        {"57", "EdtBtype EdtEtype EdtEtype2", "sg EdtBank EdtPayMoney"},
        {"59", "EdtEtype EdtEtype2", "sg"},
    };
    for (const auto& m : moulds) {
        SCOPED_TRACE(m.type);
        const QString type = QString::fromLatin1(m.type);
        std::unique_ptr<TBillFrame> w;
        if (FindGoodsBillDesc(type))
            w = open(type);
        else
            w = openMoney(type);
        w->show();
        active(w.get());
        QString all = QString::fromLatin1(m.head) + QLatin1Char(' ') + code + QString::fromLatin1(m.body) + buttons;
        if (type == QLatin1String("52")) all.remove(QStringLiteral(" BtnPrint"));
        const QStringList expected = all.split(QLatin1Char(' '));
        QWidget* first = w->findChild<QWidget*>(expected.first());
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::MouseFocusReason);
        QStringList forward = tabWalk(w.get(), int(expected.size()));
        EXPECT_EQ(forward.join(' '), (expected.mid(1) + expected.mid(0, 1)).join(' '));
        // Shift+Tab walks back the same way.
        QStringList back = tabWalk(w.get(), int(expected.size()), true);
        QStringList reversed;
        for (qsizetype i = expected.size() - 1; i >= 0; --i)
            reversed << expected[i];
        EXPECT_EQ(back.join(' '), reversed.join(' '));
        w->close();
    }
}

// Tab in a bill grid goes from cell to cell that takes typing, the cost
// adjustment's too, past the columns a user cannot edit; Ctrl+Tab goes on to
// the next field.
TEST_F(KeyEntry, TabMovesBetweenTheCellsThatTakeTyping)
{
    const struct {
        const char* type;
        int afterQty;        // the cell Tab leads to from the quantity
        const char* amount;  // what 41 typed there gives
        int amountCol;
        const char* next;    // the field Ctrl+Tab leads to
    } cases[] = {
        {"11", goodscol::Price, "205", goodscol::Total, "EdtBank"},
        {"37", goodscol::NewPrice, "205", goodscol::NewTotal, "BtnAuditing"},
        {"32", goodscol::Comment, nullptr, 0, "BtnAuditing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto w = open(QString::fromLatin1(c.type));
        w->resize(1280, 800);
        w->show();
        active(w.get());
        fillAnyHead(w.get());
        plat::StringGrid* g = w->sg;
        toCell(g, goodscol::Code, 1);
        keys(w.get(), "G1");
        key(w.get(), Qt::Key_Return);
        ASSERT_EQ(g->currentCol(), goodscol::Qty);
        keys(w.get(), "5");
        const size_t modals = hooks.modalsShown.size();
        key(w.get(), Qt::Key_Tab);
        EXPECT_EQ(g->cell(goodscol::Qty, 1), "5");
        EXPECT_EQ(g->currentCol(), c.afterQty);
        EXPECT_EQ(g->currentRow(), 1);
        EXPECT_TRUE(g->cellEditor()) << "the next cell opens for typing";
        if (c.amount) {
            keys(w.get(), "41");
            key(w.get(), Qt::Key_Tab);
            EXPECT_EQ(g->cell(c.afterQty, 1), "41");
            EXPECT_EQ(g->cell(c.amountCol, 1), c.amount);
            // On to the line comment, Enter there: still the grid, no window opened.
            key(w.get(), Qt::Key_Tab);
            EXPECT_EQ(g->currentCol(), goodscol::Comment);
            keys(w.get(), "x");
            key(w.get(), Qt::Key_Return);
            EXPECT_EQ(g->cell(goodscol::Comment, 1), "x");
            EXPECT_EQ(hooks.modalsShown.size(), modals);
            EXPECT_TRUE(g->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == g);
            // Shift+Tab walks back over the cells that take typing.
            g->setCurrentCell(goodscol::Comment, 1);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_EQ(g->currentCol(), c.amountCol);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.next);
        EXPECT_FALSE(g->cellEditor());
        w->BillMode = bfmView;
        w->close();
    }
}

// One Tab is one move in a bill grid, a cell editor open or not: from the
// line comment on to the next line's code, a row added at the last line as
// Enter adds one, and from a line without goods out of the grid, so a code
// typed next never lands in the comment and no Tab walks the empty rows.
TEST_F(KeyEntry, OneTabIsOneMoveAlongTheLinesAndOutFromAnEmptyOne)
{
    auto w = open(QStringLiteral("11"));
    w->resize(1280, 800);
    w->show();
    active(w.get());
    fillAnyHead(w.get());
    plat::StringGrid* g = w->sg;
    g->setRowCount(2); // one line: the last
    toCell(g, goodscol::Code, 1);
    keys(w.get(), "G1");
    key(w.get(), Qt::Key_Return);
    ASSERT_EQ(g->currentCol(), goodscol::Qty);
    keys(w.get(), "5");
    for (int i = 0; i < 3; ++i)
        key(w.get(), Qt::Key_Tab);
    ASSERT_EQ(g->currentCol(), goodscol::Comment);
    ASSERT_TRUE(g->cellEditor());
    keys(w.get(), "x");
    key(w.get(), Qt::Key_Tab);
    EXPECT_EQ(g->cell(goodscol::Comment, 1), "x");
    EXPECT_EQ(g->rowCount(), 3);
    EXPECT_EQ(g->currentRow(), 2);
    EXPECT_EQ(g->currentCol(), goodscol::Code);
    EXPECT_FALSE(g->cellEditor());
    EXPECT_EQ(g->cell(0, 2), "2");
    // A code typed now goes to the new line.
    keys(w.get(), "G");
    EXPECT_EQ(g->cell(goodscol::Comment, 1), "x");
    // From the line without goods, one Tab leaves the grid.
    key(w.get(), Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "EdtBank");
    // An empty bill: into the grid and out again with one Tab each.
    auto fresh = open(QStringLiteral("11"));
    fresh->resize(1280, 800);
    fresh->show();
    active(fresh.get());
    fresh->EdtComment->setFocus();
    for (int i = 0; i < 3 && QApplication::focusWidget() != fresh->sg; ++i)
        key(fresh.get(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), fresh->sg);
    key(fresh.get(), Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "EdtBank");
    fresh->BillMode = bfmView;
    fresh->close();
    w->BillMode = bfmView;
    w->close();
}

TEST_F(KeyEntry, ADateTypedAfterAClickOrTabIsTheBillDate)
{
    state->SysModifyBilldate = true;
    for (bool click : {true, false})
        for (const char* typed : {"20261211", "2026-12-11"}) {
            SCOPED_TRACE(std::string(typed) + (click ? " click" : " tab"));
            auto w = open("11");
            w->show();
            active(w.get());
            fillHead(w.get());
            addLine(w.get(), 1, "00001", "2", "8");
            if (click) {
                QTest::mouseClick(w->billdate, Qt::LeftButton, {}, QPoint(w->billdate->width() / 2, 5));
            } else {
                w->EdtComment->setFocus();
                key(w.get(), Qt::Key_Tab);
                key(w.get(), Qt::Key_Tab);
            }
            ASSERT_EQ(QApplication::focusWidget(), w->billdate);
            keys(w.get(), QString::fromLatin1(typed));
            key(w.get(), Qt::Key_Return);
            EXPECT_EQ(w->billdate->text(), "2026-12-11");
            EXPECT_EQ(QApplication::focusWidget(), w->sg);
            hooks.expect(Expect::notice("单据保存成功！"));
            key(w.get(), Qt::Key_F7);
            ASSERT_TRUE(hooks.verify());
            EXPECT_EQ(db().scalar("select billdate from billindex where billid=(select max(billid) from billindex)")
                          .toString(),
                      "2026-12-11");
            w->close();
        }
}

namespace {

// Whether the cell's rectangle lies whole in the view's viewport.
bool inView(QTableView* v, int col, int row)
{
    const QRect r = v->visualRect(v->model()->index(row - 1, col - 1));
    return r.isValid() && v->viewport()->rect().contains(r);
}

} // namespace

// At the window's own width a whole line shows; narrowed by the user, the
// line scrolls with code and name kept in view, and the frozen code column
// still takes a typed code to the picker.
TEST_F(KeyEntry, LineShowsWholeAndCodeAndNameStayInView)
{
    const struct {
        const char* type;
        int width; // 0: the window's own
    } cases[] = {{"11", 0}, {"21", 0}, {"11", 760}, {"21", 760}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.width));
        auto w = open(QString::fromLatin1(c.type));
        if (c.width) w->resize(c.width, w->height());
        w->show();
        active(w.get());
        EXPECT_LE(w->frameGeometry().width(), 1280);
        plat::StringGrid* g = w->sg;
        if (!c.width) {
            EXPECT_EQ(g->horizontalScrollBar()->maximum(), 0) << "a line scrolls";
        }
        fillAnyHead(w.get(), "00001");
        for (int row : {1, 2}) {
            // Typed into the frozen code column, from wherever the grid was scrolled.
            if (row == 1) toCell(g, goodscol::Code, 1);
            ASSERT_EQ(g->currentCol(), goodscol::Code);
            ASSERT_EQ(g->currentRow(), row);
            pickerCalls.clear();
            keys(w.get(), row == 1 ? "G2" : "G3");
            QWidget* editor = g->cellEditor();
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(g->frozenColumnPane()->isAncestorOf(editor));
            key(w.get(), Qt::Key_Return);
            ASSERT_EQ(pickerCalls.size(), 1u);
            EXPECT_EQ(pickerCalls[0].filter, row == 1 ? "G2" : "G3");
            keys(w.get(), "3");
            key(w.get(), Qt::Key_Return);
            while (g->currentCol() != goodscol::Comment && g->currentRow() == row)
                key(w.get(), Qt::Key_Return);
            ASSERT_EQ(g->currentCol(), goodscol::Comment);
            keys(w.get(), row == 1 ? "first" : "second");
            // The comment is seen being typed, code and name beside it.
            EXPECT_TRUE(inView(g, goodscol::Comment, row));
            QTableView* pane = g->frozenColumnPane();
            ASSERT_TRUE(pane->isVisible());
            for (int col : {goodscol::Code, goodscol::Name})
                EXPECT_TRUE(inView(pane, col, row)) << col;
            const QRect comment = g->visualRect(g->model()->index(row - 1, goodscol::Comment - 1));
            EXPECT_FALSE(pane->geometry().intersects(comment.translated(g->viewport()->pos())))
                << "the comment under the frozen columns";
            key(w.get(), Qt::Key_Return);
        }
        hooks.expect(Expect::notice("单据保存成功！"));
        key(w.get(), Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        const QString table = DetailTableOf(w->Desc());
        EXPECT_EQ(storedText(table, "ptypeid", 1), "00002");
        EXPECT_EQ(storedText(table, "comment", 1), "first");
        EXPECT_EQ(storedText(table, "ptypeid", 2), "00003");
        EXPECT_EQ(storedText(table, "comment", 2), "second");
        EXPECT_DOUBLE_EQ(stored(table, "qty", 2), 3);
        w->close();
    }
}

// The windows of other lines open wide enough for them too (the cost
// adjustment's line is wider than the screen).
TEST_F(KeyEntry, OtherLinesShowWholeAtTheWindowsOwnWidth)
{
    for (const char* type : {"34", "38"}) {
        SCOPED_TRACE(type);
        auto w = open(QString::fromLatin1(type));
        w->show();
        active(w.get());
        EXPECT_LE(w->frameGeometry().width(), 1280);
        for (plat::StringGrid* g : {w->sg, w->sg1}) {
            if (g) {
                EXPECT_EQ(g->horizontalScrollBar()->maximum(), 0) << "a line scrolls";
            }
        }
        w->close();
    }
}

// A sale with a whole line, at the window's own size, saved as a picture
// when QEL_SHOTS_DIR names a folder.
TEST_F(KeyEntry, SaleWindowScreenshot)
{
    const QString shots = qEnvironmentVariable("QEL_SHOTS_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "QEL_SHOTS_DIR not set";
    state->SysModifyBilldate = true;
    auto w = open("21");
    w->show();
    active(w.get());
    fillHead(w.get(), "00002");
    toCell(w->sg, goodscol::Code, 1);
    keys(w.get(), "G1");
    key(w.get(), Qt::Key_Return);
    keys(w.get(), "2");
    key(w.get(), Qt::Key_Return);
    key(w.get(), Qt::Key_Return);
    key(w.get(), Qt::Key_Return);
    keys(w.get(), "note");
    key(w.get(), Qt::Key_Return);
    w->EdtComment->setFocus();
    key(w.get(), Qt::Key_Tab);
    QTest::qWait(50);
    w->grab().save(QDir(shots).filePath(QStringLiteral("salebill.png")));
    // Narrowed, with the comment current: the line scrolls under code and name.
    w->resize(760, w->height());
    toCell(w->sg, goodscol::Comment, 1);
    QTest::qWait(50);
    w->grab().save(QDir(shots).filePath(QStringLiteral("salebill-narrow.png")));
    w->BillMode = bfmView;
    w->close();
}

// Quantities and prices whose cents a double cannot hold exactly are refused
// when the bill is saved, naming the line, and nothing is written; an amount
// past the books' limit is refused with that limit.
TEST_F(KeyEntry, AmountsPastExactCentsRefusedByLine)
{
    const QString tooLarge = QString::fromUtf8(kAmountTooLarge);
    const QString bookLimit = QString::fromUtf8(kBookAmountTooLarge);
    const struct {
        const char* qty;
        const char* price;
        bool totalShown; // false: the product is past doubles and the cell stays blank
        const QString& refusal;
    } cases[] = {{"99999999999999", "99999999999999", true, tooLarge},
                 {"1e308", "10", false, tooLarge},
                 {"5", "3000000000000", true, bookLimit}}; // each within, the amount past it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qty);
        auto w = open(QStringLiteral("11"));
        w->resize(1280, 800);
        w->show();
        active(w.get());
        fillHead(w.get());
        plat::StringGrid* g = w->sg;
        toCell(g, goodscol::Code, 1);
        keys(w.get(), "G2");
        key(w.get(), Qt::Key_Return);
        keys(w.get(), QString::fromLatin1(c.qty));
        key(w.get(), Qt::Key_Return);
        ASSERT_EQ(g->currentCol(), goodscol::Price);
        keys(w.get(), QString::fromLatin1(c.price));
        key(w.get(), Qt::Key_Return);
        const QString total = g->cell(goodscol::Total, 1);
        EXPECT_EQ(total.isEmpty(), !c.totalShown) << total.toStdString();
        EXPECT_FALSE(total.contains(QLatin1String("inf"), Qt::CaseInsensitive));
        hooks.expect(
            Expect::notice(QStringLiteral("第 1行商品") + g->cell(goodscol::Name, 1) + QLatin1Char(' ') + c.refusal));
        key(w.get(), Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        EXPECT_EQ(g->currentRow(), 1);
        EXPECT_EQ(count("select count(*) from billindex"), 0);
        EXPECT_EQ(count("select count(*) from " + DetailTableOf(w->Desc())), 0);
    }
    // Within the limit on the line, the payment typed past it is refused.
    auto w = open(QStringLiteral("11"));
    w->resize(1280, 800);
    w->show();
    active(w.get());
    pick(w.get(), w->EdtBtype, "00001");
    pick(w.get(), w->edtktype, "00001");
    pick(w.get(), w->EdtEtype, "00001");
    toCell(w->sg, goodscol::Code, 1);
    keys(w.get(), "G2");
    key(w.get(), Qt::Key_Return);
    keys(w.get(), "5");
    key(w.get(), Qt::Key_Return);
    keys(w.get(), "2");
    key(w.get(), Qt::Key_Return);
    w->EdtPayMoney->setFocus();
    w->EdtPayMoney->selectAll();
    keys(w.get(), "1e14");
    hooks.expect(Expect::notice(bookLimit));
    key(w.get(), Qt::Key_F7);
    ASSERT_TRUE(hooks.verify());
    EXPECT_EQ(QApplication::focusWidget(), w->EdtPayMoney);
    EXPECT_EQ(count("select count(*) from billindex"), 0);
}

TEST_F(KeyEntry, MoneyAmountPastExactCentsRefusedByLine)
{
    const QString code = db().scalar("select usercode from b_atype where typeid=?", {kDiscount}).toString();
    auto w = openMoney("42");
    w->resize(1280, 800);
    w->show();
    active(w.get());
    head(w.get());
    toCell(w->sg, moneycol::Code, 1);
    keys(w.get(), code);
    key(w.get(), Qt::Key_Return);
    keys(w.get(), "20000000000000");
    hooks.expect(Expect::notice(QStringLiteral("第 1行") + QString::fromUtf8(kBookAmountTooLarge)));
    key(w.get(), Qt::Key_F7);
    ASSERT_TRUE(hooks.verify());
    EXPECT_EQ(count("select count(*) from billindex"), 0);
}

// A figure of more than 15 significant digits is refused when the bill is
// saved, naming the line and the column: the books could hold it only
// rounded.
TEST_F(KeyEntry, FiguresOfSixteenDigitsRefusedByLineAndColumn)
{
    auto w = open(QStringLiteral("11"));
    w->resize(1280, 800);
    w->show();
    active(w.get());
    fillHead(w.get());
    plat::StringGrid* g = w->sg;
    toCell(g, goodscol::Code, 1);
    keys(w.get(), "G2");
    key(w.get(), Qt::Key_Return);
    keys(w.get(), "1234567890.123456");
    key(w.get(), Qt::Key_Return);
    keys(w.get(), "1");
    key(w.get(), Qt::Key_Return);
    hooks.expect(Expect::notice(QStringLiteral("第 1行商品") + g->cell(goodscol::Name, 1) +
                                QStringLiteral(" 的数量最多只能有15位有效数字！")));
    key(w.get(), Qt::Key_F7);
    ASSERT_TRUE(hooks.verify());
    EXPECT_EQ(g->currentRow(), 1);
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    w->BillMode = bfmView;
    w->close();
}

namespace {

// A stocktake's loss draft has no code and no employee: opened, it gets the
// next code, asks for the employee and posts once one is picked.
TEST_F(KeyEntry, CodelessDraftGetsACodeAndPostsAfterTheEmployee)
{
    db().exec("insert into lossbill(billid, orderid, ptypeid, qty, price, total) values(1, 1, '00001', 2, 8, 16)");
    db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, ifcheck, "
              "etypeid, etypeid2, bille, total, qty, atypeid, intotal, outtotal, comment, period, detailcount, "
              "summary) values(1, '', '32', '2024-03-05', '', '00001', '', 0, '', '', '00000', 16, 2, '', 0, 0, '', "
              "1, 1, '盘点报损')");
    auto w = open("32", bfmEditDraft, "1");
    showBill(w.get());
    EXPECT_EQ(w->EdtBillcode->text(), "BS-2024-03-05-0001");
    hooks.expect(Expect::notice("经手人为空！"));
    key(w.get(), Qt::Key_F6);
    ASSERT_TRUE(hooks.verify());
    EXPECT_EQ(w->FocusName, "EdtEtype");
    pick(w.get(), w->EdtEtype, "00001");
    hooks.expect(Expect::notice("单据审核过账成功！"));
    key(w.get(), Qt::Key_F6);
    ASSERT_TRUE(hooks.verify());
    EXPECT_EQ(db().query("select billcode, ifcheck, etypeid from billindex").first().values(),
              QVariantList({"BS-2024-03-05-0001", 1, "00001"}));
}

} // namespace

// Figures typed in the windows that add in binary to something other than
// their decimal sum post to the cent: a purchase return of 1 × 0.1 and
// 1 × 0.2 at their average costs writes no price-difference row, and an
// expense of 0.1 and 0.2 leaves its account at exactly 0.3.
TEST_F(KeyEntry, DriftingFiguresTypedAndPostedToTheCent)
{
    db().exec("update goodsstocks set qty=3, price=0.2, total=0.6 where ktypeid='00001' and ptypeid='00002'");
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001', '00003', 3, 0.1, 0.3)");
    db().exec("update b_btype set aptotal=0.3, artotal=0 where typeid='00001'");
    auto w = open("12");
    showBill(w.get());
    fillHead(w.get());
    plat::StringGrid* g = w->sg;
    const struct {
        int row;
        const char *code, *price;
    } lines[] = {{1, "G3", "0.1"}, {2, "G2", "0.2"}};
    for (const auto& l : lines) {
        toCell(g, goodscol::Code, l.row);
        keys(w.get(), QString::fromLatin1(l.code));
        key(w.get(), Qt::Key_Return);
        keys(w.get(), "1");
        key(w.get(), Qt::Key_Return);
        ASSERT_EQ(g->currentCol(), goodscol::Price);
        keys(w.get(), QString::fromLatin1(l.price));
        key(w.get(), Qt::Key_Return);
    }
    hooks.expect(Expect::notice("单据审核过账成功！"));
    key(w.get(), Qt::Key_F6);
    ASSERT_TRUE(hooks.verify());
    const QString id = db().scalar("select max(billid) from billindex where billtype='12'").toString();
    QStringList rows;
    for (const plat::Row r : db().query("select atypeid, total from listtable where billid=? order by rowid", {id}))
        rows << r.str(0) + ":" + r.str(1);
    EXPECT_EQ(rows, QStringList({AtypeStock + ":-0.3", AtypeReceivable + ":0.3"}));
    // The supplier's payable of 0.3 is settled to exactly 0.
    EXPECT_EQ(db().query("select artotal, aptotal from b_btype where typeid='00001'").first().values(),
              QVariantList({0.0, 0.0}));
    w->close();

    const QString code = db().scalar("select usercode from b_atype where typeid=?", {kDiscount}).toString();
    const double before = db().scalar("select total from b_atype where typeid=?", {kDiscount}).toDouble();
    auto m = openMoney("42");
    showBill(m.get());
    head(m.get());
    for (int row : {1, 2}) {
        toCell(m->sg, moneycol::Code, row);
        keys(m.get(), code);
        key(m.get(), Qt::Key_Return);
        keys(m.get(), row == 1 ? "0.1" : "0.2");
        key(m.get(), Qt::Key_Return);
    }
    hooks.expect(Expect::notice("单据审核过账成功！"));
    key(m.get(), Qt::Key_F6);
    ASSERT_TRUE(hooks.verify());
    EXPECT_EQ(before, 0);
    EXPECT_EQ(db().scalar("select total from b_atype where typeid=?", {kDiscount}).toDouble(), 0.3);
    EXPECT_EQ(db().scalar("select aptotal from b_btype where typeid='00001'").toDouble(), 0.3);
}

// A clerk's walk through a goods bill at the screen's size: three lines typed
// through the shown picker, the middle one deleted with Delete, a line added
// in the new last row, the first line's goods changed by a double-click and
// its quantity and price typed again. After every step the cursor is where
// the Enter rules put it and every figure shows whole in columns that never
// narrow; what is saved is each line as typed and the exact sum of them.
TEST_F(KeyEntry, LinesTypedDeletedAndRepickedKeepTheirFiguresWhole)
{
    using namespace goodscol;
    db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
              "'分仓', 'FC')");
    // 30 characters, one of them outside the basic plane.
    const QString longName = QString::fromUtf8("𪚥特级加厚双胶纸张七十克大度全开进口原浆木浆纸白色包装专用纸");
    ASSERT_EQ(longName.toUcs4().size(), 30);
    db().exec("insert into b_ptype(typeid, parid, usercode, fullname, pycode, standard, unit1, saleprice1) "
              "values('00004', '00000', 'W1', '宣纸', 'XZ', '标准', '张', 2), "
              "('00005', '00000', 'W10', ?, 'SJZ', '标准', '令', 80)",
              {longName});
    db().exec("update b_ptype set sonsum=5, soncount=5 where typeid='00000'");

    struct Line {
        const char *code, *qty, *price, *amount;
    };
    const Line w1{"W1", "3", "12345678901.34", "37037036704.02"};
    const Line g1{"G1", "2", "0.5", "1"};
    const Line g2{"G2", "7", "0.35", "2.45"};
    const Line g3{"G3", "4", "11111111111.11", "44444444444.44"};
    const Line w10{"W10", "5", "9876543210.87", "49382716054.35"};

    for (const char* type : {"11", "21", "34"}) {
        SCOPED_TRACE(type);
        auto w = open(QString::fromLatin1(type));
        w->resize(1280, 800);
        w->show();
        active(w.get());
        fillAnyHead(w.get());
        plat::StringGrid* g = w->sg;

        // The figure columns' widths, which only grow.
        std::map<int, int> widths;
        auto expectPlace = [&](int col, int row, const char* step) {
            SCOPED_TRACE(step);
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::activeWindow(), w.get());
            EXPECT_EQ(QApplication::focusWidget(), g);
            EXPECT_EQ(g->cellEditor(), nullptr);
            EXPECT_EQ(g->currentCol(), col);
            EXPECT_EQ(g->currentRow(), row);
            EXPECT_EQ(cutFigures(*g), QStringList());
            for (int c : {Qty, Price, Total}) {
                EXPECT_GE(g->colWidth(c), widths[c]) << "column " << c << " narrowed";
                widths[c] = std::max(widths[c], g->colWidth(c));
            }
        };
        // From the code cell of the row: the code typed, the goods picked
        // with the keys, quantity and price typed, Enter on to the comment.
        auto typeLine = [&](int row, const Line& l) {
            SCOPED_TRACE(l.code);
            pickCode = QString::fromLatin1(l.code);
            keys(w.get(), pickCode);
            key(w.get(), Qt::Key_Return);
            EXPECT_TRUE(pickCode.isEmpty()) << "no picker";
            EXPECT_EQ(pickerCalls.back().filter, l.code);
            expectPlace(Qty, row, "picked");
            keys(w.get(), QString::fromLatin1(l.qty));
            key(w.get(), Qt::Key_Return);
            expectPlace(Price, row, "quantity");
            keys(w.get(), QString::fromLatin1(l.price));
            key(w.get(), Qt::Key_Return);
            expectPlace(Total, row, "price");
            EXPECT_EQ(g->cell(Total, row), l.amount);
            key(w.get(), Qt::Key_Return);
            expectPlace(Comment, row, "amount");
        };

        ClickCell(*g, Code, 1);
        expectPlace(Code, 1, "clicked");
        int row = 1;
        for (const Line& l : {w1, g1, g2}) {
            typeLine(row, l);
            key(w.get(), Qt::Key_Return);
            expectPlace(Code, ++row, "next line");
        }

        // The middle line goes; the cursor stays on its number.
        ClickCell(*g, Code, 2);
        key(w.get(), Qt::Key_Delete);
        expectPlace(Code, 2, "deleted");
        EXPECT_EQ(g->cell(Code, 2), "G2");
        EXPECT_EQ(g->cell(Id, 3), "");

        ClickCell(*g, Code, 3);
        typeLine(3, g3);

        // Other goods on the first line, its quantity and price typed again.
        pickCode = QStringLiteral("W10");
        DoubleClickCell(*g, Code, 1);
        EXPECT_TRUE(pickCode.isEmpty()) << "no picker";
        EXPECT_EQ(pickerCalls.back().filter, "W1");
        active(w.get());
        expectPlace(Qty, 1, "repicked");
        EXPECT_EQ(g->cell(Name, 1), longName);
        keys(w.get(), QString::fromLatin1(w10.qty));
        key(w.get(), Qt::Key_Return);
        expectPlace(Price, 1, "quantity again");
        keys(w.get(), QString::fromLatin1(w10.price));
        key(w.get(), Qt::Key_Return);
        expectPlace(Total, 1, "price again");

        const std::vector<std::pair<QString, Line>> saved = {{"00005", w10}, {"00002", g2}, {"00003", g3}};
        QStringList shown;
        for (int r = 1; r < g->rowCount(); ++r)
            if (!g->cell(Id, r).isEmpty()) shown << g->cell(Total, r);
        ASSERT_EQ(shown.size(), 3);
        const QString sum = QStringLiteral("93827160501.24");
        EXPECT_EQ(exactDecimalSum(shown), sum);
        EXPECT_EQ(w->totalsum->text(), sum);
        EXPECT_EQ(w->qtysum->text(), "16");

        hooks.expect(Expect::notice("单据保存成功！"));
        key(w.get(), Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        const auto decimal = [](const QVariant& v) {
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        };
        const plat::Rows rows = db().query(
            QStringLiteral("select ptypeid, qty, price, total from %1 where billid=(select max(billid) from "
                           "billindex) order by orderid")
                .arg(DetailTableOf(w->Desc())));
        QStringList got, want;
        for (const plat::Row r : rows)
            got << QStringList{r.str(0), decimal(r.value(1)), decimal(r.value(2)), decimal(r.value(3))}.join('|');
        for (const auto& [id, l] : saved)
            want << QStringList{id, l.qty, l.price, l.amount}.join('|');
        EXPECT_EQ(got, want);
        EXPECT_EQ(decimal(db().scalar("select total from billindex where billid=(select max(billid) from billindex)")),
                  sum);
        w->close();
    }
}
