// The tree-level engine with a description of its own: stock per warehouse
// folder with a total row, a fact filter and the default leaf lists.
#include "../support/fixture.h"
#include "common/printrequest.h"
#include "platform/stringgrid.h"
#include "stock/goodsstockfrm.h"
#include "query/treelevel.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>

namespace {

// Stock by warehouse, optionally of one goods subtree.
class WarehouseStock : public TTreeLevelFrm {
public:
    explicit WarehouseStock(QString* goods) : TTreeLevelFrm(nullptr, description(goods)) { finishButtons(); }

    static TreeLevelDesc description(QString* goods)
    {
        TreeLevelDesc d;
        d.treeTable = "b_ktype";
        d.kindLetter = "k";
        d.treeFields = {"fullname"};
        d.factFrom = "goodsstocks";
        d.factKey = "ktypeid";
        d.factWhere = [goods] { return goods->isEmpty() ? plat::Sql() : plat::Sql::subtree(u"ptypeid", *goods); };
        d.figures = {{"qty", "sum(qty)"}, {"total", "sum(total)"}};
        d.sortItems = {"全部", "有库存", "无库存"};
        d.columns = {{"仓库", "fullname", 100},
                     {"数量", "qty", 60, TreeFormat::Number},
                     {"金额", "total", 60, TreeFormat::Amount, true},
                     {"均价", "", 60, TreeFormat::Number}};
        d.totalRowColumns = {2, 3};
        d.printKey = "WarehouseStock";
        return d;
    }

protected:
    // The total row's average from its sums.
    void LevelLoaded() override
    {
        const int last = sg->rowCount() - 1;
        if (sg->cell(0, last) != "合计") return;
        const double q = sg->cell(2, last).toDouble();
        sg->setCell(4, last, q == 0 ? "0" : plat::numberText(sg->cell(3, last).toDouble() / q));
    }
};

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
        ktype("0000100001", "00001", 0, "北一");
        ktype("0000100002", "00001", 0, "北二");
        ktype("00002", "00000", 0, "南库");
        stock("0000100001", "0000100001", 2, 10);
        stock("0000100002", "0000100001", -1, -4);
        stock("0000100002", "00002", 4, 8);
    }
    void ktype(const QString& id, const QString& par, int sonsum, const QString& name)
    {
        db().exec("insert into b_ktype(typeid, parid, sonsum, soncount, usercode, fullname) values(?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, id, name});
    }
    void stock(const QString& k, const QString& p, double q, double total)
    {
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                  {k, p, q, total / q, total});
    }
    static QStringList rows(const TTreeLevelFrm& f)
    {
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            out << QStringList({f.sg->cell(0, r), f.sg->cell(1, r), f.sg->cell(2, r), f.sg->cell(3, r)}).join('|');
        return out;
    }
};

TEST_F(TreeLevel, FoldersSumTheirSubtreeAndTheTotalRowSumsTheLevel)
{
    QString goods;
    WarehouseStock f(&goods);
    f.FormShow();
    EXPECT_EQ(f.sg->colCount(), 9);
    EXPECT_EQ(f.sg->cell(5, 0), "typeid");
    EXPECT_EQ(f.sg->cell(4, 3), "2.8");
    EXPECT_EQ(rows(f), QStringList({"1...↘|北区|5|14", "2|南库|0|0", "合计||5|14"}));
    EXPECT_EQ(f.LblPath->text(), "当前路径：\\全部仓库\\");
    f.DoubleClick();
    EXPECT_EQ(rows(f), QStringList({"1|北一|2|10", "2|北二|3|4", "合计||5|14"}));
    EXPECT_EQ(f.LblPath->text(), "当前路径：\\全部仓库\\北区\\");
    // The fact filter: one goods subtree.
    goods = "00001";
    f.LoadLevel(f.CurParId);
    EXPECT_EQ(rows(f), QStringList({"1|北一|2|10", "2|北二|-1|-4", "合计||1|6"}));
    EXPECT_EQ(f.sg->cell(4, 3), "6");
    // Sorting keeps the total row last.
    f.SortBy(2);
    EXPECT_EQ(rows(f), QStringList({"1|北二|-1|-4", "2|北一|2|10", "合计||1|6"}));
    // The default leaf lists test the first figure over the whole tree.
    f.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(rows(f), QStringList({"1|北一|2|10", "2|北二|-1|-4", "合计||1|6"}));
    f.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(rows(f), QStringList({"1|南库|0|0", "合计||0|0"}));
    f.CbSortType->setCurrentIndex(0);
    EXPECT_EQ(f.CurParId, "00001");
}

TEST_F(TreeLevel, PrintHandsTheGridAndHeaderPairs)
{
    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    QString goods;
    WarehouseStock w(&goods);
    w.FormShow();
    w.Print();
    TGoodsStockFrm g;
    g.FormShow();
    g.Print();
    SetPrintFrontEnd({});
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
    db().exec("update goodsstocks set qty=12.5, total=25 where ptypeid='00002'");
    TGoodsStockFrm f;
    f.FormShow();
    f.DoubleClick(); // into 夹: one item, -1 + 2 = 1 in total; below, per warehouse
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
        const QVariant fg = f.sg->model()->data(f.sg->model()->index(r - 1, 10), Qt::ForegroundRole);
        EXPECT_EQ(fg.value<QBrush>().color(), cases[r - 1].colour);
        // The name keeps the grid's colour.
        EXPECT_FALSE(f.sg->model()->data(f.sg->model()->index(r - 1, 1), Qt::ForegroundRole).isValid());
    }
    f.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(f.sg->cell(2, 1), "正");
    const QVariant fg = f.sg->model()->data(f.sg->model()->index(0, 10), Qt::ForegroundRole);
    EXPECT_EQ(fg.value<QBrush>().color(), QColor(Qt::blue));
}

} // namespace
