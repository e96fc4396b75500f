/*
 * Lists goods against leaf warehouses, with quantity, cost price and amount at each crossing and a
 * closing group for the whole stock. LoadLevel does the work: it reads warehouses, goods and stock
 * rows, adds the stock up per goods row and warehouse, then rebuilds the grid. The goods rows are
 * one tree level or, under a filter, leaves from the whole tree. Four hidden columns at the right
 * keep the tree data of the rows, and LevelDown and LevelUp use them through nav_ to find the node
 * LoadLevel gets next.
 */
#include "stock/goodsstockallotfrm.h"

#include "common/amounts.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/stockmove.h"
#include "masterdata/treegrid.h"
#include "platform/numbers.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

namespace {

const QColor kTotalRow(0xFF, 0xFF, 0x95);
constexpr int kFirstRow = 2;

// Stock figures added up exactly from the stock rows.
struct Figures {
    // An object nothing was added to stands for a goods row without stock in that warehouse.
    plat::num::DecimalSum qty, total;
    void add(const plat::Row& r)
    {
        // Older books' binary leftovers at their unit.
        qty.add(BookFigureValue(r.num("qty")));
        total.add(BookFigureValue(r.num("total")));
    }
    // Summed figures divided in decimal, as the stock status's tree does.
    QString price() const
    {
        // The price comes from the summed figures, not from an average of row prices: 10 pieces
        // for 100 and 30 for 180 give 280 / 40 = 7. When StockRate yields no rate, the price is 0.
        const auto rate = StockRate(total.decimal(), qty.decimal());
        return FormatPrice(rate ? BookDouble(*rate) : 0);
    }
};

// The two arrays run in parallel: entry c - 1 of each serves grid column c, for c from 1 to 9. The
// warehouse groups start right after them at column 10, so a further field would shift those
// positions too.
const char* const kGoodsTitles[] = {"编号",     "名称",      "规格",     "单位", "型号",
                                    "生产厂家", "预设售价1", "最低售价", "备注"};
const char* const kGoodsFields[] = {"usercode", "fullname",   "standard",  "unit1",  "type",
                                    "area",     "saleprice1", "downprice", "comment"};

} // namespace

TGoodsStockAllotFrm::TGoodsStockAllotFrm(QWidget* parent)
    : plat::Form(parent), sg(new plat::StringGrid), nav_(QStringLiteral("b_ptype"), QStringLiteral("p"), sg, {})
{
    setShowRule(ShowRule::Requested);
    mapEnter(); // no Enter handling; Esc closes
    setObjectName(QStringLiteral("TGoodsStockAllotFrm"));
    setWindowTitle(QStringLiteral("库存分布表"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(860, 600);
    CbSortType = new QComboBox;
    CbSortType->setObjectName(QStringLiteral("CbSortType"));
    // LoadLevel goes by the position of the item: 0 shows the tree, 1 keeps the stocked leaves and
    // 2 the rest, so this order must stay.
    CbSortType->addItems({QStringLiteral("全部显示"), QStringLiteral("数量不为0"), QStringLiteral("数量为0")});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("过滤方法：")));
    top->addWidget(CbSortType);
    top->addStretch();
    btnPrint = plat::addButton(this, top, "btnPrint", "打印&P");
    btnUp = plat::addButton(this, top, "btnUp", "上层&U");
    btnDown = plat::addButton(this, top, "btnDown", "下层&O");
    btnClose = plat::addButton(this, top, "btnClose", "关闭&X");
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setFixedRows(2);
    // Two title rows and the total row are the least the grid has; LoadLevel keeps to the same
    // minimum.
    sg->setRowCount(3);
    sg->setFrozenLastRow(true); // the totals
    sg->installEventFilter(this);
    sg->viewport()->installEventFilter(this);

    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { PrintClick(); }));
    connect(btnUp, &QPushButton::clicked, this, Guarded([this] { LevelUp(); }));
    connect(btnDown, &QPushButton::clicked, this, Guarded([this] { LevelDown(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { LevelDown(); }); });
    // Connected after the items are added, because filling an empty combo box selects its first
    // item and would set off a load while the window is still being built.
    connect(CbSortType, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { LoadLevel(CurParId); }); });

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(sg);
}

void TGoodsStockAllotFrm::FormShow()
{
    // Set here as well because a load under a filter leaves CurParId as it is.
    CurParId = TreeNavigator::kRoot;
    LoadLevel(TreeNavigator::kRoot);
    sg->setFocus();
}

int TGoodsStockAllotFrm::TotalRow() const
{
    return sg->rowCount() - 1;
}

// Under a filter the node is ignored and CurParId keeps its value, so going back to the first item
// returns to the tree level last shown.
void TGoodsStockAllotFrm::LoadLevel(const QString& node)
{
    plat::Database& db = dm->adocon;
    const int item = CbSortType->currentIndex();
    // The root row "00000" is never a warehouse, whatever its sonsum says.
    const plat::Rows ktypes = db.query(QStringLiteral(
        "select typeid, fullname from b_ktype where deleted=0 and sonsum=0 and typeid<>'00000' order by rowid"));
    // WarehouseCount, AllColumn and BookColumn derive from this list. It is read anew on each
    // load, so a warehouse added since the last one shifts the columns behind it.
    ktypes_.clear();
    QStringList names;
    for (const plat::Row& k : ktypes) {
        ktypes_ << k.str("typeid");
        names << k.str("fullname");
    }
    const int n = WarehouseCount();

    // The goods rows, and the stock rows under them with the key of their
    // goods row: a child of the node (the first characters of the goods
    // code) or a leaf.
    plat::Rows goods;
    // The key k cuts a stock row's goods code to the length of a child's code, which puts the
    // stock of a whole subtree under that child. With a child length of 10, a stock row of
    // 000010000200003 is added to the goods row 0000100002.
    plat::Sql figures;
    const QString fields = QStringLiteral("typeid, parid, soncount, sonsum, usercode, fullname, standard, unit1, "
                                          "type, area, saleprice1, downprice, comment");
    // An index of -1, no item chosen, also counts as the tree view.
    if (item <= 0) {
        goods = db.query(QStringLiteral("select ") + fields +
                             QStringLiteral(" from b_ptype where parid=? and deleted=0 order by typeid"),
                         {node});
        // Every warehouse counts: no condition on the warehouse.
        figures = plat::Sql(QStringLiteral("select substr(ptypeid,1,?) as k, ktypeid, qty, total from goodsstocks"),
                            {TreeNavigator::childLength(node)});
        // At the root the stock table is read whole, as there is no branch to narrow it to.
        if (node != TreeNavigator::kRoot)
            figures.append(QStringLiteral(" where ")).append(plat::Sql::subtree(u"ptypeid", node));
    } else {
        goods = db.query(QStringLiteral("select ") + fields +
                         QStringLiteral(" from b_ptype where deleted=0 and sonsum=0 and typeid<>'00000' "
                                        "order by typeid"));
        figures = plat::Sql(QStringLiteral("select ptypeid as k, ktypeid, qty, total from goodsstocks"));
    }
    // Added exactly, each sum as written once.
    std::map<QString, std::map<QString, Figures>> byGoods; // goods code → warehouse → figures
    // Takes in stock of warehouses that have no column of their own, such as deleted ones, so the
    // closing group can differ from the sum of the groups before it.
    std::map<QString, Figures> all;
    for (const plat::Row& r : db.query(figures)) {
        byGoods[r.str("k")][r.str("ktypeid")].add(r);
        all[r.str("k")].add(r);
    }
    // The filter items: "数量不为0" lists the leaves with a quantity in any
    // leaf warehouse, "数量为0" the others.
    std::vector<plat::Row> rows;
    for (const plat::Row& g : goods) {
        if (item > 0) {
            const auto it = byGoods.find(g.str("typeid"));
            // Each warehouse is tested on its own: 5 in one and -5 in another make the item
            // stocked, although its overall quantity is 0.
            bool stocked = false;
            for (const QString& k : ktypes_) {
                if (it == byGoods.end()) break;
                const auto w = it->second.find(k);
                if (w != it->second.end() && w->second.qty.value() != 0) stocked = true;
            }
            // Item 1 drops the leaves without stock, item 2 those with stock.
            if (stocked != (item == 1)) continue;
        }
        rows.push_back(g);
    }

    // Colours and merges are cleared with the cells because the total row and the title groups may
    // have been elsewhere in the previous load.
    sg->beginUpdate();
    sg->clearAll(false);
    sg->clearRowColors();
    sg->clearMerges();
    // Column 0 numbers the rows, 1 to 9 describe the goods, then come three columns per warehouse,
    // three for the overall group and four hidden ones. With two warehouses the groups start at
    // 10, 13 and 16, the hidden columns are 19 to 22, and the count is 23.
    sg->setColCount(3 * n + 17);
    sg->setRowCount(int(rows.size()) + 3);
    sg->setCell(0, 0, QStringLiteral("序号"));
    sg->setCell(1, 0, QStringLiteral("商品"));
    sg->mergeHeader(1, 4);
    for (int c = 1; c <= 9; ++c) {
        sg->setCell(c, 1, QString::fromUtf8(kGoodsTitles[c - 1]));
        // Columns 5 to 9 are filled but get no width, which leaves the four under the merged title
        // in view.
        if (c >= 5) sg->setColWidth(c, 0);
    }
    // Two title rows come before the data, so three goods rows put the totals in row 5; without
    // goods this equals kFirstRow.
    const int total = int(rows.size()) + 2;
    // Fills one group of three columns from its title to its total. With perGoods set it reads the
    // sums over the warehouses and ignores ktype; with null it looks that warehouse up in byGoods.
    // A missing entry leaves empty figures, so the row is still written.
    auto triple = [&](int col, const QString& title, const std::map<QString, Figures>* perGoods, const QString& ktype) {
        sg->setCell(col, 0, title);
        sg->mergeHeader(col, 3);
        sg->setCell(col, 1, QStringLiteral("数量"));
        sg->setCell(col + 1, 1, QStringLiteral("单价"));
        sg->setCell(col + 2, 1, QStringLiteral("金额"));
        Figures sum;
        for (size_t i = 0; i < rows.size(); ++i) {
            const QString code = rows[i].str("typeid");
            Figures f;
            if (perGoods) {
                const auto it = perGoods->find(code);
                if (it != perGoods->end()) f = it->second;
            } else {
                const auto it = byGoods.find(code);
                if (it != byGoods.end()) {
                    const auto w = it->second.find(ktype);
                    if (w != it->second.end()) f = w->second;
                }
            }
            const int row = kFirstRow + int(i);
            sg->setCell(col, row, f.qty.text());
            sg->setCell(col + 1, row, f.price());
            sg->setCell(col + 2, row, FixedAmount(f.total));
            // Adds the very text the quantity cell shows, so the total agrees with the column as
            // displayed.
            sum.qty.addCell(f.qty.text());
            sum.total.addCell(f.total.text());
        }
        // The totals of the figures themselves, the amount rounded once as
        // its cells are.
        sg->setCell(col, total, sum.qty.text());
        // The price cell between these two gets no total.
        sg->setCell(col + 2, total, FixedAmount(sum.total));
    };
    for (int k = 1; k <= n; ++k)
        triple(3 * k + 7, names[k - 1], nullptr, ktypes_[k - 1]);
    triple(AllColumn(), QStringLiteral("合计"), &all, QString());

    const int book = BookColumn();
    // nav_ was built without columns. Their place depends on the warehouse count, so it is told on
    // each load, before nav_.node is asked below.
    nav_.setColumns({book, book + 1, book + 2, book + 3});
    for (size_t i = 0; i < rows.size(); ++i) {
        const plat::Row& g = rows[i];
        const int row = kFirstRow + int(i);
        const bool folder = g.str("sonsum") != QLatin1String("0");
        sg->setCell(0, row, TreeNavigator::numberText(int(i) + 1, folder));
        for (int c = 1; c <= 9; ++c)
            sg->setCell(c, row, g.str(kGoodsFields[c - 1]));
        sg->setCell(book, row, g.str("typeid"));
        sg->setCell(book + 1, row, g.str("parid"));
        sg->setCell(book + 2, row, g.str("soncount"));
        sg->setCell(book + 3, row, g.str("sonsum"));
    }
    for (int c = book; c < book + 4; ++c)
        sg->setColWidth(c, 0);
    sg->setCell(0, total, QStringLiteral("合计"));
    for (int c = 0; c < sg->colCount(); ++c) {
        sg->setCellAlignment(c, 0, Qt::AlignCenter);
        sg->setCellAlignment(c, 1, Qt::AlignCenter);
        if (c >= 10) sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    sg->setRowColor(total, kTotalRow);
    sg->endUpdate();

    if (item <= 0) {
        // Falls back to the node asked for when nav_ finds no record of it.
        const std::optional<TreeNode> self = nav_.node(node);
        CurParId = self ? self->typeId : node;
    }
    // Without goods rows this selects the total row, which LevelDown turns away.
    if (sg->rowCount() > kFirstRow) sg->setCurrentCell(1, kFirstRow);
}

void TGoodsStockAllotFrm::LevelDown()
{
    const int row = sg->currentRow();
    if (row < kFirstRow || row >= TotalRow()) return;
    if (const std::optional<QString> folder = nav_.into(row)) LoadLevel(*folder);
}

void TGoodsStockAllotFrm::LevelUp()
{
    // The rows of a level share their parent, so the parid of the first row names the level shown,
    // and nav_.up leads from it to the one above. Without goods rows this is the total row, whose
    // parid LoadLevel does not fill, and nothing happens.
    const QString par = nav_.parId(kFirstRow);
    if (par.isEmpty()) return;
    // A kind other than the two handled below leaves the grid as it is.
    const TreeNavigator::UpStep step = nav_.up(par);
    if (step.kind == TreeNavigator::Up::Gone)
        ShowMessage(QStringLiteral("没有找见父值!"));
    else if (step.kind == TreeNavigator::Up::Folder)
        LoadLevel(step.folder);
}

void TGoodsStockAllotFrm::PrintClick()
{
    // The window's total row is not printed.
    PrintListGrid(this, QStringLiteral("GoodsStockAllot"), sg);
}

bool TGoodsStockAllotFrm::eventFilter(QObject* o, QEvent* e)
{
    // Only a right-button release over the cells is taken and swallowed; the filter also sits on
    // sg itself, whose events pass on to the base class.
    if (o == sg->viewport() && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        RunGuarded([this] { LevelUp(); });
        return true;
    }
    return QDialog::eventFilter(o, e);
}
