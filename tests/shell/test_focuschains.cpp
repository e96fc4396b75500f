// Focus and keys over every window a menu command opens, and the dialogs it
// opens first, each shown at the clerk's screen size and driven by real key
// events: from the focus at opening, the Tab chain round the window and the
// Enter chain, each compared with what the window's description states. In
// every window each Tab moves on (a grid without lines to fill is left by
// one), no picker's speed button takes a Tab stop, and a button or check
// box Enter lands on shows its focus frame as after Tab. A window that
// departs fails by its name.
#include "../support/fixture.h"
#include "app/startup.h"
#include "bills/common/billframe.h"
#include "common/billwindows.h"
#include "common/commands.h"
#include "common/registry.h"
#include "masterdata/selectfrm.h"
#include "platform/stringgrid.h"
#include "menuleaves.h"
#include "shell/commands.h"
#include "shell/mainfrm.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOption>
#include <QTest>
#include <QTextEdit>
#include <map>
#include <set>

namespace {

const bool clerkScreen = UseClerkScreen();

bool isButton(const QWidget* w)
{
    return qobject_cast<const QPushButton*>(w);
}

// Speed buttons that keep their Tab stop: 商品备注查询's search takes no
// Enter in its field, so Tab onto the button is its only key.
const std::set<QString> kSpeedButtonStops = {"btnSbBtype"};

// The field that stands for a focused widget: a cell editor for its grid,
// the text part of a date for the date.
QWidget* stopOf(QWidget* w, QWidget* window)
{
    QWidget* stop = w;
    for (QWidget* p = w ? w->parentWidget() : nullptr; p && p != window; p = p->parentWidget()) {
        if (qobject_cast<QAbstractItemView*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p))
            stop = p;
        if (p->focusProxy() && p->isAncestorOf(p->focusProxy())) stop = p;
    }
    return stop;
}

// A speed button beside a field: a button captioned "...".
bool isSpeedButton(const QWidget* w)
{
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    return b && (b->text() == QLatin1String("...") || b->text() == QStringLiteral("…"));
}

// The focus frame as the style sees it: focused, in a window showing the
// keyboard's focus.
bool focusDrawn(const QWidget* w)
{
    QStyleOption opt;
    opt.initFrom(w);
    return (opt.state & QStyle::State_HasFocus) && (opt.state & QStyle::State_KeyboardFocusChange);
}

QString nameOf(const QWidget* w)
{
    if (!w) return QStringLiteral("(none)");
    if (!w->objectName().isEmpty()) return w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return QString::fromLatin1(w->metaObject()->className()) + ":" + b->text();
    return QString::fromLatin1(w->metaObject()->className());
}

QWidget* focused(QDialog* d)
{
    QWidget* f = QApplication::focusWidget();
    return f && f->window() == d ? stopOf(f, d) : nullptr;
}

// Every field a user can reach in the window as it shows.
std::vector<QWidget*> fieldsOf(QDialog* d)
{
    std::vector<QWidget*> out;
    for (QWidget* w : d->findChildren<QWidget*>()) {
        if (w->window() != d || !w->isVisibleTo(d) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (isButton(w) || stopOf(w, d) != w) continue;
        out.push_back(w);
    }
    return out;
}

// Tab as a clerk presses it. In a bill window plain Tab, its grids leave by
// one Tab from an empty line; elsewhere a grid taking typing in its cells
// and a text box taking Tab as text are left with Ctrl+Tab.
void tabOn(QWidget* focus, bool back)
{
    QWidget* window = focus->window();
    QWidget* stop = stopOf(focus, window);
    bool ctrl = false;
    if (!qobject_cast<TBillFrame*>(window))
        if (auto* g = qobject_cast<plat::StringGrid*>(stop)) ctrl = g->isEditable();
    if (auto* t = qobject_cast<QPlainTextEdit*>(stop)) ctrl = !t->tabChangesFocus();
    if (auto* t = qobject_cast<QTextEdit*>(stop)) ctrl = !t->tabChangesFocus();
    Qt::KeyboardModifiers m = back ? Qt::ShiftModifier : Qt::NoModifier;
    if (ctrl) m |= Qt::ControlModifier;
    QTest::keyClick(focus, Qt::Key_Tab, m);
}

struct Seen {
    QString focus;      // at opening
    int gridRow = -2;   // the current row when a grid has the focus at opening
    int firstRow = -2;  // that grid's first body row
    QStringList tab;    // from the opening focus: each stop of Tab, round to it again
    QStringList missed; // fields Tab never reached
    QStringList stays;  // stops a Tab left the focus on
    QStringList speed;  // speed buttons in the chain
    bool hasFields = false;
    bool trapped = false; // Tab never came round
    QStringList back;     // Shift+Tab from the opening focus, as many steps
    std::vector<bool> buttons; // which stops of tab are buttons
};

// The condition dialogs that come before a window: confirmed, so it opens.
const std::set<QString> kConditionDialogs = {
    "TDateSelectFrm",        "TQueryConditionFrm",        "TLongQueryConditionFrm", "TMoveQueryConditionFrm",
    "TJXCQueryConditionFrm", "TBalanceQueryConditionFrm", "TBillConfitionFrm",      "TSaleSearchdateFrm",
};

// Buttons that open a further dialog, pressed once the window was seen: the
// catalogue editors and the receivable and payable ledger's choice.
const std::map<QString, QStringList> kButtonsToPress = {
    {"TPtypeListFrm", {"btnNew"}}, {"TBtypeListFrm", {"btnNew"}},    {"TEtypeListFrm", {"btnNew"}},
    {"TKtypeListFrm", {"btnNew"}}, {"TAtypeListFrm", {"btnNew"}},    {"TBtypeArApFrm", {"btnmodify"}},
};

// ---- what the descriptions state

// The focus at opening; elsewhere the first field.
const std::map<QString, QString> kOpeningFocus = {
    {"TDateSelectFrm", "DtpBeginDate"},  {"TJXCQueryConditionFrm", "edtKtype"},
    {"TCheckBeginFrm", "EdtKtype"},      {"TQryBillCommentFrm", "edt1"},
    {"TBuybillFrm", "EdtBtype"},         {"TAdPriceBillFrm", "EdtKtype"},
    {"TMoveSamebillFrm", "EdtOutKtype"}, {"TPayBillFrm", "EdtBtype"},
    {"TARAPSelectFrm", "RbAr"},          {"TSelectFrm", "sg"},
    {"TBillListFrm", "sg"},              {"TBillDrfListFrm", "sg"},
    {"TPtypeEditFrm", "EdtFullname"},    {"TBtypeEditFrm", "EdtFullname"},
    {"TEtypeEditFrm", "EdtFullname"},    {"TktypeEditFrm", "EdtFullname"},
    {"TAtypeEditFrm", "EdtFullname"},
};

// The catalogue editors' fields in their Enter order.
const char* const kGoodsFields = "EdtFullname EdtUsercode EdtStandard EdtUnit1 Edttype EdtArea EdtSaleprice1 "
                                 "EdtSaleprice2 EdtSaleprice3 EdtSalePrice4 EdtDownprice EdtComment";
const char* const kPartnerFields =
    "EdtFullname EdtUsercode EdtAddress EdtPerson EdtTel1 EdtTel2 EdtPostcode EdtFax EdtComment";
const char* const kEmployeeFields =
    "EdtFullname EdtUsercode CobSex DtpBirthday EdtAddress EdtTel EdtHomeTel EdtDepartment MemComment";

QString cat(std::initializer_list<const char*> parts)
{
    QStringList out;
    for (const char* p : parts)
        out << QString::fromUtf8(p);
    return out.join(' ');
}

// Tab from the opening focus round the window: the Enter order through the
// fields, then the buttons.
const std::map<QString, QString> kTabChains = {
    {"TPtypeEditFrm", cat({kGoodsFields, "chb BtnSave BtnExit"})},
    {"TBtypeEditFrm", cat({kPartnerFields, "chb BtnSave BtnExit"})},
    {"TEtypeEditFrm", cat({kEmployeeFields, "BtnSave BtnExit"})},
    {"TktypeEditFrm", "EdtFullname EdtUsercode MemComment BtnSave BtnExit"},
    {"TAtypeEditFrm", "EdtFullname EdtUsercode MemComment BtnSave BtnExit"},
    {"TDateSelectFrm", "DtpBeginDate DtpEndDate CbxRem BtnOK BtnClose"},
    {"TBillConfitionFrm", "DtpBeginDate DtpEndDate CbxRem EdtBtype EdtEtype EdtEtype2 EdtKtype CbbBillType "
                          "EdtBillCode EdtSummary EdtComment BtnOK BtnClose"},
    {"TJXCQueryConditionFrm", "edtKtype DtpBegin DtpEnd ChkRemember BtnOk BtnCancel"},
    // The code and the date follow 附加说明 where the settings let them be
    // changed; the delivered settings lock them.
    {"TBuybillFrm", "EdtBtype EdtEtype edtktype EdtEtype2 EdtSummary EdtComment sg EdtBank EdtPayMoney "
                    "BtnAuditing BtnSaveDft BtnPrint btn1"},
};

// Enter pressed again and again from the opening focus: the focus after
// each press; "OK" when the window closed accepted; "(stays)" when Enter left
// the focus where it was; a grid ends the walk. A button is pressed once.
const std::map<QString, QString> kEnterChains = {
    {"TDateSelectFrm", "DtpBeginDate DtpEndDate BtnOK OK"},
    {"TQueryConditionFrm", "edtEtype edtEtype2 edtKtype edtPtype DtpBegin DtpEnd ChkRemember BtnOk OK"},
    {"TLongQueryConditionFrm",
     "edtBtype edtEtype edtEtype2 edtKtype ChkBuy ChkBuyBack DtpBegin DtpEnd ChkRemember BtnOk OK"},
    {"TMoveQueryConditionFrm", "edtKtype edtKtype2 edtEtype edtEtype2 DtpBegin DtpEnd ChkRemember BtnOk OK"},
    {"TJXCQueryConditionFrm", "edtKtype DtpBegin DtpEnd ChkRemember BtnOk OK"},
    {"TBalanceQueryConditionFrm", "DtpBegin DtpEnd ChkRemember edtBtype edtEtype edtEtype2 BtnOk OK"},
    {"TBillConfitionFrm", "DtpBeginDate DtpEndDate CbxRem EdtBtype EdtEtype EdtEtype2 EdtKtype CbbBillType "
                          "EdtBillCode EdtSummary EdtComment BtnOK OK"},
    // The editors end on 保存, which refuses the empty name and hands the
    // focus back to it; the employee and account editors end in 备注.
    {"TPtypeEditFrm", cat({kGoodsFields, "BtnSave EdtFullname"})},
    {"TBtypeEditFrm", cat({kPartnerFields, "BtnSave EdtFullname"})},
    {"TEtypeEditFrm", cat({kEmployeeFields, "(stays)"})},
    {"TktypeEditFrm", "EdtFullname EdtUsercode MemComment BtnSave EdtFullname"},
    {"TAtypeEditFrm", "EdtFullname EdtUsercode MemComment (stays)"},
    // Each picker field opens the picker, a pick moves on; 附加说明 leads to the grid.
    {"TBuybillFrm", "EdtBtype EdtEtype edtktype EdtEtype2 EdtSummary EdtComment sg"},
};

class FocusChains : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        auto* w = new TMainFrm;
        state.reset(w);
        db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
        db().exec("update monthproc set begindate='2024-01-01', enddate='2024-12-31' where period=1");
        tree("b_ptype", "00001", "G1", "钢笔");
        tree("b_ktype", "00001", "K1", "总仓");
        tree("b_btype", "00001", "B1", "华联");
        tree("b_employee", "00001", "E1", "张三");
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001','00001',5,2,10)");
        w->LoadSysData();
        w->LoadSysCon();
        w->LoggedIn = true;
        w->IsAdmin = true;
        w->CurrentUserId = "00001";
        w->CurrentUserName = "张三";
        RegisterWindowsAndCommands(w);
        SelectFrm = new TSelectFrm;
        hooks.anyWindow = [this](QDialog* d) { return visit(d); };
    }
    void TearDown() override
    {
        hooks.anyWindow = nullptr;
        delete SelectFrm;
        SelectFrm = nullptr;
        CommandTable::instance().reset();
        ClearBillWindows();
        ProgramFixture::TearDown();
    }
    void tree(const char* table, const char* id, const char* code, const char* name)
    {
        db().exec(QStringLiteral("insert into %1(typeid, parid, sonsum, soncount, usercode, fullname) "
                                 "values(?, '00000', 0, 0, ?, ?)")
                      .arg(QLatin1String(table)),
                  {id, code, name});
        db().exec(QStringLiteral("update %1 set sonsum=sonsum+1, soncount=soncount+1 where typeid='00000'")
                      .arg(QLatin1String(table)));
    }

    // Shows the window as its opener would, records its focus and Tab
    // chain, walks its Enter chain where one is stated, and closes it (a
    // condition dialog confirmed, so its window opens).
    int visit(QDialog* d)
    {
        const QString name = d->objectName();
        if (name == QLatin1String("TSelectFrm")) return pick(d);
        if (depth_ > 3 || name == QLatin1String("TFormExitFrm")) {
            if (!seen_.count(name)) seen_[name] = record(d);
            d->hide();
            return QDialog::Rejected;
        }
        ++depth_;
        const bool first = !seen_.count(name);
        if (first) seen_[name] = record(d);
        int result = QDialog::Rejected;
        if (first && kEnterChains.count(name)) {
            enter_[name] = enterWalk(d);
            result = d->result();
        }
        if (d->isVisible() && kConditionDialogs.count(name)) {
            showActive(d);
            for (auto* b : d->findChildren<QPushButton*>())
                if (b->text().startsWith(QStringLiteral("确定"))) {
                    b->click();
                    break;
                }
            result = d->result();
        }
        if (first && d->isVisible())
            if (const auto it = kButtonsToPress.find(name); it != kButtonsToPress.end())
                for (const QString& button : it->second)
                    if (auto* b = d->findChild<QPushButton*>(button); b && b->isEnabled()) b->click();
        d->hide();
        --depth_;
        return result;
    }

    // The picker, as a clerk ends it: Tab onto "取消&X" and Enter, which
    // acts on the current row.
    int pick(QDialog* d)
    {
        auto* f = static_cast<TSelectFrm*>(d);
        if (!seen_.count(f->objectName())) seen_[f->objectName()] = record(d);
        showActive(d);
        for (int i = 0; i < 8 && QApplication::focusWidget() != f->BtnCancel; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), f->BtnCancel);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        const int result = d->isVisible() ? QDialog::Rejected : d->result();
        pickerAnswers_ << (result == QDialog::Accepted ? f->sg->cell(2, f->sg->currentRow()) : QStringLiteral("-"));
        d->hide();
        return result;
    }

    static void showActive(QDialog* d)
    {
        d->show();
        QApplication::setActiveWindow(d);
        (void)QTest::qWaitForWindowActive(d);
        QApplication::processEvents();
    }

    Seen record(QDialog* d)
    {
        Seen s;
        showActive(d);
        QWidget* first = focused(d);
        s.focus = nameOf(first);
        if (!first) return s;
        if (auto* g = qobject_cast<plat::StringGrid*>(first); g && g->rowCount() > g->fixedRows()) {
            s.gridRow = g->currentRow();
            s.firstRow = g->fixedRows();
        }
        const std::vector<QWidget*> fields = fieldsOf(d);
        s.hasFields = !fields.empty();
        std::set<QWidget*> reached{first};
        s.tab << nameOf(first);
        s.buttons.push_back(isButton(first));
        const int limit = int(fields.size()) * 3 + 30;
        int steps = 0;
        for (; steps < limit; ++steps) {
            QWidget* f = QApplication::focusWidget();
            if (!f || f->window() != d) break;
            tabOn(f, false);
            QWidget* now = focused(d);
            // A window of one stop comes round to it; elsewhere Tab moves on.
            if (now == stopOf(f, d) && s.tab.size() > 1) s.stays << nameOf(now);
            if (isSpeedButton(now) && !kSpeedButtonStops.count(nameOf(now))) s.speed << nameOf(now);
            if (now == first) break;
            s.tab << nameOf(now);
            s.buttons.push_back(isButton(now));
            reached.insert(now);
        }
        s.trapped = steps == limit;
        for (QWidget* w : fields)
            if (!reached.count(w)) s.missed << nameOf(w);
        // Shift+Tab walks back the same way.
        first->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 0; i < s.tab.size() && !s.trapped; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (!f || f->window() != d) break;
            tabOn(f, true);
            s.back << nameOf(focused(d));
        }
        first->setFocus(Qt::OtherFocusReason);
        return s;
    }

    QStringList enterWalk(QDialog* d)
    {
        showActive(d);
        QStringList walk;
        if (const auto it = seen_.find(d->objectName()); it != seen_.end())
            for (QWidget* w : d->findChildren<QWidget*>())
                if (nameOf(w) == it->second.focus) w->setFocus(Qt::OtherFocusReason);
        // As a window no key has touched yet: Enter alone must show the focus.
        d->setAttribute(Qt::WA_KeyboardFocusChange, false);
        for (int i = 0; i < 30 && d->isVisible(); ++i) {
            QWidget* f = focused(d);
            if (!f) {
                walk << QStringLiteral("(focus left)");
                break;
            }
            if (i == 0) walk << nameOf(f);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QApplication::processEvents();
            if (!d->isVisible()) break;
            QWidget* now = focused(d);
            if (now == f && !isButton(f)) {
                walk << QStringLiteral("(stays)");
                break;
            }
            walk << nameOf(now);
            if (qobject_cast<QAbstractButton*>(now) && !focusDrawn(now))
                undrawn_[d->objectName()] << nameOf(now);
            if (isButton(f) || qobject_cast<plat::StringGrid*>(now)) break;
        }
        if (!d->isVisible()) walk << (d->result() == QDialog::Accepted ? QStringLiteral("OK") : QStringLiteral("closed"));
        return walk;
    }

    int depth_ = 0;
    std::map<QString, Seen> seen_;
    std::map<QString, QStringList> enter_;
    std::map<QString, QStringList> undrawn_; // buttons Enter reached without a focus frame
    QStringList pickerAnswers_;
};

// Commands that open no window of the program's own (a file dialog, a
// question, another program, the end).
const std::set<QString> kNoWindow = {"退出系统", "计算器", "在线帮助", "最新升级", "数据备份", "数据恢复", "数据压缩修复"};

TEST_F(FocusChains, EveryWindowKeepsTheFocusTabAndEnterItsDescriptionStates)
{
    QStringList commands;
    menuLeaves(MainMenuLayout(), commands);
    std::map<QString, QString> openedBy;
    for (const QString& c : commands) {
        if (kNoWindow.count(c)) continue;
        const MenuCommand* m = CommandTable::instance().find(c);
        if (!m || !m->open) continue;
        hooks.messages.clear();
        RunCommand(c);
        for (const auto& [name, s] : seen_)
            if (!openedBy.count(name)) openedBy[name] = c;
    }
    (void)hooks.verify();
    hooks.unexpected.clear();

    ASSERT_GT(seen_.size(), 60u);
    for (const auto& [name, chain] : kTabChains)
        EXPECT_TRUE(seen_.count(name)) << name.toStdString() << " never opened";
    for (const auto& [name, s] : seen_) {
        SCOPED_TRACE((name + " (" + openedBy[name] + ")").toStdString());
        if (s.hasFields) {
            EXPECT_FALSE(s.focus.startsWith(QLatin1String("QPushButton")) || s.focus.startsWith(QLatin1String("Btn")) ||
                         s.focus.startsWith(QLatin1String("btn")) || s.focus.startsWith(QLatin1String("BBtn")))
                << "opens on a button: " << s.focus.toStdString();
        }
        if (const auto it = kOpeningFocus.find(name); it != kOpeningFocus.end()) {
            EXPECT_EQ(s.focus, it->second);
        }
        // A grid that takes the focus opens on its first row.
        if (s.gridRow != -2) {
            EXPECT_EQ(s.gridRow, s.firstRow) << "the grid " << s.focus.toStdString() << " opens off its first row";
        }
        EXPECT_FALSE(s.trapped) << "Tab never comes round: " << s.tab.join(' ').toStdString();
        EXPECT_TRUE(s.missed.isEmpty()) << "Tab never reaches " << s.missed.join(' ').toStdString();
        EXPECT_TRUE(s.stays.isEmpty()) << "Tab stays on " << s.stays.join(' ').toStdString();
        EXPECT_TRUE(s.speed.isEmpty()) << "speed buttons take Tab stops: " << s.speed.join(' ').toStdString();
        // Round the chain, the buttons stand in one run after the fields.
        int runs = 0;
        const size_t n = s.buttons.size();
        for (size_t i = 0; i < n; ++i)
            if (s.buttons[i] && !s.buttons[(i + 1) % n]) ++runs;
        EXPECT_FALSE(runs > 1 || (n && s.buttons[0] && s.hasFields)) << "a field after a button: "
                                                                      << s.tab.join(' ').toStdString();
        if (const auto it = kTabChains.find(name); it != kTabChains.end()) {
            EXPECT_EQ(s.tab.join(' '), it->second);
        }
        if (!s.trapped && s.tab.size() > 1) {
            QStringList reversed;
            for (qsizetype i = s.tab.size() - 1; i >= 1; --i)
                reversed << s.tab[i];
            reversed << s.tab[0];
            EXPECT_EQ(s.back.join(' '), reversed.join(' '));
        }
    }
    for (const auto& [name, chain] : kEnterChains) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(enter_.count(name)) << "never opened";
        EXPECT_EQ(enter_[name].join(' '), chain);
        EXPECT_TRUE(undrawn_[name].isEmpty()) << "Enter reaches without a focus frame: "
                                              << undrawn_[name].join(' ').toStdString();
    }
    // Every pick ended with Enter on "取消&X" took the current row.
    ASSERT_FALSE(pickerAnswers_.isEmpty());
    EXPECT_FALSE(pickerAnswers_.contains(QStringLiteral("-"))) << pickerAnswers_.join(' ').toStdString();
}

} // namespace
