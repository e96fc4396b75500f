/*
 * Manages who may log in, what each may do and with which password. The user list keeps each
 * login's id and rights text in its grid cells, and hands them to the dialogs it opens before they
 * run. A rights text is a row of 0 and 1, one character for each numbered right, which the check
 * boxes are filled from and written back to. Each dialog saves straight to the database, and the
 * list is read again after an addition, a deletion or a visit to the rights dialog. Button work
 * that touches the database runs inside the error boundary.
 */
#include "shell/userfrm.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "masterdata/selectfrm.h"
#include "platform/password.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The first number is the right's place in the stored rights text, counted from 1: right 60 is the
// character at index 59. The numbers must run from 1 to kRightCount without gaps or repeats, since
// each has its own box. Stored texts depend on them, so a new right takes the next free number,
// whatever its page, as 84 to 90 show. The last number is the page, 0 to 2, and the order here is
// the order of the boxes on it.
const std::array<RightBox, kRightCount> kRights = {{
    {1, "ChkBuybill", "进货单", 0},
    {2, "ChkBuybackbill", "进货退货单", 0},
    {3, "ChkSalebill", "销售单", 0},
    {4, "ChkSalebackbill", "销售退货单", 0},
    {5, "ChkMovesamebill", "同价调拨单", 0},
    {6, "ChkMovediffbill", "变价调拨单", 0},
    {7, "ChkLossbill", "报损单", 0},
    {8, "ChkOverflowbill", "报溢单", 0},
    {9, "ChkGivebill", "赠送单", 0},
    {10, "ChkGiveMebill", "获赠单", 0},
    {11, "ChkProductbill", "拆装单", 0},
    {12, "ChkChangepricebill", "成本调价单", 0},
    {13, "ChkGatheringBill", "收款单", 0},
    {14, "ChkPaybill", "付款单", 0},
    {15, "ChkCashExpensebill", "现金费用单", 0},
    {16, "Chkexpensebill", "一般费用单", 0},
    {17, "ChkIncomebill", "其它收入单", 0},
    {18, "ChkBankchangebill", "内部转款单", 0},
    {19, "ChkExpenseHappenbill", "待摊费用发生单     ", 0},
    {20, "ChkExpenseAllocatebill", "待摊费用摊销单     ", 0},
    {21, "ChkFixedbuybill", "固定资产购置单     ", 0},
    {22, "ChkFixedDepreciationBill", "固定资产折旧单     ", 0},
    {23, "ChkFixedsaleBill", "固定资产变卖单     ", 0},
    {24, "ChkAraddbill", "应收款增加单     ", 0},
    {25, "ChkArdecbill", "应收款减少单     ", 0},
    {26, "ChkApaddbill", "应付款增加单     ", 0},
    {27, "ChkApdecbill", "应付款减少单     ", 0},
    {28, "ChkBankrolladdbill", "资金增加单     ", 0},
    {29, "ChkBankrolldecbill", "资金减少单     ", 0},
    {30, "ChkDraft", "业务草稿", 1},
    {31, "ChkBillindex", "经营历程", 1},
    {32, "ChkPtypebuy", "商品进货统计", 1},
    {33, "ChkBtypeBuy", "供货商进货统计", 1},
    {34, "ChkPtypeSale", "商品销售排行榜", 1},
    {35, "ChkBtypeSale", "客户销售排行榜", 1},
    {36, "ChkEtypeSale", "职员销售排行榜", 1},
    {37, "ChkKtypeSale", "仓库销售排行榜", 1},
    {38, "ChkEtype2Sale", "经手人二销售排行榜", 1},
    {39, "ChkArAp", "应收应付查询", 1},
    {40, "ChkBtypeAnalyse", "往来分析", 1},
    {41, "ChkEtypeMoney", "经手人回款统计", 1},
    {42, "ChkBtypeMoney", "单位回款统计", 1},
    {43, "ChkGoodsstock", "库存状况表", 1},
    {44, "ChkGoodsAllot", "库存分布表", 1},
    {45, "ChkGoodsBak", "库存备份与查询", 1},
    {46, "ChkGoodsCount", "库存单据统计", 1},
    {47, "ChkGoodsWar", "库存报警管理", 1},
    {48, "ChkCheck", "库存盘点", 1},
    {49, "ChkCheckHis", "历史盘点查询   ", 1},
    {50, "ChkBank", "现金银行查询", 1},
    {51, "ChkIncomeQry", "其它收入查询   ", 1},
    {52, "ChkFixedQry", "固定资产查询", 1},
    {53, "ChkExpenseQry", "费用统计查询   ", 1},
    {54, "ChkQrySaleD", "经营日报 ", 1},
    {55, "ChkQrySaleM", "经营月报    ", 1},
    {56, "ChkQrySaleY", "经营年报   ", 1},
    {57, "ChkQuanneng", "全能进销存变动表   ", 1},
    {58, "ChkGain", "利润表    ", 1},
    {59, "ChkBalanceTree", "资产负债表  ", 1},
    {60, "ChkPtype", "商品信息", 2},
    {61, "ChkBtype", "单位信息", 2},
    {62, "ChkEtype", "职员信息", 2},
    {63, "ChkKtype", "仓库信息", 2},
    {64, "ChkExpense", "费用类型", 2},
    {65, "ChkIncome", "其它收入", 2},
    {66, "ChkBankInfo", "银行账户", 2},
    {67, "ChkFixed", "固定资产", 2},
    {68, "ChkIniGoodsstock", "期初库存", 2},
    {69, "ChkIniArap", "期初应收应付", 2},
    {70, "ChkIniBank", "期初现金银行", 2},
    {71, "ChkIniAtype", "期初财务数据", 2},
    {72, "ChkIniBalance", "期初资产负债表", 2},
    {73, "ChkBegin", "开帐", 2},
    {74, "ChkSysConfig", "用户管理", 2},
    {75, "ChkSysRebuild", "系统重建", 2},
    {76, "ChkSqlDebug", "查询调试器", 2},
    {77, "ChkSysLog", "系统日志", 2},
    {78, "ChkMonthEnd", "月结存", 2},
    {79, "ChkMonthInfo", "月结存信息", 2},
    {80, "ChkYearEnd", "年结存", 2},
    {81, "ChkDatabak", "数据备份", 2},
    {82, "ChkDataRestore", "数据恢复", 2},
    {83, "ChkDataCompact", "数据压缩修复", 2},
    {84, "ChkQrySaleDetail", "销售明细统计", 1},
    {85, "ChkQryBillBalance", "单位回款统计", 1},
    {86, "ChkAudit", "单据过账", 2},
    {87, "ChkModifySaleprice", "修改售价和金额    ", 2},
    {88, "ChkQryBillComment", "商品备注查询", 1},
    {89, "ChkBP_WJS_Detail", "单位商品未结算分布表", 1},
    {90, "ChkLookCost", "查看成本单价金额", 1},
}};

// This login cannot be deleted here and its rights cannot be edited; its password can be changed.
const QString kAdminId = QStringLiteral("00000");
constexpr int kMaxPassword = 10;

QPushButton* button(const QString& caption, const QString& name)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    // Keeps Enter in a field from pressing whichever button QDialog would choose as default.
    b->setAutoDefault(false);
    return b;
}

// Runs a button's work inside the error boundary.
template <class F> void onClick(QPushButton* b, QObject* ctx, F f)
{
    // The work is copied into the connection, so callers may pass a temporary lambda. With ctx as
    // its context, the connection ends when that object is destroyed.
    QObject::connect(b, &QPushButton::clicked, ctx, [f] { RunGuarded(f); });
}

// The stored form of a password: letter case does not count at the login.
QString passwordHash(const QString& password)
{
    // toLower must stay in step with the check of the current password in OkClick, or a password
    // set with capitals would no longer match.
    const QString h = plat::password::hash(password.toLower());
    // An empty hash means hashing failed. Throwing here stops the caller before its insert or
    // update, so no empty password field is stored.
    if (h.isEmpty()) throw std::runtime_error("password hashing failed");
    return h;
}

} // namespace

// ---------------------------------------------------------------- users

TUserFrm::TUserFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TUserFrm"));
    setWindowTitle(QStringLiteral("用户权限"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    sg = new plat::StringGrid;
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(4);
    sg->setRowCount(2);
    sg->setCell(0, 0, QStringLiteral("序号"));
    sg->setCell(1, 0, QStringLiteral("用户编号"));
    sg->setCell(2, 0, QStringLiteral("用户名称"));
    sg->setCell(3, 0, QStringLiteral("备注"));
    sg->setColWidth(0, 40);
    sg->setColWidth(1, 110);
    sg->setColWidth(2, 130);
    sg->setColWidth(3, 200);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);

    BtnAddUser = button(QStringLiteral("添加(&A)"), QStringLiteral("BtnAddUser"));
    BtnDelUser = button(QStringLiteral("删除&D"), QStringLiteral("BtnDelUser"));
    BtnLimit = button(QStringLiteral("权限&L"), QStringLiteral("BtnLimit"));
    BtnPassword = button(QStringLiteral("密码&P"), QStringLiteral("BtnPassword"));
    btnClose = button(QStringLiteral("关闭&X"), QStringLiteral("btnClose"));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {BtnAddUser, BtnDelUser, BtnLimit, BtnPassword}) {
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    btnClose->setMinimumWidth(90);
    buttons->addWidget(btnClose);
    auto* h = new QHBoxLayout(this);
    h->addWidget(sg, 1);
    h->addLayout(buttons);
    sg->setMinimumSize(500, 300);

    onClick(BtnAddUser, this, [this] { AddUserClick(); });
    onClick(BtnDelUser, this, [this] { DelUserClick(); });
    onClick(BtnLimit, this, [this] { LimitClick(); });
    onClick(BtnPassword, this, [this] { PasswordClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

int TUserFrm::Execute()
{
    // The list is filled before the window opens; without a single login there is nothing to
    // manage and the window stays closed.
    if (!LoadUsers()) return QDialog::Rejected;
    return plat::ui::execModal(this);
}

// Reads every login into the grid again and tries to keep the current row. False means the table
// was empty and the program was told to end, so a caller must not go on working with the grid.
bool TUserFrm::LoadUsers()
{
    // The left join keeps a login whose employee record is gone, with blank code, name and note.
    // The rowid order puts new logins last, which AddUserClick relies on.
    const plat::Rows rows = dm->adocon.query(
        QStringLiteral("select l.etypeid, l.\"right\", e.usercode, e.fullname, e.comment from loginuser l "
                       "left join b_employee e on l.etypeid=e.typeid order by l.rowid"));
    if (rows.empty()) {
        plat::ui::warn(QStringLiteral("数据错误"), QStringLiteral("系统数据发生损坏，错误号：loginuser"));
        plat::ui::endProgram(0);
        return false;
    }
    // Taken before the row count changes, as that may move the current row.
    const int keep = sg->currentRow();
    sg->beginUpdate();
    sg->setRowCount(rows.count() + 1);
    sg->clearAll();
    int n = 0;
    for (const plat::Row r : rows) {
        ++n;
        sg->setCell(0, n, QString::number(n));
        sg->setCell(1, n, r.str("usercode"));
        sg->setCell(2, n, r.str("fullname"));
        sg->setCell(3, n, r.str("comment"));
        sg->setCell(kColEtypeId, n, r.str("etypeid"));
        sg->setCell(kColRight, n, r.str("right"));
    }
    sg->endUpdate();
    // Keeps the selection in range: after deleting row 5 of 5, four rows remain and row 4 is
    // chosen; with no current row, -1 becomes 1.
    sg->setCurrentCell(1, qBound(1, keep, n));
    return true;
}

// The row of the chosen login, or -1 for the title row, no selection or a row without an id; the
// button handlers then do nothing.
int TUserFrm::selectedRow() const
{
    const int r = sg->currentRow();
    return (r >= 1 && r < sg->rowCount() && !sg->cell(kColEtypeId, r).isEmpty()) ? r : -1;
}

void TUserFrm::AddUserClick()
{
    const auto picked = SelectRecord(QStringLiteral("etype"), QStringLiteral("选择要添加的操作员"));
    if (!picked) return;
    const QString id = picked->id;
    // A quick answer from the list on screen; the check inside the transaction decides.
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (sg->cell(kColEtypeId, r).compare(id, Qt::CaseInsensitive) == 0) {
            plat::ui::info(QStringLiteral("提示"), QStringLiteral("该操作员已经添加过了"));
            return;
        }
    }
    // Hashed before the transaction opens, so a failure throws with nothing begun and the
    // transaction stays short.
    const QString hash = passwordHash(QString());
    bool added = false;
    {
        // Another workstation may have added the same person since the list was read.
        plat::Transaction t(dm->adocon);
        if (!dm->adocon.exists(QStringLiteral("select 1 from loginuser where etypeid=?"), {id})) {
            dm->adocon.exec(QStringLiteral("insert into loginuser(etypeid, password, \"right\", sysid) "
                                           "values(?, ?, ?, 0)"),
                            {id, hash, QString()});
            added = true;
        }
        t.commit();
    }
    // Shown after the block, so the transaction is not open while the message waits.
    if (!added) plat::ui::info(QStringLiteral("提示"), QStringLiteral("该操作员已经添加过了"));
    if (!LoadUsers()) return;
    sg->setCurrentCell(1, sg->rowCount() - 1);
}

void TUserFrm::DelUserClick()
{
    const int r = selectedRow();
    if (r < 0) return;
    const QString id = sg->cell(kColEtypeId, r);
    if (id == kAdminId) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("系统管理员不能被删除"));
        return;
    }
    if (!plat::ui::confirm(QStringLiteral("确认"),
                           QStringLiteral("确认要删除操作员【") + sg->cell(2, r) + QStringLiteral("】吗？")))
        return;
    // The condition repeats the administrator check in the statement itself. It removes the login
    // row alone; the employee record stays.
    dm->adocon.exec(QStringLiteral("delete from loginuser where etypeid=? and etypeid<>?"), {id, kAdminId});
    LoadUsers();
}

void TUserFrm::LimitClick()
{
    const int r = selectedRow();
    if (r < 0) return;
    const QString id = sg->cell(kColEtypeId, r);
    if (id == kAdminId) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("管理员的权限不能被修改"));
        return;
    }
    TLimitFrm dlg(this);
    // Execute fills the boxes from UserRight, so it must be set before; the text is the one read
    // with the list.
    dlg.UserRight = sg->cell(kColRight, r);
    dlg.EtypeId = id;
    dlg.setWindowTitle(QStringLiteral("设置权限") + QStringLiteral("【") + sg->cell(2, r) + QStringLiteral("】"));
    dlg.Execute();
    // The grid holds its own copy of the rights text, which is out of date once the dialog has
    // saved.
    LoadUsers();
}

void TUserFrm::PasswordClick()
{
    const int r = selectedRow();
    if (r < 0) return;
    TPasswordFrm dlg(this);
    dlg.EtypeId = sg->cell(kColEtypeId, r);
    plat::ui::execModal(&dlg);
}

// ---------------------------------------------------------------- rights

TLimitFrm::TLimitFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TLimitFrm"));
    setWindowTitle(QStringLiteral("设置权限"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    const QString pageNames[3] = {QStringLiteral("单据权限"), QStringLiteral("查询权限"), QStringLiteral("其他权限")};
    const QString objNames[3] = {QStringLiteral("TabBill"), QStringLiteral("TabQry"), QStringLiteral("TabElse")};
    BtnSelectBill = button(QStringLiteral("全部选择"), QStringLiteral("BtnSelectBill"));
    BtnSelectQry = button(QStringLiteral("全部选择"), QStringLiteral("BtnSelectQry"));
    BtnSelectElse = button(QStringLiteral("全部选择"), QStringLiteral("BtnSelectElse"));
    BtnUnSelectBill = button(QStringLiteral("全部不选"), QStringLiteral("BtnUnSelectBill"));
    BtnUnSelectQry = button(QStringLiteral("全部不选"), QStringLiteral("BtnUnSelectQry"));
    BtnUnSelectElse = button(QStringLiteral("全部不选"), QStringLiteral("BtnUnSelectElse"));
    BtnSave = button(QStringLiteral("保    存&A"), QStringLiteral("BtnSave"));
    BtnSave2 = button(QStringLiteral("保    存&A"), QStringLiteral("BtnSave2"));
    BtnSave3 = button(QStringLiteral("全部保存&S"), QStringLiteral("BtnSave3"));
    QPushButton* const selects[3] = {BtnSelectBill, BtnSelectQry, BtnSelectElse};
    QPushButton* const unselects[3] = {BtnUnSelectBill, BtnUnSelectQry, BtnUnSelectElse};
    QPushButton* const saves[3] = {BtnSave, BtnSave2, BtnSave3};

    for (int p = 0; p < 3; ++p) {
        auto* page = new QWidget;
        page->setObjectName(objNames[p]);
        int count = 0;
        for (const RightBox& rb : kRights)
            count += rb.page == p;
        // Four columns, filled top to bottom in the order of the rights.
        const int perColumn = (count + 3) / 4;
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(6);
        int i = 0;
        for (const RightBox& rb : kRights) {
            if (rb.page != p) continue;
            auto* c = new QCheckBox(QString::fromUtf8(rb.caption));
            c->setObjectName(QString::fromLatin1(rb.name));
            // Filed by number, not by place on the page: right 84 goes to slot 83, though its box
            // follows that of right 59 on the second page.
            boxes_[size_t(rb.right - 1)] = c;
            // With 29 rights on the first page a column holds (29 + 3) / 4 = 8, so the box with i
            // = 10 lands in row 2 of column 1, and the last column gets 5.
            grid->addWidget(c, i % perColumn, i / perColumn);
            ++i;
        }
        auto* buttons = new QHBoxLayout;
        for (QPushButton* b : {selects[p], unselects[p], saves[p]}) {
            b->setMinimumWidth(90);
            buttons->addWidget(b);
            if (b == unselects[p]) buttons->addStretch();
        }
        auto* v = new QVBoxLayout(page);
        v->addLayout(grid);
        v->addStretch();
        v->addSpacing(8);
        v->addLayout(buttons);
        PageControl->addTab(page, pageNames[p]);

        // These two only tick or clear boxes and touch no database, so they need no error
        // boundary.
        connect(selects[p], &QPushButton::clicked, this, [this, p] { SelectPage(p, true); });
        connect(unselects[p], &QPushButton::clicked, this, [this, p] { SelectPage(p, false); });
        // Each page's save button stores the rights of all three pages.
        onClick(saves[p], this, [this] { SaveClick(); });
    }
    auto* v = new QVBoxLayout(this);
    v->addWidget(PageControl);
}

int TLimitFrm::Execute()
{
    FormShow();
    return plat::ui::execModal(this);
}

void TLimitFrm::FormShow()
{
    PageControl->setCurrentIndex(0);
    // A text shorter than kRightCount leaves the rest unticked: "101" ticks rights 1 and 3 only.
    // Characters beyond the last right are ignored.
    for (int n = 1; n <= kRightCount; ++n)
        Chk(n)->setChecked(n <= UserRight.size() && UserRight.at(n - 1) == QLatin1Char('1'));
}

void TLimitFrm::SelectPage(int page, bool on)
{
    for (const RightBox& rb : kRights)
        if (rb.page == page) Chk(rb.right)->setChecked(on);
}

// The inverse of FormShow. The result has kRightCount characters, so a short text loaded from the
// table is saved at full length.
QString TLimitFrm::RightsText() const
{
    QString s;
    s.reserve(kRightCount);
    for (int n = 1; n <= kRightCount; ++n)
        s += Chk(n)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

void TLimitFrm::SaveClick()
{
    dm->adocon.exec(QStringLiteral("update loginuser set \"right\"=? where etypeid=?"), {RightsText(), EtypeId});
    // Comes after the update, so when that throws the dialog stays open with the boxes as set.
    accept();
}

// ---------------------------------------------------------------- password

TPasswordFrm::TPasswordFrm(QWidget* parent, bool askCurrent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPasswordFrm"));
    setWindowTitle(QStringLiteral("密码修改"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto edit = [](const QString& name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumWidth(180);
        return e;
    };
    auto* form = new QFormLayout;
    form->setVerticalSpacing(10);
    // OkClick asks for the current password only when this field exists.
    if (askCurrent) {
        OldPassEdit = edit(QStringLiteral("OldPassEdit"));
        form->addRow(QStringLiteral("原密码："), OldPassEdit);
    }
    PassEdit = edit(QStringLiteral("PassEdit"));
    RePassEdit = edit(QStringLiteral("RePassEdit"));
    form->addRow(QStringLiteral("新密码："), PassEdit);
    form->addRow(QStringLiteral("确认密码："), RePassEdit);

    BtnOk = button(QStringLiteral("确定&A"), QStringLiteral("BtnOk"));
    BtnCancel = button(QStringLiteral("取消&X"), QStringLiteral("BtnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BtnOk, BtnCancel}) {
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 18, 24, 14);
    v->addLayout(form);
    v->addSpacing(10);
    v->addLayout(buttons);

    onClick(BtnOk, this, [this] { OkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks the current password if that is asked for, then that both entries agree, then the length,
// and writes only when all pass. Each refusal returns with the dialog still open.
void TPasswordFrm::OkClick()
{
    if (OldPassEdit) {
        // As the login compares: the text as typed, letter case folded.
        const QString stored =
            dm->adocon.scalar(QStringLiteral("select password from loginuser where etypeid=?"), {EtypeId}).toString();
        if (!plat::password::verify(stored, OldPassEdit->text().toLower())) {
            plat::ui::info(QStringLiteral("提示"), QStringLiteral("原密码不正确！"));
            OldPassEdit->setFocus();
            return;
        }
    }
    const QString password = PassEdit->text().trimmed();
    // Compared before letter case is folded, so "Abc" and "abc" are refused as different although
    // both would be hashed as "abc". Spaces at either end do not count.
    if (password != RePassEdit->text().trimmed()) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("两次输入的密码不一样"));
        return;
    }
    // toUcs4 counts code points, so a character that takes two UTF-16 units counts as one. Ten
    // pass, eleven are refused.
    if (password.toUcs4().size() > kMaxPassword) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("系统要求密码不能大于10位"));
        return;
    }
    dm->adocon.exec(QStringLiteral("update loginuser set password=? where etypeid=?"),
                    {passwordHash(password), EtypeId});
    plat::ui::info(QStringLiteral("成功"), QStringLiteral("密码修改成功"));
    accept();
}

// ---------------------------------------------------------------- commands

void ChangeOwnPassword(QWidget* parent)
{
    // True makes the dialog ask for the current password before it takes a new one.
    TPasswordFrm dlg(parent, true);
    dlg.EtypeId = MainFrm->CurrentUserId;
    plat::ui::execModal(&dlg);
}

void ManageUsers(QWidget* parent)
{
    TUserFrm dlg(parent);
    dlg.Execute();
}
