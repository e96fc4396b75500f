/*
 * Searches goods lines by their comment and lists them with data of their bill. commentDesc gives
 * TBillRowListFrm the SQL and the columns, and its where callback reads the edit box and the check
 * box at the time of the search. Opening returns false, so the window starts empty until
 * SearchClick loads the list. Both the opening and a load end in fitColumns, which keeps the two
 * id columns at width zero.
 */
#include "statistics/qrybillcommentfrm.h"

#include "common/errorboundary.h"
#include "platform/gridfit.h"
#include "platform/sqlfrag.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Called while the base class is being set up, when edt1 and chk1 do not exist yet. So f may only
// be stored here, and its widgets read inside the lambda once the constructor has run.
BillRowListDesc commentDesc(const TQryBillCommentFrm* f)
{
    BillRowListDesc d;
    d.caption = QStringLiteral("商品备注查询");
    d.size = QSize(1000, 600);
    // The left joins keep a line whose bill, partner or goods record is missing. Quantity and
    // total lose their sign.
    d.select = [] {
        return plat::Sql(QStringLiteral(
            "select d.billtype, d.billdate, abs(d.qty) as qty, d.price, abs(d.total) as total, d.comment, "
            "i.billcode, i.summary, i.redword, b.fullname as bname, p.fullname as pname, p.unit1, p.standard, d.billid "
            "from inout d left join billindex i on d.billid=i.billid left join b_btype b on d.btypeid=b.typeid "
            "left join b_ptype p on d.ptypeid=p.typeid"));
    };
    // The text is matched literally; an empty text lists nothing.
    d.where = [f] {
        const QString text = f->edt1->text();
        if (text.isEmpty()) return plat::Sql(QStringLiteral("1=0"));
        // When ticked, the text has to match the whole comment; otherwise it may stand anywhere in
        // it. The escape character named in the SQL has to be the one these helpers put in.
        const QString pattern = f->chk1->isChecked() ? plat::likeEscaped(text) : plat::likeContains(text);
        return plat::Sql(QStringLiteral("d.comment like ? escape '\\'"), {pattern});
    };
    d.orderBy = QStringLiteral("order by d.billid, d.rowid");
    d.columns = {
        {"单据日期", "billdate", -1, ListFormat::Date},
        {"单据编号", "billcode"},
        {"单据类型", "billtype", -1, ListFormat::BillType},
        {"单据摘要", "summary"},
        {"往来单位", "bname"},
        {"商品名称", "pname"},
        {"规格", "standard"},
        {"单位", "unit1"},
        {"数量", "qty"},
        {"单价", "price"},
        {"金额", "total"},
        {"明细备注", "comment"},
        {"billid", "billid", 0},
        {"billtype", "billtype", 0},
    };
    // The enum positions count the entries above from 1: billid is the 13th and so column 13. A
    // column added before it means changing the enum. The bill type is listed twice, as text in
    // column 3 and raw in column 14.
    d.colCount = TQryBillCommentFrm::ColCount;
    d.hideFrom = TQryBillCommentFrm::ColBillId;
    d.idCol = TQryBillCommentFrm::ColBillId;
    d.typeCol = TQryBillCommentFrm::ColBillType;
    d.redRows = false;
    d.statusTotals = {{QStringLiteral("合计"), -1}, {QStringLiteral("数量合计"), -1}, {QStringLiteral("金额合计"), -1}};
    d.labels = {{"LblComment", "", "备注："}};
    d.buttons = {{"btnShowBill", "查看单据&S", ListButtonRole::Open},
                 {"BtnPrint", "打印(&P)", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
    d.saveWidths = false;
    d.printKey = QStringLiteral("QryBillComment");
    return d;
}

} // namespace

TQryBillCommentFrm::TQryBillCommentFrm(QWidget* parent) : TBillRowListFrm(parent, commentDesc(this))
{
    setObjectName(QStringLiteral("TQryBillCommentFrm"));
    btnShowBill = button("btnShowBill");
    BtnPrint = button("BtnPrint");
    btnClose = button("btnClose");
    LabDate->hide();

    // The edit box, its search button and the check box after "备注：".
    edt1 = new QLineEdit(this);
    edt1->setObjectName(QStringLiteral("edt1"));
    btnSbBtype = new QToolButton(this);
    btnSbBtype->setObjectName(QStringLiteral("btnSbBtype"));
    btnSbBtype->setText(QStringLiteral("..."));
    chk1 = new QCheckBox(QStringLiteral("精确匹配"), this);
    chk1->setObjectName(QStringLiteral("chk1"));
    // Relies on the base window's first layout item being the line with the label. The stretch of
    // 1 gives the edit box the spare width.
    auto* line = static_cast<QHBoxLayout*>(layout()->itemAt(0)->layout());
    const int at = line->indexOf(label("LblComment")) + 1;
    line->insertWidget(at, edt1, 1);
    line->insertWidget(at + 1, btnSbBtype);
    line->insertWidget(at + 2, chk1);
    connect(btnSbBtype, &QToolButton::clicked, this, Guarded([this] { SearchClick(); }));
    // Typing goes to the search text: it opens there, the check box and the
    // grid after it.
    QWidget::setTabOrder(edt1, chk1);
    QWidget::setTabOrder(chk1, sg);
}

void TQryBillCommentFrm::SearchClick()
{
    LoadList();
}

bool TQryBillCommentFrm::Opening()
{
    edt1->setFocus();
    fitColumns();
    return false; // nothing is searched before a text is typed
}

void TQryBillCommentFrm::Loaded()
{
    fitColumns();
}

// The widths of 0 have to be set after the fitting, which could otherwise make the two id columns
// visible again.
void TQryBillCommentFrm::fitColumns()
{
    plat::fitColumns(sg); // the titles too, before anything is found
    sg->setColWidth(ColBillId, 0);
    sg->setColWidth(ColBillType, 0);
}

std::vector<std::pair<QString, QString>> TQryBillCommentFrm::PrintPairs() const
{
    return {{QStringLiteral("备注"), edt1->text()}};
}

// Escape is dropped before the base class can act on it; other keys are passed on.
void TQryBillCommentFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) return; // only the close button and the close box close
    TBillRowListFrm::keyPressEvent(e);
}
