#include "journals/billlistfrm.h"

#include "posting/billcopy.h"
#include "posting/redreverse.h"

#include "common/billwindows.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "query/billcondfrm.h"
#include "journals/billgrid.h"
#include "query/dateselectfrm.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "posting/postbill.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* makeButton(const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---- shared ----

TBillListBase::TBillListBase(QWidget* parent, const QString& widthKey, const QString& helpTopic, bool posted)
    : QDialog(parent), widthKey_(widthKey), helpTopic_(helpTopic), posted_(posted)
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(960, 600);
    LabDate = new QLabel;
    LabDate->setObjectName(QStringLiteral("LabDate"));
    sg = new plat::StringGrid;
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    SetUpBillGrid(sg, posted);
    sg->installEventFilter(this);
    connect(sg, &plat::StringGrid::cellDoubleClicked, this,
            [this](int, int) { RunGuarded([this] { OpenCurrent(); }); });
    connect(sg, &plat::StringGrid::titleClicked, this, [this](int col) { sortBy(col); });
}

QString TBillListBase::currentCell(int col) const
{
    const int r = sg->currentRow();
    if (r < 1 || r > billRows_) return QString();
    return sg->cell(col, r);
}

void TBillListBase::selectRow(int row)
{
    if (row < 1 || row >= sg->rowCount()) return;
    sg->setCurrentCell(1, row);
}

void TBillListBase::sortBy(int col)
{
    if (billRows_ < 2 || col < 1) return;
    sortAscending_ = col == sortCol_ ? !sortAscending_ : true;
    sortCol_ = col;
    bool numeric = true, any = false;
    for (int r = 1; r <= billRows_; ++r) {
        const QString t = sg->cell(col, r).trimmed();
        if (t.isEmpty()) continue;
        any = true;
        if (!IsNumber(t)) {
            numeric = false;
            break;
        }
    }
    // The journal's totals row stays last.
    sg->sortByColumn(col, sortAscending_, any && numeric, posted_, true);
}

void TBillListBase::FormClose()
{
    RunGuarded([this] { SaveColWidths(sg, widthKey_); });
}

void TBillListBase::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TBillListBase::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        ShowHelpTopic(helpTopic_);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return; // no default button
    QDialog::keyPressEvent(e);                                           // Esc closes
}

bool TBillListBase::eventFilter(QObject* o, QEvent* e)
{
    if (o == sg && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded([this] { OpenCurrent(); });
            return true;
        }
        if (key == Qt::Key_F1) {
            ShowHelpTopic(helpTopic_);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---- posted-bill journal ----

TBillListFrm::TBillListFrm(QWidget* parent)
    : TBillListBase(parent, QStringLiteral("BillList"), QStringLiteral("其它说明\\经营历程"), true)
{
    setObjectName(QStringLiteral("TBillListFrm"));
    setWindowTitle(QStringLiteral("经营历程"));
    CbSearchType = new QComboBox;
    CbSearchType->setObjectName(QStringLiteral("CbSearchType"));
    CbSearchType->addItems({QStringLiteral("全部显示"), QStringLiteral("不显示红冲单据")});
    btnShowBill = makeButton(QStringLiteral("查看单据&V"), "btnShowBill");
    BtnCopy = makeButton(QStringLiteral("复制单据&C"), "BtnCopy");
    btnRed = makeButton(QStringLiteral("红字反冲&R"), "btnRed");
    BtnSearch = makeButton(QStringLiteral("查询条件&S"), "BtnSearch");
    btnPrint = makeButton(QStringLiteral("打印&P"), "btnPrint");
    btnClose = makeButton(QStringLiteral("关闭&X"), "btnClose");
    BtnCopy->setEnabled(false);
    btnRed->setEnabled(false);

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    pm1->addAction(QStringLiteral("查看单据"), this, [this] { RunGuarded([this] { ShowBill(); }); });
    QAction* copyAct = pm1->addAction(QStringLiteral("复制单据"), this, [this] { CopyClick(); });
    QAction* redAct = pm1->addAction(QStringLiteral("红字反冲"), this, [this] { RedClick(); });
    pm1->addSeparator();
    pm1->addAction(QStringLiteral("最前一行"), this, [this] { FirstRow(); });
    pm1->addAction(QStringLiteral("最后一行"), this, [this] { LastRow(); });
    copyAct->setEnabled(false);
    redAct->setEnabled(false);
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sg, &QWidget::customContextMenuRequested, this, [this, copyAct, redAct](const QPoint& p) {
        copyAct->setEnabled(BtnCopy->isEnabled());
        redAct->setEnabled(btnRed->isEnabled());
        pm1->popup(sg->viewport()->mapToGlobal(p));
    });

    connect(btnShowBill, &QPushButton::clicked, this, [this] { RunGuarded([this] { ShowBill(); }); });
    connect(BtnCopy, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(btnRed, &QPushButton::clicked, this, [this] { RedClick(); });
    connect(BtnSearch, &QPushButton::clicked, this, [this] { SearchClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(CbSearchType, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { LoadBills(); }); });

    auto* top = new QHBoxLayout;
    top->addWidget(LabDate);
    top->addWidget(new QLabel(QStringLiteral("过滤红冲:  ")));
    top->addWidget(CbSearchType);
    top->addStretch();
    for (QPushButton* b : {btnShowBill, BtnCopy, btnRed, BtnSearch, btnPrint, btnClose})
        top->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(sg);
}

void TBillListFrm::setBillActions(std::function<bool(const QString&, const QString&)> copy,
                                  std::function<bool(const QString&, const QString&)> red)
{
    CopyBill = std::move(copy);
    RedReverseBill = std::move(red);
    BtnCopy->setEnabled(bool(CopyBill));
    btnRed->setEnabled(bool(RedReverseBill));
}

void TBillListFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous()) RunGuarded([this] { FormShow(); });
}

void TBillListFrm::FormShow()
{
    SetUpBillGrid(sg, true);
    LoadColWidths(sg, widthKey_);
    LabDate->setText(BillListDateLabel(MainFrm->QueryBeginDate, MainFrm->QueryEndDate));
    sg->setFocus();
    LoadBills();
}

void TBillListFrm::LoadBills()
{
    billRows_ = 0;
    plat::Sql where(QStringLiteral("i.ifcheck=1"));
    where.andWhere(MainFrm->BillWhere);
    if (CbSearchType->currentIndex() == 1) where.andWhere(plat::Sql(QStringLiteral("i.redword=0")));
    const int n = LoadBillGrid(sg, BillListStatement(where), true, 1);
    if (n == 0) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("该时间段内没有业务单据！"));
        return;
    }
    billRows_ = n;
    const int total = n + 1;
    sg->setCell(0, total, QStringLiteral("合计"));
    for (int col : {int(BlQty), int(BlTotal), int(BlInTotal), int(BlOutTotal)}) {
        double sum = 0;
        for (int r = 1; r <= n; ++r)
            sum += plat::num::cellNumber(sg->cell(col, r));
        sg->setCell(col, total, plat::num::numberText(sum));
    }
    sg->setRowColor(total, QColor(0xFF, 0xFF, 0x95));
}

void TBillListFrm::ShowBill()
{
    const QString id = currentCell(BlBillId);
    if (id.isEmpty()) return;
    OpenBill(id, currentCell(BlBillType), bfmView);
}

void TBillListFrm::CopyClick()
{
    if (!CopyBill || currentCell(BlDate).isEmpty()) return;
    const QString id = currentCell(BlBillId), type = currentCell(BlBillType);
    bool ok = false;
    if (!RunGuarded([&] { ok = CopyBill(id, type); })) return;
    if (ok)
        plat::ui::info(QStringLiteral("成功"), QStringLiteral("单据复制成功，请到业务草稿中查看！"));
    else
        plat::ui::warn(QStringLiteral("失败"), QStringLiteral("单据复制失败！"));
}

void TBillListFrm::RedClick()
{
    if (!RedReverseBill) return;
    const QString id = currentCell(BlBillId);
    if (id.isEmpty()) return;
    if (currentCell(BlLast) == QLatin1String("1")) {
        plat::ui::warn(QStringLiteral("失败"), QStringLiteral("该单据已经是单据红冲了，不能再次被红字反冲！"));
        return;
    }
    if (plat::ui::message(this, QStringLiteral("删除确认"), QStringLiteral("请确认要红冲选中的单据吗？"),
                          plat::ui::Icon::Question, plat::ui::Yes | plat::ui::No) != plat::ui::Yes)
        return;
    const QString type = currentCell(BlBillType);
    bool ok = false;
    if (!RunGuarded([&] { ok = RedReverseBill(id, type); })) return;
    if (!ok) {
        plat::ui::warn(QStringLiteral("失败"), QStringLiteral("单据红冲失败！"));
        return;
    }
    plat::ui::info(QStringLiteral("成功"), QStringLiteral("单据红冲成功！"));
    RunGuarded([this] { LoadBills(); });
}

void TBillListFrm::SearchClick()
{
    if (!RunBillCondition(this)) return;
    RunGuarded([this] {
        LabDate->setText(BillListDateLabel(MainFrm->QueryBeginDate, MainFrm->QueryEndDate));
        LoadBills();
    });
}

void TBillListFrm::PrintClick()
{
    PrintRequest req;
    req.key = QStringLiteral("BillList");
    req.grid = sg;
    req.pairs.emplace_back(QStringLiteral("查询时间"), LabDate->text().trimmed());
    RunPrintFrontEnd(this, req);
}

void TBillListFrm::FirstRow()
{
    if (billRows_ > 0) selectRow(1);
}

void TBillListFrm::LastRow()
{
    if (billRows_ > 0) selectRow(billRows_);
}

// ---- draft list ----

TBillDrfListFrm::TBillDrfListFrm(QWidget* parent)
    : TBillListBase(parent, QStringLiteral("BillDrfList"), QStringLiteral("其它说明\\业务草稿"), false)
{
    setObjectName(QStringLiteral("TBillDrfListFrm"));
    setWindowTitle(QStringLiteral("业务草稿"));
    BtnSearch = makeButton(QStringLiteral("时间范围&S"), "BtnSearch");
    btnModify = makeButton(QStringLiteral("查看修改&W"), "btnModify");
    BtnAuditing = makeButton(QStringLiteral("单据过账&A"), "BtnAuditing");
    btnDelbill = makeButton(QStringLiteral("删除草稿&D"), "btnDelbill");
    XPButton2 = makeButton(QStringLiteral("打印&P"), "XPButton2");
    XPButton3 = makeButton(QStringLiteral("关闭&X"), "XPButton3");

    connect(BtnSearch, &QPushButton::clicked, this, [this] { SearchClick(); });
    connect(btnModify, &QPushButton::clicked, this, [this] { RunGuarded([this] { ModifyClick(); }); });
    connect(BtnAuditing, &QPushButton::clicked, this, [this] { RunGuarded([this] { PostClick(); }); });
    connect(btnDelbill, &QPushButton::clicked, this, [this] { RunGuarded([this] { DeleteClick(); }); });
    connect(XPButton2, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(XPButton3, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(LabDate);
    top->addStretch();
    for (QPushButton* b : {BtnSearch, btnModify, BtnAuditing, btnDelbill, XPButton2, XPButton3})
        top->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(sg);
}

void TBillDrfListFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous()) RunGuarded([this] { FormShow(); });
}

void TBillDrfListFrm::FormShow()
{
    SetUpBillGrid(sg, false);
    LoadColWidths(sg, widthKey_);
    LabDate->setText(BillListDateLabel(MainFrm->QueryBeginDate, MainFrm->QueryEndDate));
    sg->setFocus();
    LoadDrafts();
}

void TBillDrfListFrm::LoadDrafts()
{
    billRows_ = 0;
    const plat::Sql where(QStringLiteral("i.ifcheck=0 and i.billdate between ? and ?"),
                          {MainFrm->QueryBeginDate, MainFrm->QueryEndDate});
    const int n = LoadBillGrid(sg, BillListStatement(where), false, 0);
    if (n == 0) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("该时间段内没有业务草稿！"));
        return;
    }
    billRows_ = n;
}

void TBillDrfListFrm::ModifyClick()
{
    const QString id = currentCell(BlBillId);
    if (id.isEmpty()) return;
    OpenBill(id, currentCell(BlBillType), bfmEditDraft);
    LoadDrafts();
}

void TBillDrfListFrm::PostClick()
{
    const QString code = currentCell(BlCode);
    // A draft without a code is completed in its bill window first.
    if (code.isEmpty()) {
        ModifyClick();
        return;
    }
    const QString id = currentCell(BlBillId);
    if (id.isEmpty()) return;
    const int carriers =
        dm->adocon.scalar(QStringLiteral("select count(*) from billindex where billcode=?"), {code}).toInt();
    if (carriers >= 2) {
        plat::ui::info(QStringLiteral("提示"),
                       QStringLiteral("该单据编号【") + code + QStringLiteral("】重复，请修改后再过账"));
        ModifyClick();
        return;
    }
    if (PostBill(id, currentCell(BlBillType)))
        plat::ui::info(QStringLiteral("成功"), QStringLiteral("单据过账成功！"));
    else
        plat::ui::warn(QStringLiteral("失败"), QStringLiteral("单据过账失败！"));
    LoadDrafts();
}

void TBillDrfListFrm::DeleteClick()
{
    const QString id = currentCell(BlBillId);
    if (id.isEmpty()) return;
    if (plat::ui::message(this, QStringLiteral("删除确认"), QStringLiteral("请确认要删除选中的单据吗？"),
                          plat::ui::Icon::Question, plat::ui::Yes | plat::ui::No) != plat::ui::Yes)
        return;
    if (!DeleteDraftBill(id, currentCell(BlBillType))) {
        plat::ui::info(QStringLiteral("失败"), QStringLiteral("删除单据失败！"));
        return;
    }
    plat::ui::info(QStringLiteral("成功"), QStringLiteral("删除单据成功！"));
    LoadDrafts();
}

void TBillDrfListFrm::SearchClick()
{
    if (!RunDateSelect(this)) return;
    RunGuarded([this] { FormShow(); });
}

void TBillDrfListFrm::PrintClick()
{
    PrintRequest req;
    req.key = QStringLiteral("BillDrfList");
    req.grid = sg;
    req.pairs.emplace_back(QStringLiteral("查询时间"), LabDate->text().trimmed());
    RunPrintFrontEnd(this, req);
}

// ---- commands ----

void ShowBillJournal(QWidget* parent)
{
    TBillListFrm w(parent);
    w.setBillActions(&::CopyBill, &::RedReverseBill);
    plat::ui::execModal(&w);
}

void ShowDraftList(QWidget* parent)
{
    TBillDrfListFrm w(parent);
    plat::ui::execModal(&w);
}
