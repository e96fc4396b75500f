/*
 * Shows the dialogs that close a month, list the closed periods, close a year and rebuild the
 * books, and hands the work itself to CloseMonth, CloseYear and RebuildBooks. Each start button
 * runs its form's Begin inside RunGuarded, and Begin asks for confirmation before it does anything
 * else. A year end or a rebuild must first get a backup written, and is given up when that fails;
 * a month end makes none. The forms share the working connection in dm and the period state in
 * MainFrm, which is reloaded after a successful year end or rebuild. YearEndDone in MainFrm
 * carries the outcome of the year end from the dialog to RunYearEnd.
 */
#include "shell/closingfrm.h"

#include "common/commands.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "posting/periodclose.h"
#include "posting/rebuild.h"
#include "shell/backup.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using plat::ui::Icon;

// The owner becomes the box's Qt parent and so deletes it. The name goes through fromLatin1 and
// must stay plain ASCII, while the caption is read as UTF-8 for its Chinese text.
QCheckBox* addCheck(QWidget* owner, QBoxLayout* box, const char* name, const char* caption)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption), owner);
    c->setObjectName(QString::fromLatin1(name));
    box->addWidget(c);
    return c;
}

// The backup a year end or a rebuild makes first; false (after saying so)
// when it could not be written.
bool backupFirst(const QString& what)
{
    QString why;
    // The empty name selects the default name in the backup folder. The damaged flag is not asked
    // for, since the text in `why` already tells of the damage.
    if (BackupDatabase(QString(), &why)) return true;
    QString text = QStringLiteral("备份数据失败！") + what + QStringLiteral("没有进行。");
    if (!why.isEmpty()) text += QLatin1Char('\n') + why;
    plat::ui::fail(QStringLiteral("失败！"), text);
    return false;
}

} // namespace

// Only lays out the widgets; the dates and the suggested name are filled in by FormShow, as they
// depend on the day and the current period.
TMonthEndFrm::TMonthEndFrm(QWidget* parent) : plat::Form(parent)
{
    setObjectName(QStringLiteral("TMonthEndFrm"));
    setWindowTitle(QStringLiteral("月结存"));
    auto* v = new QVBoxLayout(this);
    LblBegindate = new QLabel(this);
    LblBegindate->setObjectName(QStringLiteral("LblBegindate"));
    v->addWidget(LblBegindate);
    auto* endRow = new QHBoxLayout;
    endRow->addWidget(new QLabel(QStringLiteral("本月结束："), this));
    DtpEnddate = new plat::DateEdit(this);
    DtpEnddate->setObjectName(QStringLiteral("DtpEnddate"));
    endRow->addWidget(DtpEnddate, 1);
    v->addLayout(endRow);
    auto* nameBox = new QGroupBox(QStringLiteral("输入本月名称"), this);
    auto* nv = new QVBoxLayout(nameBox);
    EdtMonthName = new QLineEdit(nameBox);
    EdtMonthName->setObjectName(QStringLiteral("EdtMonthName"));
    nv->addWidget(EdtMonthName);
    v->addWidget(nameBox);
    v->addWidget(new QLabel(QStringLiteral("* 注：系统中只允许做11次月结存     "), this));
    auto* memo = new QPlainTextEdit(this);
    memo->setReadOnly(true);
    memo->setPlainText(QStringLiteral("月结存是在每个月末对账本做一个标记，以便按月查询资产、销售、费用和利润情况；"
                                      "月结存不改变账本中的数据。"));
    v->addWidget(memo);
    auto* bar = new QHBoxLayout;
    BtnBegin = plat::addButton(this, bar, "BtnBegin", "月结存&M");
    BtnExit = plat::addButton(this, bar, "BtnExit", "退出&X");
    v->addLayout(bar);
    // Begin has a guard of its own around CloseMonth alone; this one covers the rest of it.
    connect(BtnBegin, &QPushButton::clicked, this, [this] { RunGuarded([this] { Begin(); }); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
}

void TMonthEndFrm::FormShow()
{
    const QDate today = plat::env::today();
    DtpEnddate->setDate(today);
    // The suggested name is the month number without a leading zero: a day in March gives 3月. The
    // user may change it.
    EdtMonthName->setText(QString::number(today.month()) + QStringLiteral("月"));
    const int period = MainFrm ? MainFrm->currentPeriod() : 0;
    const plat::Rows r = dm->adocon.query(QStringLiteral("select begindate from monthproc where period=?"), {period});
    // With no row for the period the label keeps its caption and shows no date.
    LblBegindate->setText(QStringLiteral("本月开始：") + (r.empty() ? QString() : r.first().str(0)) +
                          QString(5, QLatin1Char(' ')));
}

// A refused name or date, or a failed closing, leaves the dialog open so that the user can correct
// the input and try again; only success accepts it.
void TMonthEndFrm::Begin()
{
    if (!plat::ui::confirm(QStringLiteral("月结存确认"),
                           QStringLiteral("月结存为重要操作，月结存后之前的单据将不能被红冲，请确认要月结存吗？")))
        return;
    if (EdtMonthName->text().trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("月份名称不能为空！"));
        return;
    }
    const QString end = plat::dateText(DtpEnddate->date());
    // The dates are compared as text, which matches calendar order only while both are written
    // year first with padded month and day: 2024-09-30 sorts before 2024-10-01. A closing on the
    // period's first day passes.
    if (MainFrm && end < MainFrm->PeriodBeginDate) {
        plat::ui::info(QStringLiteral("失败！"), QStringLiteral("结存日期不能小于本期开始日期"));
        return;
    }
    const QString failed = QStringLiteral("月结存失败！");
    bool closed = false;
    // Two kinds of failure are kept apart: when the guard returns false, nothing more is said
    // here, while a CloseMonth that returns false without throwing goes on to the warning at the
    // end.
    if (!RunGuarded(QStringLiteral("失败！"), failed, [&] { closed = CloseMonth(end, EdtMonthName->text()); })) return;
    if (closed) {
        plat::ui::info(QStringLiteral("成功！"), QStringLiteral("月结存成功"));
        accept();
        return;
    }
    plat::ui::warn(QStringLiteral("失败！"), failed);
}

TMonthEndInfoFrm::TMonthEndInfoFrm(QWidget* parent) : plat::Form(parent)
{
    setObjectName(QStringLiteral("TMonthEndInfoFrm"));
    setWindowTitle(QStringLiteral("月结存信息表"));
    auto* v = new QVBoxLayout(this);
    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(6);
    // The header and one blank row, which is what stays on show when FormShow finds nothing to
    // list.
    sg->setRowCount(2);
    const char* titles[] = {"序号", "账龄", "开始时间", "结束时间", "本期单据数", "结存时间"};
    for (int c = 0; c < 6; ++c) {
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
        sg->setColAlignment(c, Qt::AlignCenter);
    }
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    resize(640, 400);
}

void TMonthEndInfoFrm::FormShow()
{
    // The selected columns must keep the order of the titles set in the constructor, since they
    // are copied by position. Rows with an empty or null begindate drop out, as neither satisfies
    // the comparison in SQL.
    const plat::Rows rows =
        dm->adocon.query(QStringLiteral("select monthname, begindate, enddate, billcount, procdate from monthproc "
                                        "where begindate<>'' order by period"));
    if (rows.empty()) return;
    sg->beginUpdate();
    // One row more for the header: three periods make four rows, with the data in rows 1 to 3.
    // Column 0 takes the running number, so query column 0 lands in grid column 1 and column 4 in
    // grid column 5.
    sg->setRowCount(rows.count() + 1);
    int row = 0;
    for (const plat::Row r : rows) {
        ++row;
        sg->setCell(0, row, QString::number(row));
        for (int c = 0; c < 5; ++c)
            sg->setCell(c + 1, row, r.str(c));
    }
    sg->endUpdate();
    sg->resizeColumnsToContents();
}

TYearEndFrm::TYearEndFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TYearEndFrm"));
    setWindowTitle(QStringLiteral("年结存"));
    auto* v = new QVBoxLayout(this);
    auto* options = new QGroupBox(QStringLiteral("年节存选项"), this);
    auto* ov = new QHBoxLayout(options);
    chk1 = addCheck(options, ov, "chk1", "清除草稿    ");
    chk2 = addCheck(options, ov, "chk2", "清除系统日志    ");
    v->addWidget(options);
    auto* notes = new QGroupBox(QStringLiteral("年节存提示"), this);
    auto* nv = new QVBoxLayout(notes);
    auto* memo = new QPlainTextEdit(notes);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    memo->setPlainText(QStringLiteral("年结存是非常重要的操作，请用户根据需要选择年结存选项：\n\n"
                                      "    1 所有明细账和单据将不再存在！\n\n"
                                      "    2 将本年的结存值做为期初值写入账套！\n\n"
                                      "    3 年结存不能查询年结存以前的明细账和往来！\n\n"
                                      "    4 在做年结存前, 请先做数据备份！\n\n"
                                      "    5 在年结存期请不要使用机器和账套，不要按动键盘！"));
    nv->addWidget(memo);
    v->addWidget(notes, 1);
    auto* bar = new QHBoxLayout;
    BtnBegin = plat::addButton(this, bar, "BtnBegin", "年结存&K");
    BtnExit = plat::addButton(this, bar, "BtnExit", "退出&X");
    v->addLayout(bar);
    connect(BtnBegin, &QPushButton::clicked, this, [this] { RunGuarded([this] { Begin(); }); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
}

// The dialog closes after a failed year end as well as a successful one, so its result code does
// not tell them apart; YearEndDone does.
void TYearEndFrm::Begin()
{
    if (!plat::ui::confirm(QStringLiteral("确认"),
                           QStringLiteral("年结存为重要操作，请仔细阅读提示信息。 确认要做年结存吗？")))
        return;
    const bool drafts = chk1->isChecked();
    const bool log = chk2->isChecked();
    if (!backupFirst(QStringLiteral("年结存"))) {
        reject();
        return;
    }
    if (RunGuarded(QStringLiteral("失败！"), QStringLiteral("年结存失败！"), [&] { CloseYear(drafts, log); })) {
        if (MainFrm) {
            MainFrm->LoadSysData();
            MainFrm->YearEndDone = true;
        }
        plat::ui::info(QStringLiteral("成功！"), QStringLiteral("年结存成功！"));
    }
    accept();
}

TSysRebeginFrm::TSysRebeginFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSysRebeginFrm"));
    setWindowTitle(QStringLiteral("系统重建"));
    auto* v = new QVBoxLayout(this);
    for (const char* note : {"一、  系统重建将清除业务单据及明细账；", "二、  所有业务单据清除时才可以清除基本信息",
                             "三、  请做好数据备份"})
        v->addWidget(new QLabel(QString::fromUtf8(note), this));
    // Returns both the box and its layout, because addCheck needs the first as parent and the
    // second to place the check box.
    auto group = [&](const char* label) {
        auto* box = new QGroupBox(QString::fromUtf8(label), this);
        auto* l = new QHBoxLayout(box);
        v->addWidget(box);
        return std::pair<QGroupBox*, QHBoxLayout*>(box, l);
    };
    auto [business, bl] = group("业务数据选项：");
    chk1 = addCheck(business, bl, "chk1", "清除草稿    ");
    chk2 = addCheck(business, bl, "chk2", "清除期初值    ");
    auto [master, ml] = group("基本信息数据选项：");
    chk3 = addCheck(master, ml, "chk3", "清除所有基本资料    ");
    // Matches the start state, in which chk1 and chk2 are both unticked; UpdateMasterBox first
    // runs on a click.
    chk3->setEnabled(false);
    auto [log, ll] = group("系统日志数据选项：");
    chk4 = addCheck(log, ll, "chk4", "清除所有系统日志    ");
    auto* bar = new QHBoxLayout;
    BtnBegin = plat::addButton(this, bar, "BtnBegin", "系统重建&K");
    BtnExit = plat::addButton(this, bar, "BtnExit", "退出&X");
    v->addLayout(bar);
    // Qt emits clicked for the user's clicks but not for setChecked, so code that ticks these
    // boxes itself has to call UpdateMasterBox.
    connect(chk1, &QCheckBox::clicked, this, [this] { UpdateMasterBox(); });
    connect(chk2, &QCheckBox::clicked, this, [this] { UpdateMasterBox(); });
    connect(BtnBegin, &QPushButton::clicked, this, [this] { RunGuarded([this] { Begin(); }); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
}

// The basic data may be cleared only together with the drafts and the opening values. The tick is
// removed as well as the box disabled, because Begin reads isChecked alone: with all three ticked,
// unticking chk2 makes RebuildBooks receive true, false, false.
void TSysRebeginFrm::UpdateMasterBox()
{
    const bool both = chk1->isChecked() && chk2->isChecked();
    chk3->setEnabled(both);
    if (!both) chk3->setChecked(false);
}

void TSysRebeginFrm::Begin()
{
    if (!plat::ui::confirm(QStringLiteral("确认"),
                           QStringLiteral("系统重建将清除业务单据及明细账，确认要做系统重建吗？")))
        return;
    if (!backupFirst(QStringLiteral("系统重建"))) {
        reject();
        return;
    }
    try {
        // Four plain bools in a fixed order: drafts, opening values, basic data, system log. A
        // swapped pair would still compile and clear the wrong data.
        RebuildBooks(chk1->isChecked(), chk2->isChecked(), chk3->isChecked(), chk4->isChecked());
    } catch (const std::exception& e) {
        plat::ui::message(this, QStringLiteral("失败！"), FailureText(QStringLiteral("系统重建失败！"), e), Icon::None);
        accept();
        return;
    }
    plat::ui::message(this, QStringLiteral("成功！"), QStringLiteral("系统重建成功！"), Icon::None);
    if (MainFrm) MainFrm->LoadSysData();
    accept();
}

void RunYearEnd(QWidget* parent)
{
    // Cleared before the dialog opens, so that a year end done earlier in the same run is not
    // taken for this one when the user cancels.
    if (MainFrm) MainFrm->YearEndDone = false;
    {
        TYearEndFrm dlg(parent);
        plat::ui::execModal(&dlg);
    }
    // Runs after the block above has destroyed the dialog, and only when the year end succeeded; a
    // cancelled or failed one leaves the current operator in place.
    if (MainFrm && MainFrm->YearEndDone) RunCommand(QStringLiteral("更换操作员"));
}
