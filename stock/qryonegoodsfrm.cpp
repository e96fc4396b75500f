/*
 * Finds leaf goods by a text fragment and lists them in a grid with their stock, price and value
 * in one warehouse prefix. The opener sets the warehouse fields before the modal window shows;
 * FormShow then writes the column titles and Search fills the rows from one query. Search also
 * stores tree fields such as the type id behind the display columns, and RowTypeId reads that id
 * back from the grid. The ledger and the distribution window both start from the id of the current
 * row, so they do nothing while no hit is selected.
 */
#include "stock/qryonegoodsfrm.h"

#include "common/amounts.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/querywindows.h"
#include "masterdata/priceselect.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/dateselectfrm.h"
#include "query/warehouse.h"
#include "stock/goodsstockdetailfrm.h"
#include "stock/goodsstockfrm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Grid column of the second entry in GoodsStockColumns, whose text labels the windows opened from
// a row; it must follow any reordering of those columns.
constexpr int kOneGoodsColName = 2;

// First grid column behind the display columns. Column 0 holds the row number, so 3 display
// columns would take 1 to 3 and the tree fields 4 to 7.
int bookColumn()
{
    return int(GoodsStockColumns().size()) + 1;
}

} // namespace

TQryOneGoodsFrm::TQryOneGoodsFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Requested);
    mapEnter(); // no default button; Esc closes
    setObjectName(QStringLiteral("TQryOneGoodsFrm"));
    setWindowTitle(QStringLiteral("单品库存查询"));
    resize(860, 600);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("输入查询条件：                  ")));
    EdtSearch = new QLineEdit;
    EdtSearch->setObjectName(QStringLiteral("EdtSearch"));
    EdtSearch->installEventFilter(this);
    top->addWidget(EdtSearch);
    btnSearch = plat::addButton(this, top, "btnSearch", "查询");
    top->addStretch();
    btnDetail = plat::addButton(this, top, "btnDetail", "明细账本&M");
    btnAllot = plat::addButton(this, top, "btnAllot", "库存分布&F");
    btnPrint = plat::addButton(this, top, "btnPrint", "打印&P");
    btnClose = plat::addButton(this, top, "btnClose", "关闭&X");
    sg = new plat::StringGrid;
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setColCount(bookColumn() + 4);
    // The title row and one blank row, the same shape Search leaves when nothing is found.
    sg->setRowCount(2);

    connect(btnSearch, &QPushButton::clicked, this, Guarded([this] { Search(); }));
    connect(btnDetail, &QPushButton::clicked, this, Guarded([this] { ShowDetail(); }));
    connect(btnAllot, &QPushButton::clicked, this, Guarded([this] { ShowAllot(); }));
    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { PrintClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(sg);
}

void TQryOneGoodsFrm::FormShow()
{
    const std::vector<TreeColumn> cols = GoodsStockColumns();
    const int book = bookColumn();
    sg->setCell(0, 0, QStringLiteral("序号"));
    // Grid column c shows entry c - 1, because column 0 is the row number.
    for (int c = 1; c < book; ++c) {
        sg->setCell(c, 0, cols[size_t(c - 1)].title);
        sg->setColWidth(c, cols[size_t(c - 1)].width);
    }
    // Same order as Search writes these four fields.
    const char* titles[] = {"typeid", "parid", "soncount", "sonsum"};
    for (int i = 0; i < 4; ++i)
        sg->setCell(book + i, 0, QString::fromLatin1(titles[i]));
    // Must come after the default widths, which would otherwise overwrite the loaded ones.
    LoadColWidths(sg, QStringLiteral("goodsstocks"));
    Search();
    EdtSearch->setFocus();
}

int TQryOneGoodsFrm::Search()
{
    const QString t = EdtSearch->text().trimmed();
    // Blank text runs no query and leaves earlier hits standing; the 0 is the same result as for
    // no hits.
    if (t.isEmpty()) return 0;
    sg->clearAll();
    sg->setRowCount(2);

    // The stock of the warehouse prefix summed per goods item, so a goods
    // item stocked in several warehouses is one hit: its price their summed
    // value over their summed quantity in decimal, or the rate of the one
    // stock row it has.
    plat::Sql sql(QStringLiteral(
        "select p.typeid, p.parid, p.soncount, p.sonsum, p.usercode, p.fullname, p.standard, p.unit1, p.type, "
        "p.area, p.saleprice1, p.downprice, p.comment, coalesce(i.qty,0) as qty, coalesce(i.price,0) as price, "
        "coalesce(i.total,0) as total from b_ptype p left join (select ptypeid, decsum(qty) as qty, "
        "decsum(total) as total, case when count(*)=1 then max(price) else decrate(decsum(total), decsum(qty)) end "
        "as price from goodsstocks"));
    // The filter belongs inside the stock subquery: goods without stock there still come through
    // the left join, with zeros. In the outer condition it would drop them.
    const plat::Sql warehouse = WarehouseFilter(u"ktypeid", KtypeId);
    if (!warehouse.isEmpty()) sql.append(QStringLiteral(" where ")).append(warehouse);
    // Grouping gives at most one stock row per goods item, so the join cannot multiply hits. With
    // 10 units worth 100 in one warehouse and 30 worth 200 in another, the hit shows 40, 300 and a
    // price of 7.5.
    sql.append(QStringLiteral(" group by ptypeid) i on i.ptypeid=p.typeid "
                              "where p.deleted=0 and p.sonsum=0 and p.typeid<>'00000' and "));
    sql.append(plat::Sql::contains(
        {QStringLiteral("p.usercode"), QStringLiteral("p.fullname"), QStringLiteral("p.pycode")}, t));
    sql.append(QStringLiteral(" order by p.typeid"));
    const plat::Rows rows = dm->adocon.query(sql);
    if (rows.empty()) {
        plat::ui::message(this, QString(),
                          QStringLiteral("没有找到包含【") + EdtSearch->text() + QStringLiteral("】的数据"),
                          plat::ui::Icon::None);
        return 0;
    }
    const std::vector<TreeColumn> cols = GoodsStockColumns();
    const int book = bookColumn();
    sg->setRowCount(rows.count() + 1);
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int row = i + 1;
        sg->setCell(0, row, QString::number(row));
        for (int c = 1; c < book; ++c) {
            const TreeColumn& col = cols[size_t(c - 1)];
            QString text;
            // A format without a case leaves the cell empty.
            switch (col.format) {
            case TreeFormat::Text:
                text = r.str(col.field);
                break;
            case TreeFormat::Number:
                text = plat::num::plainText(BookFigureValue(r.num(col.field)));
                break;
            case TreeFormat::Price:
                text = FormatPrice(r.num(col.field));
                break;
            case TreeFormat::Amount:
                text = FormatAmount(r.str(col.field));
                break;
            }
            sg->setCell(c, row, text);
        }
        // RowTypeId depends on the type id being the first of these four.
        sg->setCell(book, row, r.str("typeid"));
        sg->setCell(book + 1, row, r.str("parid"));
        sg->setCell(book + 2, row, r.str("soncount"));
        sg->setCell(book + 3, row, r.str("sonsum"));
    }
    // Selects the first hit, so the row buttons have a goods item to work on at once.
    sg->setCurrentCell(1, 1);
    return rows.count();
}

QString TQryOneGoodsFrm::RowTypeId(int row) const
{
    // Rejects the title row, and the negative row of a grid without a current cell; callers take
    // an empty id as nothing to open.
    if (row < 1 || row >= sg->rowCount()) return QString();
    return sg->cell(bookColumn(), row);
}

void TQryOneGoodsFrm::ShowAllot()
{
    const int row = sg->currentRow();
    if (RowTypeId(row).isEmpty()) return;
    // The fields are filled before the modal call, which returns only once the window is closed.
    TIniPtypeAllotFrm allot(this);
    allot.LabPtypeName->setText(sg->cell(kOneGoodsColName, row) + Spaces(5));
    allot.PtypeId = RowTypeId(row);
    allot.StockMode = QStringLiteral("goodsstock");
    plat::ui::execModal(&allot);
}

void TQryOneGoodsFrm::ShowDetail()
{
    const int row = sg->currentRow();
    if (RowTypeId(row).isEmpty()) return;
    // Asked only once a goods item is certain; cancelling the dates opens nothing.
    const std::optional<QueryCondition> dates = RunDateSelect(this);
    if (!dates) return;
    StockLedgerRequest req;
    req.beginDate = dates->beginDate;
    req.endDate = dates->endDate;
    // The same prefix Search filtered by, so the ledger covers the warehouses behind the listed
    // figures.
    req.ktypeId = KtypeId;
    req.ptypeId = RowTypeId(row);
    req.ktypeLabel = KtypeName + Spaces(6);
    req.ptypeLabel = sg->cell(kOneGoodsColName, row) + Spaces(6);
    ShowStockLedger(this, req);
}

void TQryOneGoodsFrm::PrintClick()
{
    PrintRequest req;
    req.key = QStringLiteral("GoodsStock");
    req.grid = sg;
    // Trimmed because the name is label text and may carry padding.
    req.pairs = {{QStringLiteral("查询仓库"), KtypeName.trimmed()}};
    RunPrintFrontEnd(this, req);
}

bool TQryOneGoodsFrm::eventFilter(QObject* o, QEvent* e)
{
    if (o == EdtSearch && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Run guarded, since an exception must not escape into Qt's event dispatch. Text of
            // spaces alone passes this test, but Search returns on it.
            if (!EdtSearch->text().isEmpty()) RunGuarded([this] { Search(); });
            // Consumes Enter even when the box is empty, so the key goes no further than the
            // search box.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void ShowOneGoodsSearch(QWidget* owner, const QString& ktypeId, const QString& ktypeName)
{
    TQryOneGoodsFrm f(owner);
    // Both fields must be set before the window runs, as Search reads the prefix and the ledger
    // and printing use the name.
    f.KtypeId = ktypeId;
    f.KtypeName = ktypeName;
    f.setWindowTitle(QStringLiteral("单品库存查询") + QStringLiteral("-") + ktypeName);
    plat::ui::execModal(&f);
}
