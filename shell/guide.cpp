/*
 * Holds three dialogs: a guided walk through the set-up steps that precede the opening of the
 * books, a version box and a month calendar. The guide is driven by the table kSteps: the
 * constructor turns its rows into tree items that carry their row index, and stepOf turns an item
 * back into its row. The tree's current item is the sole record of where the user stands, so the
 * buttons move that item and ShowStep then refreshes the texts from it.
 */
#include "shell/guide.h"

#include "common/colwidths.h"
#include "common/commands.h"
#include "common/mainstate.h"
#include "platform/env.h"

#include <QCalendarWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

struct Step {
    const char* name;
    int level;         // 0 top, 1 child of the step above
    const char* title; // nullptr: the labels keep the previous texts
    const char* hint;
    // Can differ from the step's name: "期初库存商品" runs "期初库存状况". With nullptr the button "进入" does
    // nothing on that step.
    const char* command; // menu command run by "进入"
    const char* text;    // explanation
};

// The order of the rows is the order in which the next and previous buttons walk. The first row
// must be of level 0, since a child needs a parent item already made. The names "开账" and "完成" are
// compared in NextClick, so renaming these rows means changing that method too.
const Step kSteps[] = {
    {"开始", 0, "欢迎使用操作向导", "下一步进行用户配置", nullptr,
     "操作向导带您完成开账前的准备工作：用户配置、基本信息、期初建账、用户权限、数据检查和开账。\n"
     "[上一步]、[下一步]：在各个步骤之间移动；\n[进入]：打开当前步骤对应的功能窗口；\n"
     "[帮助]：查看软件介绍；\n[退出]：关闭操作向导。"},
    {"用户配置", 0, "现在我们进行用户配置", "下一步进行基本信息的录入", "用户配置",
     "用户配置分为两页：“系统配置”页填写公司名称、电话、地址等资料以及单价、金额的小数位数、单据行数等设置；"
     "“录账配置”页设置录入和过账时的各项开关，例如是否允许负库存、是否记录系统日志。"},
    {"基本信息", 0, "现在我们进行基本信息的录入", "下一步进行商品信息的录入", nullptr,
     "基本信息包括商品、往来单位、职员、仓库、费用类型、收入类型、固定资产和银行账户，"
     "录入单据之前请先把它们建立起来。"},
    {"商品信息", 1, "现在我们进行商品信息的录入", "下一步进行单位信息的录入", "商品信息",
     "商品信息包括编号、全名、型号、规格、产地、基本单位和预设售价。编号和全名不能同时重复。"},
    {"单位信息", 1, "现在我们进行单位信息的录入", "下一步进行职员信息的录入", "单位信息",
     "往来单位即供货商和客户，包括编号、全名、地址、联系人、电话、传真和邮编。"},
    {"职员信息", 1, "现在我们进行职员信息的录入", "下一步进行仓库信息的录入", "职员信息",
     "职员信息包括编号、姓名、性别、生日、地址、电话和部门。操作员也是职员。"},
    {"仓库信息", 1, "现在我们进行仓库信息的录入", "下一步进行费用类型的录入", "仓库信息",
     "仓库信息包括仓库的编号和全名，商品的库存按仓库分别记录。"},
    {"费用类型", 1, "现在我们进行费用类型的录入", "下一步进收入类型的录入", "费用类型",
     "费用类型用于费用单据。系统预设了三种费用类型：优惠、折旧费、调账亏损。"},
    {"收入类型", 1, "现在我们进行收入类型的录入", "下一步进行固定资产的录入", "收入类型",
     "收入类型用于其它收入单，记录销售以外的各项收入。"},
    {"固定资产", 1, "现在我们进行固定资产的录入", "下一步进行银行账户的录入", "固定资产",
     "固定资产用于固定资产的购置、变卖和折旧单据。"},
    {"银行账户", 1, "现在我们进行银行账户的录入", "下一步进行期初建账的处理", "银行账户",
     "银行账户用于收付款和内部转款。系统预设的账户不能删除，也不能分类。"},
    {"期初建账", 0, "现在进行期初建账的工作", "下一步进行期初库存商品的录入", nullptr,
     "期初建账录入开账时的库存商品、应收应付、现金银行和其他财务数据，期初资产负债表只用于检查。"},
    {"期初库存商品", 1, "现在我们进行期初库存商品的录入", "下一步进行期初应收应付的录入", "期初库存状况",
     "按仓库录入每种商品的期初数量、单价和金额。"},
    {"期初应收应付", 1, "现在我们进行期初应收应付的录入", "下一步进行期初现金银行的录入", "期初应收应付",
     "录入每个往来单位的期初余额：一个单位的期初余额要么是应收款，要么是应付款。"},
    {"期初现金银行", 1, "现在我们进行期初现金银行的录入", "下一步进行期初财务数据的录入", "期初现金银行",
     "录入现金和各个银行账户的期初余额。"},
    {"期初财务数据", 1, "现在我们进行期初财务数据的录入", "下一步进行数据检查", "期初财务数据",
     "录入固定资产、待摊费用等其他科目的期初余额。"},
    {"用户权限", 0, nullptr, nullptr, "权限管理", nullptr},
    {"数据检查", 0, "数据检查", "下一步进行开账", nullptr,
     "开账之前请检查：期初库存、应收应付和各科目的期初余额是否正确，期初资产负债表是否平衡。"},
    {"开账", 0, "终于开账了", "下一步就可以进行正常的业务录入了", "开 账",
     "开账以后，期初数据将不能再修改，请确认无误后再开账。"},
    {"完成", 0, "现在可以正常的录入以业务单据了", "", nullptr,
     "恭喜您完成了开账前的全部准备工作，现在可以开始录入业务单据了。"},
};

// Gives nullptr for no item or an index outside the table, which ShowStep and GoClick take as
// nothing to do.
const Step* stepOf(QTreeWidgetItem* it)
{
    const int i = it ? it->data(0, Qt::UserRole).toInt() : -1;
    return (i >= 0 && i < int(std::size(kSteps))) ? &kSteps[i] : nullptr;
}

} // namespace

TGuideFrm::TGuideFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TGuideFrm"));
    setWindowTitle(QStringLiteral("操作向导"));
    trv = new QTreeWidget;
    trv->setObjectName(QStringLiteral("trv"));
    trv->header()->hide();
    trv->setMinimumWidth(180);
    QTreeWidgetItem* parentItem = nullptr;
    // Children hang below the latest row of level 0: rows 3 to 10, "商品信息" to "银行账户", come under
    // row 2, "基本信息". Row 11 is of level 0 again and becomes the parent of rows 12 to 15.
    for (int i = 0; i < int(std::size(kSteps)); ++i) {
        QTreeWidgetItem* it = kSteps[i].level == 0 ? new QTreeWidgetItem(trv) : new QTreeWidgetItem(parentItem);
        it->setText(0, QString::fromUtf8(kSteps[i].name));
        it->setData(0, Qt::UserRole, i);
        if (kSteps[i].level == 0) parentItem = it;
        // A flat list beside the tree, so that next and previous cross from the last child to the
        // next top step by adding or subtracting one. The tree owns the items; order_ just points
        // at them.
        order_ << it;
    }
    trv->expandAll();

    Rlbl = new QLabel;
    Rlbl->setObjectName(QStringLiteral("Rlbl"));
    Rlbl->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1f5fa6;"));
    Rlbl1 = new QLabel;
    Rlbl1->setObjectName(QStringLiteral("Rlbl1"));
    Rlbl1->setStyleSheet(QStringLiteral("font-size: 14px;"));
    Rlbl2 = new QLabel;
    Rlbl2->setObjectName(QStringLiteral("Rlbl2"));
    Rlbl2->setStyleSheet(QStringLiteral("color: #6a4a00;"));
    mmo1 = new QPlainTextEdit;
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setReadOnly(true);

    btnUp = new QPushButton(QStringLiteral("上一步&U"));
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnDown = new QPushButton(QStringLiteral("下一步&N"));
    btnDown->setObjectName(QStringLiteral("btnDown"));
    BtnGo = new QPushButton(QStringLiteral("进入&G"));
    BtnGo->setObjectName(QStringLiteral("BtnGo"));
    XPButton1 = new QPushButton(QStringLiteral("帮助&H"));
    XPButton1->setObjectName(QStringLiteral("XPButton1"));
    btnClose = new QPushButton(QStringLiteral("关闭&X"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // In a QDialog push buttons are auto-default, and Enter would then press one of them. Switched
    // off, Enter in the tree does not move a step or close the guide.
    for (QPushButton* b : {btnUp, btnDown, BtnGo, XPButton1, btnClose})
        b->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(Rlbl);
    right->addWidget(Rlbl1);
    right->addWidget(mmo1, 1);
    right->addWidget(Rlbl2);
    auto* top = new QHBoxLayout;
    top->addWidget(trv);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnUp, btnDown, BtnGo, XPButton1, btnClose})
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top, 1);
    v->addLayout(buttons);
    resize(680, 440);

    connect(btnDown, &QPushButton::clicked, this, &TGuideFrm::NextClick);
    connect(btnUp, &QPushButton::clicked, this, &TGuideFrm::PrevClick);
    connect(BtnGo, &QPushButton::clicked, this, &TGuideFrm::GoClick);
    connect(XPButton1, &QPushButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("软件介绍")); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // itemClicked reports mouse clicks, not changes made by setCurrentItem. That is why the
    // constructor, NextClick and PrevClick call ShowStep themselves.
    connect(trv, &QTreeWidget::itemClicked, this, [this] { ShowStep(); });

    trv->setCurrentItem(order_.first());
    ShowStep();
}

// The step is identified by its visible name, read from column 0 of the current item; empty when
// no item is current.
QString TGuideFrm::CurrentStep() const
{
    return trv->currentItem() ? trv->currentItem()->text(0) : QString();
}

// The heading follows the step in each case, while title, hint and explanation change together or
// not at all. On "用户权限", whose title is nullptr, those three keep the texts of the step shown
// before.
void TGuideFrm::ShowStep()
{
    const Step* s = stepOf(trv->currentItem());
    if (!s) return;
    Rlbl->setText(QString::fromUtf8(s->name));
    if (s->title) {
        Rlbl1->setText(QString::fromUtf8(s->title));
        Rlbl2->setText(QString::fromUtf8(s->hint));
        mmo1->setPlainText(QString::fromUtf8(s->text));
    }
}

// Acts on the step being left. Leaving "开账" (row 18) renames the button to "完成" and moves to row
// 19; a further click there accepts the dialog.
void TGuideFrm::NextClick()
{
    const QString cur = CurrentStep();
    if (cur == QStringLiteral("开账")) btnDown->setText(QStringLiteral("完成"));
    // The step's name decides, not the button's caption, so the last step closes the guide even
    // when it was reached by a click in the tree.
    if (cur == QStringLiteral("完成")) {
        accept();
        return;
    }
    // indexOf gives -1 for an item not in the list, and the upper bound keeps i + 1 within order_.
    const int i = int(order_.indexOf(trv->currentItem()));
    if (i >= 0 && i + 1 < order_.size()) {
        trv->setCurrentItem(order_[i + 1]);
        trv->setFocus();
    }
    ShowStep();
}

// On the first step, index 0, nothing moves and just the focus returns to the tree.
void TGuideFrm::PrevClick()
{
    const int i = int(order_.indexOf(trv->currentItem()));
    if (i > 0) {
        trv->setCurrentItem(order_[i - 1]);
        ShowStep();
    }
    trv->setFocus();
}

// The guide stays on its step after the command, so the user goes on with the next button.
void TGuideFrm::GoClick()
{
    const Step* s = stepOf(trv->currentItem());
    if (s && s->command) RunCommand(QString::fromUtf8(s->command));
}

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutFrm"));
    setWindowTitle(QStringLiteral("版本信息"));
    auto* product = new QLabel(QStringLiteral("《Corvane》经典版            "));
    product->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #1f5fa6;"));
    auto* group = new QGroupBox(QStringLiteral("软件信息"));
    auto* g = new QVBoxLayout(group);
    for (const char* line :
         {"Corvane 软件工作室", "销售电话：000-00000000", "服务电话：000-00000001", "网址：www.corvane.invalid"})
        g->addWidget(new QLabel(QString::fromUtf8(line)));
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel(QStringLiteral("软件版本：     ")));
    // The same constant that the main window compares with DataVersion to decide on an upgrade of
    // the data.
    LblVersion = new QLabel(QStringLiteral("V") + QString::fromUtf8(kProgramVersion));
    LblVersion->setObjectName(QStringLiteral("LblVersion"));
    versionRow->addWidget(LblVersion);
    versionRow->addStretch();
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(product);
    v->addWidget(group);
    v->addLayout(versionRow);
    v->addLayout(buttons);
    // The width is at least 380 and the height is left to the layout: a hint of 300 by 220 becomes
    // 380 by 220. It must come after the layouts are filled, as the hint is computed from them.
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
}

// For looking only: the chosen date is not read back when the dialog closes. The start date comes
// from plat::env::today().
TCalendarFrm::TCalendarFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCalendarFrm"));
    setWindowTitle(QStringLiteral("日  历"));
    auto* cal = new QCalendarWidget;
    cal->setSelectedDate(plat::env::today());
    cal->setGridVisible(true);
    auto* v = new QVBoxLayout(this);
    v->addWidget(cal);
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(close);
    v->addLayout(h);
}
