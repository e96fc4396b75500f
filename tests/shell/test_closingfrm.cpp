// The windows of the period closing and their commands: month end, closed
// periods, year end with its backup and change of operator, rebuild.
#include "../support/fixture.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "shell/closingfrm.h"
#include "shell/commands.h"
#include "shell/mainfrm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <sqlite3.h>

using plat::ui::Expect;
using plat::ui::No;
using plat::ui::Yes;

namespace {

class ClosingWindows : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        auto* w = new TMainFrm;
        state.reset(w);
        main = w;
        w->LoggedIn = true;
        w->IsAdmin = true;
        RegisterShellCommands(w);
        db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
        db().exec("update monthproc set monthname='本期', begindate='2024-01-01' where period=1");
        db().exec("update b_atype set total=100 where typeid='0000100003'");
        setNow("2024-02-03 09:00:00");
        main->LoadSysData();
        main->SysSysLog = true;
    }
    void TearDown() override
    {
        CommandTable::instance().reset();
        ProgramFixture::TearDown();
    }
    // Backups under the default name (the trace file lives there too).
    int backups() { return QDir(plat::env::backupDir()).entryList({"db*.db"}, QDir::Files).size(); }
    // The backup folder's name taken by a file: no backup can be written.
    void blockBackups()
    {
        QDir(plat::env::backupDir()).removeRecursively();
        QFile f(QDir::cleanPath(plat::env::backupDir()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TMainFrm* main = nullptr;
};

TEST_F(ClosingWindows, MonthEnd)
{
    TMonthEndFrm m;
    m.FormShow();
    EXPECT_EQ(m.DtpEnddate->date(), QDate(2024, 2, 3));
    EXPECT_EQ(m.EdtMonthName->text(), "2月");
    EXPECT_EQ(m.LblBegindate->text(), "本月开始：2024-01-01     ");
    // No: nothing. A name of blanks; a date before the period.
    hooks.expect(Expect::question("月结存后之前的单据将不能被红冲", No));
    m.Begin();
    m.EdtMonthName->setText("   ");
    hooks.expect(Expect::question("月结存确认", Yes));
    hooks.expect(Expect::notice("月份名称不能为空！"));
    m.Begin();
    m.EdtMonthName->setText("一月");
    m.DtpEnddate->setDate(QDate(2023, 12, 31));
    hooks.expect(Expect::question("月结存确认", Yes));
    hooks.expect(Expect::notice("结存日期不能小于本期开始日期"));
    m.Begin();
    EXPECT_EQ(sysdata("period"), "1");
    // The period changed meanwhile: the routine's message, then the window's.
    db().exec("update sysdata set subvalue='2' where subname='period'");
    m.DtpEnddate->setDate(QDate(2024, 1, 31));
    hooks.expect(Expect::question("月结存确认", Yes));
    hooks.expect(Expect::notice("当前会计区间与数据库中内容不符"));
    hooks.expect(Expect::notice("月结存失败！"));
    m.Begin();
    EXPECT_EQ(hooks.last()->caption, "失败！");
    db().exec("update sysdata set subvalue='1' where subname='period'");
    hooks.expect(Expect::question("月结存确认", Yes));
    hooks.expect(Expect::notice("月结存成功"));
    m.Begin();
    EXPECT_EQ(m.result(), QDialog::Accepted);
    EXPECT_EQ(main->StatusPanel(2)->text(), "会计期间：第2期");
    EXPECT_EQ(db().scalar("select total1 from b_atype where typeid='0000100003'").toDouble(), 100);
    // The list of periods: the closed one and the current one.
    TMonthEndInfoFrm info;
    info.FormShow();
    ASSERT_EQ(info.sg->rowCount(), 3);
    EXPECT_EQ(info.sg->rowTexts(1).mid(0, 6),
              QStringList({"1", "一月", "2024-01-01", "2024-01-31", "0", "2024-02-03 09:00:00"}));
    EXPECT_EQ(info.sg->cell(1, 2), "本期");
    EXPECT_EQ(info.sg->cell(2, 2), "2024-02-01");
}

// Another workstation holds the write lock: the month end gives up after
// the busy timeout and says so, under the window's own message.
TEST_F(ClosingWindows, MonthEndUnderAnotherWorkstationsLockSaysWhy)
{
    plat::Database other;
    ASSERT_TRUE(other.open(db().path()));
    other.begin();
    sqlite3_busy_timeout(db().handle(), 50);
    TMonthEndFrm m;
    m.resize(1280, 800);
    m.show();
    m.FormShow();
    m.DtpEnddate->setDate(QDate(2024, 1, 31));
    hooks.expect(Expect::question("月结存确认", Yes));
    hooks.expect(Expect::notice("月结存失败！\n数据库正被其他工作站使用，等待超时，请稍后再试。\n"));
    QTest::mouseClick(m.BtnBegin, Qt::LeftButton);
    EXPECT_EQ(hooks.last()->caption, "失败！");
    EXPECT_TRUE(hooks.last()->text.startsWith("月结存失败！\n数据库正被其他工作站使用，等待超时，请稍后再试。\n"))
        << hooks.last()->text.toStdString();
    EXPECT_FALSE(db().inTransaction());
    EXPECT_NE(m.result(), QDialog::Accepted);
    other.rollback();
    sqlite3_busy_timeout(db().handle(), plat::Database::kBusyTimeoutMs);
    EXPECT_EQ(sysdata("period"), "1");
    EXPECT_EQ(main->CurrentPeriod, "1");
}

TEST_F(ClosingWindows, MonthEndInfoBeforeOpening)
{
    db().exec("update monthproc set begindate=''");
    TMonthEndInfoFrm info;
    info.FormShow();
    EXPECT_EQ(info.sg->rowCount(), 2);
    EXPECT_EQ(info.sg->cell(1, 1), "");
}

TEST_F(ClosingWindows, YearEndBacksUpFirstThenChangesOperator)
{
    bool keepLog = true;
    hooks.onWindow("TYearEndFrm", [&](QDialog* d) {
        auto* y = static_cast<TYearEndFrm*>(d);
        y->chk2->setChecked(!keepLog);
        y->Begin();
        return d->result();
    });
    const int before = backups();
    // No: nothing.
    hooks.expect(Expect::question("确认要做年结存吗？", No));
    EXPECT_TRUE(RunCommand("年结存"));
    EXPECT_EQ(backups(), before);
    // Refused backup: said so, nothing changed, no change of operator.
    blockBackups();
    hooks.expect(Expect::question("确认要做年结存吗？", Yes));
    hooks.expect(Expect::notice("备份数据失败！年结存没有进行。"));
    EXPECT_TRUE(RunCommand("年结存"));
    EXPECT_EQ(sysdata("ifbegin"), "1");
    EXPECT_EQ(db().scalar("select total from b_atype where typeid='0000100003'").toDouble(), 100);
    EXPECT_FALSE(main->YearEndDone);
    EXPECT_NE(hooks.modalsShown.back(), "TLoginFrm");
    QFile::remove(QDir::cleanPath(plat::env::backupDir()));
    // Yes: a backup, the year end, then the login of the change of operator.
    const int logs = db().scalar("select count(*) from syslog").toInt();
    hooks.expect(Expect::question("确认要做年结存吗？", Yes));
    hooks.expect(Expect::notice("年结存成功！"));
    EXPECT_TRUE(RunCommand("年结存"));
    EXPECT_EQ(backups(), 1);
    EXPECT_TRUE(main->YearEndDone);
    EXPECT_EQ(sysdata("ifbegin"), "0");
    EXPECT_EQ(db().scalar("select totalini from b_atype where typeid='0000100003'").toDouble(), 100);
    EXPECT_EQ(main->BooksOpened, "0");
    EXPECT_EQ(hooks.modalsShown.back(), "TLoginFrm");
    EXPECT_EQ(db().scalar("select summary from syslog order by id desc limit 1").toString(), "更换操作员");
    EXPECT_GT(db().scalar("select count(*) from syslog").toInt(), logs); // the log was kept
}

TEST_F(ClosingWindows, Rebuild)
{
    TSysRebeginFrm r;
    EXPECT_FALSE(r.chk3->isEnabled());
    r.chk1->click();
    EXPECT_FALSE(r.chk3->isEnabled());
    r.chk2->click();
    EXPECT_TRUE(r.chk3->isEnabled());
    r.chk3->setChecked(true);
    r.chk1->click();
    EXPECT_FALSE(r.chk3->isEnabled());
    EXPECT_FALSE(r.chk3->isChecked());
    // Asked first; No changes nothing. A refused backup changes nothing.
    hooks.expect(Expect::question("确认要做系统重建吗？", No));
    r.Begin();
    blockBackups();
    hooks.expect(Expect::question("确认要做系统重建吗？", Yes));
    hooks.expect(Expect::notice("备份数据失败！系统重建没有进行。"));
    r.Begin();
    EXPECT_EQ(sysdata("ifbegin"), "1");
    QFile::remove(QDir::cleanPath(plat::env::backupDir()));
    const int before = backups();
    TSysRebeginFrm ok;
    hooks.expect(Expect::question("确认要做系统重建吗？", Yes));
    hooks.expect(Expect::notice("系统重建成功！"));
    ok.Begin();
    EXPECT_EQ(backups(), before + 1);
    EXPECT_EQ(hooks.last()->caption, "成功！");
    EXPECT_EQ(sysdata("ifbegin"), "0");
    EXPECT_EQ(main->BooksOpened, "0");
    EXPECT_EQ(main->StatusPanel(1)->text(), "未开账");
}

} // namespace
