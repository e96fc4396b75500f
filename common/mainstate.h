#pragma once
// The state of the running program: who is logged in, the loaded settings
// and switches and the last query condition. Dialogs hand their choice back
// as their own value, not through here. The main window builds on it; every
// layer reads it through MainFrm.

#include "platform/numbers.h"
#include "platform/sqlfrag.h"

#include <QString>
#include <array>

class QWidget;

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
// A refusal: the message, then the focus on the field it names, so the
// next keys go where the fault is.
void RefuseAt(QWidget* field, const QString& text);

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

    // Settings (sysdata), as stored; read them through the typed accessors
    // below.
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

    // Left for later windows
    int LastPtypeRow = 0; // the goods picker's last picked row
    bool DataChanged = false;
    bool YearEndDone = false;

    // What the main window shows: status bar panels 0 to 2, the caption of
    // the second-employee ranking menu item and the window caption.
    std::array<QString, 3> StatusTexts;
    QString Etype2MenuCaption;
    QString WindowCaption;

    // "ifbegin" is 1: the books are opened.
    bool booksOpened() const;
    // "ifbegin" is 0. Before the settings are read neither holds.
    bool booksNotOpened() const;
    void setBooksOpened(bool opened);
    // The current accounting period; 0 when the setting is not a number.
    int currentPeriod() const;
    // Moves to another period, with its status text.
    void setCurrentPeriod(int period);
    // Decimals of prices and of amounts: the settings clamped to 0..4,
    // anything that is not a whole number 0.
    int priceDecimals() const;
    int totalDecimals() const;

    // Opens the working database; on failure shows "连接数据库失败!" and
    // ends the program. On a shared network folder the books are first
    // held by their marker (another program's holding is shown and ends the
    // program) and the opened file must pass the integrity check. Returns
    // whether the connection is open.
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
