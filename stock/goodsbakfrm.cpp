/*
 * Copies the current stock table into a numbered snapshot, lists the snapshots, and shows one as a
 * read-only goods tree. A snapshot is one goodsbakindex row plus its goodsbakdetail rows, tied
 * together by bakid. The list dialog keeps that id in its grid and hands it to the tree view,
 * whose level queries filter on it. The id therefore has to be set before the view is run.
 */
#include "stock/goodsbakfrm.h"

#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "masterdata/selectfrm.h"
#include "masterdata/treegrid.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/warehouse.h"
#include "stock/goodsstockfrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Grid column that carries the snapshot's id. Its width is 0, so the operator doesn't see it, but
// deleting and viewing both read the id from here.
constexpr int kColBakId = 4;

} // namespace

// Takes the snapshot inside the database with one insert-select, so no stock rows pass through the
// program. The select has no condition: goods of all warehouses are copied, and the warehouse is
// chosen only when viewing. A DbError is left to the caller.
void BackupGoodsStock(const QString& comment)
{
    plat::Transaction tr(AppDb());
    AppDb().exec(QStringLiteral("insert into goodsbakindex(bakdate, comment, user) values(?,?,?)"),
                 {plat::env::nowText(), comment, MainFrm->CurrentUserName});
    // Read straight after the index insert; a later insert could change what the connection
    // reports as its last id.
    const long long bakid = AppDb().lastInsertId();
    AppDb().exec(QStringLiteral("insert into goodsbakdetail(bakid, ptypeid, ktypeid, qty, price, total) "
                                "select ?, ptypeid, ktypeid, qty, price, total from goodsstocks"),
                 {bakid});
    tr.commit();
}

// ---------------------------------------------------------------------------
// The view of one snapshot

TreeLevelDesc TGoodsstockBakFrm::description(TGoodsstockBakFrm* self)
{
    // Runs while the base class is still being constructed, so self may only be stored here, not
    // read.
    TreeLevelDesc d;
    d.treeTable = QStringLiteral("b_ptype");
    d.kindLetter = QStringLiteral("p");
    d.treeFields = QStringLiteral("usercode, fullname, standard, unit1, area, saleprice1, downprice, type, comment")
                       .split(QStringLiteral(", "));
    d.factFrom = QStringLiteral("goodsbakdetail");
    d.factKey = QStringLiteral("ptypeid");
    // Evaluated when called, not when the description is built. That is why BakId can be assigned
    // after construction, and why a new KtypeId takes effect on the next load.
    d.factWhere = [self] {
        plat::Sql s(QStringLiteral("bakid=?"), {self->BakId});
        s.andWhere(WarehouseFilter(u"ktypeid", self->KtypeId));
        return s;
    };
    d.figures = {{QStringLiteral("qty"), QStringLiteral("decsum(qty)")},
                 {QStringLiteral("total"), QStringLiteral("decsum(total)")}};
    // The price is worked out from the summed total and quantity, not taken from the price stored
    // in the snapshot, because one tree row may add up several goods or warehouses. A null result
    // shows as 0.
    d.derived = {{QStringLiteral("price"), QStringLiteral("coalesce(decrate(s.total, s.qty),0)")}};
    // Costs are shown to every operator here.
    d.columns = GoodsStockColumns();
    // By reference, so that the flag changes in d.columns itself and not in a copy.
    for (TreeColumn& c : d.columns)
        c.cost = false;
    d.statusTexts = {QStringLiteral("合计"), QStringLiteral("数量合计"), QStringLiteral("金额合计")};
    // 10 and 12 are positions in the list from GoodsStockColumns(), as are the column numbers
    // below. If that list is reordered, they must all move with it.
    d.statusTotals = {{QStringLiteral("数量合计："), 10}, {QStringLiteral("金额合计："), 12}};
    d.quantityColumn = 10;
    d.colouredColumns = {10, 11, 12};
    // Enter is "下层&O", Esc "上层&U"; up at the top closes the view.
    d.upClosesAtTop = true;
    d.printKey = QStringLiteral("GoodsBak");
    d.hasPath = false;
    return d;
}

TGoodsstockBakFrm::TGoodsstockBakFrm(QWidget* parent) : TTreeLevelFrm(parent, description(this))
{
    setObjectName(QStringLiteral("TGoodsstockBakFrm"));
    topBar()->insertWidget(0, new QLabel(QStringLiteral("当前仓库："), this));
    LabKtype = new QLabel(QStringLiteral("全部仓库      "), this);
    LabKtype->setObjectName(QStringLiteral("LabKtype"));
    LabKtype->setStyleSheet(QStringLiteral("color: blue"));
    topBar()->insertWidget(1, LabKtype);
    btnSelKtype = plat::addButton(this, buttonBar(), "btnSelKtype", "选择仓库&S");
    finishButtons();
    connect(btnSelKtype, &QPushButton::clicked, this, Guarded([this] { ChooseKtype(); }));
    resize(710, 500);
}

void TGoodsstockBakFrm::FormShow()
{
    // Set before the base FormShow, so that a filter built in there already covers all warehouses.
    // This matches the label text given in the constructor.
    KtypeId = kAllWarehouses;
    // The stock status widths, read but never written back.
    LoadColWidths(sg, QStringLiteral("goodsstocks"));
    TTreeLevelFrm::FormShow();
}

// Closing the picker without a choice, or a record with an empty name, keeps the current
// warehouse. Otherwise the level being viewed is reloaded in place, with KtypeId set first because
// the filter reads it.
void TGoodsstockBakFrm::ChooseKtype()
{
    const auto k = SelectRecord(QStringLiteral("ktype"), QStringLiteral("选择仓库"));
    if (!k || k->name.isEmpty()) return;
    LabKtype->setText(k->name + Spaces(6));
    KtypeId = k->id;
    LoadLevel(CurParId);
}

std::vector<std::pair<QString, QString>> TGoodsstockBakFrm::PrintPairs() const
{
    // The label text is padded with trailing spaces for the screen, so they are trimmed off for
    // print.
    return {{QStringLiteral("仓库"), LabKtype->text().trimmed()}};
}

// ---------------------------------------------------------------------------
// The list of snapshots

TGoodsstockBakSelectFrm::TGoodsstockBakSelectFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TGoodsstockBakSelectFrm"));
    setWindowTitle(QStringLiteral("选择历史库存"));
    auto* v = new QVBoxLayout(this);
    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(5);
    sg->setRowCount(2);
    const int widths[] = {50, 117, 105, 85, 0};
    for (int c = 0; c < 5; ++c)
        sg->setColWidth(c, widths[c]);
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    btnCreate = plat::addButton(this, bar, "btnCreate", "创建备份&M");
    btnDelete = plat::addButton(this, bar, "btnDelete", "删除备份&D");
    btnView = plat::addButton(this, bar, "btnView", "查看库存&S");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    connect(btnCreate, &QPushButton::clicked, this, Guarded([this] { CreateBak(); }));
    connect(btnDelete, &QPushButton::clicked, this, Guarded([this] { DeleteBak(); }));
    connect(btnView, &QPushButton::clicked, this, Guarded([this] { ViewBak(); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { ViewBak(); }); });
    // Comes last because it fills the grid created above.
    RunGuarded([this] { LoadList(); });
}

// Also called after a snapshot is created or deleted, so it rebuilds the whole grid from the
// database.
void TGoodsstockBakSelectFrm::LoadList()
{
    const char* titles[] = {"序号", "备份时间", "备份说明", "操作员", "bakid"};
    for (int c = 0; c < 5; ++c)
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
    sg->clearAll(true);
    const plat::Rows rows = AppDb().query(QStringLiteral("select bakid, bakdate, comment, user from goodsbakindex order by bakid"));
    if (rows.empty()) {
        // Leaves the title row and one blank row. The blank row has no id, so deleting and viewing
        // do nothing on it.
        sg->setRowCount(2);
        return;
    }
    // One extra row for the titles: 3 snapshots need 4 rows, and record i goes to row i + 1.
    sg->setRowCount(rows.count() + 1);
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        // A running number, not the id: snapshots with ids 1, 2 and 5 show as 1, 2 and 3.
        sg->setCell(0, i + 1, QString::number(i + 1));
        sg->setCell(1, i + 1, r.str("bakdate"));
        sg->setCell(2, i + 1, r.str("comment"));
        sg->setCell(3, i + 1, r.str("user"));
        sg->setCell(kColBakId, i + 1, r.str("bakid"));
    }
}

QString TGoodsstockBakSelectFrm::currentBakId() const
{
    return sg->cell(kColBakId, CurrentBodyRow(sg));
}

void TGoodsstockBakSelectFrm::CreateBak()
{
    QString comment;
    // The remark is optional. Dismissing the box doesn't stop the backup; it is made with an empty
    // remark.
    if (!plat::ui::input(this, QStringLiteral("输入"), QStringLiteral("请输入库存备份的备注说明(可选项)") + Spaces(10),
                         comment))
        comment.clear();
    // The transaction is closed before any box shows.
    QString failure;
    try {
        BackupGoodsStock(comment);
    } catch (const plat::DbError& e) {
        failure = FailureText(QStringLiteral("库存备份失败！"), e);
    }
    if (failure.isEmpty())
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("库存备份成功！"), plat::ui::Icon::Information);
    else
        plat::ui::message(this, QStringLiteral("失败"), failure, plat::ui::Icon::Critical);
    // Reloaded after a failure too, so the grid shows what the database really holds.
    LoadList();
}

void TGoodsstockBakSelectFrm::DeleteBak()
{
    // A row without a snapshot deletes nothing.
    const QString bakId = currentBakId();
    if (bakId.isEmpty()) return;
    QString failure;
    try {
        // Both deletes share one transaction, so that an index row isn't removed without its
        // detail rows, or the reverse.
        plat::Transaction tx(AppDb());
        AppDb().exec(QStringLiteral("delete from goodsbakindex where bakid=?"), {bakId});
        AppDb().exec(QStringLiteral("delete from goodsbakdetail where bakid=?"), {bakId});
        tx.commit();
    } catch (const plat::DbError& e) {
        failure = FailureText(QStringLiteral("删除数据备份失败！"), e);
    }
    // The transaction is closed before any box shows.
    if (!failure.isEmpty()) {
        plat::ui::message(this, QStringLiteral("失败"), failure, plat::ui::Icon::Critical);
        // The list isn't reloaded after a failure, so the row stays selected for another try.
        return;
    }
    LoadList();
    plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("成功删除库存备份！"), plat::ui::Icon::Information);
}

void TGoodsstockBakSelectFrm::ViewBak()
{
    // The row is read once and used for both the id and the backup time in the title, so the two
    // belong to the same snapshot.
    const int row = CurrentBodyRow(sg);
    const QString bakId = sg->cell(kColBakId, row);
    if (bakId.isEmpty()) return;
    hide();
    {
        // Parented to this dialog's own parent, since this dialog is hidden by now. The inner
        // block destroys the view before reject() runs.
        TGoodsstockBakFrm view(parentWidget());
        view.BakId = bakId;
        view.setWindowTitle(QStringLiteral("历史库存查询－【") + sg->cell(1, row) + QStringLiteral("】"));
        plat::ui::execModal(&view);
    }
    // Closing the view ends this dialog as well; the operator doesn't come back to the list.
    reject();
}
