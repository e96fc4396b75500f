/*
 * Builds two modal windows over billindex, one for posted bills and one for drafts, on the shared
 * base TBillRowListFrm. Each constructor hands the base a descriptor with the select, columns,
 * buttons and lambdas that read the window's current condition. The commands at the end store the
 * condition in the window before running it, and a later search replaces it and loads the list
 * again. Button handlers take the bill's id and type from the current grid row, pass them to the
 * posting functions or the bill window, and reload where the rows may have changed.
 */
#include "journals/billlistfrm.h"

#include "common/billwindows.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "journals/billgrid.h"
#include "platform/ui.h"
#include "posting/billcopy.h"
#include "posting/postbill.h"
#include "posting/redreverse.h"
#include "query/billcondfrm.h"
#include "query/dateselectfrm.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

// Columns 1 to 29: the journal titles column 16 and lists redword in 29,
// the draft list the money account's name.
std::vector<ListColumn> billColumns(bool posted)
{
    // An entry's position is its grid column, counted from 1, and must agree with BillListCol: qty
    // is the ninth entry and BlQty is 9. The three empty entries hold columns 17 to 19 so that
    // billid lands on 20; adding or dropping an entry shifts what the handlers read.
    std::vector<ListColumn> c = {
        {"日期", "billdate", -1, ListFormat::Date},
        {"单据编号", "billcode"},
        {"单据类型", "billtype", -1, ListFormat::BillType},
        {"往来单位", "bname"},
        {"仓库", "kname"},
        {"经手人", "ename"},
        {"", "e2name"}, // Etype2Caption
        {"制单人", "bename"},
        {"数量", "qty"},
        {"金额", "total", -1, ListFormat::Amount},
        {"单据摘要", "summary"},
        {"收款金额", "intotal", -1, ListFormat::Amount},
        {"付款金额", "outtotal", -1, ListFormat::Amount},
        {"附加说明", "comment"},
        {"明细行数", "detailcount"},
        {posted ? "过账时间" : "", posted ? "passtime" : ""},
        {},
        {},
        {},
        {"billid", "billid"},
        {"billtype", "billtype"},
        {"btypeid", "btypeid"},
        {"ktypeid", "ktypeid"},
        {"ktypeid2", "ktypeid2"},
        {"etypeid", "etypeid"},
        {"etypeid2", "etypeid2"},
        {"bille", "bille"},
        {"atypeid", "atypeid"},
        {posted ? "redword" : "", posted ? "redword" : "bankname"},
    };
    return c;
}

// Every column of billindex (alias i) and the names of the records it
// refers to, under the aliases the journal's condition uses.
plat::Sql billSelect()
{
    // Left joins keep a bill in the list when one of its references is empty or finds no record;
    // the name is then null. The warehouse table is joined twice and the employee table three
    // times, each under its own alias.
    return plat::Sql(QStringLiteral(
        "select i.*, b.fullname as bname, k.fullname as kname, k2.fullname as k2name, e.fullname as ename,"
        " e2.fullname as e2name, be.fullname as bename, a.fullname as bankname"
        " from billindex i"
        " left join b_btype b on b.typeid = i.btypeid"
        " left join b_ktype k on k.typeid = i.ktypeid"
        " left join b_ktype k2 on k2.typeid = i.ktypeid2"
        " left join b_employee e on e.typeid = i.etypeid"
        " left join b_employee e2 on e2.typeid = i.etypeid2"
        " left join b_employee be on be.typeid = i.bille"
        " left join b_atype a on a.typeid = i.atypeid"));
}

// The part both lists share; journalDesc and draftDesc add the row condition, buttons, texts and
// storage keys.
BillRowListDesc billDesc(bool posted)
{
    BillRowListDesc d;
    d.size = {960, 600};
    d.select = billSelect;
    d.orderBy = QStringLiteral("order by i.billid");
    d.columns = billColumns(posted);
    d.colCount = BlColCount;
    d.idCol = BlBillId;
    d.typeCol = BlBillType;
    d.enterOpens = true;
    d.sortable = true;
    d.loadOnShow = true;
    d.printPairs = {{QStringLiteral("查询时间"), "LabDate"}};
    return d;
}

// This runs before the window's own members are constructed, so the lambdas may keep the pointer
// but nothing may read Condition here. They read it at each call, which is how a condition set
// later takes effect.
BillRowListDesc journalDesc(const TBillListFrm* f)
{
    BillRowListDesc d = billDesc(true);
    d.caption = QStringLiteral("经营历程");
    d.dates = [f] { return std::pair(f->Condition.beginDate, f->Condition.endDate); };
    d.where = [f] {
        // The ifcheck test is joined to the user's condition, so an empty condition still leaves
        // drafts out.
        plat::Sql w(QStringLiteral("i.ifcheck=1"));
        w.andWhere(f->Condition.where);
        return w;
    };
    // Column 29 carries redword in this list, the same cell RedClick tests before a reversal.
    d.redCol = BlLast;
    d.redItems = {QStringLiteral("全部显示"), QStringLiteral("不显示红冲单据")};
    d.emptyNotice = QStringLiteral("该时间段内没有业务单据！");
    d.totalColumns = {BlQty, BlTotal, BlInTotal, BlOutTotal};
    d.buttons = {{"btnShowBill", "查看单据&V", ListButtonRole::Open},
                 {"BtnCopy", "复制单据&C"},
                 {"btnRed", "红字反冲&R"},
                 {"BtnSearch", "查询条件&S"},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
    d.widthKey = d.printKey = QStringLiteral("BillList");
    d.helpTopic = QStringLiteral("其它说明\\经营历程");
    return d;
}

BillRowListDesc draftDesc(const TBillDrfListFrm* f)
{
    BillRowListDesc d = billDesc(false);
    d.caption = QStringLiteral("业务草稿");
    d.dates = [f] { return std::pair(f->BeginDate, f->EndDate); };
    // The date range is built anew at each call from the two members, so SearchClick has just to
    // store new dates and show the list again.
    d.where = [f] {
        plat::Sql w(QStringLiteral("i.ifcheck=0"));
        w.andWhere(AppDb().rangeCondition(QStringLiteral("billindex"), QStringLiteral("i.billdate"), f->BeginDate,
                                          f->EndDate));
        return w;
    };
    // Column 29 holds the money account's name here, so there is no redword to mark rows by.
    d.redRows = false;
    d.emptyNotice = QStringLiteral("该时间段内没有业务草稿！");
    d.buttons = {{"BtnSearch", "时间范围&S"},
                 {"btnModify", "查看修改&W", ListButtonRole::Open},
                 {"BtnAuditing", "单据过账&A"},
                 {"btnDelbill", "删除草稿&D"},
                 {"XPButton2", "打印&P", ListButtonRole::Print},
                 {"XPButton3", "关闭&X", ListButtonRole::Close}};
    d.widthKey = d.printKey = QStringLiteral("BillDrfList");
    d.helpTopic = QStringLiteral("其它说明\\业务草稿");
    return d;
}

// Fills the title that billColumns leaves empty for column 7, as its text comes from MainFrm at
// run time. Row 0 is the title row.
void etype2Title(plat::StringGrid* sg)
{
    sg->setCell(7, 0, MainFrm->Etype2Caption);
}

} // namespace

// ---- posted-bill journal ----

TBillListFrm::TBillListFrm(QWidget* parent) : TBillRowListFrm(parent, journalDesc(this))
{
    // The names passed to button() must match those in the descriptor's button list.
    setObjectName(QStringLiteral("TBillListFrm"));
    btnShowBill = button("btnShowBill");
    BtnCopy = button("BtnCopy");
    btnRed = button("btnRed");
    BtnSearch = button("BtnSearch");
    btnPrint = button("btnPrint");
    btnClose = button("btnClose");
    BtnCopy->setEnabled(false);
    btnRed->setEnabled(false);

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    pm1->addAction(QStringLiteral("查看单据"), this, Guarded([this] { ShowBill(); }));
    // Copy and reversal are connected without Guarded because their handlers run the action
    // through RunGuarded with their own failure texts.
    QAction* copyAct = pm1->addAction(QStringLiteral("复制单据"), this, [this] { CopyClick(); });
    QAction* redAct = pm1->addAction(QStringLiteral("红字反冲"), this, [this] { RedClick(); });
    pm1->addSeparator();
    pm1->addAction(QStringLiteral("最前一行"), this, [this] { FirstRow(); });
    pm1->addAction(QStringLiteral("最后一行"), this, [this] { LastRow(); });
    sg->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu takes over the buttons' enabled state each time it opens, so setBillActions has to
    // keep just the buttons up to date. The point arrives in viewport coordinates, hence the
    // mapping through the viewport.
    connect(sg, &QWidget::customContextMenuRequested, this, [this, copyAct, redAct](const QPoint& p) {
        copyAct->setEnabled(BtnCopy->isEnabled());
        redAct->setEnabled(btnRed->isEnabled());
        pm1->popup(sg->viewport()->mapToGlobal(p));
    });

    connect(BtnCopy, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(btnRed, &QPushButton::clicked, this, [this] { RedClick(); });
    connect(BtnSearch, &QPushButton::clicked, this, [this] { SearchClick(); });
}

void TBillListFrm::setBillActions(std::function<bool(const QString&, const QString&)> copy,
                                  std::function<bool(const QString&, const QString&)> red)
{
    CopyBill = std::move(copy);
    RedReverseBill = std::move(red);
    // The members are tested, not the parameters, which were moved from above. An empty function
    // leaves its button disabled.
    BtnCopy->setEnabled(bool(CopyBill));
    btnRed->setEnabled(bool(RedReverseBill));
}

bool TBillListFrm::Opening()
{
    etype2Title(sg);
    return true;
}

void TBillListFrm::CopyClick()
{
    // An empty date cell means the current row holds no bill.
    if (!CopyBill || currentCell(BlDate).isEmpty()) return;
    const QString id = currentCell(BlBillId), type = currentCell(BlBillType);
    bool ok = false;
    // There are three outcomes: a run that RunGuarded reports as failed ends here without a second
    // message, while a normal return gives the success or the failure text by ok. The journal is
    // not reloaded, since the copy goes to the drafts.
    if (!RunGuarded(QStringLiteral("失败"), QStringLiteral("单据复制失败！"), [&] { ok = CopyBill(id, type); })) return;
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
    // A row whose redword is 1 already belongs to a reversal and is refused before the user is
    // asked to confirm.
    if (currentCell(BlLast) == QLatin1String("1")) {
        plat::ui::warn(QStringLiteral("失败"), QStringLiteral("该单据已经是单据红冲了，不能再次被红字反冲！"));
        return;
    }
    if (plat::ui::message(this, QStringLiteral("删除确认"), QStringLiteral("请确认要红冲选中的单据吗？"),
                          plat::ui::Icon::Question, plat::ui::Yes | plat::ui::No) != plat::ui::Yes)
        return;
    const QString type = currentCell(BlBillType);
    bool ok = false;
    if (!RunGuarded(QStringLiteral("失败"), QStringLiteral("单据红冲失败！"), [&] { ok = RedReverseBill(id, type); }))
        return;
    if (!ok) {
        plat::ui::warn(QStringLiteral("失败"), QStringLiteral("单据红冲失败！"));
        return;
    }
    plat::ui::info(QStringLiteral("成功"), QStringLiteral("单据红冲成功！"));
    // The reload has a guard of its own, apart from the reversal's, so an error while loading is
    // not reported as a failed reversal.
    RunGuarded([this] { LoadList(); });
}

void TBillListFrm::SearchClick()
{
    const std::optional<BillCondition> c = RunBillCondition(this);
    // A cancelled dialog leaves both the condition and the list as they were.
    if (!c) return;
    Condition = *c;
    RunGuarded([this] {
        LabDate->setText(DatesText());
        LoadList();
    });
}

void TBillListFrm::FirstRow()
{
    // Bills start at grid row 1 below the titles, so 25 bills fill rows 1 to 25; an empty list has
    // no row to select.
    if (billRows() > 0) selectRow(1);
}

void TBillListFrm::LastRow()
{
    if (billRows() > 0) selectRow(billRows());
}

// ---- draft list ----

TBillDrfListFrm::TBillDrfListFrm(QWidget* parent) : TBillRowListFrm(parent, draftDesc(this))
{
    setObjectName(QStringLiteral("TBillDrfListFrm"));
    BtnSearch = button("BtnSearch");
    btnModify = button("btnModify");
    BtnAuditing = button("BtnAuditing");
    btnDelbill = button("btnDelbill");
    XPButton2 = button("XPButton2");
    XPButton3 = button("XPButton3");
    // The modify, print and close buttons are not connected here because their roles in the
    // descriptor cover them; opening a bill reaches ModifyClick through OpenCurrent.
    connect(BtnSearch, &QPushButton::clicked, this, [this] { SearchClick(); });
    connect(BtnAuditing, &QPushButton::clicked, this, Guarded([this] { PostClick(); }));
    connect(btnDelbill, &QPushButton::clicked, this, Guarded([this] { DeleteClick(); }));
}

bool TBillDrfListFrm::Opening()
{
    etype2Title(sg);
    return true;
}

void TBillDrfListFrm::ModifyClick()
{
    const QString id = currentCell(BlBillId);
    if (id.isEmpty()) return;
    OpenBill(id, currentCell(BlBillType), bfmEditDraft);
    // The reload does not depend on what happened in the bill window, as the draft may have been
    // changed there.
    LoadList();
}

void TBillDrfListFrm::PostClick()
{
    const QString code = currentCell(BlCode);
    // A draft without a code is completed in its bill window first.
    if (code.isEmpty()) {
        // An empty list ends up here too, and ModifyClick then returns on the empty id.
        ModifyClick();
        return;
    }
    const QString id = currentCell(BlBillId);
    if (id.isEmpty()) return;
    // The count covers posted bills and drafts alike and includes this draft, so 1 is the normal
    // result. If one posted bill has the same code the count is 2, and the draft goes to its
    // window instead of being posted; the user has to start posting again afterwards.
    const int carriers =
        dm->adocon.scalar(QStringLiteral("select count(*) from billindex where billcode=?"), {code}).toInt();
    if (carriers >= 2) {
        plat::ui::info(QStringLiteral("提示"),
                       QStringLiteral("该单据编号【") + code + QStringLiteral("】重复，请修改后再过账"));
        ModifyClick();
        return;
    }
    bool posted = false;
    if (RunGuarded(QStringLiteral("失败"), QStringLiteral("单据过账失败！"),
                   [&] { posted = PostBill(id, currentCell(BlBillType)); })) {
        if (posted)
            plat::ui::info(QStringLiteral("成功"), QStringLiteral("单据过账成功！"));
        else
            plat::ui::warn(QStringLiteral("失败"), QStringLiteral("单据过账失败！"));
    }
    // Reached after success, refusal and a failed run alike, so the list shows what the books hold
    // now.
    LoadList();
}

void TBillDrfListFrm::DeleteClick()
{
    const QString id = currentCell(BlBillId);
    if (id.isEmpty()) return;
    if (plat::ui::message(this, QStringLiteral("删除确认"), QStringLiteral("请确认要删除选中的单据吗？"),
                          plat::ui::Icon::Question, plat::ui::Yes | plat::ui::No) != plat::ui::Yes)
        return;
    bool deleted = false;
    // Caught here so that the message can join the failure text with the exception's own. The list
    // is reloaded after a successful deletion and otherwise stays as it is.
    try {
        deleted = DeleteDraftBill(id, currentCell(BlBillType));
    } catch (const std::exception& e) {
        plat::ui::info(QStringLiteral("失败"), FailureText(QStringLiteral("删除单据失败！"), e));
        return;
    }
    if (!deleted) {
        plat::ui::info(QStringLiteral("失败"), QStringLiteral("删除单据失败！"));
        return;
    }
    plat::ui::info(QStringLiteral("成功"), QStringLiteral("删除单据成功！"));
    LoadList();
}

void TBillDrfListFrm::SearchClick()
{
    const std::optional<QueryCondition> dates = RunDateSelect(this);
    if (!dates) return;
    // Both dates must be stored before FormShow, because the descriptor's lambdas read them from
    // the window.
    BeginDate = dates->beginDate;
    EndDate = dates->endDate;
    RunGuarded([this] { FormShow(); });
}

// ---- commands ----

void ShowBillJournal(QWidget* parent, const BillCondition& condition)
{
    TBillListFrm w(parent);
    // The condition and the actions have to be in place before execModal, since the list loads
    // when the window is shown. The window lives on the stack and ends with this call.
    w.Condition = condition;
    w.setBillActions([](const QString& id, const QString& type) { return ::CopyBill(id, type); },
                     [](const QString& id, const QString& type) { return ::RedReverseBill(id, type); });
    plat::ui::execModal(&w);
}

void ShowDraftList(QWidget* parent, const QueryCondition& dates)
{
    TBillDrfListFrm w(parent);
    w.BeginDate = dates.beginDate;
    w.EndDate = dates.endDate;
    plat::ui::execModal(&w);
}
