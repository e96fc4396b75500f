// Focus and keys over every window a menu command opens, and the dialogs it
// opens first: where the focus opens, that Tab reaches every field before
// any button and leaves no grid trapped, and the stated Enter chains.
#include "../support/fixture.h"
#include "app/startup.h"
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

QString nameOf(const QWidget* w)
{
    if (!w) return QStringLiteral("(none)");
    if (!w->objectName().isEmpty()) return w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return QString::fromLatin1(w->metaObject()->className()) + ":" + b->text();
    return QString::fromLatin1(w->metaObject()->className());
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

// Where Tab leads: a grid taking typing in its cells and a text box taking
// Tab as text are left with Ctrl+Tab.
void tabOn(QWidget* focus, bool back)
{
    QWidget* grid = stopOf(focus, focus->window());
    bool ctrl = false;
    if (auto* g = qobject_cast<plat::StringGrid*>(grid)) ctrl = g->isEditable();
    if (auto* t = qobject_cast<QPlainTextEdit*>(grid)) ctrl = !t->tabChangesFocus();
    if (auto* t = qobject_cast<QTextEdit*>(grid)) ctrl = !t->tabChangesFocus();
    Qt::KeyboardModifiers m = back ? Qt::ShiftModifier : Qt::NoModifier;
    if (ctrl) m |= Qt::ControlModifier;
    QTest::keyClick(focus, Qt::Key_Tab, m);
}

struct Seen {
    QString focus;       // at opening
    QStringList chain;   // Tab from there round to it
    QStringList missed;  // fields Tab never reached
    QStringList late;    // the chain, when a field follows a button inside it
    bool hasFields = false;
    bool trapped = false; // Tab never came round
    QStringList back;    // Shift+Tab from the opening focus, as many steps
};

// The condition dialogs that come before a window: confirmed, so it opens.
const std::set<QString> kConditionDialogs = {
    "TDateSelectFrm",         "TQueryConditionFrm",     "TLongQueryConditionFrm", "TMoveQueryConditionFrm",
    "TJXCQueryConditionFrm",  "TBalanceQueryConditionFrm", "TBillConfitionFrm",   "TSaleSearchdateFrm",
};

// Buttons that open a further dialog, pressed once the window was seen: the
// catalogue editors and the receivable and payable ledger's choice.
const std::map<QString, QStringList> kButtonsToPress = {
    {"TPtypeListFrm", {"btnNew"}}, {"TBtypeListFrm", {"btnNew"}},    {"TEtypeListFrm", {"btnNew"}},
    {"TKtypeListFrm", {"btnNew"}}, {"TBtypeArApFrm", {"btnmodify"}},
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
    // chain, walks its Enter chain when it is a condition dialog, and
    // closes it (a condition dialog confirmed, so its window opens).
    int visit(QDialog* d)
    {
        const QString name = d->objectName();
        if (depth_ > 3 || name == QLatin1String("TSelectFrm") || name == QLatin1String("TFormExitFrm")) {
            if (!seen_.count(name)) seen_[name] = record(d);
            d->hide();
            return QDialog::Rejected;
        }
        ++depth_;
        if (!seen_.count(name)) {
            seen_[name] = record(d);
            if (const auto it = kButtonsToPress.find(name); it != kButtonsToPress.end())
                for (const QString& button : it->second)
                    if (auto* b = d->findChild<QPushButton*>(button); b && b->isEnabled()) b->click();
        } else {
            showActive(d);
        }
        int result = QDialog::Rejected;
        if (kConditionDialogs.count(name)) {
            if (!enter_.count(name)) {
                enter_[name] = enterWalk(d);
                showActive(d); // Enter closed it: shown again for the window it opens
            }
            for (auto* b : d->findChildren<QPushButton*>())
                if (b->text().startsWith(QStringLiteral("确定"))) {
                    b->click();
                    break;
                }
            result = d->result();
        }
        d->hide();
        --depth_;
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
        QWidget* start = QApplication::focusWidget();
        s.focus = nameOf(stopOf(start, d));
        if (!start || start->window() != d) return s;
        const std::vector<QWidget*> fields = fieldsOf(d);
        s.hasFields = !fields.empty();
        QWidget* first = stopOf(start, d);
        std::set<QWidget*> reached{first};
        std::vector<bool> kinds{isButton(first)};
        const int limit = int(fields.size()) * 3 + 30;
        int steps = 0;
        for (; steps < limit; ++steps) {
            QWidget* f = QApplication::focusWidget();
            if (!f || f->window() != d) break;
            tabOn(f, false);
            QWidget* now = stopOf(QApplication::focusWidget(), d);
            if (now == first) break;
            s.chain << nameOf(now);
            reached.insert(now);
            kinds.push_back(isButton(now));
        }
        // Round the chain, the buttons stand in one run after the fields.
        int runs = 0;
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] && !kinds[(i + 1) % kinds.size()]) ++runs;
        if (runs > 1 || (kinds[0] && s.hasFields)) s.late = s.chain;
        s.trapped = steps == limit;
        for (QWidget* w : fields)
            if (!reached.count(w)) s.missed << nameOf(w);
        // Shift+Tab walks back the same way.
        first->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 0; i < s.chain.size() + 1 && !s.trapped; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (!f || f->window() != d) break;
            tabOn(f, true);
            s.back << nameOf(stopOf(QApplication::focusWidget(), d));
        }
        first->setFocus(Qt::TabFocusReason);
        return s;
    }

    // Enter pressed where the focus is, again and again from the opening
    // focus: the fields it passes until the dialog closes (or 20 presses).
    QStringList enterWalk(QDialog* d)
    {
        QStringList walk;
        for (int i = 0; i < 20 && d->isVisible(); ++i) {
            QWidget* f = QApplication::focusWidget();
            if (!f || f->window() != d) {
                walk << QStringLiteral("(focus left)");
                break;
            }
            walk << nameOf(stopOf(f, d));
            QTest::keyClick(f, Qt::Key_Return);
        }
        if (!d->isVisible()) walk << (d->result() == QDialog::Accepted ? QStringLiteral("OK") : QStringLiteral("closed"));
        return walk;
    }

    int depth_ = 0;
    std::map<QString, Seen> seen_;
    std::map<QString, QStringList> enter_;
};

// Commands that open no window of the program's own (a file dialog, a
// question, another program, the end).
const std::set<QString> kNoWindow = {"退出系统", "计算器", "在线帮助", "最新升级", "数据备份", "数据恢复", "数据压缩修复"};

TEST_F(FocusChains, EveryWindowOpensOnAFieldAndTabReachesEveryFieldBeforeTheButtons)
{
    QStringList commands;
    menuLeaves(MainMenuLayout(), commands);
    std::map<QString, QString> openedBy;
    for (const QString& c : commands) {
        if (kNoWindow.count(c)) continue;
        const MenuCommand* m = CommandTable::instance().find(c);
        if (!m || !m->open) continue;
        const size_t before = seen_.size();
        hooks.messages.clear();
        RunCommand(c);
        for (const auto& [name, s] : seen_)
            if (!openedBy.count(name)) openedBy[name] = c;
        (void)before;
    }
    (void)hooks.verify();
    hooks.unexpected.clear();

    // Where the Parts state the focus at opening; elsewhere the first field.
    const std::map<QString, QString> statedFocus = {
        {"TDateSelectFrm", "DtpBeginDate"}, {"TJXCQueryConditionFrm", "edtKtype"},
        {"TCheckBeginFrm", "EdtKtype"},     {"TQryBillCommentFrm", "edt1"},
        {"TBuybillFrm", "EdtBtype"},        {"TAdPriceBillFrm", "EdtKtype"},
        {"TMoveSamebillFrm", "EdtOutKtype"}, {"TPayBillFrm", "EdtBtype"},
        {"TARAPSelectFrm", "RbAr"},         {"TSelectFrm", "sg"},
    };
    ASSERT_GT(seen_.size(), 60u);
    for (const char* reached : {"TktypeEditFrm", "TPtypeEditFrm", "TARAPSelectFrm", "TSelectFrm"})
        EXPECT_TRUE(seen_.count(QString::fromLatin1(reached))) << reached;
    for (const auto& [name, s] : seen_) {
        SCOPED_TRACE((name + " (" + openedBy[name] + ")").toStdString());
        if (s.hasFields) {
            EXPECT_FALSE(s.focus.startsWith(QLatin1String("QPushButton")) || s.focus.startsWith(QLatin1String("Btn")) ||
                     s.focus.startsWith(QLatin1String("btn")) || s.focus.startsWith(QLatin1String("BBtn")))
            << "opens on a button: " << s.focus.toStdString();
        }
        if (const auto it = statedFocus.find(name); it != statedFocus.end()) {
            EXPECT_EQ(s.focus, it->second);
        }
        EXPECT_FALSE(s.trapped) << "Tab never comes round: " << s.chain.join(' ').toStdString();
        EXPECT_TRUE(s.missed.isEmpty()) << "Tab never reaches " << s.missed.join(' ').toStdString();
        EXPECT_TRUE(s.late.isEmpty()) << "a field after a button: " << s.focus.toStdString() << " "
                                      << s.late.join(' ').toStdString();
        if (!s.trapped && !s.chain.isEmpty()) {
            QStringList reversed;
            for (qsizetype i = s.chain.size() - 1; i >= 0; --i)
                reversed << s.chain[i];
            reversed << s.focus;
            EXPECT_EQ(s.back.join(' '), reversed.join(' '));
        }
    }

    // The Enter chains: each field hands on to the next, and Enter in the
    // last one presses OK.
    const std::map<QString, QString> enterChains = {
        {"TDateSelectFrm", "DtpBeginDate DtpEndDate BtnOK OK"},
        {"TQueryConditionFrm", "edtEtype edtEtype2 edtKtype edtPtype DtpBegin DtpEnd ChkRemember OK"},
        {"TLongQueryConditionFrm", "edtBtype edtEtype edtEtype2 edtKtype ChkBuy ChkBuyBack DtpBegin DtpEnd ChkRemember OK"},
        {"TMoveQueryConditionFrm", "edtKtype edtKtype2 edtEtype edtEtype2 DtpBegin DtpEnd ChkRemember OK"},
        {"TBalanceQueryConditionFrm", "DtpBegin DtpEnd ChkRemember edtBtype edtEtype edtEtype2 OK"},
        {"TBillConfitionFrm", "DtpBeginDate DtpEndDate CbxRem EdtBtype EdtEtype EdtEtype2 EdtKtype CbbBillType "
                              "EdtBillCode EdtSummary EdtComment OK"},
    };
    for (const auto& [name, chain] : enterChains) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(enter_.count(name));
        EXPECT_EQ(enter_[name].join(' '), chain);
    }
}

} // namespace
