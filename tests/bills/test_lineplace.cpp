// The clerk's place in the line grids of the shown bills, worked with the
// keys and the mouse: after a line is deleted the current cell stays on its
// line number and the next pick lands there; a double-click that opens the
// picker leaves no cell editor open, so what is typed next goes to the cell
// shown as current; what is saved is what the window showed.
#include "masterdata/selectfrm.h"
#include "moneyfixture.h"
#include "platform/numbers.h"

#include <QApplication>
#include <QTest>
#include <utility>

using plat::ui::Expect;

namespace {

// A goods grid: the bill type, its second grid (the production bill's
// products) or the first, and whether it refuses goods already on a line.
struct GoodsGrid {
    const char* type;
    bool second;
    bool refusesTwice;
};
const GoodsGrid kGoodsGrids[] = {
    {"11", false, true},  {"12", false, true}, {"21", false, false}, {"22", false, true}, {"31", false, true},
    {"32", false, true},  {"33", false, true}, {"34", false, true},  {"35", false, true}, {"36", false, true},
    {"37", false, false}, {"38", false, true}, {"38", true, true},
};

// The money bills with account lines and an account of their picker.
struct AccountBill {
    const char* type;
    const QString& account;
};
const AccountBill kAccountBills[] = {{"13", kBank}, {"23", kBank},     {"41", kDiscount}, {"42", kDiscount},
                                     {"43", kBank}, {"44", kInterest}, {"51", kInterest}};

// The cells of a goods line the window shows and the draft keeps.
const int kGoodsCols[] = {goodscol::Code,     goodscol::Name,     goodscol::Qty,    goodscol::Price,   goodscol::Total,
                          goodscol::NewPrice, goodscol::NewTotal, goodscol::Adjust, goodscol::Comment, goodscol::Id};
const int kMoneyCols[] = {moneycol::Code, moneycol::Name, moneycol::Amount, moneycol::Comment, moneycol::Id};

class LinePlace : public MoneyFixture {
protected:
    void SetUp() override
    {
        MoneyFixture::SetUp();
        db().exec("insert into b_ptype(typeid, parid, usercode, fullname, pycode, standard, unit1, saleprice1) "
                  "values('00004', '00000', 'G4', '毛笔', 'G4', '标准', '支', 20), "
                  "('00005', '00000', 'G5', '墨水', 'G5', '标准', '瓶', 6)");
        db().exec("update b_ptype set sonsum=5, soncount=5 where typeid='00000'");
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001', '00003', 30, 1.5, 45), "
                  "('00001', '00004', 20, 15, 300), ('00001', '00005', 10, 4, 40)");
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
                  "'分仓', 'FC')");
        // With shownPick set the picker is shown and worked with the keys and
        // the mouse: the row of that code clicked and Enter, or Esc for "".
        auto answer = hooks.windows["TSelectFrm"];
        hooks.onWindow("TSelectFrm", [this, answer](QDialog* d) {
            if (!shownPick) return answer(d);
            const QString code = *std::exchange(shownPick, std::nullopt);
            auto* f = static_cast<TSelectFrm*>(d);
            pickerCalls.push_back({f->windowTitle(), f->SelectKind, f->SelectFilter, f->SelectKtypeId});
            ShowActive(f);
            if (code.isEmpty()) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                return f->result();
            }
            int row = -1;
            for (int r = 1; r < f->sg->rowCount() && row < 0; ++r)
                if (f->sg->cell(1, r) == code) row = r;
            EXPECT_GT(row, 0) << "the picker lists no " << code.toStdString();
            ClickCell(*f->sg, 2, std::max(row, 1));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return f->result();
        });
    }

    // A new bill of the type, its head filled, shown and active.
    std::unique_ptr<TGoodsBillFrm> shownGoods(const char* type)
    {
        auto w = open(QString::fromLatin1(type));
        fillAnyHead(w.get());
        ShowActive(w.get());
        return w;
    }

    static void keys(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    // The price a line is saved with: typed where the grid takes it.
    static void price(plat::StringGrid* g, int row, const QString& p)
    {
        typeInGrid(g, g->colWidth(goodscol::NewPrice) > 0 ? goodscol::NewPrice : goodscol::Price, row, p);
    }
    // A goods line as the clerk enters it: the code cell clicked, Enter, the
    // goods picked, the quantity and the price typed.
    void goodsLine(plat::StringGrid* g, int row, const char* goods, const QString& qty, const QString& p)
    {
        ClickCell(*g, goodscol::Code, row);
        answerPicker(QString::fromLatin1(goods));
        key(Qt::Key_Return);
        typeInGrid(g, goodscol::Qty, row, qty);
        price(g, row, p);
    }

    static QStringList lines(const plat::StringGrid* g, const int* cols, size_t n, bool onlyLines = false)
    {
        QStringList out;
        for (int r = 1; r < g->rowCount(); ++r) {
            QStringList cells;
            for (size_t i = 0; i < n; ++i) {
                // Numbers as values: "2.0000" shows what "2" does.
                const QString t = g->cell(cols[i], r);
                const auto v = plat::num::toNumber(t);
                cells << (v && cols[i] != goodscol::Code && cols[i] != moneycol::Code ? plat::num::numberText(*v) : t);
            }
            if (!onlyLines || !g->cell(cols[n - 1], r).isEmpty()) out << cells.join('|');
        }
        return out;
    }
    static QStringList goodsLines(const plat::StringGrid* g, bool onlyLines = false)
    {
        return lines(g, kGoodsCols, std::size(kGoodsCols), onlyLines);
    }
    QString lastBillId() { return db().scalar("select max(billid) from billindex").toString(); }

    // F7 on the shown window; the draft, opened again, shows the lines the
    // window showed before.
    void saveShowsTheSame(TGoodsBillFrm* w)
    {
        const QStringList shown = goodsLines(w->sg, true) + (w->sg1 ? goodsLines(w->sg1, true) : QStringList());
        ShowActive(w);
        hooks.expect(Expect::notice("单据保存成功！"));
        key(Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        auto saved = open(w->Desc().billType, bfmView, lastBillId());
        EXPECT_EQ(goodsLines(saved->sg, true) + (saved->sg1 ? goodsLines(saved->sg1, true) : QStringList()), shown);
    }
    void saveShowsTheSame(TMoneyBillFrm* w)
    {
        const QStringList shown = lines(w->sg, kMoneyCols, std::size(kMoneyCols), true);
        ShowActive(w);
        hooks.expect(Expect::notice("单据保存成功！"));
        key(Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        auto saved = openMoney(w->Desc().billType, bfmView, lastBillId());
        EXPECT_EQ(lines(saved->sg, kMoneyCols, std::size(kMoneyCols), true), shown);
    }

    std::optional<QString> shownPick;
};

} // namespace

// Delete (in the code cell) and "删除此行" on the first, a middle and the
// last line: the lines move up, the current cell stays on the line number
// and column, and a code typed there with Enter picks onto that line only.
TEST_F(LinePlace, DeletedLineLeavesTheCurrentCellInPlace)
{
    const char* ids[] = {"00001", "00002", "00003"};
    for (const GoodsGrid& gg : kGoodsGrids)
        for (bool byMenu : {false, true})
            for (int at : {1, 2, 3}) {
                SCOPED_TRACE(std::string(gg.type) + (gg.second ? " products" : "") + (byMenu ? " menu" : " Delete") +
                             " line " + std::to_string(at));
                auto w = shownGoods(gg.type);
                plat::StringGrid* g = gg.second ? w->sg1 : w->sg;
                if (w->sg1) goodsLine(gg.second ? w->sg : w->sg1, 1, "00005", "1", "6");
                for (int r = 1; r <= 3; ++r)
                    goodsLine(g, r, ids[r - 1], QString::number(r), QString::number(r + 1));
                QStringList expected = goodsLines(g);
                const QString empty = expected.last();
                expected.removeAt(at - 1);
                expected.append(empty);

                ClickCell(*g, goodscol::Code, at);
                if (byMenu)
                    ASSERT_TRUE(GridMenuItem(*g, goodscol::Code, at, QStringLiteral("删除此行")));
                else
                    key(Qt::Key_Delete);
                EXPECT_EQ(goodsLines(g).mid(0, 3), expected.mid(0, 3));
                EXPECT_EQ(g->currentRow(), at);
                EXPECT_EQ(g->currentCol(), goodscol::Code);
                EXPECT_EQ(QApplication::focusWidget(), g);

                answerPicker(QStringLiteral("00004"));
                keys("G4");
                key(Qt::Key_Return);
                ASSERT_TRUE(picks.empty());
                EXPECT_EQ(pickerCalls.back().filter, "G4");
                const QStringList after = goodsLines(g);
                for (int r = 1; r <= 3; ++r)
                    if (r == at)
                        EXPECT_EQ(g->cell(goodscol::Id, r), "00004");
                    else
                        EXPECT_EQ(after.at(r - 1), expected.at(r - 1)) << r;
                // A cost adjustment's old amount is the kept quantity at the
                // picked goods' old cost.
                if (g->colWidth(goodscol::NewPrice) > 0 && at < 3) {
                    EXPECT_EQ(g->cell(goodscol::Total, at).toDouble(),
                              g->cell(goodscol::Qty, at).toDouble() * g->cell(goodscol::Price, at).toDouble());
                }
                // Picked onto a line that moved up the goods is saved as shown;
                // on the empty last line the clerk finishes it: the quantity
                // typed where the cursor went.
                EXPECT_EQ(g->currentCol(), goodscol::Qty);
                if (at == 3) {
                    keys("5");
                    key(Qt::Key_Return);
                    EXPECT_EQ(g->cell(goodscol::Qty, at), "5");
                    price(g, at, "7");
                }
                saveShowsTheSame(w.get());
                w->BillMode = bfmView;
            }
}

// A double-click on the code or the name of an empty line opens the picker
// and no cell editor: the "5" typed after the pick is the quantity. Goods
// already on another line and Esc in the picker leave no editor either.
TEST_F(LinePlace, DoubleClickPickThenTypedQuantity)
{
    for (const GoodsGrid& gg : kGoodsGrids)
        for (int col : {goodscol::Code, goodscol::Name}) {
            SCOPED_TRACE(std::string(gg.type) + (gg.second ? " products" : "") + " column " + std::to_string(col));
            auto w = shownGoods(gg.type);
            plat::StringGrid* g = gg.second ? w->sg1 : w->sg;
            if (w->sg1) goodsLine(gg.second ? w->sg : w->sg1, 1, "00005", "1", "6");

            shownPick = "G1";
            DoubleClickCell(*g, col, 1);
            ShowActive(w.get());
            EXPECT_EQ(g->cellEditor(), nullptr);
            EXPECT_EQ(g->currentCol(), goodscol::Qty);
            keys("5");
            key(Qt::Key_Return);
            EXPECT_EQ(g->cell(goodscol::Code, 1), "G1");
            EXPECT_EQ(g->cell(goodscol::Name, 1), "钢笔");
            EXPECT_EQ(g->cell(goodscol::Qty, 1), "5");

            if (gg.refusesTwice) {
                shownPick = "G1";
                hooks.expect(Expect::notice("【钢笔】 已经选择了，在第 (1) 行"));
                DoubleClickCell(*g, col, 2);
                ASSERT_TRUE(hooks.verify());
                ShowActive(w.get());
                EXPECT_EQ(g->cellEditor(), nullptr);
                EXPECT_EQ(g->currentRow(), 1);
                // What is typed goes to the cell shown as current: that
                // line's quantity.
                keys("9");
                QWidget* editor = g->cellEditor();
                ASSERT_NE(editor, nullptr);
                EXPECT_EQ(GridCellAt(*g, editor->mapTo(g, editor->rect().center())),
                          std::make_pair(int(goodscol::Qty), 1));
                key(Qt::Key_Escape);
                EXPECT_EQ(g->cellEditor(), nullptr);
                EXPECT_EQ(g->cell(goodscol::Code, 2), "");
                EXPECT_EQ(g->cell(goodscol::Qty, 1), "5");
            }

            shownPick = "";
            DoubleClickCell(*g, col, 2);
            ShowActive(w.get());
            EXPECT_EQ(g->cellEditor(), nullptr);
            EXPECT_EQ(g->cell(goodscol::Id, 2), "");

            shownPick = "G2";
            DoubleClickCell(*g, col, 2);
            ShowActive(w.get());
            EXPECT_EQ(g->cellEditor(), nullptr);
            keys("7");
            key(Qt::Key_Return);
            EXPECT_EQ(g->cell(goodscol::Qty, 2), "7");
            EXPECT_EQ(g->cell(goodscol::Code, 2), "G2");
            price(g, 1, "3");
            price(g, 2, "4");
            saveShowsTheSame(w.get());
            w->BillMode = bfmView;
        }
}

// The money bills that pick an account on a double-click: the "5" typed
// after the pick is the amount; Esc in the picker leaves no editor open.
TEST_F(LinePlace, DoubleClickAccountThenTypedAmount)
{
    for (const AccountBill& c : kAccountBills)
        for (int col : {moneycol::Code, moneycol::Name}) {
            SCOPED_TRACE(std::string(c.type) + " column " + std::to_string(col));
            auto w = openMoney(QString::fromLatin1(c.type));
            head(w.get());
            ShowActive(w.get());
            plat::StringGrid* g = w->sg;
            const plat::Row a =
                db().query("select usercode, fullname from b_atype where typeid=?", {c.account}).first();

            answerPicker(c.account);
            DoubleClickCell(*g, col, 1);
            EXPECT_EQ(g->cellEditor(), nullptr);
            EXPECT_EQ(g->currentCol(), moneycol::Amount);
            keys("5");
            key(Qt::Key_Return);
            EXPECT_EQ(g->cell(moneycol::Code, 1), a.str("usercode"));
            EXPECT_EQ(g->cell(moneycol::Name, 1), a.str("fullname"));
            EXPECT_EQ(plat::num::toNumberOrZero(g->cell(moneycol::Amount, 1)), 5);

            answerPicker(std::nullopt);
            DoubleClickCell(*g, col, 2);
            EXPECT_EQ(g->cellEditor(), nullptr);
            EXPECT_EQ(g->cell(moneycol::Id, 2), "");
            if (w->EdtPayMoney) w->SpeedButton5Click();
            saveShowsTheSame(w.get());
            w->BillMode = bfmView;
        }
}

// Goods already on a line: the quantity typed after the message is that
// line's, and Esc then only asks to close. A picker cancelled over a line
// that holds goods (its code typed over and Enter, or a double-click) leaves
// the line as it was, the typed code giving way to the goods' own; over an
// empty line it leaves the line empty. What is saved is what was shown.
TEST_F(LinePlace, DuplicatePickAndCancelledPickerKeepTheLines)
{
    using namespace goodscol;
    for (const GoodsGrid& gg : kGoodsGrids) {
        SCOPED_TRACE(std::string(gg.type) + (gg.second ? " products" : ""));
        auto w = shownGoods(gg.type);
        plat::StringGrid* g = gg.second ? w->sg1 : w->sg;
        if (w->sg1) goodsLine(gg.second ? w->sg : w->sg1, 1, "00005", "1", "6");
        goodsLine(g, 1, "00001", "5", "40");
        goodsLine(g, 2, "00002", "2", "3");

        if (gg.refusesTwice) {
            ClickCell(*g, Code, 3);
            keys("G1");
            shownPick = "G1";
            hooks.expect(Expect::notice("【钢笔】 已经选择了，在第 (1) 行"));
            key(Qt::Key_Return);
            ASSERT_TRUE(hooks.verify());
            ShowActive(w.get());
            EXPECT_EQ(g->currentRow(), 1);
            EXPECT_EQ(g->currentCol(), Qty);
            keys("7");
            key(Qt::Key_Return);
            EXPECT_EQ(g->cell(Qty, 1), "7");
            EXPECT_EQ(g->cell(Code, 1), "G1");
            EXPECT_EQ(g->cell(Id, 1), "00001");
            EXPECT_EQ(g->cell(Id, 3), "");
            const QStringList before = goodsLines(g);
            exitPrompts = 0;
            key(Qt::Key_Escape);
            EXPECT_EQ(exitPrompts, 1);
            EXPECT_FALSE(w->IsClosed());
            EXPECT_EQ(goodsLines(g), before);
            ShowActive(w.get());
        }

        const QStringList held = goodsLines(g).mid(0, 2);
        ClickCell(*g, Code, 1);
        keys("G2");
        shownPick = "";
        key(Qt::Key_Return);
        ShowActive(w.get());
        EXPECT_EQ(pickerCalls.back().filter, "G2");
        EXPECT_EQ(g->cellEditor(), nullptr);
        EXPECT_EQ(goodsLines(g).mid(0, 2), held);
        for (int col : {Code, Name}) {
            shownPick = "";
            DoubleClickCell(*g, col, 2);
            ShowActive(w.get());
            EXPECT_EQ(goodsLines(g).mid(0, 2), held) << col;
        }
        shownPick = "";
        DoubleClickCell(*g, Code, 3);
        ShowActive(w.get());
        EXPECT_EQ(g->cell(Id, 3), "");
        EXPECT_EQ(g->cell(Code, 3), "");
        saveShowsTheSame(w.get());
        w->BillMode = bfmView;
    }
}

// A picker cancelled over an account line (its code typed over and Enter,
// or a double-click on the code or the name) leaves the line as it was.
TEST_F(LinePlace, CancelledAccountPickerKeepsTheLine)
{
    for (const AccountBill& c : kAccountBills) {
        SCOPED_TRACE(c.type);
        auto w = openMoney(QString::fromLatin1(c.type));
        head(w.get());
        ShowActive(w.get());
        plat::StringGrid* g = w->sg;
        answerPicker(c.account);
        DoubleClickCell(*g, moneycol::Code, 1);
        keys("5");
        key(Qt::Key_Return);
        const QStringList held = lines(g, kMoneyCols, std::size(kMoneyCols));
        ASSERT_EQ(g->cell(moneycol::Id, 1), c.account);

        ClickCell(*g, moneycol::Code, 1);
        keys("99");
        shownPick = "";
        key(Qt::Key_Return);
        ShowActive(w.get());
        EXPECT_EQ(pickerCalls.back().filter, "99");
        EXPECT_EQ(lines(g, kMoneyCols, std::size(kMoneyCols)), held);
        for (int col : {moneycol::Code, moneycol::Name}) {
            shownPick = "";
            DoubleClickCell(*g, col, 1);
            ShowActive(w.get());
            EXPECT_EQ(lines(g, kMoneyCols, std::size(kMoneyCols)), held) << col;
        }
        if (w->EdtPayMoney) w->SpeedButton5Click();
        saveShowsTheSame(w.get());
        w->BillMode = bfmView;
    }
}

// The partner balance shows as an amount, after the pick and in a loaded
// bill; a loaded bill's quantity total shows as the lines sum it.
TEST_F(LinePlace, BalanceAndLoadedQuantityInTheNumberFormats)
{
    db().exec("update b_btype set aptotal=150.5 where typeid='00001'");
    auto w = shownGoods("11");
    EXPECT_EQ(w->lblAp->text(), "150.50");
    goodsLine(w->sg, 1, "00001", "0.33333", "3");
    EXPECT_EQ(w->qtysum->text(), "0.33333");
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    auto e = open("11", bfmEditDraft, lastBillId());
    EXPECT_EQ(e->lblAp->text(), "150.50");
    EXPECT_EQ(e->qtysum->text(), "0.33333");
    e->BillMode = bfmView;

    auto m = openMoney("13");
    head(m.get());
    EXPECT_EQ(m->lblAp->text(), "150.50");
    m->BillMode = bfmView;
}
