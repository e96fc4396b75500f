#pragma once
// The state of the running program: who is logged in, the loaded settings
// and switches, the last query condition and the results that dialogs hand
// back. The main window builds on it; every layer reads it through MainFrm.

#include "platform/numbers.h"
#include "platform/sqlfrag.h"

#include <QString>
#include <array>

// The program's version text, used by the caption, the data upgrade and the
// About box.
extern const char* const kProgramVersion;
// The application title.
extern const char* const kAppTitle;

// A text that should have been a number (the loaders' conversion error).
using ConversionError = plat::ConversionError;

// Delphi-style whole-number conversion: blanks around allowed, sign allowed.
inline int StrToIntStrict(const QString& s)
{
    return plat::num::toIntStrict(s);
}
// A decimal number as IsNumber accepts it; anything else is a conversion error.
inline double StrToFloatStrict(const QString& s)
{
    return plat::num::toNumberStrict(s);
}

// A plain message box titled with the application title.
void ShowMessage(const QString& text);

class TMainFrmState {
public:
    TMainFrmState() = default;
    virtual ~TMainFrmState() = default;

    // Operator
    bool LoggedIn = false;
    QString CurrentUserName;
    QString CurrentUserId;
    QString UserRights;
    bool IsAdmin = false;

    // Settings (sysdata)
    QString DataVersion;
    QString Etype2Caption;
    QString BooksOpened;
    QString CurrentPeriod;
    int BillRows = 0;
    QString PriceDecimal;
    QString TotalDecimal;
    QString AutoBackupConfig;
    int AutoBackupDays = 0;
    QString LastBackupDate;
    int DefaultPriceIndex = 0;
    QString CompanyName;
    QString PeriodBeginDate;
    QString SelectedPeriodLabel;

    // Switches (syscon)
    bool SysAllowNeg = false;
    bool SysShowArAp = false;
    bool SysAutoSummary = false;
    bool SysModifyBilldate = false;
    bool SysCommentShowTel = false;
    bool SysSaveAndPrint = false;
    bool SysUnderCost = false;
    bool SysUnderCostAudi = false;
    bool SysCostAbnormity = false;
    bool SysSysLog = false;
    bool SysPriceFollow = false;
    bool SysClearBillHead = false;

    // Query conditions
    QString QueryBeginDate, QueryEndDate;
    QString QueryBtypeId, QueryEtypeId, QueryEtype2Id, QueryKtypeId, QueryKtype2Id, QueryPtypeId;
    QString QueryBtypeName, QueryEtypeName, QueryEtype2Name, QueryKtypeName, QueryKtype2Name, QueryPtypeName;
    // The bill types of the long condition dialog, a condition on billtype
    // (Sql::in: no type ticked selects no bill).
    plat::Sql QueryBillTypes;
    // The posted-bill journal's condition, joined to its statement with
    // Sql::andWhere; it refers to the journal's aliases i (billindex), b, e,
    // e2 and k.
    plat::Sql BillWhere;
    QString DrillBtypeId, DrillEtypeId, DrillEtype2Id, DrillKtypeId, DrillPtypeId;

    // Dialog results
    std::array<QString, 21> SelectResult;
    QString ReportDay;
    int DialogResult = 0;
    bool DateConfirmed = false;
    QString PickedPrice;
    QString SelectedPeriod;
    int LastPtypeRow = 0;
    bool DataChanged = false;
    bool YearEndDone = false;

    // What the main window shows: status bar panels 0 to 2, the caption of
    // the second-employee ranking menu item and the window caption.
    std::array<QString, 3> StatusTexts;
    QString Etype2MenuCaption;
    QString WindowCaption;

    // Opens the working database; on failure shows "连接数据库失败!" and
    // ends the program. Returns whether the connection is open.
    bool ConnectDatabase();
    // Reload settings / switches from the database (errors propagate).
    void LoadSysData();
    void LoadSysCon();
    // Shows the state fields again after a routine changed them in memory.
    void RefreshShown() { StateShown(); }

protected:
    // The main window puts StatusTexts, captions on its widgets.
    virtual void StateShown() { }

private:
    void LoadPeriodAndStatus();
};

// The one state object of the running program.
extern TMainFrmState* MainFrm;

// Updates one sysdata value; a key without a row changes nothing.
void SetSysData(const QString& key, const QString& value);
