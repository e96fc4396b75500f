/*
 * Runs the windows for entering opening balances and for opening the books on them: opening stock
 * per warehouse, partners' receivables and payables, account amounts, a read-only balance sheet,
 * and the window that opens the books or undoes it. The stock and partner lists share one tree
 * base; a folder row is entered, a leaf row goes to a modal editor, and the folder is then queried
 * again, so the grid shows what was stored. Account windows derive the opening column before they
 * read it. Editing is possible only while the books are not opened, a state read from the main
 * window. Amounts are checked as typed decimal text, so figures the books would have to round are
 * refused before anything is written.
 */
#include "masterdata/openingfrm.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/stockmove.h"
#include "masterdata/balances.h"
#include "masterdata/opening.h"
#include "masterdata/priceselect.h"
#include "masterdata/selectfrm.h"
#include "masterdata/treegrid.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/numbers.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <optional>
#include <utility>

namespace {

using plat::ui::Icon;

const QString kBooksOpened = QStringLiteral("系统已经开账，不可以再次修改期初");
constexpr int kCols = 17;

// Without a main window the books count as not opened, so the lists stay editable and the opening
// window offers to open them.
bool booksOpened()
{
    return MainFrm && MainFrm->booksOpened();
}

// The filter object receives the grid's events; the account lists pass none and take their keys
// from the form instead. Columns 4 to kColSonSum start at width 0, because the same range also
// carries helper values such as sonsum and canedit. A list with data of its own there has to get
// its widths afterwards.
plat::StringGrid* makeGrid(QWidget* owner, QObject* filter)
{
    auto* sg = NewTreeGrid(owner, kCols, filter);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 4; c <= kColSonSum; ++c)
        if (c < sg->colCount()) sg->setColWidth(c, 0);
    return sg;
}

// Taking the array by reference fixes its size at three and fills the caller's own members. The
// labels belong to the owner and share the width equally through stretch 1.
void makeStatus(QWidget* owner, QBoxLayout* v, QLabel* (&stb)[3])
{
    auto* bar = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        stb[i] = new QLabel(owner);
        stb[i]->setObjectName(QStringLiteral("stb%1").arg(i));
        QFont f = stb[i]->font();
        f.setBold(true);
        stb[i]->setFont(f);
        bar->addWidget(stb[i], 1);
    }
    v->addLayout(bar);
}

// Rows 1.. hold the records; the grid keeps at least one blank body row.
void resetRows(plat::StringGrid* sg, int records)
{
    sg->beginUpdate();
    sg->clearAll();
    // Row 0 is the title row, so 5 records need 6 rows. With no records the count is still 2,
    // which leaves a row 1 for the selection to land on; its empty cells are how the callers
    // recognise a blank row.
    sg->setRowCount(std::max(2, records + 1));
    sg->endUpdate();
}

// Tests the text and not the value: blank and "0" count as zero, while "0.0" or "0.00" count as
// nonzero. A caller that divides by the figure therefore needs a numeric test of its own.
bool nonZeroText(const QString& s)
{
    const QString t = s.trimmed();
    return !t.isEmpty() && t != QLatin1String("0");
}

// The account name indented by level: none for a first-level account.
// An opening amount as the books read it: binary noise of older books
// (5.55e-17) as its unit, any other figure with its digits.
QString openingText(double v)
{
    // Used for display and for the partner editor's starting text, so noise is neither shown nor
    // saved back, while an amount with excess digits stays visible as it is.
    return BookFigure(v).text();
}

QString indented(const plat::Row& r)
{
    // A typeid grows by its level, and the indent follows its length: 5 characters give 2*5-10 = 0
    // spaces, 10 characters give 10. The max keeps a shorter id from asking for a negative count.
    return Spaces(std::max(0, 2 * int(r.str("typeid").size()) - 10)) + r.str("fullname");
}

// Accounts of the subtrees, each folder followed by its subtree.
plat::Rows accountsUnder(const QStringList& roots)
{
    // At least one root is needed, since the conditions are joined inside one pair of parentheses
    // that must not stay empty. The parentheses also keep deleted=0 applying to each subtree and
    // not just to the first.
    plat::Sql sql(QStringLiteral("select typeid, parid, soncount, sonsum, usercode, fullname, canedit, totalini "
                                 "from b_atype where deleted=0 and ("));
    for (int i = 0; i < roots.size(); ++i) {
        if (i) sql.append(QStringLiteral(" or "));
        sql.append(QStringLiteral("(")).append(plat::Sql::subtree(u"typeid", roots[i])).append(QStringLiteral(")"));
    }
    // Sorting by typeid gives the tree order, as a folder's id is the beginning of the ids below
    // it and a shorter text sorts before its extensions.
    sql.append(QStringLiteral(") order by typeid"));
    return AppDb().query(sql);
}

// The account lists: code, indented name and the amount in column 3.
plat::StringGrid* makeAccountGrid(QWidget* owner)
{
    plat::StringGrid* sg = makeGrid(owner, nullptr);
    sg->setColAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    sg->setColWidth(2, 260);
    return sg;
}

void setAccountTitles(plat::StringGrid* sg, const QString& amount)
{
    sg->setCell(0, 0, QStringLiteral("序号"));
    sg->setCell(1, 0, QStringLiteral("科目编号"));
    sg->setCell(2, 0, QStringLiteral("科目名称"));
    sg->setCell(3, 0, amount);
    SetTreeTitles(sg);
}

// Columns 4 and 5 hold sonsum and canedit for the code, not for the reader:
// TIniAtypeListFrm::Modify reads canedit back from column 5. Moving either column means changing
// that test too.
void fillAccountRow(plat::StringGrid* sg, int row, const plat::Row& r)
{
    sg->setCell(0, row, QString::number(row));
    sg->setCell(1, row, r.str("usercode"));
    sg->setCell(2, row, indented(r));
    sg->setCell(3, row, openingText(r.num("totalini")));
    sg->setCell(4, row, r.str("sonsum"));
    sg->setCell(5, row, r.str("canedit"));
    SetTreeCells(sg, row, r);
}

// The openings of stock, receivables, payables and capital are derived from other figures, so a
// window that lists accounts calls this before its query. The transaction makes the derivation
// take effect as a whole; if it throws, the commit is not reached. BeginAccounts derives inside
// its own transaction and does not come through here.
void recalcOpening()
{
    plat::Transaction t(AppDb());
    RecalcIniAtypeTotals();
    t.commit();
}

} // namespace

// ---------------------------------------------------------------- tree lists

TIniTreeListFrm::TIniTreeListFrm(QWidget* parent, const QString& widthKey, const QString& helpTopic)
    : plat::Form(parent), widthKey_(widthKey), helpTopic_(helpTopic)
{
    // Escape is mapped to the form's own routine, since going up a level or closing depends on
    // where the list stands.
    mapKey(Qt::Key_Escape, [this] { EscapePressed(); });
}

// Call this last in a derived constructor: it dereferences the grid, the three buttons and the
// sort box, which the derived class creates. Connecting the sort box after its items are added
// matters as well, because filling an empty combo box changes its index from -1 to 0 and would
// start a listing before the window is ready.
void TIniTreeListFrm::connectNavigation(const QString& table, const QString& kindLetter)
{
    // The navigator reads type ids, parents and sonsum back from the grid's tree columns, so its
    // row questions are answered from what is currently listed. The routines below dereference
    // nav_ without a test and rely on this line having run.
    nav_.emplace(table, kindLetter, sg, kTreeColumns);
    setWidthKey(sg, widthKey_);
    connect(BtnUp, &QPushButton::clicked, this, Guarded([this] { LevelUp(); }));
    connect(BtnDown, &QPushButton::clicked, this, Guarded([this] { LevelDown(); }));
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this,
            [this](int, int) { RunGuarded([this] { DoubleClick(); }); });
    // Changing the sort box lists the same folder again under the new choice; CurParId survives
    // the change, so returning to the first choice shows the folder the user was in.
    connect(CbSortType, &QComboBox::currentIndexChanged, this,
            [this](int) { RunGuarded([this] { ListFolder(CurParId); }); });
}

int TIniTreeListFrm::CurrentRow() const
{
    return CurrentBodyRow(sg);
}

void TIniTreeListFrm::SelectRow(int row)
{
    SelectBodyRow(sg, row);
}

// Decides for mouse and Enter alike: a blank row, known by its empty number cell, does nothing; a
// row with children is entered; a leaf goes to Modify. A folder is entered here before Modify is
// asked, so browsing goes on working after the books are opened.
void TIniTreeListFrm::DoubleClick()
{
    const int row = CurrentRow();
    if (sg->cell(0, row).isEmpty()) return;
    if (nav_->sonSum(row) != QLatin1String("0")) {
        ListFolder(nav_->typeId(row));
        return;
    }
    Modify();
}

void TIniTreeListFrm::LevelDown()
{
    // A leaf is left alone, so this button never starts an edit. A blank row has an empty sonsum,
    // which also differs from "0", but DoubleClick stops at its empty number cell.
    if (nav_->sonSum(CurrentRow()) != QLatin1String("0")) DoubleClick();
}

// Handles the keys and clicks of the grid it is installed on. The actions run through RunGuarded
// because they query the database, and an exception must not travel out through Qt's event
// dispatch.
bool TIniTreeListFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            RunGuarded([this] { DoubleClick(); });
            // Reporting Enter as handled keeps it from going on to the dialog, where it could
            // press a default button as well.
            return true;
        }
        if (k->key() == Qt::Key_F1) {
            ShowHelpTopic(helpTopic_);
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        // Releasing the right button goes one level up. At the top the result is the derived
        // list's choice: the stock list stays, the partner list closes.
        RunGuarded([this] { LevelUp(); });
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------- stock

TIniPtypeListFrm::TIniPtypeListFrm(QWidget* parent)
    : TIniTreeListFrm(parent, QStringLiteral("iniptypelist"), QStringLiteral("初始设置\\期初建账\\期初库存状况"))
{
    setObjectName(QStringLiteral("TIniPtypeListFrm"));
    setWindowTitle(QStringLiteral("期初库存状况"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    LblPath = new QLabel(this);
    LblPath->setObjectName(QStringLiteral("LblPath"));
    LabKtype = new QLabel(QStringLiteral("全部仓库"), this);
    LabKtype->setObjectName(QStringLiteral("LabKtype"));
    CbSortType = new QComboBox(this);
    CbSortType->setObjectName(QStringLiteral("CbSortType"));
    CbSortType->addItems({QStringLiteral("全部显示"), QStringLiteral("数量不为0"), QStringLiteral("数量为0")});
    top->addWidget(LblPath, 1);
    top->addWidget(LabKtype);
    top->addWidget(CbSortType);
    v->addLayout(top);
    // The window is both owner and filter, which connects the grid to the base class's Enter, F1
    // and right-click handling.
    sg = makeGrid(this, this);
    for (int c : {10, 11, 12})
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(sg, 1);
    makeStatus(this, v, stb);
    auto* bar = new QHBoxLayout;
    BtnModify = plat::addButton(this, bar, "BtnModify", "修改期初(&D)");
    BtnKtype = plat::addButton(this, bar, "BtnKtype", "选择仓库&S");
    BtnAllot = plat::addButton(this, bar, "BtnAllot", "库存分布&F");
    BtnQuery = plat::addButton(this, bar, "BtnQuery", "查询&Q");
    BtnQuery->hide();
    BtnPrint = plat::addButton(this, bar, "BtnPrint", "打印&P");
    BtnUp = plat::addButton(this, bar, "BtnUp", "上层&U");
    BtnDown = plat::addButton(this, bar, "BtnDown", "下层&O");
    BtnClose = plat::addButton(this, bar, "BtnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    connect(BtnModify, &QPushButton::clicked, this, Guarded([this] { Modify(); }));
    connect(BtnKtype, &QPushButton::clicked, this, Guarded([this] { ChooseKtype(); }));
    connect(BtnAllot, &QPushButton::clicked, this, Guarded([this] { ShowAllot(); }));
    connect(BtnPrint, &QPushButton::clicked, this,
            Guarded([this] { PrintListGrid(this, QStringLiteral("IniPtypeList"), sg); }));
    // Comes after the grid, the buttons and the filled sort box, all of which it uses.
    connectNavigation(QStringLiteral("b_ptype"), QStringLiteral("p"));
    resize(900, 520);
}

void TIniPtypeListFrm::FormShow()
{
    const char* titles[] = {"序号",      "商品编号", "商品名称", "规格", "单位",     "型号",    "生产厂家",
                            "预设售价1", "最低售价", "备注",     "数量", "成本单价", "成本金额"};
    for (int c = 0; c < 13; ++c)
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
    SetTreeTitles(sg);
    // This disables only the button. Enter and double click still reach Modify, so Modify tests
    // the state again.
    BtnModify->setEnabled(!booksOpened());
    // Has to be set before ListFolder, which reads it to decide which warehouses are counted. "0"
    // also makes Modify ask for a warehouse first.
    KtypeFilter = QStringLiteral("0");
    loadWidths();
    ListFolder(QStringLiteral("00000"));
    sg->setFocus();
}

// Lists products in one of two shapes. The sort box at 1 or 2 gives a flat list of leaf products
// from the whole tree, with the folder playing no part in the query; otherwise the children of the
// folder are listed, each with the summed stock of its subtree. Both shapes return q and t, and
// only the flat one returns a stored price pr.
void TIniPtypeListFrm::ListFolder(const QString& folder)
{
    // The warehouses whose code begins with the filter; "0" stands for all.
    const bool all = KtypeFilter == QLatin1String("0");
    const plat::Sql ktype = all ? plat::Sql() : plat::Sql::subtree(u"ktypeid", KtypeFilter);
    const QString goodsCols = QStringLiteral("c.typeid, c.parid, c.soncount, c.sonsum, c.usercode, c.fullname, "
                                             "c.standard, c.unit1, c.type, c.area, c.saleprice1, c.downprice, "
                                             "c.comment");
    const QString leaves = QStringLiteral("c.deleted=0 and c.sonsum=0 and c.typeid<>'00000'");
    plat::Sql sql;
    const int mode = CbSortType->currentIndex();
    if (mode == 1 || mode == 2) {
        plat::Sql on(QStringLiteral("i.ptypeid=c.typeid"));
        // The warehouse condition belongs to the join and not to the where clause. In the left
        // join for quantity 0, a product with no row in the chosen warehouse must survive with
        // nulls, which coalesce turns into 0; a where condition on ktypeid would drop it.
        if (!all) on.andWhere(ktype);
        // The flat list has one line per stock row, so with no warehouse chosen a product stocked
        // in two warehouses appears twice, each time with that row's own quantity and price. The
        // inner join serves nonzero quantities, which need a row; the left join also finds
        // products without one.
        sql = plat::Sql(QStringLiteral("select ") + goodsCols +
                        QStringLiteral(", coalesce(i.qty,0) as q, coalesce(i.price,0) as pr, coalesce(i.total,0) as t "
                                       "from b_ptype c ") +
                        (mode == 1 ? QStringLiteral("join") : QStringLiteral("left join")) +
                        QStringLiteral(" inigoodsstocks i on "));
        sql.append(on);
        sql.append(QStringLiteral(" where ") + leaves +
                   (mode == 1 ? QStringLiteral(" and i.qty<>0") : QStringLiteral(" and coalesce(i.qty,0)=0")) +
                   QStringLiteral(" order by c.typeid"));
    } else {
        // Opening stock summed per child of the folder.
        sql = plat::Sql(QStringLiteral("select ") + goodsCols +
                        QStringLiteral(", coalesce(s.q,0) as q, coalesce(s.t,0) as t from b_ptype c left join ("));
        // The warehouse condition goes into the summing subquery, so children without stock there
        // still appear through the left join, with 0.
        sql.append(TreeNavigator::childSums(folder, {QStringLiteral("inigoodsstocks"), QStringLiteral("ptypeid"), ktype,
                                                     {QStringLiteral("decsum(qty) as q"), QStringLiteral("decsum(total) as t")},
                                                     {}}));
        sql.append(QStringLiteral(") s on s.k=c.typeid where c.parid=? and c.deleted=0 order by c.typeid"), {folder});
    }
    const plat::Rows rows = AppDb().query(sql);
    resetRows(sg, rows.count());
    plat::num::DecimalSum qtySum, totalSum;
    int row = 0;
    sg->beginUpdate();
    for (const plat::Row r : rows) {
        ++row;
        const double q = r.num("q");
        const double t = r.num("t");
        // A stored price is shown when the query has one. A sum over warehouses or a subtree has
        // no single price, so the average is taken: 4 pieces worth 10 show 2.5. Quantity 0 gives
        // price 0 and avoids the division.
        const double price = r.has("pr") ? r.num("pr") : (q == 0 ? 0.0 : t / q);
        const bool isFolder = r.str("sonsum") != QLatin1String("0");
        sg->setCell(0, row, TreeNavigator::numberText(row, isFolder));
        const char* cols[] = {"usercode", "fullname",   "standard",  "unit1",  "type",
                              "area",     "saleprice1", "downprice", "comment"};
        for (int c = 0; c < 9; ++c)
            sg->setCell(c + 1, row, r.str(cols[c]));
        sg->setCell(10, row, plat::num::plainText(q));
        sg->setCell(11, row, FormatPrice(price));
        sg->setCell(12, row, openingText(t));
        SetTreeCells(sg, row, r);
        // The footer adds the unformatted figures of the listed rows, not the cell texts. Folder
        // rows carry the sum of their subtree and the rows are siblings, so nothing is counted
        // twice.
        qtySum.add(q);
        totalSum.add(t);
    }
    sg->endUpdate();
    stb[1]->setText(QStringLiteral("数量合计：") + plat::num::plainText(qtySum.value()));
    stb[2]->setText(QStringLiteral("金额合计：") + plat::num::plainText(totalSum.value()));
    // The folder's own row supplies the counts kept beside its id. If it cannot be found, the
    // requested id is still remembered, so a later refresh asks for the same folder.
    if (const std::optional<TreeNode> f = nav_->node(folder)) {
        CurParId = f->typeId;
        CurSonsum = f->sonSum;
        CurSoncount = f->sonCount;
    } else {
        CurParId = folder;
    }
    // Read after the grid is filled, because the parent comes from row 1. In the flat list the
    // path is therefore that of the first product shown, not of CurParId; an empty list falls back
    // to CurParId.
    const QString par = nav_->parId(1);
    LblPath->setText(nav_->pathText(par.isEmpty() ? CurParId : par));
    SelectBodyRow(sg, 1);
}

// Starts from the parent of the first listed row, not from CurParId, so a list without rows stays
// where it is. At the top it stays too; closing is left to EscapePressed and the close button.
void TIniPtypeListFrm::LevelUp()
{
    const QString par = nav_->parId(1);
    if (par.isEmpty()) return;
    const TreeNavigator::UpStep step = nav_->up(par);
    switch (step.kind) {
    case TreeNavigator::Up::Top:
        return;
    case TreeNavigator::Up::Gone:
        ShowMessage(par);
        ShowMessage(QStringLiteral("没有找见父值!"));
        return;
    case TreeNavigator::Up::Folder:
        ListFolder(step.folder);
        return;
    }
}

// Climbs one level per key press and closes the window once the root is listed.
void TIniPtypeListFrm::EscapePressed()
{
    if (CurParId != TreeNavigator::kRoot)
        LevelUp();
    else
        reject();
}

// Opens the editor for one product in one warehouse, the pair that identifies an opening stock
// row. The tests run in order: a folder is entered, opened books are refused, a blank row is
// ignored, and a missing warehouse is asked for.
void TIniPtypeListFrm::Modify()
{
    const int row = CurrentRow();
    // A blank row passes this test as well, its sonsum being empty, and ends in DoubleClick
    // without effect. A leaf does not come through here, so the two routines cannot call each
    // other in a circle.
    if (sg->cell(kColSonSum, row) != QLatin1String("0")) {
        DoubleClick();
        return;
    }
    if (booksOpened()) {
        plat::ui::warn(QStringLiteral("提示"), kBooksOpened);
        return;
    }
    if (sg->cell(kColTypeId, row).isEmpty()) return;
    if (KtypeFilter == QLatin1String("0")) {
        // Choosing a warehouse only changes the filter and lists again; the selection moves, so
        // the user picks the product once more and then edits it.
        ChooseKtype();
        return;
    }
    TIniPtypeEditFrm edit(this);
    // The warehouse's row as stored, the price with all its digits (the
    // list shows it at the price decimals).
    const plat::Rows stored = AppDb().query(
        QStringLiteral("select qty, price, total from inigoodsstocks where ptypeid=? and ktypeid=?"),
        {sg->cell(kColTypeId, row), KtypeFilter});
    // No stored row means nothing has been entered for this pair yet, and the editor starts at 0.
    const auto figure = [&stored](const char* column) {
        return stored.empty() ? QStringLiteral("0") : BookDecimal(stored.first().num(column)).text();
    };
    const double total = stored.empty() ? 0.0 : stored.first().num("total");
    edit.EdtQty->setText(figure("qty"));
    edit.EdtPrice->setText(figure("price"));
    // Binary noise of older books shows as the amount it reads as.
    edit.EdtTotal->setText(ReadsAsItsUnit(total) ? BookAmount(total).text() : figure("total"));
    edit.labPtypename->setText(sg->cell(2, row) + Spaces(10));
    edit.PtypeId = sg->cell(kColTypeId, row);
    edit.KtypeId = KtypeFilter;
    plat::ui::execModal(&edit);
    ListFolder(CurParId);
    // Saving zeros can take the product out of a filtered list, so the old row number is limited
    // to the rows left. The grid keeps at least two rows, hence the result is 1 or more.
    SelectRow(std::min(row, sg->rowCount() - 1));
}

void TIniPtypeListFrm::ChooseKtype()
{
    const auto k = SelectRecord(QStringLiteral("ktype"), QStringLiteral("选择仓库"));
    // A cancelled choice, or one without a name, leaves both the label and the filter as they
    // were.
    if (!k || k->name.isEmpty()) return;
    LabKtype->setText(k->name + Spaces(5));
    // The id is used as the top of a subtree, so it also covers warehouses whose ids begin with
    // it. It must change before ListFolder runs.
    KtypeFilter = k->id;
    ListFolder(CurParId);
}

void TIniPtypeListFrm::ShowAllot()
{
    const int row = CurrentRow();
    if (sg->cell(kColTypeId, row).isEmpty()) return;
    TIniPtypeAllotFrm allot(this);
    allot.LabPtypeName->setText(sg->cell(2, row) + Spaces(5));
    allot.StockMode = QStringLiteral("ini");
    allot.PtypeId = sg->cell(kColTypeId, row);
    plat::ui::execModal(&allot);
}

TIniPtypeEditFrm::TIniPtypeEditFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TIniPtypeEditFrm"));
    setWindowTitle(QStringLiteral("期初商品库存输入"));
    auto* v = new QVBoxLayout(this);
    labPtypename = new QLabel(this);
    labPtypename->setObjectName(QStringLiteral("labPtypename"));
    v->addWidget(labPtypename);
    auto* form = new QFormLayout;
    auto field = [&](const char* name, const char* label) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        // The dialog filters its own fields; the recalculation on leaving a field and the Enter
        // order both depend on this.
        e->installEventFilter(this);
        form->addRow(QString::fromUtf8(label), e);
        return e;
    };
    EdtQty = field("EdtQty", "期初数量： ");
    EdtPrice = field("EdtPrice", "成本单价： ");
    EdtTotal = field("EdtTotal", "成本金额： ");
    v->addLayout(form);
    auto* bar = new QHBoxLayout;
    BtnSave = plat::addButton(this, bar, "BtnSave", "保存&S");
    BtnExit = plat::addButton(this, bar, "BtnExit", "退出&X");
    v->addLayout(bar);
    connect(BtnSave, &QPushButton::clicked, this, Guarded([this] { Save(); }));
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
}

namespace {

// A typed figure by its own digits.
plat::num::Decimal typed(const QString& s)
{
    (void)StrToFloatStrict(s); // refuses a text that is no number
    // Dereferencing relies on the strict test above having thrown for a text that is no number;
    // the two must stay in this order.
    return *plat::num::Decimal::fromText(s);
}

// Quantity times price on the amount unit, as the opening stock stores it.
plat::num::Decimal product(const QString& qty, const QString& price)
{
    // Multiplies decimals and not doubles, so 3 times 0.1 is exactly 0.3 and not
    // 0.30000000000000004. Save compares the typed amount with this result for equality, which
    // doubles would not allow.
    return AmountUnit(typed(qty) * typed(price));
}

QString productText(const QString& qty, const QString& price)
{
    return product(qty, price).text();
}

// A catalogue row's name for a refusal; its code when it has none.
QString nameOf(const char* table, const QString& typeId)
{
    // The table name is placed into the SQL text, as a name cannot be bound, so callers pass a
    // literal such as "b_ptype"; the id is bound as a parameter.
    const QString name =
        AppDb()
            .scalar(QStringLiteral("select fullname from %1 where typeid=?").arg(QLatin1String(table)), {typeId})
            .toString();
    return name.isEmpty() ? typeId : name;
}

// The first of the typed figures the books cannot hold whole: more than 15
// significant digits, or an amount off the unit. The refusal names the
// line and the field; nothing when all hold.
struct TypedField {
    QLineEdit* field;
    const char* label;
    // True for a field that must also lie on the amount unit. Quantity and price may have finer
    // decimals and are tested for their digits alone.
    bool amount;
};
// Works on the typed text, because a double has already lost the digits in question. Digits are
// tested for the whole list before units, so a too long price is reported ahead of an amount off
// the unit. The field comes back with the message so that the caller can put the focus there.
std::optional<std::pair<QLineEdit*, QString>> notWhole(const QString& line, std::initializer_list<TypedField> fields)
{
    for (const TypedField& f : fields)
        if (!IsBookDigitsText(f.field->text()))
            return std::pair{f.field, line + QString::fromUtf8(f.label) + QString::fromUtf8(kTooManyDigits)};
    for (const TypedField& f : fields)
        if (f.amount && !IsOnAmountUnitText(f.field->text()))
            return std::pair{f.field, line + QString::fromUtf8(f.label) + QString::fromUtf8(kTooManyAmountDecimals)};
    return std::nullopt;
}

} // namespace

// Runs when the quantity loses focus. An amount already present is brought into line with the new
// quantity: at price 5, changing 2 to 4 turns 10 into 20. While the amount is still 0 nothing is
// computed, since the price has yet to be entered.
void TIniPtypeEditFrm::QtyExit()
{
    if (EdtQty->text().trimmed().isEmpty()) EdtQty->setText(QStringLiteral("0"));
    try {
        if (nonZeroText(EdtQty->text()) && nonZeroText(EdtTotal->text()))
            EdtTotal->setText(productText(EdtQty->text(), EdtPrice->text()));
    } catch (const ConversionError&) {
    }
}

// With a quantity and a price the amount follows from them. If either is blank or "0", price and
// amount both become 0, which matches Save's rule that quantity and price are zero together.
void TIniPtypeEditFrm::PriceExit()
{
    try {
        if (nonZeroText(EdtQty->text()) && nonZeroText(EdtPrice->text())) {
            EdtTotal->setText(productText(EdtQty->text(), EdtPrice->text()));
        } else {
            EdtPrice->setText(QStringLiteral("0"));
            EdtTotal->setText(QStringLiteral("0"));
        }
    } catch (const ConversionError&) {
    }
}

// Derives the price from a typed amount. With quantity 4 and price 2.5, an amount of 10 already
// fits and changes nothing, while 12 sets the price to 3. Without the early return, a finely typed
// price would be replaced by a quotient of the rounded amount and lose digits just by passing
// through the field.
void TIniPtypeEditFrm::TotalExit()
{
    try {
        if (nonZeroText(EdtQty->text()) && nonZeroText(EdtTotal->text())) {
            const double q = StrToFloatStrict(EdtQty->text());
            // An amount that is the price times the quantity on the unit
            // leaves the price as typed, with all its digits.
            if (nonZeroText(EdtPrice->text()) && typed(EdtTotal->text()) == product(EdtQty->text(), EdtPrice->text()))
                return;
            // Needed although the text test has passed: "0.0" is a nonzero text with the value 0,
            // for which there is no rate to dereference.
            if (q != 0)
                EdtPrice->setText(plat::num::plainText(
                    BookDouble(*StockRate(BookDecimal(StrToFloatStrict(EdtTotal->text())), BookDecimal(q)))));
        }
    } catch (const ConversionError&) {
    }
}

// Parses first, so a text that is no number ends the routine before any other test. Then come
// size, digits and unit, the zero rules, and the equality of the amount with quantity times price.
// A refusal leaves the dialog open with nothing written; accept is reached only after the commit.
void TIniPtypeEditFrm::Save()
{
    const double q = StrToFloatStrict(EdtQty->text());
    const double p = StrToFloatStrict(EdtPrice->text());
    const double t = StrToFloatStrict(EdtTotal->text());
    const QString failed = QStringLiteral("保存失败");
    // A refusal puts the focus on the field at fault.
    const auto refuse = [&failed](const QString& text, QLineEdit* field) {
        plat::ui::warn(failed, text);
        field->setFocus();
    };
    // Names the quantity first when both are too large, following the order of the fields.
    if (!IsExactAmount(q) || !IsExactAmount(p))
        return refuse(QString::fromUtf8(kAmountTooLarge), !IsExactAmount(q) ? EdtQty : EdtPrice);
    if (!IsBelowBookLimitText(EdtTotal->text())) return refuse(QString::fromUtf8(kBookAmountTooLarge), EdtTotal);
    if (const auto fault =
            notWhole(QStringLiteral("商品") + nameOf("b_ptype", PtypeId) + QStringLiteral(" 的"),
                     {{EdtQty, "期初数量", false}, {EdtPrice, "成本单价", false}, {EdtTotal, "成本金额", true}}))
        return refuse(fault->second, fault->first);
    // After these three tests, either quantity and price are both nonzero or all three figures are
    // 0. The delete below depends on that.
    if (q != 0 && p == 0) return refuse(QStringLiteral("不允许单价为零!"), EdtPrice);
    if (p != 0 && q == 0) return refuse(QStringLiteral("不允许数量为零!"), EdtQty);
    if (q == 0 && p == 0 && t != 0) return refuse(QStringLiteral("请检测输入的数据!"), EdtTotal);
    // The amount is quantity times price on the unit, as it is computed.
    if (typed(EdtTotal->text()) != product(EdtQty->text(), EdtPrice->text()))
        return refuse(QStringLiteral("金额不等于数量乘以单价!"), EdtTotal);
    bool broken = false;
    {
        plat::Transaction tr(AppDb());
        // Counting inside the transaction keeps the choice between insert, update and delete
        // together with the write that follows from it.
        const int n = AppDb()
                          .scalar(QStringLiteral("select count(*) from inigoodsstocks where ptypeid=? and ktypeid=?"),
                                  {PtypeId, KtypeId})
                          .toInt();
        if (n == 0) {
            AppDb().exec(QStringLiteral("insert into inigoodsstocks(ptypeid, ktypeid, qty, price, total) "
                                        "values(?,?,?,?,?)"),
                         {PtypeId, KtypeId, q, p, t});
        } else if (n == 1) {
            // Zeros remove the existing row instead of keeping an empty one; the list and this
            // editor read a missing row as 0.
            if (q == 0 || p == 0)
                AppDb().exec(QStringLiteral("delete from inigoodsstocks where ptypeid=? and ktypeid=?"),
                             {PtypeId, KtypeId});
            else
                AppDb().exec(QStringLiteral("update inigoodsstocks set qty=?, price=?, total=? "
                                            "where ptypeid=? and ktypeid=?"),
                             {q, p, t, PtypeId, KtypeId});
        } else {
            // More than one row for the same product and warehouse: no single row could be
            // updated, so nothing is written and the commit is skipped.
            broken = true;
        }
        if (!broken) tr.commit();
    }
    // The message waits until the transaction's scope has ended, so no transaction stays open
    // while the user reads it. The program is then ended.
    if (broken) {
        plat::ui::warn(failed, QStringLiteral("库存商品出现问题，请联系开发商！"));
        plat::ui::endProgram(0);
        return;
    }
    accept();
}

// Focus loss is only observed and passed on, since the field still has to process it. Enter is
// consumed and moves from quantity to price, amount and the save button; each move makes the field
// just left lose focus, so its recalculation runs as it does with the mouse.
bool TIniPtypeEditFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::FocusOut) {
        if (o == EdtQty) QtyExit();
        if (o == EdtPrice) PriceExit();
        if (o == EdtTotal) TotalExit();
    } else if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == EdtQty) EdtPrice->setFocus();
            if (o == EdtPrice) EdtTotal->setFocus();
            if (o == EdtTotal) BtnSave->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------- partners

TIniBtypeListFrm::TIniBtypeListFrm(QWidget* parent)
    : TIniTreeListFrm(parent, QStringLiteral("inibtypelist"), QStringLiteral("初始设置\\期初建账\\期初应收应付"))
{
    setObjectName(QStringLiteral("TIniBtypeListFrm"));
    setWindowTitle(QStringLiteral("期初应收应付款"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    LblPath = new QLabel(this);
    LblPath->setObjectName(QStringLiteral("LblPath"));
    CbSortType = new QComboBox(this);
    CbSortType->setObjectName(QStringLiteral("CbSortType"));
    CbSortType->addItems({QStringLiteral("全部"), QStringLiteral("应收应付为0"), QStringLiteral("应收应付不为0")});
    top->addWidget(LblPath, 1);
    top->addWidget(CbSortType);
    v->addLayout(top);
    sg = makeGrid(this, this);
    // makeGrid has set these columns to width 0; here they hold partner data and need to be
    // visible.
    for (int c = 4; c <= 9; ++c)
        sg->setColWidth(c, 80);
    for (int c = 7; c < kCols; ++c)
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(sg, 1);
    makeStatus(this, v, stb);
    auto* bar = new QHBoxLayout;
    BtnModify = plat::addButton(this, bar, "BtnModify", "修改&D");
    BtnPrint = plat::addButton(this, bar, "BtnPrint", "打印&P");
    BtnUp = plat::addButton(this, bar, "BtnUp", "上层&U");
    BtnDown = plat::addButton(this, bar, "BtnDown", "下层&O");
    BtnClose = plat::addButton(this, bar, "BtnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    connect(BtnModify, &QPushButton::clicked, this, Guarded([this] { Modify(); }));
    connect(BtnPrint, &QPushButton::clicked, this,
            Guarded([this] { PrintListGrid(this, QStringLiteral("IniBtypeList"), sg); }));
    connectNavigation(QStringLiteral("b_btype"), QStringLiteral("b"));
    resize(900, 520);
}

void TIniBtypeListFrm::FormShow()
{
    const char* titles[] = {"序号", "单位编号", "单位名称",   "地址",       "联系人",
                            "电话", "手机",     "期初应收款", "期初应付款", "备注"};
    for (int c = 0; c < 10; ++c)
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
    SetTreeTitles(sg);
    BtnModify->setEnabled(!booksOpened());
    loadWidths();
    ListFolder(QStringLiteral("00000"));
    sg->setFocus();
}

// Lists the children of the folder, or with the sort box at 1 or 2 the leaf partners of the whole
// tree whose two balances are both zero or not both zero. The flat choices ignore the folder in
// the query, yet it is still remembered for the way back.
void TIniBtypeListFrm::ListFolder(const QString& folder)
{
    const QString cols = QStringLiteral("select typeid, parid, soncount, sonsum, usercode, fullname, address, person, "
                                        "tel1, tel2, comment, artotalini, aptotalini from b_btype ");
    const QString leaves = QStringLiteral("deleted=0 and sonsum=0 and typeid<>'00000'");
    const QString ar = AmountSql(QStringLiteral("artotalini")), ap = AmountSql(QStringLiteral("aptotalini"));
    plat::Rows rows;
    switch (CbSortType->currentIndex()) {
    // Balances at their unit: older books' 5.55e-17 is 0.
    case 1:
        rows = AppDb().query(cols + QStringLiteral("where ") + leaves +
                             QStringLiteral(" and %1=0 and %2=0 order by rowid").arg(ar, ap));
        break;
    case 2:
        rows = AppDb().query(cols + QStringLiteral("where ") + leaves +
                             QStringLiteral(" and (%1<>0 or %2<>0) order by rowid").arg(ar, ap));
        break;
    default:
        rows = AppDb().query(cols + QStringLiteral("where parid=? and deleted=0 order by rowid"), {folder});
    }
    resetRows(sg, rows.count());
    plat::num::DecimalSum arSum, apSum;
    int row = 0;
    sg->beginUpdate();
    for (const plat::Row r : rows) {
        ++row;
        const bool isFolder = r.str("sonsum") != QLatin1String("0");
        // Within the loop these numbers hide the SQL fragments ar and ap above. For a leaf they
        // are the partner's own opening amounts.
        double ar = r.num("artotalini");
        double ap = r.num("aptotalini");
        // One extra query per folder row. The subtree condition takes in each level below, so a
        // folder's figure does not depend on which children are listed.
        if (isFolder) {
            // A folder shows its whole subtree, its own and deleted rows included.
            plat::Sql s(QStringLiteral("select coalesce(decsum(artotalini),0) as ar, coalesce(decsum(aptotalini),0) as ap "
                                       "from b_btype where "));
            s.append(plat::Sql::subtree(u"typeid", r.str("typeid")));
            const plat::Rows sum = AppDb().query(s);
            ar = sum.first().num("ar");
            ap = sum.first().num("ap");
        }
        sg->setCell(0, row, TreeNavigator::numberText(row, isFolder));
        const char* texts[] = {"usercode", "fullname", "address", "person", "tel1", "tel2"};
        for (int c = 0; c < 6; ++c)
            sg->setCell(c + 1, row, r.str(texts[c]));
        sg->setCell(7, row, openingText(ar));
        sg->setCell(8, row, openingText(ap));
        sg->setCell(9, row, r.str("comment"));
        SetTreeCells(sg, row, r);
        // The listed rows are siblings or leaves, so adding a folder's subtree sum to its
        // neighbours' amounts counts no partner twice.
        arSum.add(ar);
        apSum.add(ap);
    }
    sg->endUpdate();
    stb[0]->setText(QStringLiteral("合计"));
    stb[1]->setText(QStringLiteral("应收合计：") + plat::num::plainText(arSum.value()));
    stb[2]->setText(QStringLiteral("应付合计：") + plat::num::plainText(apSum.value()));
    const std::optional<TreeNode> f = nav_->node(folder);
    // A folder whose row cannot be read is kept by its id, and the path is built from that.
    CurParId = f ? f->typeId : folder;
    LblPath->setText(nav_->pathText(CurParId));
    SelectBodyRow(sg, 1);
}

// Goes up from the parent of the first listed row. Unlike the stock list, reaching the top closes
// the window, and this applies to the right mouse button too, since the base class sends it here.
void TIniBtypeListFrm::LevelUp()
{
    const TreeNavigator::UpStep step = nav_->up(nav_->parId(1));
    switch (step.kind) {
    case TreeNavigator::Up::Top:
        reject();
        return;
    case TreeNavigator::Up::Gone:
        ShowMessage(QStringLiteral("没有找见父值!"));
        return;
    case TreeNavigator::Up::Folder:
        ListFolder(step.folder);
        return;
    }
}

// Tests the books before the row, so the button refuses even on a folder once they are opened;
// double click and Enter still enter folders, because DoubleClick does that itself.
void TIniBtypeListFrm::Modify()
{
    if (booksOpened()) {
        plat::ui::warn(QStringLiteral("警告"), kBooksOpened);
        return;
    }
    const int row = CurrentRow();
    if (sg->cell(0, row).isEmpty()) return;
    if (sg->cell(kColSonSum, row) != QLatin1String("0")) {
        ListFolder(sg->cell(kColTypeId, row));
        return;
    }
    TIniBtypeEditFrm edit(this);
    edit.labBtypename->setText(sg->cell(2, row) + Spaces(4));
    // The editor starts from the cell texts. This is right only for a leaf, whose cells hold its
    // own amounts; a folder's cells hold sums and have been turned away above.
    edit.EdtARtotal->setText(sg->cell(7, row));
    edit.EdtAPtotal->setText(sg->cell(8, row));
    edit.BtypeId = sg->cell(kColTypeId, row);
    plat::ui::execModal(&edit);
    ListFolder(CurParId);
    SelectRow(std::min(row, sg->rowCount() - 1));
}

TIniBtypeEditFrm::TIniBtypeEditFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TIniBtypeEditFrm"));
    setWindowTitle(QStringLiteral("修改期初应收应付"));
    auto* v = new QVBoxLayout(this);
    labBtypename = new QLabel(this);
    labBtypename->setObjectName(QStringLiteral("labBtypename"));
    v->addWidget(labBtypename);
    auto* form = new QFormLayout;
    EdtARtotal = new QLineEdit(this);
    EdtARtotal->setObjectName(QStringLiteral("EdtARtotal"));
    EdtAPtotal = new QLineEdit(this);
    EdtAPtotal->setObjectName(QStringLiteral("EdtAPtotal"));
    EdtARtotal->installEventFilter(this);
    EdtAPtotal->installEventFilter(this);
    form->addRow(QStringLiteral("应收金额： "), EdtARtotal);
    form->addRow(QStringLiteral("应付金额： "), EdtAPtotal);
    v->addLayout(form);
    auto* bar = new QHBoxLayout;
    BtnSave = plat::addButton(this, bar, "BtnSave", "保存&S");
    BtnExit = plat::addButton(this, bar, "BtnExit", "退出&X");
    v->addLayout(bar);
    connect(BtnSave, &QPushButton::clicked, this, Guarded([this] { Save(); }));
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
}

// Stores a partner's two opening amounts after testing them as text and as values. Blank fields
// become 0 first, so clearing a field is the way to remove an amount. IsNumber comes before the
// strict conversion, which gives the user a message at the field instead of an exception.
void TIniBtypeEditFrm::Save()
{
    if (EdtARtotal->text().trimmed().isEmpty()) EdtARtotal->setText(QStringLiteral("0"));
    if (EdtAPtotal->text().trimmed().isEmpty()) EdtAPtotal->setText(QStringLiteral("0"));
    const auto refuse = [](const QString& text, QLineEdit* field) { RefuseAt(field, text); };
    if (!IsNumber(EdtARtotal->text()) || !IsNumber(EdtAPtotal->text()))
        return refuse(QStringLiteral("请输入合法的数值"), IsNumber(EdtARtotal->text()) ? EdtAPtotal : EdtARtotal);
    const double ar = StrToFloatStrict(EdtARtotal->text());
    const double ap = StrToFloatStrict(EdtAPtotal->text());
    if (!IsBelowBookLimitText(EdtARtotal->text()) || !IsBelowBookLimitText(EdtAPtotal->text()))
        return refuse(QString::fromUtf8(kBookAmountTooLarge),
                      IsBelowBookLimitText(EdtARtotal->text()) ? EdtAPtotal : EdtARtotal);
    if (const auto fault = notWhole(QStringLiteral("单位") + nameOf("b_btype", BtypeId) + QStringLiteral(" 的"),
                                    {{EdtARtotal, "应收金额", true}, {EdtAPtotal, "应付金额", true}}))
        return refuse(fault->second, fault->first);
    if (ar < 0 || ap < 0) return refuse(QStringLiteral("应收、应付金额不能为负值！"), ar < 0 ? EdtARtotal : EdtAPtotal);
    // A partner opens with either a receivable or a payable: 100 and 0 is stored, 100 and 50 is
    // refused. Two zeros are accepted.
    if (ar > 0 && ap > 0) return refuse(QStringLiteral("应收、应付金额不能同时为非零值！"), EdtARtotal);
    AppDb().exec(QStringLiteral("update b_btype set artotalini=?, aptotalini=? where typeid=?"), {ar, ap, BtypeId});
    accept();
}

// Enter moves from the receivable to the payable and on to the save button, and is consumed so
// that it does not press a button on the way.
bool TIniBtypeEditFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == EdtARtotal) EdtAPtotal->setFocus();
            if (o == EdtAPtotal) BtnSave->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------- accounts

TIniAtypeListFrm::TIniAtypeListFrm(QWidget* parent) : plat::Form(parent)
{
    // The account grid has no event filter, so Enter is mapped on the form and leads to the same
    // routine as double click and the button.
    mapEnter([this] { Modify(); });
    setObjectName(QStringLiteral("TIniAtypeListFrm"));
    auto* v = new QVBoxLayout(this);
    sg = makeAccountGrid(this);
    setWidthKey(sg, QStringLiteral("iniatypelist"));
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    BtnModify = plat::addButton(this, bar, "BtnModify", "修改&M");
    BtnClose = plat::addButton(this, bar, "BtnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    connect(BtnModify, &QPushButton::clicked, this, Guarded([this] { Modify(); }));
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { Modify(); }); });
    resize(600, 520);
}

void TIniAtypeListFrm::FormShow()
{
    // Comes before List, which reads totalini as stored and derives nothing itself. ListMode must
    // be set before the window is shown, because both the title and the choice of accounts depend
    // on it.
    recalcOpening();
    setWindowTitle(ListMode == QLatin1String("qichu") ? QStringLiteral("期初账务数据")
                                                      : QStringLiteral("期初-现金及银行存款"));
    setAccountTitles(sg, QStringLiteral("期初金额"));
    BtnModify->setEnabled(!booksOpened());
    loadWidths();
    List();
}

// The mode "qichu" lists the asset and liability trees; another value lists just the cash and bank
// subtrees.
void TIniAtypeListFrm::List()
{
    const plat::Rows rows =
        accountsUnder(ListMode == QLatin1String("qichu") ? QStringList{AtypeAssets, AtypeLiabilities}
                                                         : QStringList{AtypeCash, AtypeBank});
    // The grid grows to the records and never shrinks.
    sg->beginUpdate();
    // Clearing starts at row 1 to keep the titles. Rows beyond the new records stay blank, and
    // their empty type id makes Modify ignore them.
    for (int r = 1; r < sg->rowCount(); ++r)
        sg->clearRow(r);
    if (sg->rowCount() < rows.count() + 1) sg->setRowCount(rows.count() + 1);
    int row = 0;
    for (const plat::Row r : rows)
        fillAccountRow(sg, ++row, r);
    sg->endUpdate();
}

int TIniAtypeListFrm::CurrentRow() const
{
    return CurrentBodyRow(sg);
}

void TIniAtypeListFrm::SelectRow(int row)
{
    SelectBodyRow(sg, row);
}

// Changes one account's opening amount through an input box. Blank rows, accounts whose canedit is
// "0" and opened books are turned away before the question appears.
void TIniAtypeListFrm::Modify()
{
    const int row = CurrentRow();
    if (sg->cell(kColTypeId, row).isEmpty()) return;
    if (sg->cell(5, row) == QLatin1String("0")) return ShowMessage(QStringLiteral("此项目不能直接修改！"));
    if (booksOpened()) return plat::ui::warn(QStringLiteral("警告"), kBooksOpened);
    const QString proposed = sg->cell(3, row);
    QString answer = proposed;
    // Cancelling restores the proposed amount and goes on, so it takes the same path as confirming
    // the amount unchanged.
    if (!plat::ui::input(this, QStringLiteral("输入"), QStringLiteral("请输入期初金额：  "), answer)) answer = proposed;
    if (IsNumber(answer) && !IsBelowBookLimitText(answer)) return ShowMessage(QString::fromUtf8(kBookAmountTooLarge));
    sg->setCell(3, row, answer);
    // A text that is no number is not stored; the cell holds it only until List fills the grid
    // from the table again.
    if (IsNumber(answer)) {
        // The refusal is kept and shown after the inner block, when the uncommitted transaction
        // has already ended, so the message box does not hold it open. Other exceptions are not
        // caught here and go on to the guard around the call.
        std::optional<QString> refusal;
        {
            plat::Transaction t(AppDb());
            try {
                ChangeAtypeTotal(sg->cell(kColTypeId, row), answer);
                t.commit();
            } catch (const BalanceTooLarge& e) {
                refusal = e.text();
            } catch (const AmountNotWhole& e) {
                refusal = e.text();
            }
        }
        if (refusal) ShowMessage(*refusal);
    }
    List();
    // The old row number still exists, because List never makes the grid smaller.
    SelectRow(row);
}

// ---------------------------------------------------------------- balance sheet

TIniBalanceFrm::TIniBalanceFrm(QWidget* parent) : plat::Form(parent)
{
    setObjectName(QStringLiteral("TIniBalanceFrm"));
    setWindowTitle(QStringLiteral("期初资产负债表(树形表)"));
    auto* v = new QVBoxLayout(this);
    sg = makeAccountGrid(this);
    setWidthKey(sg, QStringLiteral("inibalance"));
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    BtnClose = plat::addButton(this, bar, "BtnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    resize(600, 520);
}

// Shows assets, liabilities and equity as one indented tree. The amounts are derived first, since
// equity contains the capital account, whose opening follows from the others. No edit action is
// connected in this window.
void TIniBalanceFrm::FormShow()
{
    recalcOpening();
    const plat::Rows rows = accountsUnder({AtypeAssets, AtypeLiabilities, AtypeEquity});
    resetRows(sg, rows.count());
    setAccountTitles(sg, QStringLiteral("期初余额"));
    int row = 0;
    sg->beginUpdate();
    for (const plat::Row r : rows)
        fillAccountRow(sg, ++row, r);
    sg->endUpdate();
    loadWidths();
}

// ---------------------------------------------------------------- opening the books

TIniBeginFrm::TIniBeginFrm(QWidget* parent) : plat::Form(parent)
{
    setObjectName(QStringLiteral("TIniBeginFrm"));
    setWindowTitle(QStringLiteral("开账"));
    auto* v = new QVBoxLayout(this);
    auto* notes = new QGroupBox(QStringLiteral("注意事项"), this);
    auto* nv = new QVBoxLayout(notes);
    nv->addWidget(new QLabel(QStringLiteral("一  开帐后,可以录入业务单据,期初值将不能再修改"), notes));
    nv->addWidget(new QLabel(QStringLiteral("二 如果要修改期初,请点反开帐,也可以点系统重建"), notes));
    v->addWidget(notes);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("选择开账日期:"), this));
    DtpBeginDate = new plat::DateEdit(this);
    DtpBeginDate->setObjectName(QStringLiteral("DtpBeginDate"));
    row->addWidget(DtpBeginDate, 1);
    v->addLayout(row);
    auto* bar = new QHBoxLayout;
    BtnBegin = plat::addButton(this, bar, "BtnBegin", "开账&K");
    BtnBack = plat::addButton(this, bar, "BtnBack", "反开账&F");
    BtnExit = plat::addButton(this, bar, "BtnExit", "退出&X");
    v->addLayout(bar);
    connect(BtnBegin, &QPushButton::clicked, this, Guarded([this] { Begin(); }));
    connect(BtnBack, &QPushButton::clicked, this, Guarded([this] { Back(); }));
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
}

// Opening and undoing exclude each other, so exactly one of the two buttons is enabled. The date
// can be chosen only before opening; afterwards it shows the date in force.
void TIniBeginFrm::setButtons()
{
    const bool open = booksOpened();
    BtnBegin->setEnabled(!open);
    DtpBeginDate->setEnabled(!open);
    BtnBack->setEnabled(open);
}

void TIniBeginFrm::FormShow()
{
    setButtons();
    const QString begin = MainFrm ? MainFrm->PeriodBeginDate : QString();
    const QDate d = plat::parseDate(begin);
    // The stored opening date is offered when there is a readable one, otherwise today.
    DtpBeginDate->setDate(!begin.isEmpty() && d.isValid() ? d : plat::env::today());
}

// BeginAccounts does its work in one transaction, so a failure leaves the books as they were; the
// message is shown and the window closes in that case too. The main window is told only after
// success, so its state does not run ahead of the database.
void TIniBeginFrm::Begin()
{
    try {
        BeginAccounts(plat::dateText(DtpBeginDate->date()));
    } catch (const std::exception& e) {
        plat::ui::message(this, QStringLiteral("警告"), FailureText(QStringLiteral("启用账套失败"), e), Icon::None,
                          plat::ui::Ok);
        accept();
        return;
    }
    if (MainFrm) {
        MainFrm->setBooksOpened(true);
        // Reads the system data again, since opening has just changed the period and the dates in
        // it.
        MainFrm->LoadSysData();
    }
    ShowMessage(QStringLiteral("系统已经开账了!可以开始业务录入!"));
    accept();
}

// Undoes the opening. The test for posted bills has to be made here, because UnbeginAccounts
// itself does not look for them and would empty the current stock and balances regardless.
void TIniBeginFrm::Back()
{
    if (HasPostedBills()) {
        plat::ui::warn(QStringLiteral("警告"), QStringLiteral("系统已经产生过账单据，不可以反开账！"));
        return;
    }
    try {
        UnbeginAccounts(plat::dateText(DtpBeginDate->date()));
    } catch (const std::exception& e) {
        ShowMessage(FailureText(QStringLiteral("反开账失败!"), e));
        // After a failure the window stays open, with the buttons set again from the unchanged
        // state, so the user can retry or leave.
        setButtons();
        return;
    }
    ShowMessage(QStringLiteral("系统反开账成功！"));
    // Must come before setButtons, which reads this flag to decide which button is enabled.
    if (MainFrm) MainFrm->setBooksOpened(false);
    setButtons();
    accept();
}
