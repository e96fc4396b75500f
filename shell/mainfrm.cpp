/*
 * The program's main window: it builds the menus, toolbar, home page and status bar, and turns
 * clicks on menu items, tiles and links into RunCommand calls with a command name. The constructor
 * publishes the window through MainFrm and installs it as the opener of bills for the lists.
 * FormShow carries out the start-up work once a user has logged in, and closeEvent leads to
 * FormCloseQuery for the backup and the disconnect on leaving.
 */
#include "shell/mainfrm.h"

#include "common/billwindows.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/syslog.h"
#include "platform/env.h"
#include "platform/ui.h"
#include "shell/backup.h"
#include "shell/commands.h"
#include "shell/pictures.h"
#include "shell/upgrade.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Counts as a click only when the left button is released inside the label, so dragging off it
// cancels. The base class is called after the signal, so a slot must not delete the label.
void ClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(e);
}

namespace {
// Parallel to kTabIds and panels_: index 0 is "进货" with "JH" and the panel PnlJH. A change of
// order has to be made in all three.
const char* const kTabNames[5] = {"进货", "销售", "库存", "财务", "系统"};
const char* const kTabIds[5] = {"JH", "XS", "KC", "CW", "XT"};
} // namespace

namespace {
// The main window whose routine opens the lists' bills; cleared when it goes,
// whatever MainFrm points at by then.
const TMainFrm* billRoutineOwner = nullptr;
}

TMainFrm::TMainFrm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QString::fromUtf8(kAppTitle));
    BuildMenus();
    BuildToolBar();
    BuildHome();
    BuildStatusBar();
    setMinimumSize(kMinWidth, kMinHeight);
    resize(1280, 800);
    MainFrm = this;
    // Every list opens its bills through the main window.
    SetBillOpenRoutine([this](const QString& billId, const QString& billType, int mode) {
        OpenBill(billId, billType, mode);
    });
    billRoutineOwner = this;
}

// Clears just what still belongs to this window. If a second main window is made while the first
// lives, both pointers name the second; destroying the first then leaves them alone, and the
// second keeps opening bills.
TMainFrm::~TMainFrm()
{
    if (MainFrm == this) MainFrm = nullptr;
    if (billRoutineOwner == this) {
        billRoutineOwner = nullptr;
        SetBillOpenRoutine({});
    }
}

void TMainFrm::BuildMenus()
{
    // A std::function, because the lambda calls itself for nested submenus. It captures by
    // reference and is used within BuildMenus alone, whereas the slots below live on and so copy
    // the command name.
    std::function<void(QMenu*, const std::vector<MenuNode>&)> fill = [&](QMenu* menu,
                                                                         const std::vector<MenuNode>& items) {
        for (const MenuNode& n : items) {
            if (n.separator) {
                menu->addSeparator();
            } else if (!n.items.empty()) {
                QMenu* sub = menu->addMenu(n.caption);
                sub->setObjectName(n.caption);
                fill(sub, n.items);
            } else {
                QAction* a = menu->addAction(n.caption);
                a->setObjectName(n.caption);
                const QString name = n.caption;
                connect(a, &QAction::triggered, this, [name] { RunCommand(name); });
                // Keyed by the caption from the layout, which stays the key even after StateShown
                // gives the action another text.
                actions_.insert(name, a);
            }
        }
    };
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    for (const MenuNode& top : MainMenuLayout()) {
        QMenu* m = menuBar()->addMenu(top.caption);
        m->setObjectName(top.caption);
        fill(m, top.items);
    }
    // The pop-up menu of the tool button "期初建账".
    pm = new QMenu(this);
    pm->setObjectName(QStringLiteral("pm"));
    // Shown caption first, command second. They can differ: "期初库存商品" runs "期初库存状况".
    const std::pair<const char*, const char*> popup[] = {{"期初库存商品", "期初库存状况"},
                                                         {"期初应收应付", "期初应收应付"},
                                                         {"期初现金银行", "期初现金银行"},
                                                         {"期初财务数据", "期初财务数据"},
                                                         {"期初资产负债表", "期初资产负债表"}};
    for (const auto& [caption, command] : popup) {
        const QString cmd = QString::fromUtf8(command);
        pm->addAction(QString::fromUtf8(caption), this, [cmd] { RunCommand(cmd); });
    }
    pm->addSeparator();
    // The caption has no blank, but the command does, as in the menu layout.
    pm->addAction(QStringLiteral("开帐"), this, [] { RunCommand(QStringLiteral("开 账")); });
}

void TMainFrm::BuildToolBar()
{
    tbMainTop = addToolBar(QStringLiteral("工具栏"));
    tbMainTop->setObjectName(QStringLiteral("tbMainTop"));
    tbMainTop->setMovable(false);
    tbMainTop->setIconSize(QSize(32, 32));
    tbMainTop->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A nullptr command marks a button that the loop handles by its name, btnIni and btnExit.
    // Another such button needs its own branch, or it would run an empty command.
    const struct {
        const char* name;
        const char* caption;
        const char* command;
    } buttons[] = {
        {"btnIni", "期初建账", nullptr},           {"btnYwcg", "业务草稿", "业务草稿"},
        {"btnJylc", "经营历程", "经营历程"},       {"btnkczk", "库存状况", "库存状况表"},
        {"btnxjyh", "现金银行", "现金银行查询"},   {"btnysyf", "应收应付", "应收应付查询"},
        {"btnxstj", "销售统计", "商品销售排行榜"}, {"SpeedButton1", "进货统计", "商品进货统计"},
        {"btnExit", "退出软件", nullptr},
    };
    for (const auto& b : buttons) {
        const QString caption = QString::fromUtf8(b.caption);
        auto* tb = new QToolButton;
        tb->setObjectName(QString::fromLatin1(b.name));
        tb->setText(caption);
        tb->setIcon(QIcon(pictures::toolIcon(caption)));
        // Set on the button itself, because a QToolButton put in with addWidget does not follow
        // the toolbar's style.
        tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tb->setAutoRaise(true);
        tb->setMinimumWidth(72);
        if (qstrcmp(b.name, "btnIni") == 0) {
            // The point is in coordinates of the main window, not of the button: the menu opens at
            // the left edge, 100 pixels down.
            connect(tb, &QToolButton::clicked, this, [this] { pm->popup(mapToGlobal(QPoint(0, 100))); });
        } else if (qstrcmp(b.name, "btnExit") == 0) {
            // The button is added after this branch, so the separator lands in front of it.
            tbMainTop->addSeparator();
            connect(tb, &QToolButton::clicked, this, &QWidget::close);
        } else {
            const QString cmd = QString::fromUtf8(b.command);
            connect(tb, &QToolButton::clicked, this, [cmd] { RunCommand(cmd); });
        }
        tbMainTop->addWidget(tb);
    }
}

// Lays out one page of the home view. In rows, an arrow character becomes a picture, an empty
// string leaves its grid cell free, and other text is both the tile and the command it runs. In
// links, the first string is shown and the second is the command.
QFrame* TMainFrm::BuildPanel(const char* name, const std::vector<std::vector<const char*>>& rows,
                             const std::vector<std::pair<const char*, const char*>>& links)
{
    auto* panel = new QFrame;
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    // The rule names this one frame. QLabel is a QFrame too, so a rule for plain QFrame would put
    // border and background on the labels inside as well.
    panel->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: white; border: 1px solid #b7c7d9; border-radius: 6px; }")
            .arg(QString::fromLatin1(name)));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(40, 36, 40, 30);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < int(rows[r].size()); ++c) {
            const QString cell = QString::fromUtf8(rows[r][c]);
            // Skipping keeps the column count: in PnlJH the down arrow after four empty cells
            // stands in column 4, right under "付款单".
            if (cell.isEmpty()) continue;
            auto* l = new ClickLabel;
            l->setAlignment(Qt::AlignCenter);
            if (cell == QStringLiteral("→") || cell == QStringLiteral("↓")) {
                l->setPixmap(
                    pictures::arrow(cell == QStringLiteral("↓") ? QStringLiteral("down") : QStringLiteral("right")));
            } else {
                l->setObjectName(cell);
                l->setPixmap(pictures::commandTile(cell));
                l->setCursor(Qt::PointingHandCursor);
                l->setToolTip(cell);
                connect(l, &ClickLabel::clicked, this, [cell] { RunCommand(cell); });
            }
            grid->addWidget(l, r, c, Qt::AlignLeft | Qt::AlignTop);
        }
    }
    // The tiles use columns 0 to 4 at most; the empty column 10 takes up the spare width and keeps
    // them together at the left.
    grid->setColumnStretch(10, 1);
    v->addLayout(grid);
    v->addStretch();
    if (!links.empty()) {
        auto* box = new QGridLayout;
        box->setHorizontalSpacing(40);
        box->setVerticalSpacing(10);
        for (int i = 0; i < int(links.size()); ++i) {
            const QString text = QString::fromUtf8(links[i].first);
            auto* row = new QHBoxLayout;
            auto* b = new ClickLabel;
            b->setObjectName(QStringLiteral("bullet_") + text);
            b->setPixmap(pictures::bullet());
            b->setCursor(Qt::PointingHandCursor);
            connect(b, &ClickLabel::clicked, this, [] { RunCommand(QStringLiteral("销售单")); });
            auto* l = new ClickLabel(text);
            l->setObjectName(QStringLiteral("link_") + text);
            l->setCursor(Qt::PointingHandCursor);
            l->setStyleSheet(QStringLiteral("color: #1f5fa6; text-decoration: underline; font-size: 14px;"));
            const QString cmd = QString::fromUtf8(links[i].second);
            connect(l, &ClickLabel::clicked, this, [cmd] { RunCommand(cmd); });
            row->addWidget(b);
            row->addWidget(l);
            row->addStretch();
            // Two links to a row: numbers 0, 1 and 2 go to row 0 column 0, row 0 column 1 and row
            // 1 column 0.
            box->addLayout(row, i / 2, i % 2);
        }
        box->setColumnStretch(2, 1);
        v->addLayout(box);
    }
    return panel;
}

void TMainFrm::BuildHome()
{
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("home"));
    central->setStyleSheet(QStringLiteral("QWidget#home { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                          "stop:0 #e9f0f7, stop:1 #d5e2ef); }"));
    auto* h = new QHBoxLayout(central);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(16);
    auto* tabs = new QVBoxLayout;
    tabs->setSpacing(4);
    // A tab is a pair of labels in neighbouring places of the layout, of which one is visible at a
    // time. The plain one takes the click; the lit one needs no slot, as its panel is already
    // showing.
    for (int i = 0; i < 5; ++i) {
        const QString caption = QString::fromUtf8(kTabNames[i]);
        tabPlain_[i] = new ClickLabel;
        tabPlain_[i]->setObjectName(QStringLiteral("Img%11").arg(QLatin1String(kTabIds[i])));
        tabPlain_[i]->setPixmap(pictures::homeTab(caption, false));
        tabPlain_[i]->setCursor(Qt::PointingHandCursor);
        tabLit_[i] = new ClickLabel;
        tabLit_[i]->setObjectName(QStringLiteral("Img%12").arg(QLatin1String(kTabIds[i])));
        tabLit_[i]->setPixmap(pictures::homeTab(caption, true));
        tabLit_[i]->hide();
        const int n = i + 1;
        connect(tabPlain_[i], &ClickLabel::clicked, this, [this, n] { ShowHomePanel(n); });
        tabs->addWidget(tabPlain_[i]);
        tabs->addWidget(tabLit_[i]);
    }
    tabs->addStretch();
    h->addLayout(tabs);

    const char* const a = "→";
    const char* const d = "↓";
    panels_[0] = BuildPanel(
        "PnlJH", {{"进货单", a, "库存状况表", a, "付款单"}, {"", "", "", "", d}, {"", "", "", "", "进货退货单"}},
        {{"商品进货统计", "商品进货统计"},
         {"供货商进货统计", "供货商进货统计"},
         {"单位进退货统计", "单位进货退货统计"}});
    panels_[1] = BuildPanel(
        "PnlXS", {{"销售单", a, "库存状况表", a, "收款单"}, {"", "", "", "", d}, {"", "", "", "", "销售退货单"}},
        {{"商品销售排行榜", "商品销售排行榜"},
         {"单位销售排行榜", "客户销售排行榜"},
         {"职员销售排行榜", "职员销售排行榜"},
         {"仓库销售排行榜", "仓库销售排行榜"}});
    panels_[2] = BuildPanel("PnlKC", {{"同价调拨单", "报损单", "获赠单"}, {"变价调拨单", "报溢单", "赠送单"}},
                            {{"库存状况查询", "库存状况表"},
                             {"库存盘点", "库存盘点"},
                             {"库存状况分布表", "库存状况分布表"},
                             {"库存下限报警", "库存下限报警查询"}});
    panels_[3] = BuildPanel("PnlCW", {{"现金费用单", "一般费用单", "其它收入单"}, {"付款单", "收款单"}},
                            {{"利润表", "利润表"},
                             {"资产负债表", "资产负债表"},
                             {"往来分析", "往来分析"},
                             {"客户回款统计", "客户回款统计"}});
    panels_[4] = BuildPanel("PnlXT", {{"用户配置", "权限管理", "系统日志"}, {"数据备份", "数据恢复"}}, {});
    // The panels share one row and start hidden. ShowHomePanel shows a single one, which then gets
    // the whole width beside the tabs.
    for (QFrame* p : panels_) {
        h->addWidget(p, 1);
        p->hide();
    }
    setCentralWidget(central);
}

// Creates the three labels that StateShown writes to, so it has to run before that method is
// called.
void TMainFrm::BuildStatusBar()
{
    QStatusBar* s = statusBar();
    s->setObjectName(QStringLiteral("stb"));
    const int widths[3] = {300, 300, 160};
    for (int i = 0; i < 3; ++i) {
        stbPanels_[i] = new QLabel;
        stbPanels_[i]->setObjectName(QStringLiteral("stbPanel%1").arg(i));
        stbPanels_[i]->setAlignment(Qt::AlignCenter);
        stbPanels_[i]->setMinimumWidth(widths[i]);
        stbPanels_[i]->setFrameShape(QFrame::StyledPanel);
        s->addWidget(stbPanels_[i]);
    }
}

// Carries the window's state over to its widgets. The renamed menu entry still runs its original
// command, since its slot holds the name from the layout. An empty WindowCaption leaves the
// present title standing.
void TMainFrm::StateShown()
{
    for (int i = 0; i < 3; ++i)
        stbPanels_[i]->setText(StatusTexts[i]);
    if (QAction* a = actions_.value(QStringLiteral("经手人二销售排行榜"))) a->setText(Etype2MenuCaption);
    if (!WindowCaption.isEmpty()) setWindowTitle(WindowCaption);
}

// Panels count from 1, the arrays from 0: panel 3 shows panels_[2] and lights the tab "库存". A
// number outside 1 to 5 changes nothing.
void TMainFrm::ShowHomePanel(int panel)
{
    if (panel < 1 || panel > 5) return;
    panel_ = panel;
    for (int i = 0; i < 5; ++i) {
        const bool on = i == panel - 1;
        panels_[i]->setVisible(on);
        tabPlain_[i]->setVisible(!on);
        tabLit_[i]->setVisible(on);
    }
}

void TMainFrm::AutoBackup()
{
    RunAutoBackup();
}

// The first panel is shown even without a login; the steps that follow need a user. The automatic
// backup is called ahead of UpgradeData, so it comes before the data is changed. While the books
// are not opened, the set-up guide starts at the end.
void TMainFrm::FormShow()
{
    ShowHomePanel(1);
    if (!LoggedIn) return;
    LoadSysData();
    AutoBackup();
    LoadSysCon();
    // Compares text character by character, which orders versions correctly as long as their parts
    // have equal numbers of digits.
    if (DataVersion < QString::fromUtf8(kProgramVersion)) UpgradeData();
    if (booksNotOpened()) RunCommand(QStringLiteral("操作向导"));
}

// Returns false only when the user declines, and then nothing has been done. The backup and the
// log line come before Disconnect, as the log is written to the database.
bool TMainFrm::FormCloseQuery()
{
    if (!plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("请确认要退出软件吗？"))) return false;
    RunExitBackup();
    try {
        WriteSysLog(QStringLiteral("数据备份软件退出"));
    } catch (const plat::DbError&) {
    }
    dm->Disconnect();
    // Set before endProgram, so that a close event arriving from then on is accepted without a
    // second question or backup.
    closing_ = true;
    plat::ui::endProgram(0);
    return true;
}

// Reached from the window frame and from the toolbar's exit button alike, as that button calls
// close().
void TMainFrm::closeEvent(QCloseEvent* e)
{
    if (closing_ || FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

void TMainFrm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // Lifts just the side that is too small. The call to resize sends another resizeEvent, but by
    // then both sides meet the minimum and it stops there.
    if (width() < kMinWidth || height() < kMinHeight)
        resize(std::max(width(), kMinWidth), std::max(height(), kMinHeight));
}

// F1 is used up here; other keys go on to QMainWindow.
void TMainFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        ShowHelpTopic(QStringLiteral("软件介绍"));
        return;
    }
    QMainWindow::keyPressEvent(e);
}

// Target of the routine installed in the constructor, so bills picked in the lists pass through
// here on their way to OpenBillWindow.
void TMainFrm::OpenBill(const QString& billId, const QString& billType, int mode)
{
    OpenBillWindow(billId, billType, mode);
}
