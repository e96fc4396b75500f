/*
 * Keeps an upper and a lower stock limit per goods item and warehouse and finds the goods that
 * stand outside them. The goods tree window opens a dialog on a leaf row, the dialog checks the
 * pair and writes it to goodswarn, and the level is then loaded again. The warning window queries
 * the same table in one of two modes and puts a suggested quantity into its one editable column.
 * Goods ids and upper limits travel in grid columns of width 0, from which the recalculation and
 * the purchase bill read them back. WarnMode has to be set before FormShow, which picks titles and
 * buttons by it.
 */
#include "stock/goodswarnfrm.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/treenav.h"
#include "masterdata/selectfrm.h"
#include "platform/env.h"
#include "platform/gridfit.h"
#include "platform/numbers.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "posting/billwriter.h"
#include "query/warehouse.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The trailing spaces set the name apart from what follows it in the bar. ChooseKtype appends the
// same six to a chosen name, and the text is trimmed again wherever it is printed or put into a
// title.
const QString kAllKtype = QStringLiteral("全部仓库      ");

// Warning grid columns.
constexpr int kWarnColName = 2;
// Column 0 is the row number and 1 to 6 are the goods fields, so stock comes at 7 and the limit of
// the current mode at 8.
constexpr int kWarnColQty = 7;
constexpr int kColAdjust = 9;
// Holds the upper limit in both modes, at width 0. AutoAdjust needs it in the lower mode too,
// where column 8 shows the lower limit instead.
constexpr int kColUp = 10;
// First of four bookkeeping columns, 13 to 16: typeid, parid, soncount and sonsum. They are the
// last ones, which gives the 17 columns below.
constexpr int kWarnColBook = 13;
constexpr int kWarnColCount = 17;

bool warnIsEnter(QEvent* e)
{
    // The type is tested before the cast because only key events are QKeyEvent objects. Both the
    // main Return key and the keypad Enter count.
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Text that is not a number gives 0 here without any error, so input typed by the user has to pass
// IsNumber first, as Save and CreateBill do.
double warnNumberOf(const QString& text)
{
    return text.trimmed().toDouble();
}

// Sizes the shown columns to their widest text; hidden ones stay hidden.
void sizeToContent(plat::StringGrid* sg, const std::vector<int>& hidden)
{
    for (int c = 0; c < sg->colCount(); ++c) {
        // Width 0 is how a column is hidden, so its index has to be in the list on each call;
        // otherwise its ids would get a visible width.
        if (std::find(hidden.begin(), hidden.end(), c) != hidden.end()) {
            sg->setColWidth(c, 0);
            continue;
        }
        // Row 0 is measured too, so a title is never cut off by narrow data. With 16 pixels of
        // margin a text of 50 gives 66, and an empty column falls back to the minimum of 24.
        sg->setColWidth(c, std::max(24, plat::columnTextWidth(sg, c, 0, sg->rowCount() - 1) + 16));
    }
}

// The goods fields the two windows show in columns 1 to 6.
const QStringList kWarnGoodsFields = {QStringLiteral("usercode"), QStringLiteral("fullname"), QStringLiteral("standard"),
                                  QStringLiteral("unit1"),    QStringLiteral("type"),     QStringLiteral("area")};

} // namespace

// ---------------------------------------------------------------------------
// The limit-setting window

TreeLevelDesc TGoodsWarnSetFrm::description(TGoodsWarnSetFrm* self)
{
    // This runs while the base constructor's argument is being built, before the members of self
    // exist. The pointer may therefore only be stored in the lambda here, not read through.
    TreeLevelDesc d;
    d.treeTable = QStringLiteral("b_ptype");
    d.kindLetter = QStringLiteral("p");
    d.treeFields = kWarnGoodsFields;
    // Stock rows and limit rows side by side, each counted once; w tells
    // them apart.
    d.factFrom = QStringLiteral("(select ptypeid, ktypeid, qty, 0 as warnup, 0 as warndown, 0 as w from goodsstocks "
                                "union all select ptypeid, ktypeid, 0, warnup, warndown, 1 from goodswarn) f");
    d.factKey = QStringLiteral("ptypeid");
    // Evaluated anew for each statement, so a warehouse chosen later takes effect at the next
    // load. Stock rows go through the warehouse filter, while limit rows must match WarnKtypeId
    // exactly. The outer brackets keep the "or" together when further conditions are added around
    // it.
    d.factWhere = [self] {
        plat::Sql stock(QStringLiteral("w=0"));
        stock.andWhere(WarehouseFilter(u"ktypeid", self->KtypeId));
        plat::Sql s(QStringLiteral("(("));
        s.append(stock);
        s.append(QStringLiteral(") or (w=1 and ktypeid=?))"), {self->WarnKtypeId});
        return s;
    };
    // Each half of the union has 0 in the figures of the other, so plain sums are right. Stock
    // rows of 5 and 7 with one limit row of 20 and 3 give 12, 20 and 3; a join would have counted
    // the limit row twice, as 40 and 6.
    d.figures = {{QStringLiteral("qty"), QStringLiteral("decsum(qty)")},
                 {QStringLiteral("warnup"), QStringLiteral("decsum(warnup)")},
                 {QStringLiteral("warndown"), QStringLiteral("decsum(warndown)")}};
    // Item 1: the leaves with a limit above 0; item 2: the leaves without a
    // limit row in the limit warehouse.
    d.sortItems = {QStringLiteral("全部显示"), QStringLiteral("上下限不为0"), QStringLiteral("上下限为0")};
    d.leafItems = {TreeLeaves::NonZero, TreeLeaves::WithoutFacts};
    // The non-zero choice looks at the two limits and not at qty, so stock alone does not bring a
    // goods item into it.
    d.leafFigures = {QStringLiteral("warnup"), QStringLiteral("warndown")};
    // Only limit rows count as facts for the leaf choices. Without this a goods item with stock
    // but no limit would seem to have facts and drop out of item 2.
    d.leafFactWhere = [] { return plat::Sql(QStringLiteral("w=1")); };
    // Enter does nothing, "下层&O" edits a leaf, Esc closes at any level.
    d.enterKey = TreeOpen::Nothing;
    d.downButton = TreeOpen::Row;
    d.escKey = TreeEsc::Close;
    // Grid columns count from 1 in this order, which puts the limits at 8 and 9. EditLimits reads
    // them by those numbers, so a column inserted before them means changing it there as well.
    d.columns = {
        {QStringLiteral("商品编号"), QStringLiteral("usercode"), 78},
        {QStringLiteral("商品名称"), QStringLiteral("fullname"), 90},
        {QStringLiteral("规格"), QStringLiteral("standard"), 70},
        {QStringLiteral("单位"), QStringLiteral("unit1"), 50},
        {QStringLiteral("型号"), QStringLiteral("type"), 70},
        {QStringLiteral("生产厂家"), QStringLiteral("area"), 80},
        {QStringLiteral("库存数量"), QStringLiteral("qty"), 70, TreeFormat::Number},
        {QStringLiteral("库存上限"), QStringLiteral("warnup"), 70, TreeFormat::Number},
        {QStringLiteral("库存下限"), QStringLiteral("warndown"), 70, TreeFormat::Number},
        // Columns 10 to 12 are unused; the bookkeeping columns start at 13.
        {QString(), QString(), 0},
        {QString(), QString(), 0},
        {QString(), QString(), 0},
    };
    d.printKey = QStringLiteral("GoodsWarnSet");
    d.hasPath = false;
    return d;
}

TGoodsWarnSetFrm::TGoodsWarnSetFrm(QWidget* parent) : TTreeLevelFrm(parent, description(this))
{
    setObjectName(QStringLiteral("TGoodsWarnSetFrm"));
    setWindowTitle(QStringLiteral("库存上下限报警设置"));
    // Positions 2 and 3 keep the caption directly in front of its value; the two inserts depend on
    // each other's order.
    topBar()->insertWidget(2, new QLabel(QStringLiteral("当前仓库："), this));
    LabKtype = new QLabel(kAllKtype, this);
    LabKtype->setObjectName(QStringLiteral("LabKtype"));
    LabKtype->setStyleSheet(QStringLiteral("color: blue"));
    topBar()->insertWidget(3, LabKtype);
    btnmodify = plat::addButton(this, buttonBar(), "btnmodify", "报警设置&M");
    btnSelKtype = plat::addButton(this, buttonBar(), "btnSelKtype", "选择仓库&S");
    finishButtons();
    connect(btnmodify, &QPushButton::clicked, this, Guarded([this] { EditLimits(); }));
    connect(btnSelKtype, &QPushButton::clicked, this, Guarded([this] { ChooseKtype(); }));
    // No sorting by column here.
    disconnect(sg, &plat::StringGrid::titleClicked, this, nullptr);
}

void TGoodsWarnSetFrm::LevelLoaded()
{
    // Fits the widths to the rows just loaded, and hides the unused columns 10 to 12 together with
    // the bookkeeping columns from 13 on.
    sizeToContent(sg, {10, 11, 12, 13, 14, 15, 16});
}

void TGoodsWarnSetFrm::FormShow()
{
    // "All warehouses" has two spellings: the stock filter takes kAllWarehouses, while limits are
    // stored under the root code. Both are set before the base FormShow, so that its work already
    // sees them.
    KtypeId = kAllWarehouses;
    WarnKtypeId = TreeNavigator::kRoot;
    TTreeLevelFrm::FormShow();
}

void TGoodsWarnSetFrm::ChooseKtype()
{
    const auto k = SelectRecord(QStringLiteral("ktype"), QStringLiteral("选择仓库"));
    // A cancelled choice or a record without a name leaves the warehouse and the list as they
    // were.
    if (!k || k->name.isEmpty()) return;
    LabKtype->setText(k->name + Spaces(6));
    KtypeId = k->id;
    // Translates between the two spellings: "0" for stock becomes "00000" for limits, while a
    // single warehouse such as "00002" is used unchanged for both.
    WarnKtypeId = KtypeId == kAllWarehouses ? TreeNavigator::kRoot : KtypeId;
    // Loads the level that is open now, so the user stays in the same folder after changing the
    // warehouse.
    LoadLevel(CurParId);
}

void TGoodsWarnSetFrm::EditLimits()
{
    const int row = CurrentRow();
    // Limits belong to single goods, so a folder row, whose sonsum is not "0", is ignored.
    if (RowSonSum(row) != QLatin1String("0")) return;
    TGoodsWarnSetEditFrm dlg(this);
    dlg.labBtypename->setText(sg->cell(kWarnColName, row));
    dlg.EdtWarnUp->setText(sg->cell(8, row));
    dlg.EdtWarnDown->setText(sg->cell(9, row));
    // The dialog gets the limit warehouse and not the stock filter's KtypeId. Limits set for all
    // warehouses are thus stored under "00000", where factWhere looks for them.
    dlg.KtypeId = WarnKtypeId;
    dlg.PtypeId = RowTypeId(row);
    dlg.setWindowTitle(QStringLiteral("【") + LabKtype->text().trimmed() + QStringLiteral("】库存上下限设置"));
    plat::ui::execModal(&dlg);
    // Reads the level again after the dialog closes, whether or not anything was saved, so the
    // limits shown are those in the table.
    LoadLevel(CurParId);
}

std::vector<std::pair<QString, QString>> TGoodsWarnSetFrm::PrintPairs() const
{
    return {{QStringLiteral("当前仓库"), LabKtype->text().trimmed()}};
}

// ---------------------------------------------------------------------------
// The dialog of one pair of limits

TGoodsWarnSetEditFrm::TGoodsWarnSetEditFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TGoodsWarnSetEditFrm"));
    auto* v = new QVBoxLayout(this);
    // Puts a caption and its field on one line and appends that line to the dialog, so the order
    // of the calls is the order on screen.
    auto row = [&](const QString& caption, QWidget* w) {
        auto* h = new QHBoxLayout;
        h->addWidget(new QLabel(caption, this));
        h->addWidget(w, 1);
        v->addLayout(h);
    };
    labBtypename = new QLabel(this);
    labBtypename->setObjectName(QStringLiteral("labBtypename"));
    EdtWarnUp = new QLineEdit(this);
    EdtWarnUp->setObjectName(QStringLiteral("EdtWarnUp"));
    EdtWarnDown = new QLineEdit(this);
    EdtWarnDown->setObjectName(QStringLiteral("EdtWarnDown"));
    row(QStringLiteral("当前商品： "), labBtypename);
    row(QStringLiteral("库存上限： "), EdtWarnUp);
    row(QStringLiteral("库存下限： "), EdtWarnDown);
    auto* bar = new QHBoxLayout;
    v->addLayout(bar);
    bar->addStretch();
    BtnSave = plat::addButton(this, bar, "BtnSave", "保存&S");
    BtnExit = plat::addButton(this, bar, "BtnExit", "退出&X");
    // Qt makes push buttons in a dialog auto-default, which lets Enter press one of them. Turning
    // that off leaves Enter in the two fields to eventFilter.
    BtnSave->setAutoDefault(false);
    BtnExit->setAutoDefault(false);
    // A refused pair makes Save return false, so the dialog stays open with the typed text for
    // correction.
    connect(BtnSave, &QPushButton::clicked, this, Guarded([this] {
                if (Save()) accept();
            }));
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
    EdtWarnUp->installEventFilter(this);
    EdtWarnDown->installEventFilter(this);
    // Taken after every widget is in the layout, since sizeHint counts only what has been added by
    // then.
    setFixedSize(sizeHint());
    EdtWarnUp->setFocus();
}

bool TGoodsWarnSetEditFrm::eventFilter(QObject* o, QEvent* e)
{
    // Enter walks from the upper limit to the lower one and on to the save button. Returning true
    // swallows the key, so neither the field nor the dialog handles it a second time.
    if (warnIsEnter(e)) {
        if (o == EdtWarnUp)
            EdtWarnDown->setFocus();
        else if (o == EdtWarnDown)
            BtnSave->setFocus();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

bool TGoodsWarnSetEditFrm::Save()
{
    // An empty field means 0, and the 0 is written back so that the user sees what is stored. This
    // has to come before the number test.
    if (EdtWarnUp->text().isEmpty()) EdtWarnUp->setText(QStringLiteral("0"));
    if (EdtWarnDown->text().isEmpty()) EdtWarnDown->setText(QStringLiteral("0"));
    const QString upText = EdtWarnUp->text(), downText = EdtWarnDown->text();
    const auto refuse = [](const QString& text, QLineEdit* field) {
        RefuseAt(field, text);
        return false;
    };
    // When both texts are bad the cursor goes to the upper limit first; the lower one is reported
    // on the next try.
    if (!IsNumber(upText) || !IsNumber(downText))
        return refuse(QStringLiteral("请输入合法的数值"), IsNumber(upText) ? EdtWarnDown : EdtWarnUp);
    const double up = warnNumberOf(upText), down = warnNumberOf(downText);
    if (up < 0 || down < 0) return refuse(QStringLiteral("库存上下限不能<0"), up < 0 ? EdtWarnUp : EdtWarnDown);
    // Equal limits pass, so 10 and 10 can be saved. An upper limit of 0 with a lower limit of 5 is
    // refused, so a lower limit always needs an upper one at least as large. LoadWarnings relies
    // on this order for its suggested quantity.
    if (up < down) return refuse(QStringLiteral("库存上限不能小于库存下限！"), EdtWarnUp);
    // One row per goods item and warehouse: update it, or add it.
    plat::Transaction tx(AppDb());
    const bool exists =
        AppDb()
            .scalar(QStringLiteral("select count(*) from goodswarn where ptypeid=? and ktypeid=?"), {PtypeId, KtypeId})
            .toInt() > 0;
    // The two statements list their columns in different orders, and values are bound by position:
    // the limits come first in the update, the keys first in the insert.
    if (exists)
        AppDb().exec(QStringLiteral("update goodswarn set warnup=?, warndown=? where ptypeid=? and ktypeid=?"),
                     {up, down, PtypeId, KtypeId});
    else
        AppDb().exec(QStringLiteral("insert into goodswarn(ktypeid, ptypeid, warnup, warndown) values(?,?,?,?)"),
                     {KtypeId, PtypeId, up, down});
    tx.commit();
    return true;
}

// ---------------------------------------------------------------------------
// The warning window

TGoodsWarnQryFrm::TGoodsWarnQryFrm(QWidget* parent) : plat::Form(parent)
{
    setObjectName(QStringLiteral("TGoodsWarnQryFrm"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("当前仓库："), this));
    LabKtype = new QLabel(kAllKtype, this);
    LabKtype->setObjectName(QStringLiteral("LabKtype"));
    LabKtype->setStyleSheet(QStringLiteral("color: blue"));
    top->addWidget(LabKtype);
    top->addStretch();
    v->addLayout(top);

    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(kWarnColCount);
    // The title row and one blank row, the smallest state of the grid; CreateBill recognises an
    // empty list by it.
    sg->setRowCount(2);
    // The grid as a whole has to be editable for the one open column; the loop then locks each
    // column except the adjustment.
    sg->setEditable(true);
    for (int c = 0; c < kWarnColCount; ++c)
        sg->setColReadOnly(c, c != kColAdjust);
    sg->setToolTip(QStringLiteral("|1、调整数量为库存数量与上下限的差额。\n2、调整数量可以手工修改。"));
    v->addWidget(sg, 1);
    connect(sg, &plat::StringGrid::cellEdited, this,
            [this](int col, int row) { RunGuarded([this, col, row] { cellEdited(col, row); }); });

    auto* bar = new QHBoxLayout;
    btnPrint = plat::addButton(this, bar, "btnPrint", "打印&P");
    btnmodify = plat::addButton(this, bar, "btnmodify", "自动调整&M");
    btnSelKtype = plat::addButton(this, bar, "btnSelKtype", "选择仓库&S");
    btnCreate = plat::addButton(this, bar, "btnCreate", "生成进货单&A");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { Print(); }));
    connect(btnmodify, &QPushButton::clicked, this, Guarded([this] { AutoAdjust(); }));
    connect(btnSelKtype, &QPushButton::clicked, this, Guarded([this] { ChooseKtype(); }));
    connect(btnCreate, &QPushButton::clicked, this, Guarded([this] { CreateBill(); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    resize(900, 520);
}

void TGoodsWarnQryFrm::FormShow()
{
    const QStringList titles = {QStringLiteral("序号"),
                                QStringLiteral("商品编号"),
                                QStringLiteral("商品名称"),
                                QStringLiteral("规格"),
                                QStringLiteral("单位"),
                                QStringLiteral("型号"),
                                QStringLiteral("生产厂家"),
                                QStringLiteral("库存数量"),
                                up() ? QStringLiteral("库存上限") : QStringLiteral("库存下限"),
                                QStringLiteral("调整数量")};
    // The ten titles fill columns 0 to 9, and only the one at 8 depends on the mode. Columns 10 to
    // 12 get none.
    for (int c = 0; c < titles.size(); ++c)
        sg->setCell(c, 0, titles[c]);
    const char* book[] = {"typeid", "parid", "soncount", "sonsum"};
    for (int i = 0; i < 4; ++i)
        sg->setCell(kWarnColBook + i, 0, QString::fromLatin1(book[i]));
    setWindowTitle(up() ? QStringLiteral("库存上限报警查询") : QStringLiteral("库存下限报警查询"));
    // A purchase only makes sense for goods below their lower limit, so the button is hidden in
    // the upper mode.
    btnCreate->setVisible(!up());
    KtypeId = TreeNavigator::kRoot;
    LoadWarnings();
}

void TGoodsWarnQryFrm::LoadWarnings()
{
    // Titles are written by FormShow and not again here, so this clear relies on row 0 being kept.
    sg->clearAll(true);
    // The limit code "00000" is turned into the stock filter's own code for all warehouses; limits
    // are still looked up under KtypeId itself.
    const plat::Sql stock = WarehouseFilter(u"ktypeid", KtypeId == TreeNavigator::kRoot ? kAllWarehouses : KtypeId);
    QStringList fields;
    for (const QString& f : QStringList{QStringLiteral("typeid"), QStringLiteral("parid"), QStringLiteral("soncount"),
                                        QStringLiteral("sonsum")} +
             kWarnGoodsFields)
        fields << QStringLiteral("p.") + f;
    // Stock is summed per goods item before the joins, so each item gives one row. The left joins
    // keep items without stock or limits, with 0 in place of null. An item with a lower limit of 5
    // and no stock rows is therefore listed, since 5 > 0. The outer select lets the mode test use
    // these finished figures by name.
    plat::Sql sql(QStringLiteral("select * from (select ") + fields.join(QStringLiteral(", ")) +
                  QStringLiteral(", coalesce(s.qty,0) as qty, coalesce(w.warnup,0) as warnup, "
                                 "coalesce(w.warndown,0) as warndown from b_ptype p left join "
                                 "(select ptypeid, decsum(qty) as qty, decsum(total) as total, "
                                 "case when decsum(qty)=0 then 0 else decsum(total)/decsum(qty) end as price "
                                 "from goodsstocks"));
    // The warehouse condition belongs inside the sum. Placed outside, it would drop goods that
    // have no stock row in the warehouse, which are the very ones that ran out. Its values also
    // come before the limit warehouse in the binding order.
    if (!stock.isEmpty()) sql.append(QStringLiteral(" where ")).append(stock);
    // Only goods that are not deleted and have no children are tested, without the root row. Both
    // comparisons are strict, so stock exactly at a limit gives no warning, and an upper limit of
    // 0 means there is none.
    sql.append(QStringLiteral(" group by ptypeid) s on s.ptypeid=p.typeid left join goodswarn w "
                              "on w.ptypeid=p.typeid and w.ktypeid=? "
                              "where p.deleted=0 and p.sonsum=0 and p.typeid<>'00000') where ") +
                   (up() ? QStringLiteral("warnup<qty and warnup<>0") : QStringLiteral("warndown>qty")) +
                   QStringLiteral(" order by typeid"),
               {KtypeId});
    const plat::Rows rows = AppDb().query(sql);
    // With nothing found the grid goes back to its title and one blank row before the message, so
    // no earlier warnings stay behind it.
    if (rows.empty()) {
        sg->setRowCount(2);
        sizeToContent(sg, {10, 11, 12, 13, 14, 15, 16});
        plat::ui::message(this, QStringLiteral("提示"),
                          up() ? QStringLiteral("没有超过库存上限的商品") : QStringLiteral("没有超过库存下限的商品"),
                          plat::ui::Icon::Information);
        return;
    }
    sg->beginUpdate();
    sg->setRowCount(rows.count() + 1);
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int row = i + 1;
        const double qty = r.num("qty"), warnup = r.num("warnup");
        sg->setCell(0, row, QString::number(row));
        for (int c = 0; c < kWarnGoodsFields.size(); ++c)
            sg->setCell(c + 1, row, r.str(kWarnGoodsFields[c]));
        sg->setCell(kWarnColQty, row, plat::num::plainText(qty));
        sg->setCell(8, row, plat::num::plainText(up() ? warnup : r.num("warndown")));
        // The distance to the upper limit in both modes. Stock 3 with limits 5 and 20 shows 5 as
        // the limit and 17 to buy, which fills the item up to 20; stock 130 with an upper limit of
        // 100 gives a surplus of 30.
        sg->setCell(kColAdjust, row, plat::num::plainText(std::fabs(warnup - qty)));
        sg->setCell(kColUp, row, plat::num::plainText(warnup));
        sg->setCell(kWarnColBook, row, r.str("typeid"));
        sg->setCell(kWarnColBook + 1, row, r.str("parid"));
        sg->setCell(kWarnColBook + 2, row, r.str("soncount"));
        sg->setCell(kWarnColBook + 3, row, r.str("sonsum"));
    }
    sg->endUpdate();
    sizeToContent(sg, {10, 11, 12, 13, 14, 15, 16});
}

void TGoodsWarnQryFrm::cellEdited(int col, int row)
{
    // This only tells the user; the text stays in the cell, and CreateBill tests it again before
    // writing.
    if (col == kColAdjust && !IsNumber(sg->cell(col, row))) ShowMessage(QStringLiteral("输入的内容不是数值型"));
}

void TGoodsWarnQryFrm::AutoAdjust()
{
    // Closes an open cell editor first, so its text cannot land on top of the recalculated value.
    sg->commitEdit();
    for (int r = 1; r < sg->rowCount(); ++r) {
        // Skips the blank row of an empty list. The other rows get the same figure as in
        // LoadWarnings, which replaces anything typed by hand.
        if (sg->cell(kWarnColQty, r).isEmpty()) continue;
        sg->setCell(kColAdjust, r,
                    plat::num::plainText(std::fabs(warnNumberOf(sg->cell(kColUp, r)) - warnNumberOf(sg->cell(kWarnColQty, r)))));
    }
}

void TGoodsWarnQryFrm::ChooseKtype()
{
    const auto k = SelectRecord(QStringLiteral("ktype"), QStringLiteral("选择仓库"));
    // Without a usable choice the present warehouse and its warnings remain.
    if (!k || k->name.isEmpty()) return;
    LabKtype->setText(k->name + Spaces(6));
    KtypeId = k->id;
    LoadWarnings();
}

void TGoodsWarnQryFrm::CreateBill()
{
    // A quantity still being typed counts as well, so it is taken over into the cell before the
    // rows are read.
    sg->commitEdit();
    auto noData = [this] {
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("没有数据，无法生成单据"),
                          plat::ui::Icon::Information);
    };
    if (sg->cell(1, 1).isEmpty() && sg->rowCount() == 2) {
        noData();
        return;
    }
    // The lines, checked before anything is written.
    std::vector<std::pair<QString, double>> lines;
    // Blank and "0" adjustments are left out, which lets the user take an item off the bill by
    // entering 0. One text that is not a number stops the whole bill, and since nothing has been
    // written yet there is nothing to undo.
    for (int r = 1; r < sg->rowCount(); ++r) {
        const QString ptype = sg->cell(kWarnColBook, r), adjust = sg->cell(kColAdjust, r);
        if (ptype.isEmpty() || adjust.isEmpty() || adjust == QLatin1String("0")) continue;
        if (!IsNumber(adjust)) {
            plat::ui::message(this, QStringLiteral("失败"), QStringLiteral("生成进货单失败！"),
                              plat::ui::Icon::Warning);
            return;
        }
        lines.emplace_back(ptype, warnNumberOf(adjust));
    }
    if (lines.empty()) {
        noData();
        return;
    }
    // Carries the error text out of the try block, so the message can wait until the transaction
    // object is gone. Only database errors are turned into text here.
    std::optional<QString> failure;
    try {
        plat::Transaction tx(AppDb());
        const BillTypeInfo& buy = BillTypeOf(btBuyBill);
        BillWriter w(AppDb(), buy.codeText());
        // The bill carries just goods, quantities, date, warehouse and a note. Price and amounts
        // are 0 and the other header fields blank.
        for (const auto& [ptype, qty] : lines)
            w.addLine(QLatin1String(buy.detailTable),
                      {{"ptypeid", ptype}, {"qty", qty}, {"price", 0}, {"total", 0}, {"comment", QString()}});
        w.writeHeader({{"billcode", QString()},
                       {"billdate", plat::env::todayText()},
                       {"btypeid", QString()},
                       {"ktypeid", KtypeId},
                       {"ktypeid2", QString()},
                       {"etypeid", QString()},
                       {"etypeid2", QString()},
                       {"total", 0},
                       {"qty", 0},
                       {"atypeid", QString()},
                       {"intotal", 0},
                       {"outtotal", 0},
                       {"comment", QString()},
                       {"summary", QStringLiteral("下限报警自动生成")}});
        // Reached only when all lines and the header were written, so they are stored together.
        tx.commit();
    } catch (const plat::DbError& e) {
        failure = FailureText(QStringLiteral("生成进货单失败！"), e);
    }
    // The transaction is closed before any box shows.
    if (!failure)
        plat::ui::message(this, QStringLiteral("成功"), QStringLiteral("生成进货单成功！"),
                          plat::ui::Icon::Information);
    else
        plat::ui::message(this, QStringLiteral("失败"), *failure, plat::ui::Icon::Warning);
}

void TGoodsWarnQryFrm::Print()
{
    // Takes over an open edit first, because the grid itself is handed to the print request and
    // typed adjustments are to appear on paper.
    sg->commitEdit();
    PrintRequest req;
    req.key = QStringLiteral("GoodsWarnQty");
    req.pairs = {{QStringLiteral("当前仓库"), LabKtype->text().trimmed()}};
    req.grid = sg;
    RunPrintFrontEnd(this, req);
}
