#pragma once
// The frame every bill window is built on: the three modes, the header
// pickers, the save frame (one transaction, the edited draft replaced, the
// new id read inside), the save, post, close and print flows, the window's
// keys and the grid's column widths. A window adds its header fields, its
// grid and the checks and rows of its bill type.

#include "common/billtypes.h"
#include "common/billwindows.h"
#include "common/printrequest.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class BillWriter;
struct TPickedRecord;

namespace plat {
class StringGrid;
struct Field;
} // namespace plat

// What the frame needs to know of a bill type.
struct BillFrameDesc {
    QString billType;    // "11"
    QString prefix;      // "JH"
    QString window;      // object name, "TBuybillFrm"
    QString caption;     // "进货单"
    QString title;       // "  进货单  "
    QString helpTopic;   // "进货管理\进货单"
    QString printKey;    // "BuyBill"
    QString widthKey;    // "buybill"
    QString partnerCard; // "Ap", "Ar" or "" for the print front end
    bool booksCheckBeforePost = true;
};

// The frame of a bill type: code, prefix, window name and caption come from
// the bill-type table, the rest (UTF-8) from the caller.
BillFrameDesc BillFrameOf(TBillType type, const char* title, const char* helpTopic, const char* printKey,
                          const char* widthKey, const char* partnerCard = "", bool booksCheckBeforePost = true);
// The table of the lines of the frame's bill type.
QString DetailTableOf(const BillFrameDesc& frame);

// Runs a main window command by name ("商品信息", "单位信息"); installed by the shell.
void SetBillCommandRunner(std::function<bool(const QString&)> run);
// Runs it; false when none is installed or it refused.
bool RunBillCommand(const QString& name);

// A header field whose tree code only its picker sets.
struct HeaderPick {
    QLineEdit* edit = nullptr;
    QToolButton* button = nullptr; // may be null
    QString caption;
    QString kind;                 // picker kind
    QString* id = nullptr;        // the picked id it sets
    QWidget* next = nullptr;      // focus after a pick
    bool filterFromText = true;   // the field's text is the picker's filter
    bool doubleClick = true;      // a double-click in the field opens it
    bool enterOpens = true;       // Enter in the field opens it
    bool cancelKeeps = false;     // a cancelled pick keeps field and id
    // After the field was set, with the pick (empty after a cancel).
    std::function<void(const TPickedRecord&)> picked;
};

class TBillFrame : public QDialog {
    Q_OBJECT

public:
    enum class SaveResult { Saved, Failed, Refused };

    TBillFrame(BillFrameDesc desc, QWidget* parent = nullptr);
    ~TBillFrame() override;

    const BillFrameDesc& Desc() const { return desc_; }

    // Set by the opener.
    TBillFormMode BillMode = bfmNew;
    QString BillId;
    int RedWord = 0;

    // Picked ids of the header.
    QString BtypeId, EtypeId, Etype2Id, KtypeId, Ktype2Id, AtypeId;

    QWidget* Panel1 = nullptr;
    QLabel* RzLabel1 = nullptr;
    QLineEdit* EdtBillcode = nullptr;
    QLineEdit* billdate = nullptr;
    plat::StringGrid* sg = nullptr;
    QMenu* pm1 = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* BtnAuditing = nullptr; // "审核过账[F6]"
    QPushButton* BtnSaveDft = nullptr;  // "存入草稿[F7]"
    QPushButton* BtnPrint = nullptr;    // "打印(&P)"
    QPushButton* btn1 = nullptr;        // "退出(&X)"

    // Header and footer controls both moulds build; a type that lacks one
    // leaves it null.
    QLineEdit* EdtBtype = nullptr;
    QLineEdit* EdtEtype = nullptr;
    QLineEdit* EdtEtype2 = nullptr;
    QLineEdit* EdtSummary = nullptr;
    QLineEdit* EdtComment = nullptr;
    QLineEdit* EdtBank = nullptr;
    QLineEdit* EdtPayMoney = nullptr;
    QToolButton* SbBtype = nullptr;
    QToolButton* SbEtype = nullptr;
    QToolButton* SbEtype2 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QLabel* Label13 = nullptr; // balance caption
    QLabel* lblAp = nullptr;
    QLabel* lbletype2 = nullptr;
    QLabel* totalsum = nullptr; // OutTotalSum on the production bill
    QAction* N1 = nullptr;      // "删除此行"

    // The road: ResetBill, then NewBill, LoadBill or ViewBill by mode. Runs
    // once when the window is first shown; tests call it directly.
    void FormShow();
    virtual void ResetBill();
    virtual void NewBill();
    // False when the bill does not exist (the window then closes).
    virtual bool LoadBill() = 0;
    virtual void ViewBill();
    virtual void CalcTotals() = 0;
    // Recomputes the totals, then checks; stops at the first fault.
    bool ValidateBill();
    SaveResult SaveBill();

    // The buttons; each true when its action succeeded.
    bool BtnSaveDftClick();
    bool BtnAuditingClick();
    void BtnPrintClick();
    // Closing through the close query; true when the window closed.
    bool TryClose();
    virtual bool FormCloseQuery();
    bool IsClosed() const { return closed_; }
    // Window keys (F6, F7, F1, Esc); true when handled.
    bool FormKeyDown(int key);

    // The picker of a header field (button, double-click or Enter).
    void OpenPicker(QLineEdit* field);
    // Name of the widget last given the focus by the window.
    QString FocusName;
    // The proposed code, stepped on while any bill uses it.
    QString NewBillCode();
    // The order Tab walks the window: the type's header fields, code and
    // date, its grids and footer fields, then the buttons.
    std::vector<QWidget*> TabChain() const;

protected:
    // Checks before the duplicate-code test (header fields, money fields).
    virtual bool ValidateFields() = 0;
    // Checks after it (lines, totals).
    virtual bool ValidateLines() = 0;
    // Questions a save needs answered, asked before its transaction; false
    // stops the save.
    virtual bool PrepareSave() { return true; }
    // Inside the save's transaction: the detail rows of the bill through
    // the writer; returns the bill's detail count.
    virtual int WriteLines(BillWriter& w) = 0;
    // The billindex columns of the type (billcode, billdate and detailcount
    // are the frame's; billid, billtype, ifcheck, bille and period the writer's).
    virtual QList<plat::Field> HeaderFields() = 0;
    // After the save's commit, before any message or print.
    virtual void Saved() { }
    // Stores the grid widths on closing.
    virtual void SaveWidths();
    // After a successful save or post of a new bill.
    virtual void PrepareNextBill();
    virtual void FillPrintJob(PrintRequest& job) = 0;
    // Controls of the header the frame locks in view mode and frees in new mode.
    virtual void SetEditable(bool editable, bool red);
    // The header fields before code and date, in the type's tab order.
    virtual std::vector<QWidget*> headerTabs() const = 0;
    // The grids and footer fields after the date.
    virtual std::vector<QWidget*> bodyTabs() const = 0;
    // The buttons at the end of the chain.
    virtual std::vector<QWidget*> buttonTabs() const;

    void addPicker(const HeaderPick& p);
    HeaderPick* pickerOf(QLineEdit* field);
    QLineEdit* makeEdit(const char* name);
    QToolButton* makeSpeedButton(const char* name);
    QLabel* makeLabel(const QString& text, const char* name = nullptr);
    // A header field with its picker button (if any) on its right.
    static QHBoxLayout* withButton(QLineEdit* e, QToolButton* b);
    // The key a grid's handler reads: Shift+Tab as Backtab, so only a plain
    // Tab moves forward.
    static int tabOrKey(const QKeyEvent* e);
    void focusOn(QWidget* w);
    // Widens the window so that a whole line of each grid shows, as far as
    // the screen allows, and keeps it on the screen; never narrows it. Once
    // the window was shown it keeps its size and this does nothing.
    void widenToWholeLine(const std::vector<plat::StringGrid*>& grids);
    // Whether the window was shown and so keeps its size.
    bool keepsSize() const { return sizeKept_; }
    bool codeUsed(const QString& code, bool excludeOwn);
    void closeNow(int result);

    // Layout slots: the header rows inside Panel1, the footer rows above
    // the buttons and the row that holds the buttons.
    QGridLayout* headerGrid = nullptr;
    QHBoxLayout* footerRow1 = nullptr;
    QHBoxLayout* footerRow2 = nullptr;

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    // A date typed as "20261211" or "2026-12-11" becomes "2026-12-11".
    void takeTypedDate();
    // The checks and the save of both buttons; false (after saying so) when
    // the bill was not saved.
    bool validateAndSave(const QString& failCaption);
    // Prints when the setting says so, then closes a draft or starts the next bill.
    void afterSaved();

    BillFrameDesc desc_;
    std::vector<HeaderPick> pickers_;
    std::vector<QLineEdit*> edits_;
    bool shown_ = false;
    bool sizeKept_ = false; // shown: what fills the window leaves its size
    bool closed_ = false;
    bool closing_ = false;
};

// Runs a window action inside the error boundary.
void BillAction(const std::function<void()>& action);
