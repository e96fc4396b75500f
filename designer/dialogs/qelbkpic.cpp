// The background picture dialog and the tips dialog.
#include "qelbkpic.h"

#include "designer/qeldesignbase.h"
#include "platform/env.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "report/cells/qelcellkinds.h"
#include "report/common/qelutils.h"
#include "report/model/qelgraphic.h"
#include "report/model/qelreport.h"
#include "report/output/qelcelldialogs.h"
#include "report/output/qellistedit.h"
#include "platform/utf8.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <cmath>

namespace {

// Plain UTF-8 pointers, so the table needs no QString until a TQelTips converts it.
struct TipText {
    const char* title;
    const char* text;
};

// clang-format off
const TipText kTips[] = {
    {R"(对单元格的微调操作)", R"(选中一个或多个单元格，按住[Shift]+[方向键]可以对单元格的宽度和高度进行细小的调节。)"},
    {R"(给报表加上背景图片)", R"(在设计器中执行菜单项："插入->插入背景图片..."可以给报表加入背景图片，背景图片有"拉伸"和"平铺"两种显示方式，也可以使用此功能清除已有的背景图片。)"},
    {R"(用键盘选择和编辑单元格)", R"(按上、下、左、右方向键可以改变当前焦点单元格，选中某个单元格后按[Enter]键可以进入编辑状态，在编辑状态按下[Esc]键可以退出编辑状态。按住[Shift+方向键]可以调整单元格的宽度和高度。)"},
    {R"(指定单元格的宽度和行高)", R"(选中一个或多个单元格，单击右键，在弹出菜单中执行"单元格操作->设置单元格宽度" 和"行->设置行高"可以指定单元格的宽度和高度。)"},
    {R"(将模板文件插入到当前页面)", R"(选取一个页面，执行菜单项:"表格->从文件装入到当前页"，可以把一个已有的模板文件(.apt)的内容插入到当前页面。注意：执行此项操作会覆盖当前页面已有的内容。)"},
    {R"(编写脚本)", R"(您可以使用脚本来实现比计算公式更复杂(灵活)的运算和控制功能，执行单元格右键菜单中的"脚本"菜单项可以给此单元格编写脚本。对于页面、自由打印对象和对话框中的控件，可以通过"对象查看器"中的相关属性来设置脚本，如果您看不到"对象查看器",请执行菜单项："工具->工具栏->对象查看器"。)"},
    {R"(设置报表样式)", R"(本工具提供了"标签"、"清单"、"主从表"、"分组"、"交叉表" 5种基本样式，您可以根据需要选择一种样式并进行设置，如果报表样式设置不正确，将无法正常生成报表,如果一个模板有多个页面，每个页面都需要设置自己的样式。新建页面默认的样式是"标签样式"，您可以执行菜单项："文件->报表样式" 更改或设置当前页面的报表样式。)"},
    {R"(分栏)", R"(本工具支持多栏报表，执行菜单项: "文件->页面属性->选项" 设置当前页面的栏数)"},
    {R"(关于"#页码"和"#总页数"变量)", R"(这两个系统变量比较特殊，使用这两个变量需要在"文件->页面属性->选项" 中选取"两遍报表"选项,否则将不能正常显示。)"},
    {R"(获取应用程序的路径信息)", R"(AppPath()函数或AppPath变量能返回当前应用程序所在的路径信息，在表达式或脚本中， 可能经常会用到此项信息。)"},
    {R"(设置数字和日期的显示格式)", R"(执行单元格右键菜单中的"单元格属性"，在"单元格属性"对话框中选择"单元格样式"为"数值"或"日期",然后在右面的"显示格式"中输入需要显示的格式，如：$0.00 或 0.## 等。对于日期，也可以使用FormatDate()函数来实现更灵活的显示格式，不过FormatDate()函数是返回一个格式字串，与"显示格式"是有本质区别的，因为设置"格式"并没有改变单元格的值。)"},
};
// clang-format on

const char* kPrompt = "在这里输入关键字进行查找";

} // namespace

// ---- Background picture

TQelBkPicEditor::TQelBkPicEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQelBkPicEditor"));
    setWindowTitle(u8("插入背景图片"));
    auto* layout = new QHBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::StyledPanel);
    // A fixed size, because a label otherwise asks for the size of its pixmap and a large picture
    // would stretch the dialog.
    Image1->setFixedSize(280, 280);
    layout->addWidget(Image1);
    auto* side = new QVBoxLayout;
    BtnLoad = plat::addButton(this, side, "BtnLoad", "装入文件...");
    BtnSave = plat::addButton(this, side, "BtnSave", "另存为...");
    BtnClear = plat::addButton(this, side, "BtnClear", "清除");
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(u8("显示方式:"), this));
    cbx1 = new QComboBox(this);
    cbx1->setObjectName(QStringLiteral("cbx1"));
    // The order of the entries is the stored value: QelEditBackground writes the index to
    // BackgroundMode, and modeChanged tests for index 2. A new entry belongs at the end.
    cbx1->addItems({u8("平铺"), u8("拉伸"), u8("指定位置")});
    modeRow->addWidget(cbx1, 1);
    side->addLayout(modeRow);
    GBPos = new QGroupBox(u8("位置"), this);
    GBPos->setObjectName(QStringLiteral("GBPos"));
    auto* pos = new QGridLayout(GBPos);
    edX = new TQELFloatEdit(GBPos);
    edX->setObjectName(QStringLiteral("edX"));
    edX->SetDigits(0);
    edY = new TQELFloatEdit(GBPos);
    edY->setObjectName(QStringLiteral("edY"));
    edY->SetDigits(0);
    pos->addWidget(new QLabel(QStringLiteral("X:"), GBPos), 0, 0);
    pos->addWidget(edX, 0, 1);
    pos->addWidget(new QLabel(QStringLiteral("Y:"), GBPos), 1, 0);
    pos->addWidget(edY, 1, 1);
    pos->addWidget(new QLabel(u8("单位: mm"), GBPos), 2, 0, 1, 2);
    side->addWidget(GBPos);
    side->addStretch();
    BtnOk = new QPushButton(u8("确定&O"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(u8("取消&C"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    side->addWidget(BtnOk);
    side->addWidget(BtnCancel);
    layout->addLayout(side);

    connect(BtnLoad, &QPushButton::clicked, this, &TQelBkPicEditor::load);
    connect(BtnSave, &QPushButton::clicked, this, &TQelBkPicEditor::saveAs);
    // Empties only the dialog's copy; the page keeps its background until the dialog is accepted.
    connect(BtnClear, &QPushButton::clicked, this, [this] {
        Picture.clear();
        showPicture();
    });
    connect(cbx1, &QComboBox::currentIndexChanged, this, &TQelBkPicEditor::modeChanged);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The combo box took index 0 when its entries were added, before the signal was connected, so
    // the position box is set by hand here.
    modeChanged();
}

void TQelBkPicEditor::SetPicture(const TQelPicture& picture)
{
    Picture = picture;
    showPicture();
}

void TQelBkPicEditor::load()
{
    if (QelAskLoadPicture(this, Picture)) showPicture();
}

void TQelBkPicEditor::saveAs()
{
    QelAskSavePicture(this, Picture);
}

void TQelBkPicEditor::showPicture()
{
    // Reset first, so that the early return for a null image also leaves Stretched() false.
    m_stretched = false;
    const QImage image = QelPictureImage(Picture);
    if (image.isNull()) {
        Image1->setPixmap(QPixmap());
        return;
    }
    // The room inside the frame, which is a little less than the label's 280 by 280.
    const QSize area = Image1->contentsRect().size();
    // One side too large is enough, and smaller pictures are never enlarged. In an area of 276 by
    // 276, a picture of 552 by 138 is shown as 276 by 69, and one of 100 by 100 as it is.
    m_stretched = image.width() > area.width() || image.height() > area.height();
    if (m_stretched)
        Image1->setPixmap(QPixmap::fromImage(image.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else
        Image1->setPixmap(QPixmap::fromImage(image));
}

void TQelBkPicEditor::modeChanged()
{
    GBPos->setEnabled(cbx1->currentIndex() == 2);
}

// Picture and cbx1 are public and may have been set without SetPicture, so each showing derives
// the position box and the preview from them again.
void TQelBkPicEditor::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    modeChanged();
    showPicture();
}

// The dialog edits a copy and the page is written only after OK, so Cancel leaves neither a change
// nor an undo step. False also when the designer shows no page.
bool QelEditBackground(TQelDesignerBase& designer)
{
    TQelReport* page = designer.Page;
    if (!page) return false;
    TQelBkPicEditor dlg(QApplication::activeWindow());
    dlg.SetPicture(page->Background);
    // A stored mode above 2 is shown as the last entry.
    dlg.cbx1->setCurrentIndex(std::min<int>(page->BackgroundMode, 2));
    // The conversion works in tenths of a millimetre and the field in whole millimetres: a result
    // of 254 is shown as 25, and on OK 25 goes back as 250.
    dlg.edX->SetValue(std::nearbyint(PixelsToMMX(page->BackgroundX) / 10));
    dlg.edY->SetValue(std::nearbyint(PixelsToMMY(page->BackgroundY) / 10));
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return false;
    // After the acceptance, so that Cancel records nothing, and before the first assignment, so
    // that the page still holds its old background when the step is recorded.
    designer.RecordUndo(u8("设置背景图片"), true);
    // A null pointer stands for no background; this is how the clear button's effect reaches the
    // page.
    page->SetBackground(dlg.Picture.isEmpty() ? nullptr : &dlg.Picture);
    // The index is -1 when nothing is selected, which would become 255 in a quint8; it is stored
    // as 0 instead.
    page->BackgroundMode = quint8(std::max(0, dlg.cbx1->currentIndex()));
    page->BackgroundX = MMToPixelsX(dlg.edX->Value() * 10);
    page->BackgroundY = MMToPixelsY(dlg.edY->Value() * 10);
    designer.RepaintObjects();
    designer.SetModified(true);
    return true;
}

// ---- Tips

TQelTips::TQelTips()
{
    // Each built-in text becomes a list of one entry; ShowTip and findFrom join the entries with
    // line breaks, so a tip may have several.
    for (const TipText& t : kTips)
        m_items.append({u8(t.title), QStringList{u8(t.text)}});
}

TQelTipForm::TQelTipForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQelTipForm"));
    setWindowTitle(u8("小技巧"));
    resize(460, 300);
    auto* layout = new QVBoxLayout(this);
    TitleLabel = new QLabel(this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont f = TitleLabel->font();
    f.setBold(true);
    TitleLabel->setFont(f);
    layout->addWidget(TitleLabel);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    layout->addWidget(Memo, 1);
    auto* search = new QHBoxLayout;
    EdFind = new QLineEdit(this);
    EdFind->setObjectName(QStringLiteral("EdFind"));
    // The filter lets the field show its prompt while it is empty and out of focus.
    EdFind->installEventFilter(this);
    search->addWidget(EdFind, 1);
    BtnFind = plat::addButton(this, search, "BtnFind", "重新查找");
    BtnFindNext = new QToolButton(this);
    BtnFindNext->setObjectName(QStringLiteral("BtnFindNext"));
    BtnFindNext->setText(QStringLiteral("->"));
    BtnFindNext->setToolTip(u8("继续查找下一个"));
    search->addWidget(BtnFindNext);
    layout->addLayout(search);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnPrior = plat::addButton(this, buttons, "BtnPrior", "上一条");
    BtnNext = plat::addButton(this, buttons, "BtnNext", "下一条");
    BtnClose = plat::addButton(this, buttons, "BtnClose", "关闭");
    layout->addLayout(buttons);

    connect(BtnPrior, &QPushButton::clicked, this, [this] { ShowTip(m_index - 1); });
    connect(BtnNext, &QPushButton::clicked, this, [this] { ShowTip(m_index + 1); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnFind, &QPushButton::clicked, this, &TQelTipForm::findFirst);
    connect(BtnFindNext, &QToolButton::clicked, this, &TQelTipForm::findNext);

    // The prompt is real text in the field, not a placeholder, so findFirst and the filter
    // recognise it by comparing the whole text with kPrompt.
    EdFind->setText(u8(kPrompt));
    EdFind->selectAll();
    // Comes last because ShowTip writes to the label, the memo and both paging buttons. The number
    // must lie within 0 to Count() - 1, or no tip is shown.
    ShowTip(plat::env::randomBelow(m_tips.Count()));
}

void TQelTipForm::ShowTip(int index)
{
    // An index outside the list changes nothing, so the paging buttons can pass m_index - 1 and
    // m_index + 1 unchecked.
    if (index < 0 || index >= m_tips.Count()) return;
    // Only the shown tip moves. m_searchPos stays, so paging between two searches does not shift
    // where findNext goes on.
    m_index = index;
    const TQelTipItem& tip = m_tips.Items(index);
    TitleLabel->setText(tip.Title);
    Memo->setPlainText(tip.Text.join(QLatin1Char('\n')));
    BtnNext->setEnabled(index < m_tips.Count() - 1);
    BtnPrior->setEnabled(index > 0);
}

bool TQelTipForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == EdFind) {
        // Cleared only while it still holds the prompt, so a typed keyword survives the return of
        // the focus.
        if (e->type() == QEvent::FocusIn && EdFind->text() == u8(kPrompt)) {
            EdFind->clear();
        } else if (e->type() == QEvent::FocusOut && EdFind->text().isEmpty()) {
            EdFind->setText(u8(kPrompt));
            EdFind->selectAll();
        }
    }
    // The event is passed on, not consumed, so the line edit still does its own focus handling.
    return QDialog::eventFilter(o, e);
}

// Looks strictly behind pos and does not wrap round, so -1 covers the whole list and a hit is not
// found twice. Returns -1 when no later tip matches.
int TQelTipForm::findFrom(int pos) const
{
    // Keyword and tips are both put in upper case, which makes the search ignore case.
    const QString key = m_keyword.toUpper();
    for (int i = pos + 1; i < m_tips.Count(); ++i) {
        const TQelTipItem& tip = m_tips.Items(i);
        if ((tip.Title.toUpper() + tip.Text.join(QLatin1Char('\n')).toUpper()).contains(key)) return i;
    }
    return -1;
}

void TQelTipForm::findFirst()
{
    // A field left empty has its prompt put back when it loses the focus, so this also catches an
    // empty field once the click has moved the focus.
    if (EdFind->text() == u8(kPrompt)) {
        MsgWarning(u8("请输入要查找的关键字!"));
        return;
    }
    // Kept apart from the field, so findNext goes on with the word last searched for even if the
    // field has been edited since.
    m_keyword = EdFind->text();
    m_searchPos = findFrom(-1);
    if (m_searchPos >= 0)
        ShowTip(m_searchPos);
    else
        MsgInfo(u8("查找完成，没有找到相应的信息。"));
}

void TQelTipForm::findNext()
{
    if (m_keyword.isEmpty()) return;
    // After a miss the position stays at -1 and is not searched from again, since findFrom(-1)
    // would start over at the first tip. With hits at 1 and 4, findFirst shows 1, the next call
    // shows 4, and the calls after it give the message until findFirst runs again.
    if (m_searchPos >= 0) m_searchPos = findFrom(m_searchPos);
    if (m_searchPos >= 0)
        ShowTip(m_searchPos);
    else
        MsgInfo(u8("查找关键字[") + m_keyword + u8("]完成。"));
}
