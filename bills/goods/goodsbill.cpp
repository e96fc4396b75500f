#include "bills/goods/goodsbill.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/rights.h"
#include "masterdata/priceselect.h"
#include "masterdata/selectfrm.h"
#include "platform/db.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace goodscol;

QString BalanceRule::text(const QString& receivable, const QString& payable) const
{
    const QString& first = payableFirst ? payable : receivable;
    const QString& second = payableFirst ? receivable : payable;
    if (first != QLatin1String("0")) return firstSign + first;
    if (second != QLatin1String("0")) return secondSign + second;
    return QStringLiteral("0");
}

namespace {

const QString kZero = QStringLiteral("0");

// A computed number as text, the way the cell arithmetic writes it.
QString numText(double v)
{
    return plat::num::numberText(v);
}

std::optional<double> number(const QString& s)
{
    return plat::num::toNumber(s);
}

QHBoxLayout* withButton(QLineEdit* e, QToolButton* b)
{
    auto* h = new QHBoxLayout;
    h->setSpacing(1);
    h->addWidget(e, 1);
    if (b) h->addWidget(b);
    return h;
}

} // namespace

TGoodsBillFrm::TGoodsBillFrm(const GoodsBillDesc& desc, QWidget* parent) : TBillFrame(desc.frame, parent), gd_(desc)
{
    EdtBtype = makeEdit("EdtBtype");
    EdtEtype = makeEdit("EdtEtype");
    edtktype = makeEdit("edtktype");
    EdtEtype2 = makeEdit("EdtEtype2");
    EdtSummary = makeEdit("EdtSummary");
    EdtComment = makeEdit("EdtComment");
    EdtBank = makeEdit("EdtBank");
    EdtPayMoney = makeEdit("EdtPayMoney");
    EdtPayMoney->setAlignment(Qt::AlignRight);
    SbBtype = makeSpeedButton("SbBtype");
    SbEtype = makeSpeedButton("SbEtype");
    SbKtype = makeSpeedButton("SbKtype");
    SbEtype2 = makeSpeedButton("SbEtype2");
    SpeedButton4 = makeSpeedButton("SpeedButton4");
    SpeedButton5 = makeSpeedButton("SpeedButton5");
    SpeedButton5->setText(QStringLiteral("="));
    Label13 = makeLabel(gd_.balanceLabel, "Label13");
    lblAp = makeLabel(QString(), "lblAp");
    lblAp->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    lblAp->setMinimumWidth(90);
    lbletype2 = makeLabel(QString(), "lbletype2");

    headerGrid->addWidget(makeLabel(gd_.partnerLabel), 0, 0);
    headerGrid->addLayout(withButton(EdtBtype, SbBtype), 0, 1);
    headerGrid->addWidget(makeLabel(QStringLiteral("经  手  人：")), 0, 2);
    headerGrid->addLayout(withButton(EdtEtype, SbEtype), 0, 3);
    headerGrid->addWidget(Label13, 0, 4);
    headerGrid->addWidget(lblAp, 0, 5);
    headerGrid->addWidget(makeLabel(gd_.warehouseLabel), 1, 0);
    headerGrid->addLayout(withButton(edtktype, SbKtype), 1, 1);
    headerGrid->addWidget(lbletype2, 1, 2);
    headerGrid->addLayout(withButton(EdtEtype2, SbEtype2), 1, 3);
    headerGrid->addWidget(makeLabel(QStringLiteral("摘        要：")), 2, 0);
    headerGrid->addWidget(EdtSummary, 2, 1);
    headerGrid->addWidget(makeLabel(QStringLiteral("附加说明：")), 2, 2);
    headerGrid->addWidget(EdtComment, 2, 3, 1, 3);
    headerGrid->setColumnStretch(1, 3);
    headerGrid->setColumnStretch(3, 3);
    headerGrid->setColumnStretch(5, 1);
    setTabOrder(EdtBtype, EdtEtype);
    setTabOrder(EdtEtype, edtktype);
    setTabOrder(edtktype, EdtEtype2);
    setTabOrder(EdtEtype2, EdtSummary);
    setTabOrder(EdtSummary, EdtComment);
    setTabOrder(EdtComment, EdtBillcode);
    setTabOrder(EdtBillcode, billdate);

    labrealqty = makeLabel(kZero, "labrealqty");
    labrealqty->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    qtysum = makeLabel(kZero, "qtysum");
    totalsum = makeLabel(QStringLiteral("0.00"), "totalsum");
    totalsum->setStyleSheet(QStringLiteral("font-weight: bold;"));
    for (QLabel* l : {labrealqty, qtysum, totalsum})
        l->setMinimumWidth(90);
    footerRow1->addWidget(makeLabel(QStringLiteral("库存余量： ")));
    footerRow1->addWidget(labrealqty);
    footerRow1->addSpacing(24);
    footerRow1->addWidget(makeLabel(QStringLiteral("合计数量： ")));
    footerRow1->addWidget(qtysum);
    footerRow1->addSpacing(24);
    footerRow1->addWidget(makeLabel(QStringLiteral("合计金额： ")));
    footerRow1->addWidget(totalsum);
    footerRow1->addStretch();
    EdtBank->setMinimumWidth(120);
    EdtPayMoney->setMinimumWidth(100);
    footerRow2->addWidget(makeLabel(gd_.bankLabel, "Label9"));
    footerRow2->addLayout(withButton(EdtBank, SpeedButton4));
    footerRow2->addSpacing(12);
    footerRow2->addWidget(makeLabel(gd_.payLabel, "Label10"));
    footerRow2->addLayout(withButton(EdtPayMoney, SpeedButton5));

    const bool dbl = gd_.headerDoubleClick;
    addPicker({EdtBtype, SbBtype, gd_.partnerPicker, QStringLiteral("btype"), &BtypeId, EdtEtype, true, dbl, true,
               false, [this] { partnerPicked(); }});
    addPicker({EdtEtype,
               SbEtype,
               QStringLiteral("选择经手人"),
               QStringLiteral("etype"),
               &EtypeId,
               edtktype,
               true,
               dbl,
               true,
               false,
               {}});
    addPicker({edtktype,
               SbKtype,
               gd_.warehousePicker,
               QStringLiteral("ktype"),
               &KtypeId,
               EdtEtype2,
               true,
               dbl,
               true,
               false,
               {}});
    addPicker(
        {EdtEtype2, SbEtype2, QString(), QStringLiteral("etype"), &Etype2Id, EdtSummary, true, dbl, true, false, {}});
    addPicker({EdtBank,
               SpeedButton4,
               gd_.bankPicker,
               QStringLiteral("bank"),
               &AtypeId,
               EdtPayMoney,
               false,
               false,
               false,
               false,
               {}});
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });

    // The grid.
    sg->setColCount(Count);
    sg->setRowCount(2);
    sg->setColWidth(0, 40);
    sg->setDefaultRowHeight(22);
    for (int c : {Qty, Price, Total})
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    sg->installEventFilter(this);
    connect(sg, &plat::StringGrid::cellEdited, this,
            [this](int c, int r) { BillAction([this, c, r] { sgCellsChanged(c, r); }); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this,
            [this](int c, int r) { BillAction([this, c, r] { sgDblClick(c, r); }); });
    connect(sg, &plat::StringGrid::currentCellChanged, this, [this](int, int) { sgClick(); });

    N1 = pm1->addAction(QStringLiteral("删除此行"));
    N1->setObjectName(QStringLiteral("N1"));
    pm1->addSeparator()->setObjectName(QStringLiteral("N3"));
    N2 = pm1->addAction(QStringLiteral("库存分布"));
    N2->setObjectName(QStringLiteral("N2"));
    N4 = pm1->addAction(QStringLiteral("添加商品信息"));
    N4->setObjectName(QStringLiteral("N4"));
    N5 = pm1->addAction(QStringLiteral("添加单位信息"));
    N5->setObjectName(QStringLiteral("N5"));
    connect(N1, &QAction::triggered, this, [this] { BillAction([this] { N1Click(); }); });
    connect(N2, &QAction::triggered, this, [this] { BillAction([this] { N2Click(); }); });
    connect(N4, &QAction::triggered, this, [] { BillAction([] { RunBillCommand(QStringLiteral("商品信息")); }); });
    connect(N5, &QAction::triggered, this, [] { BillAction([] { RunBillCommand(QStringLiteral("单位信息")); }); });
}

bool TGoodsBillFrm::IsLine(int row) const
{
    return !sg->cell(Id, row).isEmpty();
}

bool TGoodsBillFrm::rowAboveHasGoods(int row) const
{
    return row <= 1 || IsLine(row - 1);
}

void TGoodsBillFrm::writeTitles()
{
    const struct {
        int col;
        const char* text;
    } titles[] = {{0, "序号"},        {Code, "商品编号"},      {Name, "商品名称"}, {Standard, "规格"},
                  {Type, "型号"},     {Area, "生产厂家"},      {Unit, "单位"},     {Qty, "数量"},
                  {Price, "单价"},    {Total, "金额"},         {Comment, "备注"},  {Id, "ptypeid"},
                  {Stock, "qty"},     {23, "saleprice1"},      {24, "saleprice2"}, {25, "saleprice3"},
                  {26, "saleprice4"}, {DownPrice, "downprice"}};
    for (const auto& t : titles)
        sg->setCell(t.col, 0, QString::fromUtf8(t.text));
}

void TGoodsBillFrm::numberRows(int from)
{
    for (int r = std::max(from, 1); r < sg->rowCount(); ++r)
        sg->setCell(0, r, QString::number(r));
}

void TGoodsBillFrm::clearLines()
{
    sg->clearAll(true);
    numberRows();
    sg->setCurrentCell(Code, 1);
    labrealqty->setText(kZero);
    qtysum->setText(kZero);
    totalsum->setText(QStringLiteral("0.00"));
    lblAp->clear();
}

void TGoodsBillFrm::ResetBill()
{
    sg->setRowCount(std::max(MainFrm->BillRows, 2));
    clearLines();
    TBillFrame::ResetBill();
    for (QLineEdit* e : {EdtBtype, EdtEtype, EdtEtype2, edtktype, EdtComment, EdtSummary, EdtPayMoney})
        e->clear();
    lbletype2->setText(MainFrm->Etype2Caption);
    pickerOf(EdtEtype2)->caption = QStringLiteral("选择") + MainFrm->Etype2Caption;
    writeTitles();
}

void TGoodsBillFrm::ClearForNextBill()
{
    clearLines();
    if (MainFrm->SysClearBillHead) {
        BtypeId.clear();
        EtypeId.clear();
        Etype2Id.clear();
        KtypeId.clear();
        AtypeId.clear();
        for (QLineEdit* e : {EdtBtype, EdtEtype, EdtEtype2, edtktype, EdtComment, EdtSummary, EdtPayMoney})
            e->clear();
    }
}

void TGoodsBillFrm::PrepareNextBill()
{
    if (gd_.clearForNextBill) {
        ClearForNextBill();
        NewBill();
    } else {
        TBillFrame::PrepareNextBill();
    }
}

void TGoodsBillFrm::SetEditable(bool editable, bool red)
{
    TBillFrame::SetEditable(editable, red);
    SpeedButton5->setEnabled(editable);
    SpeedButton5->setVisible(editable);
    for (int c = Standard; c <= Unit; ++c)
        sg->setColReadOnly(c, true);
    applyRight87();
}

void TGoodsBillFrm::applyRight87()
{
    const bool locked = gd_.right87Lock && !HasRight(RightModifySalePrice);
    sg->setColReadOnly(Price, locked);
    sg->setColReadOnly(Total, locked);
}

void TGoodsBillFrm::NewBill()
{
    TBillFrame::NewBill();
    AtypeId = AtypeCash;
    EdtBank->setText(QStringLiteral("现金"));
    focusOn(EdtBtype);
}

bool TGoodsBillFrm::LoadBill()
{
    plat::Database& db = dm->adocon;
    const long long id = BillId.trimmed().toLongLong();
    const plat::Rows head = db.query(
        QStringLiteral("select i.*, b.fullname as bname, k.fullname as kname, e.fullname as ename, "
                       "e2.fullname as e2name, a.fullname as bankname, b.artotal as bartotal, b.aptotal as baptotal "
                       "from billindex i left join b_btype b on i.btypeid=b.typeid "
                       "left join b_ktype k on i.ktypeid=k.typeid left join b_employee e on i.etypeid=e.typeid "
                       "left join b_employee e2 on i.etypeid2=e2.typeid left join b_atype a on i.atypeid=a.typeid "
                       "where i.billid=?"),
        {id});
    if (head.empty()) {
        plat::ui::warn(QStringLiteral("警告"), QStringLiteral("该单据不存在！"));
        return false;
    }
    const plat::Row h = head.first();
    RedWord = int(h.integer("redword"));
    lblAp->setText(gd_.balanceOnLoad.text(h.str("bartotal"), h.str("baptotal")));
    BtypeId = h.str("btypeid");
    AtypeId = h.str("atypeid");
    EtypeId = h.str("etypeid");
    Etype2Id = h.str("etypeid2");
    KtypeId = h.str("ktypeid");
    EdtBillcode->setText(h.str("billcode"));
    billdate->setText(h.str("billdate"));
    EdtBtype->setText(h.str("bname"));
    edtktype->setText(h.str("kname"));
    EdtEtype->setText(h.str("ename"));
    EdtEtype2->setText(h.str("e2name"));
    EdtSummary->setText(h.str("summary"));
    EdtComment->setText(h.str("comment"));
    EdtBank->setText(h.str("bankname"));
    EdtPayMoney->setText(h.str(gd_.moneyIn ? "intotal" : "outtotal"));
    qtysum->setText(h.str("qty"));
    totalsum->setText(h.str("total"));

    const plat::Rows lines = db.query(
        QStringLiteral("select d.ptypeid, d.qty, d.price, d.total, d.comment, p.usercode, p.fullname, p.standard, "
                       "p.type, p.area, p.unit1, p.saleprice1, p.saleprice2, p.saleprice3, p.saleprice4, "
                       "p.downprice, g.qty as qtynow from %1 d left join b_ptype p on d.ptypeid=p.typeid "
                       "left join (select ptypeid, sum(qty) as qty from goodsstocks group by ptypeid) g "
                       "on p.typeid=g.ptypeid where d.billid=? order by d.orderid")
            .arg(gd_.detailTable),
        {id});
    const int n = lines.count();
    if (gd_.loadExactRows && n > 0)
        sg->setRowCount(n + 1);
    else if (n > sg->rowCount() - 1)
        sg->setRowCount(n + 1);
    numberRows();
    sg->beginUpdate();
    for (int k = 1; k <= n; ++k) {
        const plat::Row l = lines.row(k - 1);
        sg->setCell(Code, k, l.str("usercode"));
        sg->setCell(Name, k, l.str("fullname"));
        sg->setCell(Standard, k, l.str("standard"));
        sg->setCell(Type, k, l.str("type"));
        sg->setCell(Area, k, l.str("area"));
        sg->setCell(Unit, k, l.str("unit1"));
        sg->setCell(Qty, k, l.str("qty"));
        sg->setCell(Price, k, FormatPrice(l.str("price")));
        sg->setCell(Total, k, FormatAmount(l.str("total")));
        sg->setCell(Comment, k, l.str("comment"));
        sg->setCell(Id, k, l.str("ptypeid"));
        sg->setCell(Stock, k, l.str("qtynow"));
        for (int i = 0; i < 4; ++i)
            sg->setCell(23 + i, k, l.str(QStringLiteral("saleprice%1").arg(i + 1)));
        sg->setCell(DownPrice, k, l.str("downprice"));
    }
    sg->endUpdate();
    return true;
}

void TGoodsBillFrm::partnerPicked()
{
    const auto& r = MainFrm->SelectResult;
    lblAp->setText(gd_.balanceOnPick.text(r[3], r[4]));
    if (MainFrm->SysCommentShowTel)
        EdtComment->setText(r[7] + QLatin1Char(' ') + r[5]);
    else
        EdtComment->clear();
}

void TGoodsBillFrm::SpeedButton5Click()
{
    if (BillMode == bfmView) return;
    EdtPayMoney->setText(totalsum->text());
}

void TGoodsBillFrm::CalcTotals()
{
    QString qtyText = kZero;
    QString amountText = QStringLiteral("0.00");
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (!IsLine(r)) continue;
        const QString q = sg->cell(Qty, r), a = sg->cell(Total, r);
        if (!a.isEmpty() && !q.isEmpty()) {
            const auto qn = number(q), an = number(a);
            if (!qn || !an || *qn == 0) break;
            sg->setCell(Price, r, FormatPrice(numText(*an / *qn)));
        }
        if (!q.isEmpty() && !sg->cell(Price, r).isEmpty()) {
            const auto qn = number(q), an = number(a), sum = number(amountText), qsum = number(qtyText);
            if (!qn || !an || !sum || !qsum) break;
            amountText = FormatAmount(numText(*an + *sum));
            qtyText = numText(*qn + *qsum);
        }
    }
    qtysum->setText(qtyText);
    totalsum->setText(amountText);
}

void TGoodsBillFrm::PickGoods()
{
    const int row = sg->currentRow();
    if (row < 1) return;
    SelectRecord(QStringLiteral("ptype"), QStringLiteral("选择-商品"), sg->cell(Code, row), KtypeId);
    const auto& s = MainFrm->SelectResult;
    const QString id = s[15];
    if (!id.isEmpty() && gd_.refuseDuplicateGoods) {
        for (int r = 1; r < sg->rowCount(); ++r) {
            if (sg->cell(Id, r) != id) continue;
            ShowMessage(QStringLiteral("【") + s[2] + QStringLiteral("】 已经选择了，在第 (") + QString::number(r) +
                        QStringLiteral(") 行"));
            sg->setCurrentCell(sg->currentCol(), r);
            return;
        }
    }
    for (int c = Code; c <= Unit; ++c)
        sg->setCell(c, row, s[size_t(c)]);
    sg->setCell(Id, row, id);
    sg->setCell(Stock, row, s[12]);
    for (int i = 0; i < 4; ++i)
        sg->setCell(23 + i, row, s[size_t(7 + i)]);
    sg->setCell(DownPrice, row, s[11]);
    labrealqty->setText(sg->cell(Stock, row));
    if (!id.isEmpty()) sg->setCurrentCell(Qty, row);

    // The default price.
    if (!id.isEmpty() && !BtypeId.isEmpty() && MainFrm->SysPriceFollow &&
        gd_.priceDefault != GoodsBillDesc::PriceDefault::Preset) {
        const plat::Rows f = dm->adocon.query(
            QStringLiteral("select buyprice, saleprice from pricefollow where btypeid=? and ptypeid=?"), {BtypeId, id});
        if (f.count() == 1) {
            const bool buy = gd_.priceDefault == GoodsBillDesc::PriceDefault::PartnerBuy;
            sg->setCell(Price, row, FormatPrice(f.first().str(buy ? "buyprice" : "saleprice")));
            return;
        }
    }
    const int index = MainFrm->DefaultPriceIndex;
    if (index >= 1 && index <= 4)
        sg->setCell(Price, row, sg->cell(22 + index, row));
    else if (index == 5 && gd_.priceDefault != GoodsBillDesc::PriceDefault::Preset)
        sg->setCell(Price, row, sg->cell(DownPrice, row));
    else
        sg->setCell(Price, row, QString());
}

void TGoodsBillFrm::sgCellsChanged(int col, int row)
{
    if (BillMode == bfmView || !IsLine(row)) return;
    if (!rowAboveHasGoods(row)) {
        ShowMessage(QStringLiteral("请按顺序来输入！谢谢！"));
        return;
    }
    if (gd_.arith == GoodsBillDesc::Arith::Purchase)
        purchaseArith(col, row);
    else
        saleArith(col, row);
    CalcTotals();
}

void TGoodsBillFrm::purchaseArith(int col, int row)
{
    const QString q = sg->cell(Qty, row), p = sg->cell(Price, row), a = sg->cell(Total, row);
    switch (col) {
    case Qty:
        if (!IsNumber(q))
            sg->setCell(Qty, row, QStringLiteral("1"));
        else if (IsNumber(p))
            sg->setCell(Total, row, FormatAmount(numText(*number(q) * *number(p))));
        break;
    case Price:
        if (IsNumber(p)) {
            const QString price = FormatPrice(p);
            sg->setCell(Price, row, price);
            if (IsNumber(q)) sg->setCell(Total, row, FormatAmount(numText(*number(q) * *number(price))));
        } else {
            sg->setCell(Price, row, QString());
        }
        break;
    case Total:
        if (IsNumber(a)) {
            const QString amount = FormatAmount(a);
            sg->setCell(Total, row, amount);
            // A zero quantity leaves the price as it is.
            if (IsNumber(q) && *number(q) != 0)
                sg->setCell(Price, row, FormatPrice(numText(*number(amount) / *number(q))));
        } else {
            sg->setCell(Total, row, QString());
        }
        break;
    default:
        break;
    }
}

void TGoodsBillFrm::saleArith(int col, int row)
{
    if (col == Qty && !IsNumber(sg->cell(Qty, row)))
        sg->setCell(Qty, row, QString());
    else
        sg->setCell(Price, row, IsNumber(sg->cell(Price, row)) ? FormatPrice(sg->cell(Price, row)) : QString());
    const QString a = sg->cell(Total, row);
    sg->setCell(Total, row, IsNumber(a) ? FormatAmount(a) : QString());
    const auto q = number(sg->cell(Qty, row));
    const auto p = number(sg->cell(Price, row));
    const auto amount = number(sg->cell(Total, row));
    if ((col == Qty || col == Price) && q && p) {
        sg->setCell(Total, row, FormatAmount(numText(*q * *p)));
    } else if (col == Total && q && amount && *q != 0) {
        sg->setCell(Price, row, FormatPrice(numText(*amount / *q)));
    }
}

bool TGoodsBillFrm::addRow()
{
    if (sg->rowCount() >= kGoodsRowLimit) {
        ShowMessage(QStringLiteral("每个单据只能录入300条记录，请保存后再开新单子！"));
        return false;
    }
    sg->setRowCount(sg->rowCount() + 1);
    numberRows(sg->rowCount() - 1);
    return true;
}

bool TGoodsBillFrm::sgKeyDown(int key)
{
    const int row = sg->currentRow(), col = sg->currentCol();
    if (row < 1) return false;
    const bool view = BillMode == bfmView;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        auto nextLine = [&] {
            bool added = true;
            if (row == sg->rowCount() - 1) added = addRow();
            const int next = (IsLine(row) && added) ? row + 1 : row;
            sg->setCurrentCell(Code, next);
            return next;
        };
        if (col >= Comment) {
            nextLine();
            CalcTotals();
            numberRows(row);
        } else if (col == Code || (col == Name && gd_.enterCol2Picks)) {
            if (view) return true;
            if (!rowAboveHasGoods(row)) {
                ShowMessage(QStringLiteral("请按顺序来输入！谢谢！"));
                return true;
            }
            PickGoods();
        } else if (col == Qty && gd_.right87Lock && !HasRight(RightModifySalePrice)) {
            nextLine();
        } else {
            static const std::pair<int, int> chain[] = {{Name, Standard}, {Standard, Type}, {Type, Area},
                                                        {Area, Unit},     {Unit, Qty},      {Qty, Price},
                                                        {Price, Total},   {Total, Comment}};
            for (const auto& [from, to] : chain)
                if (col == from) sg->setCurrentCell(to, row);
        }
        return true;
    }
    if (key == Qt::Key_Delete && col == Code) {
        if (!view) N1Click();
        return true;
    }
    if (key == Qt::Key_Escape) {
        TryClose();
        return true;
    }
    return false;
}

void TGoodsBillFrm::sgDblClick(int col, int row)
{
    if (BillMode == bfmView || row < 1) return;
    if (col == Code || col == Name) {
        if (rowAboveHasGoods(row)) {
            sg->setCurrentCell(col, row);
            PickGoods();
        }
        return;
    }
    if (col == Price && IsLine(row)) {
        TPriceSelectFrm dlg(this);
        MainFrm->PickedPrice = sg->cell(Price, row);
        dlg.FormShow();
        for (int r = 1; r <= 5; ++r)
            dlg.sg->setCell(2, r, sg->cell(22 + r, row));
        plat::ui::execModal(&dlg);
        sg->setCell(Price, row, MainFrm->PickedPrice);
    }
}

void TGoodsBillFrm::sgClick()
{
    const int row = sg->currentRow();
    if (row >= 1) labrealqty->setText(sg->cell(Stock, row));
}

void TGoodsBillFrm::N1Click()
{
    if (BillMode == bfmView) return;
    const int row = sg->currentRow();
    if (row < 1) return;
    const int last = sg->rowCount() - 1;
    if (IsLine(last) && sg->rowCount() < kGoodsRowLimit) addRow();
    const int end = sg->rowCount() - 1;
    sg->beginUpdate();
    for (int r = row; r <= end; ++r)
        for (int c = 1; c < Count; ++c)
            sg->setCell(c, r, r < end ? sg->cell(c, r + 1) : QString());
    sg->endUpdate();
    CalcTotals();
}

void TGoodsBillFrm::N2Click()
{
    const int row = sg->currentRow();
    if (gd_.stockModeN2.isEmpty() || row < 1 || !IsLine(row)) return;
    TIniPtypeAllotFrm dlg(this);
    dlg.LabPtypeName->setText(sg->cell(Name, row) + Spaces(5));
    dlg.PtypeId = sg->cell(Id, row);
    dlg.StockMode = gd_.stockModeN2;
    plat::ui::execModal(&dlg);
}

bool TGoodsBillFrm::eventFilter(QObject* o, QEvent* e)
{
    if (o == sg && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        bool handled = false;
        BillAction([&] { handled = sgKeyDown(key); });
        if (handled) return true;
    }
    if (o == sg && e->type() == QEvent::FocusOut) BillAction([this] { CalcTotals(); });
    if ((o == EdtSummary || o == EdtComment) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (o == EdtComment) sg->setCurrentCell(Code, 1);
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusOn(o == EdtSummary ? static_cast<QWidget*>(EdtComment) : static_cast<QWidget*>(sg));
            return true;
        }
    }
    return TBillFrame::eventFilter(o, e);
}

void TGoodsBillFrm::lineFault(int row, const QString& text)
{
    ShowMessage(text);
    sg->setCurrentCell(sg->currentCol() > 0 ? sg->currentCol() : Code, row);
    focusOn(sg);
}

bool TGoodsBillFrm::ValidateFields()
{
    auto fault = [this](QWidget* w, const QString& text, plat::ui::Icon icon = plat::ui::Icon::Information) {
        plat::ui::message(this, QStringLiteral("提示"), text, icon);
        focusOn(w);
        return false;
    };
    if (!IsDate(billdate->text())) return fault(billdate, QStringLiteral("单据日期不合法！"));
    if (EdtBtype->text().trimmed().isEmpty() || BtypeId.isEmpty())
        return fault(EdtBtype, QStringLiteral("往来单位为空！"));
    if (EdtEtype->text().trimmed().isEmpty() || EtypeId.isEmpty())
        return fault(EdtEtype, QStringLiteral("经手人为空！"));
    if (edtktype->text().trimmed().isEmpty() || KtypeId.isEmpty()) return fault(edtktype, gd_.missingWarehouse);
    if (EdtBillcode->text().trimmed().isEmpty()) {
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("单据编号不能为空！"));
        if (gd_.regenerateBlankCode) EdtBillcode->setText(NewBillCode());
        if (EdtBillcode->isEnabled()) focusOn(EdtBillcode);
        return false;
    }
    if (EdtBank->text().trimmed().isEmpty() || AtypeId.isEmpty()) return fault(EdtBank, gd_.missingBank);
    if (EdtPayMoney->text().isEmpty()) EdtPayMoney->setText(kZero);
    if (!IsNumber(EdtPayMoney->text())) return fault(EdtPayMoney, gd_.badPayMoney, plat::ui::Icon::Warning);
    return true;
}

bool TGoodsBillFrm::ValidateLines()
{
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (!IsLine(r)) continue;
        const auto q = number(sg->cell(Qty, r)), p = number(sg->cell(Price, r)), a = number(sg->cell(Total, r));
        const QString row = QString::number(r);
        if (!q || !p || !a) {
            lineFault(r, QStringLiteral("第 ") + row + QStringLiteral("行数据输入不合法！"));
            return false;
        }
        const QString goods = QStringLiteral("第 ") + row + QStringLiteral("行商品") + sg->cell(Name, r);
        if (*q <= 0) {
            lineFault(r, goods + QStringLiteral(" 数量不能小于等于零！"));
            return false;
        }
        if (*p <= 0) {
            lineFault(r, goods + QStringLiteral(" 单价不能小于等于零！"));
            return false;
        }
        if (*a <= 0) {
            lineFault(r, goods + QStringLiteral(" 金额不能小于等于零！"));
            return false;
        }
    }
    if (StrToFloatOrZero(qtysum->text()) <= 0) {
        ShowMessage(QStringLiteral("合计数量不能为零"));
        return false;
    }
    if (StrToFloatOrZero(totalsum->text()) <= 0) {
        ShowMessage(QStringLiteral("合计金额不能为零"));
        return false;
    }
    return true;
}

int TGoodsBillFrm::WriteLines(long long billId)
{
    int order = 0;
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (!IsLine(r)) continue;
        ++order;
        dm->adocon.insert(gd_.detailTable,
                          {{"billid", billId},
                           {"orderid", order},
                           {"ptypeid", sg->cell(Id, r)},
                           {"qty", plat::num::toNumberStrict(sg->cell(Qty, r))},
                           {"price", plat::num::toNumberStrict(sg->cell(Price, r))},
                           {"total", plat::num::toNumberStrict(sg->cell(Total, r))},
                           {"comment", sg->cell(Comment, r)}});
    }
    return order;
}

QString TGoodsBillFrm::summaryText() const
{
    QString s = gd_.autoSummary;
    s.replace(QStringLiteral("{B}"), EdtBtype->text());
    s.replace(QStringLiteral("{G}"), sg->cell(Name, 1));
    s.replace(QStringLiteral("{E}"), EdtEtype->text());
    return s;
}

QList<plat::Field> TGoodsBillFrm::HeaderFields()
{
    const double pay = plat::num::toNumberStrict(FormatAmount(EdtPayMoney->text()));
    QList<plat::Field> f{{"btypeid", BtypeId},
                         {"ktypeid", KtypeId},
                         {"ktypeid2", QString()},
                         {"etypeid", EtypeId},
                         {"etypeid2", Etype2Id},
                         {"total", plat::num::toNumberStrict(totalsum->text())},
                         {"qty", plat::num::toNumberStrict(qtysum->text())},
                         {"atypeid", AtypeId},
                         {"intotal", gd_.moneyIn ? pay : 0.0},
                         {"outtotal", gd_.moneyIn ? 0.0 : pay},
                         {"comment", EdtComment->text()}};
    if (!EdtSummary->text().isEmpty())
        f.append({"summary", EdtSummary->text()});
    else if (MainFrm->SysAutoSummary)
        f.append({"summary", summaryText()});
    return f;
}

void TGoodsBillFrm::FillPrintJob(BillPrintJob& job)
{
    for (const auto& [name, widget] : gd_.printPairs) {
        QString value;
        if (auto* e = findChild<QLineEdit*>(widget))
            value = e->text();
        else if (auto* l = findChild<QLabel*>(widget))
            value = l->text();
        job.pairs.emplace_back(name.isEmpty() ? MainFrm->Etype2Caption : name, value);
    }
}
