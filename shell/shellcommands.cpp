// The commands whose windows and actions belong to the shell.
#include "common/billtypes.h"
#include "common/billwindows.h"
#include "common/colwidths.h"
#include "common/commands.h"
#include "common/datamodule.h"
#include "common/querywindows.h"
#include "common/syslog.h"
#include "masterdata/catalogue.h"
#include "masterdata/openingfrm.h"
#include "platform/env.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "shell/backup.h"
#include "shell/closingfrm.h"
#include "shell/guide.h"
#include "shell/login.h"
#include "shell/mainfrm.h"
#include "shell/printfrm.h"
#include "shell/sqldebugfrm.h"
#include "shell/sysconfrm.h"
#include "shell/syslogfrm.h"
#include "shell/userfrm.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The outcome of a file operation: a notice, or a failure box with the
// reason on its second line.
void report(bool ok, const QString& success, const QString& failure, const QString& reason = QString())
{
    // Without a reason the failure box holds just the failure text, with no empty second line.
    if (ok)
        plat::ui::info(QStringLiteral("提示"), success);
    else
        plat::ui::fail(QStringLiteral("失败"), reason.isEmpty() ? failure : failure + QLatin1Char('\n') + reason);
}

// One window class serves two commands. ListMode has to be set before the window runs, since it
// tells the window which list it was opened for: "xianjin" or "qichu". The window lives on the
// stack and is gone when execModal returns.
void showAtypeList(QWidget* parent, const QString& mode)
{
    TIniAtypeListFrm dlg(parent);
    dlg.ListMode = mode;
    plat::ui::execModal(&dlg);
}

// Asks for a file name, writes the backup there and reports the outcome. The reason for a failure
// comes back through why and ends up on the second line of the box.
void backupCommand(TMainFrm* main)
{
    // The folder is made first, so that the dialog has a place to start in, also before the first
    // backup.
    QDir().mkpath(plat::env::backupDir());
    QString file = plat::ui::saveFileName(main, QStringLiteral("输入备份文件名"), plat::env::backupDir(),
                                          QStringLiteral("备份文件(*.db)"));
    // An empty name means the dialog was cancelled; nothing is written and nothing is said.
    if (file.isEmpty()) return;
    // A name typed without an ending gets one: "books" becomes "books.db", while "books.bak" stays
    // as typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".db");
    QString why;
    const bool ok = BackupDatabase(file, &why);
    report(ok, QStringLiteral("备份数据成功！"), QStringLiteral("备份数据失败！"), why);
}

// The order matters: the question, the file, the restore, a new login and then the refresh of the
// main window. A step that is declined or fails ends the command there.
void restoreCommand(TMainFrm* main)
{
    if (!plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("确认要做数据恢复吗？"))) return;
    const QString file = plat::ui::openFileName(main, QStringLiteral("选择要恢复的文件名"), plat::env::backupDir(),
                                                QStringLiteral("备份文件(*.db)"));
    // A cancelled dialog and a name with no file behind it both leave quietly, before the data is
    // touched.
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    // The safety copy is written by the restore; without it nothing changes.
    QString why;
    const bool ok = RestoreDatabase(file, &why);
    report(ok, QStringLiteral("数据恢复成功,请重新登录软件"), QStringLiteral("数据恢复失败！"), why);
    // After a failure no new login is asked for. The log line is an extra here: the user has
    // already seen the reason, so a database error while writing it is swallowed.
    if (!ok) {
        // The data is unchanged and the session goes on.
        try {
            WriteSysLog(QStringLiteral("数据恢复失败"));
        } catch (const plat::DbError&) {
        }
        return;
    }
    // The restored data may hold other operators than the session had, so somebody has to log in
    // again. The success line is written and FormShow is run only once that login has gone
    // through.
    TLoginFrm login(main);
    if (!login.Execute()) return;
    WriteSysLog(QStringLiteral("数据恢复成功"));
    main->FormShow();
}

// Runs only after the question is confirmed. Like backup and restore, it gets the reason for a
// failure through why.
void compactCommand()
{
    if (!plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("确认要做数据压缩修复吗？"))) return;
    QString why;
    const bool ok = CompactAndRepairDatabase(&why);
    report(ok, QStringLiteral("成功压缩修复数据账套！"), QStringLiteral("压缩修复数据失败！"), why);
}

// Desktops bring different calculators, so several program names are offered and one that starts
// is enough. The notice appears when none could be started.
void calculatorCommand()
{
    const QStringList names = {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                               QStringLiteral("galculator"),       QStringLiteral("mate-calc"),
                               QStringLiteral("qalculate-gtk"),    QStringLiteral("xcalc")};
    if (!plat::ui::startInstalledProgram(names))
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("本机没有安装计算器。"));
}

// The address comes from the settings. It is trimmed for the test and again for opening, so a
// value of blanks counts as not set and stray blanks around an address do no harm.
void updateCommand()
{
    const QString url =
        plat::settings::value(QStringLiteral("Software\\Corvane"), QStringLiteral("UpdateUrl")).toString();
    if (url.trimmed().isEmpty()) {
        plat::ui::info(QStringLiteral("提示"), QStringLiteral("没有设置升级网页地址。"));
        return;
    }
    plat::ui::openWithDesktop(url.trimmed());
}

} // namespace

// Fills the command table with handlers that run later, when a command is chosen. Most of them
// hold the pointer main, so the main window must outlive their use. Names are registered exactly
// as written, inner blanks included: "日  历" has two, "开 账" has one. Whoever runs a command by name
// has to use the same text.
void RegisterShellCommands(TMainFrm* main)
{
    CommandTable& t = CommandTable::instance();
    t.registerCommand(QStringLiteral("操作向导"), [main] { ShowModal<TGuideFrm>(main); });
    t.registerCommand(QStringLiteral("版本信息"), [main] { ShowModal<TAboutFrm>(main); });
    t.registerCommand(QStringLiteral("日  历"), [main] { ShowModal<TCalendarFrm>(main); });
    t.registerCommand(QStringLiteral("计算器"), [] { calculatorCommand(); });
    t.registerCommand(QStringLiteral("最新升级"), [] { updateCommand(); });
    t.registerCommand(QStringLiteral("在线帮助"), [] { ShowHelpTopic(QStringLiteral("软件介绍")); });
    t.registerCommand(QStringLiteral("更换操作员"), [main] { ChangeOperator(main); });
    t.registerCommand(QStringLiteral("修改密码"), [main] { ChangeOwnPassword(main); });
    t.registerCommand(QStringLiteral("权限管理"), [main] { ManageUsers(main); });
    t.registerCommand(QStringLiteral("数据备份"), [main] { backupCommand(main); });
    t.registerCommand(QStringLiteral("数据恢复"), [main] { restoreCommand(main); });
    t.registerCommand(QStringLiteral("数据压缩修复"), [] { compactCommand(); });
    t.registerCommand(QStringLiteral("退出系统"), [main] { main->close(); });
    t.registerCommand(QStringLiteral("查询调试器"), [main] { ShowSqlConsole(main); });
    t.registerCommand(QStringLiteral("系统日志"), [main] { ShowModal<TSysLogFrm>(main); });
    t.registerCommand(QStringLiteral("用户配置"), [main] { ShowModal<TSysConFrm>(main); });
    // The catalogues; the account parts open at their folders.
    t.registerCommand(QStringLiteral("商品信息"), [main] { OpenCatalogue(GoodsCatalogue(), main); });
    t.registerCommand(QStringLiteral("单位信息"), [main] { OpenCatalogue(PartnerCatalogue(), main); });
    t.registerCommand(QStringLiteral("职员信息"), [main] { OpenCatalogue(EmployeeCatalogue(), main); });
    t.registerCommand(QStringLiteral("仓库信息"), [main] { OpenCatalogue(WarehouseCatalogue(), main); });
    t.registerCommand(QStringLiteral("费用类型"),
                      [main] { OpenCatalogue(AccountCatalogue(), main, AtypeExpenseTypes); });
    t.registerCommand(QStringLiteral("收入类型"),
                      [main] { OpenCatalogue(AccountCatalogue(), main, AtypeIncomeTypes); });
    t.registerCommand(QStringLiteral("银行账户"), [main] { OpenCatalogue(AccountCatalogue(), main, AtypeBank); });
    t.registerCommand(QStringLiteral("固定资产"),
                      [main] { OpenCatalogue(AccountCatalogue(), main, AtypeFixedAssets); });
    // The opening balances and opening the books.
    t.registerCommand(QStringLiteral("期初库存状况"), [main] { ShowModal<TIniPtypeListFrm>(main); });
    t.registerCommand(QStringLiteral("期初应收应付"), [main] { ShowModal<TIniBtypeListFrm>(main); });
    t.registerCommand(QStringLiteral("期初现金银行"), [main] { showAtypeList(main, QStringLiteral("xianjin")); });
    t.registerCommand(QStringLiteral("期初财务数据"), [main] { showAtypeList(main, QStringLiteral("qichu")); });
    t.registerCommand(QStringLiteral("期初资产负债表"), [main] { ShowModal<TIniBalanceFrm>(main); });
    t.registerCommand(QStringLiteral("开 账"), [main] { ShowModal<TIniBeginFrm>(main); });
    // The period closing.
    t.registerCommand(QStringLiteral("月结存"), [main] { ShowModal<TMonthEndFrm>(main); });
    t.registerCommand(QStringLiteral("月结存信息"), [main] { ShowModal<TMonthEndInfoFrm>(main); });
    t.registerCommand(QStringLiteral("年结存"), [main] { RunYearEnd(main); });
    t.registerCommand(QStringLiteral("系统重建"), [main] { ShowModal<TSysRebeginFrm>(main); });
    // The export is registered as a service under a key, so its callers need no include of the
    // print front end.
    RegisterService(kGridXlsExport, ExportGridSourceToXls);
    // The 29 bill commands open a new bill of their type.
    for (const BillTypeInfo& b : BillTypes()) {
        // The code is copied into a string of its own and captured by value, because the handler
        // runs long after this loop and its variable b have ended.
        const QString code = QString::fromLatin1(b.code);
        // The window is looked up when the command runs, not here, so bill windows may be
        // registered after this function. For a code without a window the command does nothing.
        // The empty first argument goes with bfmNew: there is no existing bill to name.
        t.registerCommand(QString::fromUtf8(b.name), [code] {
            if (const BillWindowOpener* open = FindBillWindow(code)) (*open)(QString(), bfmNew);
        });
    }
}
