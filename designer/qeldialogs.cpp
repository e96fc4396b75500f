// The designer's small dialogs.
#include "qeldialogs.h"

#include "platform/ui.h"
#include "report/common/qelutils.h"
#include "report/model/qelreport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// "确定" and "取消" at the right, the first the default button.
QHBoxLayout* okCancel(QDialog* dlg, QPushButton*& ok, QPushButton*& cancel, const QString& okText,
                      const QString& cancelText)
{
    // The row has no parent yet: the caller must add it to a layout, which then owns it. The
    // buttons belong to the dialog, and the two reference parameters hand them to the caller's
    // members.
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(okText, dlg);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    cancel = new QPushButton(cancelText, dlg);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    row->addWidget(ok);
    row->addWidget(cancel);
    // QDialog::accept is virtual, so a click runs the override in dialogs that have one, such as
    // TDlgPgRename and TDlgPgNew, and their checks come before closing.
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    return row;
}

QSpinBox* upDown(QWidget* parent, const QString& name, int min, int max, int value)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    // The range must be set before the value, since a new spin box runs from 0 to 99 and setValue
    // cuts a number to the range in force.
    box->setRange(min, max);
    box->setValue(value);
    box->setWrapping(false);
    box->setGroupSeparatorShown(false);
    return box;
}

// The "名称:" row with its line edit, named "Ed".
QHBoxLayout* nameRow(QDialog* dlg, QLineEdit*& ed)
{
    auto* row = new QHBoxLayout;
    ed = new QLineEdit(dlg);
    ed->setObjectName(QStringLiteral("Ed"));
    row->addWidget(new QLabel(QString::fromUtf8("名称:"), dlg));
    row->addWidget(ed, 1);
    return row;
}

// A blank name is refused with a note and the caret back in the field.
bool refuseBlankName(QLineEdit* ed)
{
    // Trimming serves the test only: "  " is refused, while " a " passes and keeps its spaces.
    if (!ed->text().trimmed().isEmpty()) return false;
    MsgInfo(QString::fromUtf8("请输入名称!"));
    ed->setFocus();
    // True means refused, and the calling accept() must then return without closing the dialog.
    return true;
}

} // namespace

// ---- New table

TfrmQELNewTable::TfrmQELNewTable(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmQELNewTable"));
    setWindowTitle(QString::fromUtf8("请输入表格的行列数目"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The lower limit of 1 means that Rows() and Cols() never give an empty table.
    RowsEd = upDown(this, QStringLiteral("RowsEd"), 1, 99999, 6);
    ColsEd = upDown(this, QStringLiteral("ColsEd"), 1, 99999, 6);
    grid->addWidget(new QLabel(QString::fromUtf8("行："), this), 0, 0);
    grid->addWidget(RowsEd, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("列："), this), 1, 0);
    grid->addWidget(ColsEd, 1, 1);
    layout->addLayout(grid);
    layout->addLayout(okCancel(this, OkBtn, CancelBtn, QString::fromUtf8("确定"), QString::fromUtf8("取消")));
}

int TfrmQELNewTable::Rows() const
{
    return RowsEd->value();
}

int TfrmQELNewTable::Cols() const
{
    return ColsEd->value();
}

// ---- Split

TQelVSplitForm::TQelVSplitForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQelVSplitForm"));
    setWindowTitle(QString::fromUtf8("横向拆分单元格"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QString::fromUtf8("拆分个数"), this);
    auto* inner = new QHBoxLayout(group);
    // This range is what limits a split chosen by hand to between 1 and 20 parts; the menu
    // commands pass the value on unchecked.
    SlitCount = upDown(group, QStringLiteral("SlitCount"), 1, 20, 2);
    inner->addWidget(SlitCount);
    layout->addWidget(group);
    layout->addLayout(okCancel(this, OkBtn, CancelBtn, QString::fromUtf8("确定"), QString::fromUtf8("取消")));
}

// ---- Row heights and cell widths

TQELSetLinesHForm::TQELSetLinesHForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELSetLinesHForm"));
    setWindowTitle(QString::fromUtf8("设置行高"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    Label1 = new QLabel(QString::fromUtf8("行高:     "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    LineHUD = upDown(this, QStringLiteral("LineHUD"), 1, 10000, 10);
    row->addWidget(Label1);
    row->addWidget(LineHUD, 1);
    layout->addLayout(row);
    auto* group = new QGroupBox(QString::fromUtf8("单位"), this);
    group->setObjectName(QStringLiteral("RG1"));
    auto* inner = new QHBoxLayout(group);
    RBPixels = new QRadioButton(QString::fromUtf8("像素"), group);
    RBPixels->setObjectName(QStringLiteral("RBPixels"));
    RBMM = new QRadioButton(QString::fromUtf8("0.1毫米"), group);
    RBMM->setObjectName(QStringLiteral("RBMM"));
    RG1 = new QButtonGroup(this);
    // The ids 0 for pixels and 1 for tenths of a millimetre are the values that unitChanged and
    // GetPixels test for.
    RG1->addButton(RBPixels, 0);
    RG1->addButton(RBMM, 1);
    // Checked before the signal is connected, so this first choice does not start a conversion.
    RBPixels->setChecked(true);
    inner->addWidget(RBPixels);
    inner->addWidget(RBMM);
    layout->addWidget(group);
    layout->addLayout(okCancel(this, OkBtn, CancelBtn, QString::fromUtf8("确定"), QString::fromUtf8("取消")));
    // Each switch reports twice, once for the button going off and once for the one going on; only
    // the latter names the new unit.
    connect(RG1, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) unitChanged(id);
    });
}

void TQELSetLinesHForm::Setup(const QString& caption, const QString& label, int value, bool vertical)
{
    setWindowTitle(caption);
    Label1->setText(label);
    // The value is taken as pixels, so this belongs before the dialog is shown, while the pixel
    // unit is still chosen. Numbers outside 1 to 10000 are moved to the nearer limit.
    LineHUD->setValue(value);
    Vertical = vertical;
}

void TQELSetLinesHForm::unitChanged(int unit)
{
    // Without this test a repeated report of the same unit would convert the number a second time.
    if (unit == m_unit) return;
    m_unit = unit;
    const int pos = LineHUD->value();
    // The shown number is converted in place, so the size stays about the same when the unit
    // changes. Millimetre tenths are rounded to the nearest whole number, with halves going to the
    // even one under the default rounding mode: 12.5 becomes 12. Switching to and fro can
    // therefore shift the value a little.
    if (unit == 1)
        LineHUD->setValue(int(std::nearbyint(Vertical ? PixelsToMMY(pos) : PixelsToMMX(pos))));
    else
        LineHUD->setValue(Vertical ? MMToPixelsY(pos) : MMToPixelsX(pos));
}

int TQELSetLinesHForm::GetPixels() const
{
    const int pos = LineHUD->value();
    int pixels = pos;
    // The number is in the unit chosen at the moment, so only unit 1 needs converting; callers get
    // pixels in either case.
    if (RG1->checkedId() == 1) pixels = Vertical ? MMToPixelsY(pos) : MMToPixelsX(pos);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    // A size beyond two thirds of the screen width is replaced by 50, not cut to the limit, and
    // this holds for heights as well. On a screen 1920 wide 1280 is kept and 1281 gives 50;
    // without a screen the assumed 1024 puts the limit between 682 and 683.
    if (pixels <= 0 || pixels > screenWidth / 1.5) pixels = 50;
    return pixels;
}

// ---- Page names

TDlgPgRename::TDlgPgRename(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDlgPgRename"));
    setWindowTitle(QString::fromUtf8("更改页面名称"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow(this, Ed));
    layout->addLayout(okCancel(this, OkBtn, CancelBtn, QString::fromUtf8("确定&O"), QString::fromUtf8("取消&C")));
}

void TDlgPgRename::accept()
{
    // Returning without QDialog::accept() keeps the dialog open for another try.
    if (refuseBlankName(Ed)) return;
    QDialog::accept();
}

TDlgPgNew::TDlgPgNew(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDlgPgNew"));
    setWindowTitle(QString::fromUtf8("新建页面"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow(this, Ed));
    auto* group = new QGroupBox(QString::fromUtf8("从属页面"), this);
    auto* inner = new QVBoxLayout(group);
    LBPgs = new QListWidget(group);
    LBPgs->setObjectName(QStringLiteral("LBPgs"));
    inner->addWidget(LBPgs);
    layout->addWidget(group, 1);
    layout->addLayout(okCancel(this, OkBtn, CancelBtn, QString::fromUtf8("确定&O"), QString::fromUtf8("取消&C")));
}

bool TDlgPgNew::Execute(QList<TQelReport*>& pages, int currentIndex, QString& name)
{
    m_pages = &pages;
    LBPgs->clear();
    QStringList names;
    // This is a row of the list box, not a page index, because skipped pages shift the count: with
    // a report, a dialog and a report page, current index 2 gives row 1. If the current page is
    // not listed, row 0 stays chosen.
    int selected = 0;
    for (int i = 0; i < pages.size(); ++i) {
        const TQelReport* page = pages.at(i);
        if (page->Type != ptReport) continue;
        if (i == currentIndex) selected = int(names.size());
        names << page->PageName;
    }
    LBPgs->addItems(names);
    if (!names.isEmpty()) LBPgs->setCurrentRow(selected);
    Ed->clear();
    // The first unused number is proposed: with 子表1 and 子表3 listed it is 子表2.
    for (int n = 1; n <= 10000; ++n) {
        const QString proposal = QString::fromUtf8("子表") + QString::number(n);
        if (!names.contains(proposal)) {
            Ed->setText(proposal);
            break;
        }
    }
    // The proposal is selected so that typing replaces it.
    Ed->selectAll();
    if (plat::ui::execModal(this) != QDialog::Accepted) return false;

    TQelReport* parent = pages.isEmpty() ? nullptr : pages.first();
    const QString chosen = LBPgs->currentItem() ? LBPgs->currentItem()->text() : QString();
    // Rows and page indexes can differ, so the parent is found again by its name; the first page
    // of that name is taken. Without a match the first page remains the parent.
    for (TQelReport* page : std::as_const(pages))
        if (page->PageName == chosen) {
            parent = page;
            break;
        }
    if (!parent) return false;
    // The page is created only after OK, so a cancelled dialog leaves both the report and the list
    // untouched.
    auto* page = new TQelPage;
    page->PageName = Ed->text();
    parent->AddPage(page);
    // The caller's list is extended here as well, so the caller must not append the page again.
    pages.append(page);
    name = Ed->text();
    return true;
}

void TDlgPgNew::accept()
{
    if (refuseBlankName(Ed)) return;
    const QString name = Ed->text();
    // Case is ignored, so "Sub" clashes with "sub". The comparison covers the pages in the list
    // box, which Execute filled with report pages only.
    for (int i = 0; i < LBPgs->count(); ++i)
        if (LBPgs->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            MsgWarning(QString::fromUtf8("名称不能与已有的页面重复!"));
            Ed->setFocus();
            return;
        }
    // A list can have a current item that is not selected, so both are tested; Execute later reads
    // the current item as the parent.
    if (!LBPgs->currentItem() || !LBPgs->currentItem()->isSelected()) {
        MsgWarning(QString::fromUtf8("请选择新页面所从属的页面!"));
        return;
    }
    QDialog::accept();
}

// ---- The page host window

TQelPageForm::TQelPageForm(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("TQelPageForm"));
    // The filter sits on the application because key presses go to the focused child control
    // first; this way the window sees them before the child does.
    qApp->installEventFilter(this);
}

TQelPageForm::~TQelPageForm()
{
    // Done in the destructor's body, while the members still exist, so no event reaches OnKeyDown
    // after it is gone.
    qApp->removeEventFilter(this);
}

bool TQelPageForm::eventFilter(QObject* o, QEvent* e)
{
    // The type test is what makes the cast below valid, since the application's filter also gets
    // events for objects that are not widgets.
    if (e->type() == QEvent::KeyPress && OnKeyDown && o->isWidgetType()) {
        auto* w = static_cast<QWidget*>(o);
        // Keys of other windows pass by untouched. True from the handler swallows the key; after
        // false it goes on to the control, and if no control accepts it, it climbs to the parent
        // widgets and the handler can be called again for the same press.
        if (w->window() == this && OnKeyDown(static_cast<QKeyEvent*>(e))) return true;
    }
    return QWidget::eventFilter(o, e);
}

void TQelPageForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (OnResize) OnResize();
}

void TQelPageForm::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    // A move is reported through OnResize too, so its handler must cope with an unchanged size.
    if (OnResize) OnResize();
}

void TQelPageForm::closeEvent(QCloseEvent* e)
{
    // The handler can refuse by returning false, and the window then stays open; without a handler
    // it closes.
    if (OnClose && !OnClose()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

// ---- About

Tfrm_About::Tfrm_About(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_About"));
    setWindowTitle(QString::fromUtf8("版本信息"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QHBoxLayout(this);
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 70, 140), 2));
        p.setBrush(QColor(230, 240, 250));
        p.drawRect(8, 4, 44, 56);
        // This draws five lines, at y 16, 24, 32, 40 and 48, all inside the rectangle that runs
        // from 4 to 60.
        for (int y = 16; y <= 48; y += 8)
            p.drawLine(14, y, 46, y);
    }
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(pm);
    layout->addWidget(picture, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    auto* title = new QLabel(QString::fromUtf8("Zelquin软件打印设计器"), this);
    title->setObjectName(QStringLiteral("TitleLabel"));
    // The title starts from the label's own font, so it follows the application's font and is just
    // bold and two points larger: 9 becomes 11.
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    title->setFont(f);
    auto* version = new QLabel(QString::fromUtf8("版本: V 2.0"), this);
    version->setObjectName(QStringLiteral("VersionLabel"));
    right->addWidget(title);
    right->addWidget(version);
    right->addWidget(new QLabel(QString::fromUtf8("报表模板设计与打印"), this));
    right->addWidget(new QLabel(QString::fromUtf8("Zelquin软件 版权所有"), this));
    auto* row = new QHBoxLayout;
    row->addStretch();
    OkBtn = new QPushButton(QString::fromUtf8("确定"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    row->addWidget(OkBtn);
    right->addLayout(row);
    layout->addLayout(right);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
}
