/*
 * Runs one modal list window that browses a catalogue tree level by level, or searches its leaves,
 * and hands back the picked row as a value. SelectRecord sets kind, filter and warehouse; showing
 * the window then runs FormShow, which sets up the columns and has ListLevel query and fill the
 * grid. Keys, buttons and clicks either change CurParId and list again, or reach pick, which fills
 * Choice before the window closes. Each grid row also carries its tree data in extra columns, so
 * moving about and picking read the grid, not the database.
 */
#include "masterdata/selectfrm.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/stockmove.h"
#include "masterdata/treegrid.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TSelectFrm* SelectFrm = nullptr;
// An empty folder and row 0 mean that no goods were picked while browsing yet. Row 0 holds the
// titles, so FormShow accepts a remembered row only from 1 up.
QString TSelectFrm::SelectLastParId;
int TSelectFrm::SelectLastRow = 0;

namespace {

constexpr int kSelectCols = 30;
// These four columns keep each row's tree data. They begin right after the 14 columns of the goods
// kind, so a longer column list would have its end overwritten by the type id.
constexpr int kPickTypeId = 15;
constexpr int kPickParId = 16;
constexpr int kPickSonSum = 17;
constexpr int kPickSonCount = 18;
// Bound by reference, so no second QString is copied during static initialisation.
const QString& kRoot = TreeNavigator::kRoot;

// Entry i of a kind's list, counted from 0, belongs to grid column i + 1; column 0 holds the row
// number. Outside the goods kind the source names are joined straight into the select list, so
// there each must be a real column of the table. Only goods, whose statement is written out by
// hand, can have an empty source.
struct Column {
    const char* title;
    const char* source; // column of the statement; empty: left empty
    int width;
    bool right;
};

// The four account kinds share b_atype and differ in top and columns. For expense, income and fix,
// top is also the folder where browsing starts and to which a search is confined.
struct Kind {
    const char* name;
    const char* table;
    const char* letter; // for the path label
    const char* top;    // the kind's top folder
    std::vector<Column> cols;
};

// Built on first use and never changed afterwards, so the pointers findKind returns stay valid for
// the rest of the run.
const std::vector<Kind>& kinds()
{
    // The goods cost has a default width of 0 but must stay in the list: ListLevel fills it and
    // pickedRow reads it back from the grid.
    static const std::vector<Kind> k = {
        {"ptype",
         "b_ptype",
         "p",
         "00000",
         {{"商品编号", "usercode", 80, false},
          {"商品名称", "fullname", 150, false},
          {"规格", "standard", 70, false},
          {"型号", "type", 70, false},
          {"生产厂家", "area", 90, false},
          {"单位", "unit1", 45, false},
          {"预设售价一", "saleprice1", 75, true},
          {"预设售价二", "saleprice2", 75, true},
          {"预设售价三", "saleprice3", 75, true},
          {"预设售价四", "saleprice4", 75, true},
          {"最低售价", "downprice", 70, true},
          {"库存数量", "qty", 70, true},
          {"", "cost", 0, true},
          {"", "", 0, false}}},
        {"btype",
         "b_btype",
         "b",
         "00000",
         {{"单位编号", "usercode", 90, false},
          {"单位名称", "fullname", 200, false},
          {"应收金额", "artotal", 80, true},
          {"应付金额", "aptotal", 80, true},
          {"联系电话", "tel1", 100, false},
          {"联系人", "person", 70, false},
          {"地址", "address", 200, false}}},
        {"etype",
         "b_employee",
         "e",
         "00000",
         {{"职员编号", "usercode", 90, false},
          {"职员姓名", "fullname", 120, false},
          {"性别", "sex", 45, false},
          {"电话", "tel", 100, false},
          {"地址", "address", 180, false},
          {"备注", "comment", 150, false}}},
        {"ktype",
         "b_ktype",
         "k",
         "00000",
         {{"仓库编号", "usercode", 90, false}, {"仓库名称", "fullname", 180, false}, {"备注", "comment", 200, false}}},
        {"bank",
         "b_atype",
         "a",
         "00001",
         {{"科目编号", "usercode", 90, false},
          {"科目名称", "fullname", 180, false},
          {" 金额", "total", 100, true},
          {" 备注", "comment", 180, false}}},
        {"expense",
         "b_atype",
         "a",
         "0000400003",
         {{"科目编号", "usercode", 90, false}, {"科目名称", "fullname", 180, false}, {"备注", "comment", 200, false}}},
        {"income",
         "b_atype",
         "a",
         "0000300003",
         {{"科目编号", "usercode", 90, false}, {"科目名称", "fullname", 180, false}, {"备注", "comment", 200, false}}},
        {"fix",
         "b_atype",
         "a",
         "0000100002",
         {{"科目编号", "usercode", 90, false}, {"科目名称", "fullname", 180, false}, {"备注", "comment", 200, false}}},
    };
    return k;
}

const Kind* findKind(const QString& name)
{
    for (const Kind& k : kinds())
        if (name == QLatin1String(k.name)) return &k;
    return nullptr;
}

// The exclusive upper bound of a tree code's subtree.
QString subtreeEnd(const QString& code)
{
    // Without a bound the result is empty, and a condition typeid<'' matches no row, so such a
    // search lists nothing.
    return plat::subtreeEnd(code).value_or(QString());
}

// TreeColumns takes the soncount column before the sonsum column, the reverse of their order in
// the grid.
TreeNavigator navigator(const Kind& k, const plat::StringGrid* sg)
{
    return TreeNavigator(QString::fromLatin1(k.table), QString::fromLatin1(k.letter), sg,
                         TreeColumns{kPickTypeId, kPickParId, kPickSonCount, kPickSonSum});
}

// The goods search in ListLevel repeats these columns with a "p." prefix but binds the values made
// from this list, so both must name the same columns in the same order.
const QStringList kMatchCols = {QStringLiteral("usercode"), QStringLiteral("fullname"), QStringLiteral("pycode")};

const QString kTreeCols = QStringLiteral("typeid, parid, sonsum, soncount");

// The cost offered: a goods' stock row in the picker's warehouse offers its
// rate as stored, with all its digits, at any quantity, so a line left at
// it posts; stock summed over warehouses offers its value over its quantity.
QString amountText(const plat::Row& r, double qty, bool rounded)
{
    if (!r.isNull("rate")) return plat::num::plainText(r.num("rate"));
    // Reached when no warehouse is set or the row has no stored rate, as with a total of 10 over a
    // quantity of 4, which gives a rate of 2.5. When StockRate yields nothing, the text is "0",
    // not empty.
    const auto rate = StockRate(BookAmount(r.num("total")), BookDecimal(qty));
    if (!rate) return QStringLiteral("0");
    const double cost = BookDouble(*rate);
    return rounded ? CostPriceText(cost) : plat::num::plainText(cost);
}

} // namespace

TSelectFrm::TSelectFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSelectFrm"));
    resize(960, 520);
    auto* v = new QVBoxLayout(this);
    LblPath = new QLabel(this);
    LblPath->setObjectName(QStringLiteral("LblPath"));
    v->addWidget(LblPath);
    sg = NewTreeGrid(this, kSelectCols, this);
    v->addWidget(sg, 1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    BtnSelect = plat::addButton(this, h, "BtnSelect", "选中&S");
    BtnDown = plat::addButton(this, h, "BtnDown", "下层&O");
    BtnUp = plat::addButton(this, h, "BtnUp", "上层&U");
    BtnCancel = plat::addButton(this, h, "BtnCancel", "取消&X");
    v->addLayout(h);
    // Enter anywhere, on a button too, acts on the current row.
    plat::takeEnterInWindow(this);

    connect(BtnSelect, &QPushButton::clicked, this, [this] { PickCurrent(); });
    connect(BtnDown, &QPushButton::clicked, this, [this] {
        // A search lists leaves only, so there is no level to go down to. While browsing, the
        // button picks a leaf just as Enter does.
        if (SelectFilter.isEmpty()) OpenOrPick();
    });
    connect(BtnUp, &QPushButton::clicked, this, [this] { LevelUp(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { OpenOrPick(); });
    connect(sg, &plat::StringGrid::titleClicked, this, [this](int col) { SortBy(col); });
    connect(sg, &plat::StringGrid::columnResized, this, [this](int) {
        // setUpColumns changes widths from code; the flag keeps those changes from being saved on
        // closing as if the user had made them.
        if (!loadingWidths_) WidthsChanged = true;
    });
}

TSelectFrm::~TSelectFrm() = default;

int TSelectFrm::current() const
{
    return CurrentBodyRow(sg);
}

void TSelectFrm::selectRow(int row)
{
    SelectBodyRow(sg, row);
}

// Both codes are needed: a bank listing stays at the root when opened, while ListLevel moves the
// other account kinds from the root to their own top folder.
bool TSelectFrm::AtTop() const
{
    if (CurParId == kRoot) return true;
    const Kind* k = findKind(SelectKind);
    return k && CurParId == QLatin1String(k->top);
}

void TSelectFrm::setUpColumns()
{
    const Kind* k = findKind(SelectKind);
    loadingWidths_ = true;
    sg->setCell(0, 0, QStringLiteral("序号"));
    // The window is shared by all kinds, so columns beyond this kind's list are blanked and set to
    // width 0 to remove what the previous kind left. That also hides the tree data columns.
    for (int c = 1; c < kSelectCols; ++c) {
        const Column* col = k && c <= int(k->cols.size()) ? &k->cols[size_t(c - 1)] : nullptr;
        sg->setCell(c, 0, col ? QString::fromUtf8(col->title) : QString());
        sg->setColWidth(c, col ? col->width : 0);
        sg->setColAlignment(c,
                            col && col->right ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Stored widths replace the defaults just set, so this must follow the loop, and the partner
    // rule below must follow this.
    LoadColWidths(sg, QStringLiteral("select") + SelectKind);
    if (SelectKind == QLatin1String("btype")) {
        if (MainFrm->SysShowArAp) {
            // With the amounts switched off, both columns go to width 0, and that width can be
            // stored on closing. Once they are switched on again, a stored 0 would keep them
            // hidden, hence the reset to 80.
            if (sg->colWidth(3) == 0) {
                sg->setColWidth(3, 80);
                sg->setColWidth(4, 80);
            }
        } else {
            sg->setColWidth(3, 0);
            sg->setColWidth(4, 0);
        }
    }
    loadingWidths_ = false;
}

// Resets the window for each showing, because the same object serves every opening. The columns
// are set up before ListLevel fills them, and CurParId is put back to the root unless goods are
// browsed and an earlier pick left a folder to return to.
void TSelectFrm::FormShow()
{
    Picked = false;
    WidthsChanged = false;
    sg->setFocus();
    sg->clearAll(false);
    sg->setRowCount(2);
    setUpColumns();
    selectRow(1);
    CurParId = kRoot;
    const bool goodsBrowse = SelectKind == QLatin1String("ptype") && SelectFilter.isEmpty();
    if (goodsBrowse && !SelectLastParId.isEmpty()) CurParId = SelectLastParId;
    if (!ListLevel()) {
        // Queued, so the window closes after the show event has run its course instead of in the
        // middle of it.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    // Runs after ListLevel, which may have selected MainFrm->LastPtypeRow, so the row of the last
    // browse pick wins. It is a position, not a goods id, and is checked against the new row count
    // because the folder may have become shorter.
    if (goodsBrowse && !SelectLastParId.isEmpty() && SelectLastParId == CurParId &&
        SelectLastRow <= sg->rowCount() - 1 && SelectLastRow >= 1)
        selectRow(SelectLastRow);
}

// Builds the statement for the kind and for browsing or searching, then fills the grid from it.
// The parameters are bound by position, so each branch must append them in the order in which the
// question marks stand in its text. An empty result still returns true.
bool TSelectFrm::ListLevel()
{
    const Kind* k = findKind(SelectKind);
    if (!k) return false;
    const QString kind = SelectKind;
    const bool search = !SelectFilter.isEmpty();
    const plat::Sql match = plat::Sql::contains(kMatchCols, SelectFilter);
    const QString table = QString::fromLatin1(k->table);
    QString sql;
    plat::Params params;

    if (kind == QLatin1String("ptype")) {
        // The goods' own stock row in the warehouse gives its rate.
        const QString goodsCols = QStringLiteral(
            "p.typeid, p.parid, p.sonsum, p.soncount, p.usercode, p.fullname, p.standard, p.type, p.area, p.unit1, "
            "p.saleprice1, p.saleprice2, p.saleprice3, p.saleprice4, p.downprice, %1 as rate")
            .arg(SelectKtypeId.isEmpty() ? QStringLiteral("null")
                                         : QStringLiteral("(select r.price from goodsstocks r "
                                                          "where r.ptypeid=p.typeid and r.ktypeid=?)"));
        // The rate subquery stands in the select list, ahead of the other placeholders, so its
        // warehouse must be the first parameter.
        if (!SelectKtypeId.isEmpty()) params << SelectKtypeId;
        if (search) {
            // The matching goods first, then the stock of each of them alone
            // (null without a stock row, as the join of all sums gave).
            const QString stock = QStringLiteral("(select decsum(coalesce(%1,0)) from goodsstocks g "
                                                 "where g.ptypeid=p.typeid%2)")
                                      .arg(QStringLiteral("%1"), SelectKtypeId.isEmpty() ? QString()
                                                                                          : QStringLiteral(" and g.ktypeid=?"));
            // The stock text was built with "%1" put in for its own %1, which leaves a place to
            // fill twice here, once for the quantity and once for the total.
            sql = QStringLiteral("select %1, %2 as qty, %3 as total from b_ptype p "
                                 "where p.deleted=0 and p.sonsum=0 and p.typeid<>'00000' and %4 order by p.typeid")
                      .arg(goodsCols, stock.arg(QStringLiteral("g.qty")), stock.arg(QStringLiteral("g.total")),
                           plat::Sql::contains(
                               {QStringLiteral("p.usercode"), QStringLiteral("p.fullname"), QStringLiteral("p.pycode")},
                               SelectFilter)
                               .text());
            // With a warehouse set, the statement has three warehouse marks before the search
            // text: rate, quantity and total. One was added above, these are the other two.
            if (!SelectKtypeId.isEmpty()) params << SelectKtypeId << SelectKtypeId;
            params << match.values();
        } else {
            // Stock summed per child of the level.
            const plat::Sql stock = TreeNavigator::childSums(
                CurParId, {QStringLiteral("goodsstocks"), QStringLiteral("ptypeid"),
                           SelectKtypeId.isEmpty() ? plat::Sql() : plat::Sql(QStringLiteral("ktypeid=?"), {SelectKtypeId}),
                           {QStringLiteral("decsum(coalesce(qty,0)) as qty"), QStringLiteral("decsum(coalesce(total,0)) as total")},
                           {}});
            // The left join keeps children without stock in the list; their qty is null and the
            // stock cells stay empty.
            sql = QStringLiteral("select %1, s.qty, s.total from b_ptype p left join (%2) s on s.k=p.typeid "
                                 "where p.deleted=0 and p.parid=? order by p.typeid")
                      .arg(goodsCols, stock.text());
            // The order follows the text: the rate's warehouse from above, then the values of the
            // joined statement, then the folder.
            params << stock.values() << CurParId;
        }
    } else if (kind == QLatin1String("btype") || kind == QLatin1String("etype") || kind == QLatin1String("ktype")) {
        QStringList cols;
        for (const Column& c : k->cols)
            cols << QString::fromLatin1(c.source);
        const QString select = QStringLiteral("select %1, %2 from %3 ").arg(kTreeCols, cols.join(u','), table);
        if (search) {
            sql = select + QStringLiteral("where deleted=0 and sonsum=0 and typeid<>'00000' and ") + match.text() +
                QStringLiteral(" order by typeid");
            params << match.values();
        } else {
            sql = select + QStringLiteral("where deleted=0 and parid=? order by typeid");
            params << CurParId;
        }
    } else {
        const QString folder = QString::fromLatin1(k->top);
        QStringList cols;
        for (const Column& c : k->cols)
            cols << QString::fromLatin1(c.source);
        const QString select = QStringLiteral("select %1, %2 from b_atype ").arg(kTreeCols, cols.join(u','));
        if (kind == QLatin1String("bank")) {
            if (search) {
                // A bank search covers two separate subtrees, cash and bank, so it takes two
                // half-open ranges. The inner brackets keep the "or" from escaping the other
                // conditions.
                sql = select +
                    QStringLiteral("where deleted=0 and sonsum=0 and ((typeid>=? and typeid<?) or "
                                   "(typeid>=? and typeid<?)) and ") +
                    match.text() + QStringLiteral(" order by typeid");
                params << AtypeCash << subtreeEnd(AtypeCash) << AtypeBank << subtreeEnd(AtypeBank) << match.values();
            } else if (CurParId == kRoot || CurParId == folder) {
                // The first bank level is not a real folder listing: it shows just the cash and
                // bank accounts themselves, whether CurParId is the root or the kind's top.
                sql = select + QStringLiteral("where typeid in (?, ?) order by typeid");
                params << AtypeCash << AtypeBank;
            } else {
                // Takes every row whose parent lies anywhere in the subtree, so deeper accounts
                // appear at once in this list and not only direct children.
                sql = select + QStringLiteral("where deleted=0 and parid>=? and parid<? order by typeid");
                params << CurParId << subtreeEnd(CurParId);
            }
        } else {
            // Moves the opening level from the root to the kind's folder. AtTop then recognises
            // it, and Escape closes the window there.
            if (CurParId == kRoot) CurParId = folder;
            if (search) {
                sql = select + QStringLiteral("where deleted=0 and sonsum=0 and typeid>=? and typeid<? and ") +
                    match.text() + QStringLiteral(" order by typeid");
                params << folder << subtreeEnd(folder) << match.values();
            } else {
                sql = select + QStringLiteral("where deleted=0 and parid=? order by typeid");
                params << CurParId;
            }
        }
    }

    LastSql = sql;
    const plat::Rows rows = dm->adocon.query(sql, params);
    // Each way out from here must call endUpdate to match this call.
    sg->beginUpdate();
    sg->clearAll(true);
    if (rows.empty()) {
        // An empty list keeps one blank row under the titles. Its empty cells are what OpenOrPick,
        // PickCurrent and LevelUp test for.
        sg->setRowCount(2);
        sg->endUpdate();
        selectRow(1);
        return true;
    }
    sg->setRowCount(rows.count() + 1);
    const bool goods = kind == QLatin1String("ptype");
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int g = i + 1;
        const QString sonsum = r.str("sonsum");
        // Any sonsum other than "0" means a folder; OpenOrPick and PickCurrent later recognise it
        // by the "..." in this cell.
        sg->setCell(0, g, TreeNavigator::numberText(g, sonsum != QLatin1String("0")));
        for (int c = 1; c <= int(k->cols.size()); ++c) {
            const QString source = QString::fromLatin1(k->cols[size_t(c - 1)].source);
            if (source.isEmpty()) continue;
            if (goods && (source == QLatin1String("qty") || source == QLatin1String("cost"))) {
                if (r.isNull("qty")) continue; // no stock at all: left empty
                const double qty = r.num("qty");
                // Browsing rounds a computed cost with CostPriceText, a search keeps its digits. A
                // stored rate is not rounded in either case.
                sg->setCell(c, g,
                            source == QLatin1String("qty") ? plat::num::plainText(qty)
                                                           : amountText(r, qty, !search));
                continue;
            }
            sg->setCell(c, g, r.str(source));
        }
        sg->setCell(kPickTypeId, g, r.str("typeid"));
        sg->setCell(kPickParId, g, r.str("parid"));
        sg->setCell(kPickSonSum, g, sonsum);
        sg->setCell(kPickSonCount, g, r.str("soncount"));
    }
    sg->endUpdate();
    LblPath->setText(navigator(*k, sg).pathText(sg->cell(kPickParId, 1)));
    selectRow(1);
    // Applies to each goods listing, a search or a newly opened folder included, as long as the
    // row number exists in it.
    if (goods && MainFrm->LastPtypeRow >= 1 && MainFrm->LastPtypeRow <= sg->rowCount() - 1)
        selectRow(MainFrm->LastPtypeRow);
    return true;
}

// Serves Enter, double click and the down button. The text in column 0 decides: empty is the blank
// row, "..." opens the folder, anything else is a leaf to pick.
void TSelectFrm::OpenOrPick()
{
    const int row = current();
    const QString mark = sg->cell(0, row);
    if (mark.isEmpty()) return;
    if (mark.contains(QStringLiteral("..."))) {
        CurParId = sg->cell(kPickTypeId, row);
        ListLevel();
        return;
    }
    pick(row);
}

// Acts like OpenOrPick, but recognises the blank row by its missing type id. A folder is opened,
// never returned as the choice.
void TSelectFrm::PickCurrent()
{
    const int row = current();
    if (sg->cell(kPickTypeId, row).isEmpty()) return;
    if (sg->cell(0, row).contains(QStringLiteral("..."))) {
        CurParId = sg->cell(kPickTypeId, row);
        ListLevel();
        return;
    }
    pick(row);
}

// Choice and Picked must be set before accept(), because accept runs done and FormClose, which
// drops the choice when Picked is false.
void TSelectFrm::pick(int row)
{
    if (sg->cell(kPickTypeId, row).isEmpty()) return;
    const bool goods = SelectKind == QLatin1String("ptype");
    if (goods) MainFrm->LastPtypeRow = row;
    Choice = pickedRow(row);
    Picked = true;
    // A search has no folder to come back to, so only a pick made while browsing moves the
    // remembered place.
    if (goods && SelectFilter.isEmpty()) {
        SelectLastParId = CurParId;
        SelectLastRow = row;
    }
    accept();
}

// Does nothing during a search or at the top. Otherwise the navigator works out the folder above,
// and any answer other than a folder leaves the list as it is.
void TSelectFrm::LevelUp()
{
    if (!SelectFilter.isEmpty() || AtTop()) return;
    const Kind* k = findKind(SelectKind);
    if (!k) return;
    // The parent code of the first row names the listed level. An empty folder has no such row, so
    // CurParId stands in for it.
    QString folder = sg->cell(kPickParId, 1);
    if (folder.isEmpty()) folder = CurParId;
    const TreeNavigator::UpStep step = navigator(*k, sg).up(folder);
    if (step.kind != TreeNavigator::Up::Folder) return;
    CurParId = step.folder;
    ListLevel();
}

// A search never leaves the top level, as it lists no folders to open, so there Escape closes the
// window at once.
void TSelectFrm::EscapePressed()
{
    if (AtTop())
        reject();
    else
        LevelUp();
}

void TSelectFrm::SortBy(int col)
{
    // Column 0 holds the row numbers and is not sortable.
    if (col < 1) return;
    SortTreeGrid(sg, col, true, kPickSonSum);
}

// Reads the texts back from the grid as shown, so prices and quantities are strings in their
// display form. With an unknown kind only the id is filled.
TPickedRecord TSelectFrm::pickedRow(int row) const
{
    TPickedRecord p;
    p.id = sg->cell(kPickTypeId, row);
    const Kind* k = findKind(SelectKind);
    if (!k) return p;
    // Pairs a column's source name with the member that receives it. Sources not named here, such
    // as "sex" or "comment", are not carried into the record.
    const std::pair<const char*, QString TPickedRecord::*> fields[] = {
        {"usercode", &TPickedRecord::code},       {"fullname", &TPickedRecord::name},
        {"standard", &TPickedRecord::standard},   {"type", &TPickedRecord::type},
        {"area", &TPickedRecord::area},           {"unit1", &TPickedRecord::unit},
        {"downprice", &TPickedRecord::downPrice}, {"qty", &TPickedRecord::stockQty},
        {"cost", &TPickedRecord::cost},           {"artotal", &TPickedRecord::arTotal},
        {"aptotal", &TPickedRecord::apTotal},     {"tel1", &TPickedRecord::tel},
        {"address", &TPickedRecord::address},
    };
    for (int c = 1; c <= int(k->cols.size()); ++c) {
        const QLatin1String source(k->cols[size_t(c - 1)].source);
        const QString text = sg->cell(c, row);
        for (const auto& [name, field] : fields)
            if (source == QLatin1String(name)) p.*field = text;
        // The names count from 1 and the array from 0, so "saleprice3" lands in salePrices[2].
        for (int i = 0; i < 4; ++i)
            if (source == QStringLiteral("saleprice%1").arg(i + 1)) p.salePrices[size_t(i)] = text;
    }
    return p;
}

// Must run while SelectKind still names the kind shown, because the widths are stored under it.
void TSelectFrm::FormClose()
{
    if (!Picked) Choice.reset();
    SelectFilter.clear();
    if (WidthsChanged) {
        WidthsChanged = false;
        SaveColWidths(sg, QStringLiteral("select") + SelectKind);
    }
}

void TSelectFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

// Returns true when the key is used up. Letting Escape through would have QDialog close the window
// from any depth of the tree.
bool TSelectFrm::handleKey(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenOrPick();
        return true;
    case Qt::Key_Escape:
        EscapePressed();
        return true;
    default:
        return false;
    }
}

void TSelectFrm::keyPressEvent(QKeyEvent* e)
{
    if (!handleKey(e)) QDialog::keyPressEvent(e);
}

bool TSelectFrm::eventFilter(QObject* o, QEvent* e)
{
    // Takes the keys before the grid can act on them; keys that reach the dialog itself come
    // through keyPressEvent.
    if (o == sg && e->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(e))) return true;
    if (o == sg->viewport() && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        LevelUp();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// QDialog sends accept, reject and the window's close button through here, which makes it the one
// place for the closing work.
void TSelectFrm::done(int r)
{
    FormClose();
    QDialog::done(r);
}

// All settings are made before execModal, because FormShow reads them as soon as the window
// appears. The window is created once, without a parent, and reused.
std::optional<TPickedRecord> SelectRecord(const QString& kind, const QString& caption, const QString& filter,
                                          std::optional<QString> ktypeId)
{
    if (!SelectFrm) SelectFrm = new TSelectFrm;
    SelectFrm->setWindowTitle(caption);
    SelectFrm->SelectKind = kind;
    SelectFrm->SelectFilter = filter;
    // An empty but given code counts too: it clears the warehouse, and stock is then summed over
    // all of them.
    if (ktypeId) SelectFrm->SelectKtypeId = *ktypeId;
    SelectFrm->Choice.reset();
    plat::ui::execModal(SelectFrm);
    std::optional<TPickedRecord> choice = std::move(SelectFrm->Choice);
    // Moving from an optional leaves it engaged with an emptied record, so it is reset explicitly.
    SelectFrm->Choice.reset();
    if (choice && choice->id.isEmpty()) choice.reset();
    return choice;
}

// Looks up by id alone, without testing deleted or the kind's top folder, so a deleted row still
// yields its code and name.
std::optional<TPickedRecord> CatalogueRecord(const QString& kind, const QString& id)
{
    const Kind* k = findKind(kind);
    if (!k || id.isEmpty()) return std::nullopt;
    const plat::Rows rows = dm->adocon.query(
        QStringLiteral("select usercode, fullname from %1 where typeid=?").arg(QLatin1String(k->table)), {id});
    if (rows.empty()) return std::nullopt;
    TPickedRecord r;
    r.id = id;
    r.code = rows.first().str("usercode");
    r.name = rows.first().str("fullname");
    return r;
}
