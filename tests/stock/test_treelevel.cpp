// The tree-level engine with a description of its own: stock per warehouse
// folder with a total row, a fact filter, the leaf lists and the keys.
#include "../support/fixture.h"
#include "common/printrequest.h"
#include "platform/stringgrid.h"
#include "query/treelevel.h"
#include "stock/goodsstockfrm.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Stock by warehouse, optionally of one goods subtree.
class WarehouseStock : public TTreeLevelFrm {
public:
    // The argument is evaluated before the base class is built, so description() has to be static
    // and may use nothing of this object. The string behind goods must outlive the window, since
    // the description keeps the pointer.
    explicit WarehouseStock(QString* goods) : TTreeLevelFrm(nullptr, description(goods)) { finishButtons(); }

    static TreeLevelDesc description(QString* goods)
    {
        TreeLevelDesc d;
        d.treeTable = "b_ktype";
        d.kindLetter = "k";
        d.treeFields = {"fullname"};
        d.factFrom = "goodsstocks";
        d.factKey = "ktypeid";
        // The lambda captures the pointer, not the text, so a string changed after construction
        // takes effect at the next load. An empty string gives an empty condition, meaning goods
        // of every kind are summed.
        d.factWhere = [goods] { return goods->isEmpty() ? plat::Sql() : plat::Sql::subtree(u"ptypeid", *goods); };
        // Order matters: the default leaf lists test the first figure, here the quantity, unless
        // leafFigures names others.
        d.figures = {{"qty", "sum(qty)"}, {"total", "sum(total)"}};
        d.sortItems = {"全部", "有库存", "无库存"};
        // Grid column 0 holds the row number, so these four land in columns 1 to 4. The average
        // names no figure, and LevelLoaded() works it out for the total row.
        d.columns = {{"仓库", "fullname", 100},
                     {"数量", "qty", 60, TreeFormat::Number},
                     {"金额", "total", 60, TreeFormat::Amount, true},
                     {"均价", "", 60, TreeFormat::Number}};
        // These are grid columns, counted with the row number as 0: 2 is the quantity and 3 the
        // amount. The average stays out because a sum of averages is not the average of the level.
        d.totalRowColumns = {2, 3};
        d.printKey = "WarehouseStock";
        return d;
    }

protected:
    // The total row's average from its sums.
    void LevelLoaded() override
    {
        // When there is a total row it is the last one; its label in column 0 tells it from a
        // warehouse row or the header, and without it nothing is touched.
        const int last = sg->rowCount() - 1;
        if (sg->cell(0, last) != "合计") return;
        const double q = sg->cell(2, last).toDouble();
        // With sums 5 and 14 the cell becomes 14 / 5 = 2.8. A quantity of 0 shows "0" instead of
        // dividing by it.
        sg->setCell(4, last, q == 0 ? "0" : plat::numberText(sg->cell(3, last).toDouble() / q));
    }
};

// Each test starts from the same small warehouse tree and three stock rows, and the expected
// strings in the tests are sums of exactly these rows. A change here shifts the results of several
// tests.
class TreeLevel : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
        // Warehouses: folder 北区 with two, and 南库.
        ktype("00001", "00000", 2, "北区");
        // An id is its parent's id plus five digits, and "00000" is the parent of the top level.
        // That prefix is what lets a subtree be summed for a folder.
        ktype("0000100001", "00001", 0, "北一");
        ktype("0000100002", "00001", 0, "北二");
        ktype("00002", "00000", 0, "南库");
        // 北一 has 2|10 and 北二 has -1 + 4 = 3 and -4 + 8 = 4, so 北区 comes to 5|14. Only the first
        // two rows are goods under "00001", which leaves 1|6 when filtered. 南库 has no stock row at
        // all.
        stock("0000100001", "0000100001", 2, 10);
        stock("0000100002", "0000100001", -1, -4);
        stock("0000100002", "00002", 4, 8);
    }
    // The child count goes into both sonsum and soncount, so a test that needs them to differ has
    // to update one afterwards. The id doubles as the user code.
    void ktype(const QString& id, const QString& par, int sonsum, const QString& name)
    {
        db().exec("insert into b_ktype(typeid, parid, sonsum, soncount, usercode, fullname) values(?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, id, name});
    }
    // The price is derived as total / q, so q must not be 0; a row with quantity 0 has to be
    // inserted directly.
    void stock(const QString& k, const QString& p, double q, double total)
    {
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                  {k, p, q, total / q, total});
    }
    static QStringList rows(const TTreeLevelFrm& f)
    {
        QStringList out;
        // Row 0 is the header, so the body starts at 1. A total row, if there is one, is included
        // as the last entry.
        for (int r = 1; r < f.sg->rowCount(); ++r)
            out << QStringList({f.sg->cell(0, r), f.sg->cell(1, r), f.sg->cell(2, r), f.sg->cell(3, r)}).join('|');
        return out;
    }
};

TEST_F(TreeLevel, FoldersSumTheirSubtreeAndTheTotalRowSumsTheLevel)
{
    // Declared before the window so that it is destroyed after it, as the window's filter reads it
    // through a pointer.
    QString goods;
    WarehouseStock f(&goods);
    f.FormShow();
    EXPECT_EQ(f.sg->colCount(), 9);
    // The key columns follow the row number and the four described columns, so the first of them
    // is column 5.
    EXPECT_EQ(f.sg->cell(5, 0), "typeid");
    EXPECT_EQ(f.sg->cell(4, 3), "2.8");
    // The arrow after the row number marks a folder. 南库 is listed with zeros although it has no
    // facts.
    EXPECT_EQ(rows(f), QStringList({"1...↘|北区|5|14", "2|南库|0|0", "合计||5|14"}));
    EXPECT_EQ(f.LblPath->text(), "当前路径：\\全部仓库\\");
    // No row is selected first: the double-click acts on the current row, which after loading is
    // the first one, 北区.
    f.DoubleClick();
    EXPECT_EQ(rows(f), QStringList({"1|北一|2|10", "2|北二|3|4", "合计||5|14"}));
    EXPECT_EQ(f.LblPath->text(), "当前路径：\\全部仓库\\北区\\");
    // The fact filter: one goods subtree.
    goods = "00001";
    // Changing the string alone does not refresh the grid; reloading the same level evaluates the
    // filter again. 北二 loses its 4|8 of goods "00002" and keeps -1|-4.
    f.LoadLevel(f.CurParId);
    EXPECT_EQ(rows(f), QStringList({"1|北一|2|10", "2|北二|-1|-4", "合计||1|6"}));
    EXPECT_EQ(f.sg->cell(4, 3), "6");
    // Sorting keeps the total row last.
    f.SortBy(2);
    // Row numbers are given anew after sorting, so 北二 with -1 is now number 1.
    EXPECT_EQ(rows(f), QStringList({"1|北二|-1|-4", "2|北一|2|10", "合计||1|6"}));
    // The default leaf lists test the first figure over the whole tree.
    f.CbSortType->setCurrentIndex(1);
    // A negative quantity counts as stock, so 北二 stays in the list. The folder 北区 is missing
    // because these lists hold leaves only.
    EXPECT_EQ(rows(f), QStringList({"1|北一|2|10", "2|北二|-1|-4", "合计||1|6"}));
    f.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(rows(f), QStringList({"1|南库|0|0", "合计||0|0"}));
    f.CbSortType->setCurrentIndex(0);
    // The leaf lists do not move the current level, so going back to the first item returns to 北区.
    EXPECT_EQ(f.CurParId, "00001");
}

TEST_F(TreeLevel, PrintHandsTheGridAndHeaderPairs)
{
    std::vector<PrintRequest> got;
    // The front end stands in for real printing and records the requests. It refers to the local
    // vector, so it must be taken out again before the test ends.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    QString goods;
    WarehouseStock w(&goods);
    w.FormShow();
    w.Print();
    TGoodsStockFrm g;
    g.FormShow();
    g.Print();
    // An empty function replaces the recorder, so that no later print call reaches a vector that
    // is gone.
    SetPrintFrontEnd({});
    // An assertion rather than an expectation, because the lines below index both requests.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].key, "WarehouseStock");
    EXPECT_EQ(got[0].grid, w.sg);
    EXPECT_TRUE(got[0].pairs.empty());
    EXPECT_EQ(got[1].key, "GoodsStock");
    ASSERT_EQ(got[1].pairs.size(), 1u);
    EXPECT_EQ(got[1].pairs[0].first, "查询仓库");
    EXPECT_EQ(got[1].pairs[0].second, "全部仓库");
}

TEST_F(TreeLevel, RowColoursFollowTheQuantity)
{
    db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname) values"
              "('0000100001','00001',0,0,'A','负'),('00002','00000',0,0,'B','零'),"
              "('00001','00000',1,1,'F','夹'),('00003','00000',0,0,'C','正')");
    // Quantity and amount change together, 25 / 12.5 = 2, so the row's stored price still fits.
    db().exec("update goodsstocks set qty=12.5, total=25 where ptypeid='00002'");
    TGoodsStockFrm f;
    f.FormShow();
    f.DoubleClick(); // into 夹: one item, -1 + 2 = 1 in total; below, per warehouse
    // This list has one row per warehouse and item, so 负 appears twice, with 2 and -1, where the
    // folder level showed their sum. With 零 that makes three rows and the header.
    f.CbSortType->setCurrentIndex(1);
    struct Case {
        const char* name;
        const char* qty;
        QColor colour;
    } cases[] = {{"负", "2", Qt::black}, {"负", "-1", Qt::red}, {"零", "12.5", Qt::black}};
    ASSERT_EQ(f.sg->rowCount(), 4);
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(f.sg->cell(2, r), cases[r - 1].name);
        EXPECT_EQ(f.sg->cell(10, r), cases[r - 1].qty);
        // The model has no header row, so grid row r is model row r - 1, while columns have the
        // same index in both.
        const QVariant fg = f.sg->model()->data(f.sg->model()->index(r - 1, 10), Qt::ForegroundRole);
        EXPECT_EQ(fg.value<QBrush>().color(), cases[r - 1].colour);
        // The name keeps the grid's colour.
        EXPECT_FALSE(f.sg->model()->data(f.sg->model()->index(r - 1, 1), Qt::ForegroundRole).isValid());
    }
    f.CbSortType->setCurrentIndex(2);
    // 正 has no stock row, so it falls into the list without stock, where the quantity is blue.
    EXPECT_EQ(f.sg->cell(2, 1), "正");
    const QVariant fg = f.sg->model()->data(f.sg->model()->index(0, 10), Qt::ForegroundRole);
    EXPECT_EQ(fg.value<QBrush>().color(), QColor(Qt::blue));
}

// A window on the warehouse description as a test changes it; its leaf
// action records the row's code.
class Toy : public TTreeLevelFrm {
public:
    // The change is applied while the base class argument is being made, before any member of this
    // class exists, so it may touch only the description passed to it.
    explicit Toy(const std::function<void(TreeLevelDesc&)>& change) : TTreeLevelFrm(nullptr, desc(change))
    {
        finishButtons();
    }
    // One entry per call of LeafAction(), so a comparison also shows that a leaf was opened
    // exactly once.
    QStringList opened;

protected:
    void LeafAction() override { opened << RowTypeId(CurrentRow()); }

private:
    static TreeLevelDesc desc(const std::function<void(TreeLevelDesc&)>& change)
    {
        // Static because the description keeps a pointer to it, which a local string would leave
        // dangling. It stays empty, so these windows show unfiltered stock.
        static QString allGoods;
        TreeLevelDesc d = WarehouseStock::description(&allGoods);
        // Without a total row the body rows are just warehouses. The test's change runs after this
        // and can override any setting.
        d.totalRowColumns.clear();
        change(d);
        return d;
    }
};

// Columns 1 to 3 (name, quantity, amount) of the body rows.
QStringList names(const TTreeLevelFrm& f)
{
    // The row number is left out, so the folder mark and the numbering play no part in the
    // comparison.
    QStringList out;
    for (int r = 1; r < f.sg->rowCount(); ++r)
        out << QStringList({f.sg->cell(1, r), f.sg->cell(2, r), f.sg->cell(3, r)}).join('|');
    return out;
}

TEST_F(TreeLevel, LeafListsByTheirOptions)
{
    // 南库 keeps a stock row of quantity 0 with an amount left; 西区 lost
    // its only child, so it has no live child but once had one.
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00002','00003',0,0,5)");
    ktype("00003", "00000", 0, "西区");
    ktype("0000300001", "00003", 0, "旧");
    // ktype() wrote 0 to both counts. Raising only soncount makes 西区 a leaf by sonsum but not by
    // soncount, which the "leaves by soncount" case relies on.
    db().exec("update b_ktype set soncount=1 where typeid='00003'");
    db().exec("update b_ktype set deleted=1 where typeid='0000300001'");
    using L = TreeLeaves;
    const auto none = [](TreeLevelDesc&) {};
    struct Case {
        const char* name;
        L kind;
        std::function<void(TreeLevelDesc&)> set;
        // Rows as names() gives them. 北二 is normally one row, 3|4, and with leafPerFact two, -1|-4
        // and 4|8.
        QStringList rows;
    } cases[] = {
        {"quantity not 0", L::NonZero, none, {"北一|2|10", "北二|3|4"}},
        {"amount not 0",
         L::NonZero,
         [](TreeLevelDesc& d) { d.leafFigures = {"total"}; },
         {"北一|2|10", "北二|3|4", "南库|0|5"}},
        {"quantity 0, without facts too", L::Zero, none, {"南库|0|5", "西区|0|0"}},
        {"both 0",
         L::Zero,
         [](TreeLevelDesc& d) {
             // Both figures must be 0, so 南库 with its remaining amount of 5 drops out and only 西区
             // is left.
             d.leafFigures = {"qty", "total"};
         },
         {"西区|0|0"}},
        {"with facts, a zero one too", L::WithFacts, none, {"北一|2|10", "北二|3|4", "南库|0|5"}},
        {"without facts", L::WithoutFacts, none, {"西区|0|0"}},
        {"leaves by soncount", L::Zero, [](TreeLevelDesc& d) { d.leafBySoncount = true; }, {"南库|0|5"}},
        {"without facts of a kind",
         L::WithoutFacts,
         [](TreeLevelDesc& d) { d.leafFactWhere = [] { return plat::Sql("qty<>0"); }; },
         {"南库|0|5", "西区|0|0"}},
        {"one row per fact row",
         L::NonZero,
         [](TreeLevelDesc& d) { d.leafPerFact = true; },
         {"北一|2|10", "北二|-1|-4", "北二|4|8"}},
        {"one row per fact row or none",
         L::Zero,
         [](TreeLevelDesc& d) { d.leafPerFact = true; },
         {"南库|0|5", "西区|0|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Toy f([&](TreeLevelDesc& d) {
            // The first item is the tree itself, so the single entry in leafItems belongs to combo
            // index 1, which is selected below.
            d.sortItems = {"全部", "列表"};
            d.leafItems = {c.kind};
            // Runs last so that a case can override what was set before it.
            c.set(d);
        });
        f.FormShow();
        f.CbSortType->setCurrentIndex(1);
        EXPECT_EQ(names(f), c.rows);
    }
}

TEST_F(TreeLevel, EnterDownAndDoubleClickOpenByTheirRules)
{
    // Row 1 is the folder 北区, row 2 the leaf 南库.
    using O = TreeOpen;
    enum Key { Enter, Down, Double };
    struct Case {
        const char* name;
        // Folder acts on folders only, Row does what a double-click does, and Nothing ignores the
        // key or button. The double-click cases set both to Nothing to show that double-clicking
        // does not depend on them.
        O enter, down;
        Key key;
        int row;
        QString level;
        QStringList opened;
    } cases[] = {
        {"Enter on a folder, folders only", O::Folder, O::Folder, Enter, 1, "00001", {}},
        {"Enter on a leaf, folders only", O::Folder, O::Folder, Enter, 2, "00000", {}},
        {"Enter on a folder, as a double-click", O::Row, O::Folder, Enter, 1, "00001", {}},
        {"Enter on a leaf, as a double-click", O::Row, O::Folder, Enter, 2, "00000", {"00002"}},
        {"Enter doing nothing", O::Nothing, O::Row, Enter, 1, "00000", {}},
        {"下层 on a folder, folders only", O::Row, O::Folder, Down, 1, "00001", {}},
        {"下层 on a leaf, folders only", O::Row, O::Folder, Down, 2, "00000", {}},
        {"下层 on a leaf, as a double-click", O::Nothing, O::Row, Down, 2, "00000", {"00002"}},
        {"double-click on a folder", O::Nothing, O::Nothing, Double, 1, "00001", {}},
        {"double-click on a leaf", O::Nothing, O::Nothing, Double, 2, "00000", {"00002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Toy f([&](TreeLevelDesc& d) {
            d.enterKey = c.enter;
            d.downButton = c.down;
        });
        f.show();
        f.SelectRow(c.row);
        switch (c.key) {
        case Enter:
            QTest::keyClick(f.sg, Qt::Key_Return);
            break;
        case Down:
            QTest::mouseClick(f.btnDown, Qt::LeftButton);
            break;
        case Double: {
            // Press and release, then the double-click and its release.
            const QPoint at = f.sg->visualRect(f.sg->model()->index(c.row - 1, 0)).center();
            QTest::mouseClick(f.sg->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(f.sg->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(f.sg->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        }
        EXPECT_EQ(f.CurParId, c.level);
        EXPECT_EQ(f.opened, c.opened);
        // In a dialog, Return can also press a default button, so the window must be seen to stay
        // open whatever the key did.
        EXPECT_TRUE(f.isVisible());
    }
}

TEST_F(TreeLevel, EscGoesUpBelowTheTopAndClosesAtIt)
{
    struct Case {
        const char* name;
        TreeEsc esc;
        // Whether to enter 北区 with Return first, which works because row 1 is current after
        // showing.
        bool drill;
        bool open;
        QString level;
    } cases[] = {
        {"up from a folder", TreeEsc::Up, true, true, "00000"},
        {"at the top the window closes", TreeEsc::Up, false, false, "00000"},
        {"closing at any level", TreeEsc::Close, true, false, "00001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Toy f([&](TreeLevelDesc& d) { d.escKey = c.esc; });
        f.show();
        if (c.drill) QTest::keyClick(f.sg, Qt::Key_Return);
        QTest::keyClick(f.sg, Qt::Key_Escape);
        EXPECT_EQ(f.isVisible(), c.open);
        EXPECT_EQ(f.CurParId, c.level);
        if (!c.open) {
            EXPECT_EQ(f.result(), int(QDialog::Rejected));
        }
    }
    // By the first row's parent: an empty top level and a leaf list at the
    // top go up (nothing there, or the list again) instead of closing; Esc
    // reaching the window rather than the grid is "上层&U".
    struct ByRow {
        const char* name;
        TreeEsc esc;
        int item;     // combo item
        bool empty;   // no warehouse left
        bool onGrid;  // Esc to the grid, else to a focused button
        bool open;
    } byRow[] = {
        {"top level", TreeEsc::FirstRowUp, 0, false, true, false},
        {"empty top level", TreeEsc::FirstRowUp, 0, true, true, true},
        {"empty top level, by CurParId", TreeEsc::Up, 0, true, true, false},
        {"leaf list at the top", TreeEsc::FirstRowUp, 1, false, true, true},
        {"leaf list at the top, by CurParId", TreeEsc::Up, 1, false, true, false},
        {"top level, Esc to the window", TreeEsc::FirstRowUp, 0, false, false, true},
    };
    for (const ByRow& c : byRow) {
        SCOPED_TRACE(c.name);
        // Marks or unmarks every warehouse, so each case sets its own state whatever the one
        // before left behind.
        db().exec("update b_ktype set deleted=?", {c.empty ? 1 : 0});
        Toy f([&](TreeLevelDesc& d) { d.escKey = c.esc; });
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.CbSortType->setCurrentIndex(c.item);
        if (c.onGrid) {
            QTest::keyClick(f.sg, Qt::Key_Escape);
        } else {
            // A button that is not pressed ignores Esc, so the key travels on to the window and
            // the grid's own rule is bypassed.
            f.btnPrint->setFocus();
            QTest::keyClick(f.btnPrint, Qt::Key_Escape);
        }
        EXPECT_EQ(f.isVisible(), c.open);
        EXPECT_EQ(f.CurParId, "00000");
    }
    // Restores the warehouses, so the blocks below do not depend on which case came last in the
    // table.
    db().exec("update b_ktype set deleted=0");
    {
        // Below the top the first row's parent leads up.
        Toy f([&](TreeLevelDesc& d) { d.escKey = TreeEsc::FirstRowUp; });
        f.show();
        QTest::keyClick(f.sg, Qt::Key_Return);
        EXPECT_EQ(f.CurParId, "00001");
        QTest::keyClick(f.sg, Qt::Key_Escape);
        EXPECT_EQ(f.CurParId, "00000");
        EXPECT_TRUE(f.isVisible());
    }

    // "上层&U" at the top closes the window only where the description says so.
    for (bool closes : {false, true}) {
        Toy f([&](TreeLevelDesc& d) { d.upClosesAtTop = closes; });
        f.show();
        QTest::keyClick(f.sg, Qt::Key_Return);
        // The first click goes from 北区 to the top under either setting; only the second, made at
        // the top, meets the flag.
        QTest::mouseClick(f.btnUp, Qt::LeftButton);
        EXPECT_EQ(f.CurParId, "00000");
        QTest::mouseClick(f.btnUp, Qt::LeftButton);
        EXPECT_EQ(f.isVisible(), !closes) << closes;
    }
}

} // namespace
