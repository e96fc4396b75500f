/*
 * Opens the working database, copies its settings and switches into the fields of the shared state
 * object, and builds the texts the main window shows from them. ConnectDatabase takes the books,
 * connects and then checks the file where needed, stopping at the first step that fails.
 * LoadSysData and LoadSysCon both finish with LoadPeriodAndStatus and StateShown, so the status
 * texts are rebuilt before they are shown. The period and the decimals stay in their fields as
 * stored text, and the accessors convert them at each reading.
 */
#include "common/mainstate.h"

#include "common/datamodule.h"
#include "common/pub.h"
#include "platform/db.h"
#include "platform/env.h"
#include "platform/longwork.h"
#include "platform/safety.h"
#include "platform/ui.h"
#include "version.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <memory>

const char* const kProgramVersion = CORVANE_VERSION;
const char* const kAppTitle = "Corvane经典版";

TMainFrmState* MainFrm = nullptr;

void ShowMessage(const QString& text)
{
    plat::ui::message(nullptr, QString::fromUtf8(kAppTitle), text, plat::ui::Icon::None, plat::ui::Ok);
}

void RefuseAt(QWidget* field, const QString& text)
{
    ShowMessage(text);
    if (field) field->setFocus();
}

namespace {

// The full integrity check of the working database, in a window with the
// seconds spent.
QString integrityFaultShown()
{
    // The work fills this local by reference, so the result counts on RunLongWork returning only
    // after the work has ended.
    QString fault;
    plat::RunLongWork(QString::fromUtf8(kAppTitle),
                      QStringLiteral("上次使用账本的程序没有正常结束，正在检查账本的完整性……"),
                      [&](plat::LongWork&) { fault = dm->adocon.integrityFault(); });
    return fault;
}

} // namespace

bool TMainFrmState::ConnectDatabase()
{
    // Cleared before the first step that can fail, so an early return leaves nobody logged in.
    LoggedIn = false;
    QString refusal;
    // The books come before the connection: a refusal ends here with the database not yet opened
    // by this call, so there is nothing to disconnect.
    if (!dm->TakeBooks(&refusal)) {
        ShowMessage(refusal);
        plat::ui::endProgram(0);
        return false;
    }
    // A journal left beside the file: its writer did not end cleanly.
    const QString file = plat::env::databaseFile();
    // Must be read before Connect, because SQLite may roll back and remove the journal once the
    // database is in use. A missing file has size 0, so only a journal with content counts.
    const bool hotJournal = QFileInfo(file + QStringLiteral("-journal")).size() > 0;
    if (!dm->Connect()) {
        ShowMessage(QStringLiteral("连接数据库失败!"));
        dm->Disconnect();
        plat::ui::endProgram(0);
        return false;
    }
    // On a network folder a holder that did not end cleanly may have left
    // the file damaged: it is checked in full before anything reads or
    // writes it. After a clean end (the books given back) nothing of the
    // file is read for it.
    if (dm->BooksOnNetwork() && (hotJournal || !dm->BooksEndedCleanly())) {
        // An empty text means that the check found no fault, and the connection is kept.
        if (const QString fault = integrityFaultShown(); !fault.isEmpty()) {
            ShowMessage(plat::damagedFileText(file, fault) + QStringLiteral("\n账本已损坏，不能打开。"));
            dm->Disconnect();
            plat::ui::endProgram(0);
            return false;
        }
    }
    return true;
}

void TMainFrmState::LoadSysData()
{
    // A setting without a row keeps the value its field had, and an unknown name is skipped. Names
    // are compared with their case. A text that is no number in a whole-number setting throws out
    // of the loop, so the fields set so far stay changed and StateShown is not reached.
    const plat::Rows rows = dm->adocon.query(QStringLiteral("select subname, subvalue from sysdata"));
    for (const plat::Row r : rows) {
        const QString key = r.str(0);
        const QString v = r.str(1);
        if (key == QLatin1String("version"))
            DataVersion = v;
        else if (key == QLatin1String("etype2"))
            Etype2Caption = v;
        else if (key == QLatin1String("ifbegin"))
            BooksOpened = v;
        else if (key == QLatin1String("period"))
            CurrentPeriod = v;
        else if (key == QLatin1String("billrow"))
            BillRows = StrToIntStrict(v);
        else if (key == QLatin1String("Pricedecimal"))
            PriceDecimal = v;
        else if (key == QLatin1String("Totaldecimal"))
            TotalDecimal = v;
        else if (key == QLatin1String("autobakconfig"))
            AutoBackupConfig = v;
        else if (key == QLatin1String("AutoBackupDays"))
            AutoBackupDays = StrToIntStrict(v);
        else if (key == QLatin1String("LastBackupDate"))
            LastBackupDate = v;
        else if (key == QLatin1String("defaultprice"))
            DefaultPriceIndex = StrToIntStrict(v);
        else if (key == QLatin1String("company"))
            CompanyName = v;
    }
    // Has to follow the loop: it uses the period, the opened flag and the second-employee caption,
    // whose rows may come in any order.
    LoadPeriodAndStatus();
    WindowCaption = QString::fromUtf8(kAppTitle) + QStringLiteral("-正式版 - V") + QString::fromUtf8(kProgramVersion) +
        QStringLiteral(" -【") + CompanyName + QStringLiteral("】");
    StateShown();
}

void TMainFrmState::LoadSysCon()
{
    // Pairs each stored name with the member it sets. A new switch needs its field and a row here,
    // or its stored value is passed over.
    static const struct {
        const char* key;
        bool TMainFrmState::*field;
    } keys[] = {
        {"Sys_AllowNeg", &TMainFrmState::SysAllowNeg},
        {"Sys_ShowArAp", &TMainFrmState::SysShowArAp},
        {"Sys_AutoSummary", &TMainFrmState::SysAutoSummary},
        {"Sys_ModifyBilldate", &TMainFrmState::SysModifyBilldate},
        {"Sys_CommentShowTel", &TMainFrmState::SysCommentShowTel},
        {"Sys_SaveAndPrint", &TMainFrmState::SysSaveAndPrint},
        {"Sys_UnderCost", &TMainFrmState::SysUnderCost},
        {"Sys_UnderCostAudi", &TMainFrmState::SysUnderCostAudi},
        {"Sys_CostAbnormity", &TMainFrmState::SysCostAbnormity},
        {"Sys_SysLog", &TMainFrmState::SysSysLog},
        {"Sys_PriceFollow", &TMainFrmState::SysPriceFollow},
        {"Sys_ClearBillHead", &TMainFrmState::SysClearBillHead},
    };
    const plat::Rows rows = dm->adocon.query(QStringLiteral("select subid, subvalue from syscon"));
    for (const plat::Row r : rows) {
        const QString key = r.str(0);
        for (const auto& k : keys) {
            if (key == QLatin1String(k.key)) {
                this->*(k.field) = IsFlagOn(StrToIntStrict(r.str(1)));
                break;
            }
        }
    }
    // Works from the CurrentPeriod in memory, so LoadSysData has to run earlier for the period
    // text and begin date to be right.
    LoadPeriodAndStatus();
    StateShown();
}

namespace {

// Keeps the decimals within what the formatting is given: "6" becomes 4, "-1" becomes 0, " 2 "
// becomes 2, and "2.5" or an empty text becomes 0.
int mainstateDecimals(const QString& setting)
{
    bool ok = false;
    const int d = setting.trimmed().toInt(&ok);
    return ok ? std::clamp(d, 0, 4) : 0;
}

QString mainstatePeriodText(const QString& period)
{
    return QStringLiteral("会计期间：第") + period + QStringLiteral("期");
}

} // namespace

bool TMainFrmState::booksOpened() const
{
    return BooksOpened == QLatin1String("1");
}

bool TMainFrmState::booksNotOpened() const
{
    return BooksOpened == QLatin1String("0");
}

void TMainFrmState::setBooksOpened(bool opened)
{
    BooksOpened = opened ? QStringLiteral("1") : QStringLiteral("0");
}

int TMainFrmState::currentPeriod() const
{
    return CurrentPeriod.trimmed().toInt();
}

// Nothing is stored here and PeriodBeginDate is not looked up again. The new text reaches the
// window with the next StateShown.
void TMainFrmState::setCurrentPeriod(int period)
{
    CurrentPeriod = QString::number(period);
    StatusTexts[2] = mainstatePeriodText(CurrentPeriod);
}

int TMainFrmState::priceDecimals() const
{
    return mainstateDecimals(PriceDecimal);
}

int TMainFrmState::totalDecimals() const
{
    return mainstateDecimals(TotalDecimal);
}

void TMainFrmState::LoadPeriodAndStatus()
{
    const plat::Rows p =
        dm->adocon.query(QStringLiteral("select begindate from monthproc where period=?"), {CurrentPeriod.trimmed()});
    // A period without a row leaves the date empty, and IsInCurrentPeriod then rejects every date.
    PeriodBeginDate = p.empty() ? QString() : p.first().str(0);
    StatusTexts[1] = booksOpened() ? QStringLiteral("已开账") : QStringLiteral("未开账");
    StatusTexts[2] = mainstatePeriodText(CurrentPeriod);
    StatusTexts[0] = QStringLiteral("当前操作员:") + CurrentUserName;
    Etype2MenuCaption = Etype2Caption + QStringLiteral("销售排行榜");
}

// Only the stored row changes; the matching field of MainFrm keeps its value until it is set or
// loaded again.
void SetSysData(const QString& key, const QString& value)
{
    dm->adocon.exec(QStringLiteral("update sysdata set subvalue=? where subname=?"), {value, key});
}
