/*
 * Builds and runs the modal dialog that sets the type, display format, alignment, font, borders
 * and fill of the selected report cells. Execute loads one cell into the controls, and OkClick
 * writes the result to the selection through ReportCtrl. Alignment, font, borders and fill are
 * written only when their Changed flag is set, while m_loading and m_fontLoaded keep the loading
 * itself from counting as an edit. The type list picks a Notebook page by object name, and that
 * page takes its values from the edited cell when it becomes current. Border edits collect in
 * Borders, which the preview draws directly.
 */
#include "qelformatform.h"

#include "qeldesignbase.h"
#include "qelpickers.h"
#include "platform/ui.h"
#include "report/cells/qelbarcode.h"
#include "report/cells/qelcellkinds.h"
#include "report/cells/qelformats.h"
#include "report/model/qelregistry.h"
#include "report/model/qeldraw.h"
#include "report/model/qelgraphic.h"
#include "report/output/qelflat.h"
#include "platform/utf8.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr TQelColor clSilver = 0xC0C0C0;
constexpr TQelColor clRed = 0x0000FF;

// The line of a border slot and of a diagonal bit in a box of size w x h.
QLine slotLine(int slot, int w, int h)
{
    // Slots run left, top, inner horizontal, inner vertical, right, bottom. Borders.Sides,
    // BorderButtons and the button names use the same order, so a change here must be made in all
    // of them. In a 24 x 24 box slot 2 runs from (5, 12) to (19, 12).
    switch (slot) {
    case 0: return {5, 5, 5, h - 5};
    case 1: return {5, 5, w - 5, 5};
    case 2: return {5, h / 2, w - 5, h / 2};
    case 3: return {w / 2, 5, w / 2, h - 5};
    case 4: return {w - 5, 5, w - 5, h - 5};
    default: return {5, h - 5, w - 5, h - 5};
    }
}

// Indexes 0 to 2 start at the top left corner and end at the opposite corner, the middle of the
// right edge and the middle of the bottom edge; 3 to 5 mirror them from the top right. The index
// also selects the bit in DiagonalBits.
QLine diagonalLine(int index, int w, int h)
{
    switch (index) {
    case 0: return {5, 5, w - 5, h - 5};
    case 1: return {5, 5, w - 5, h / 2};
    case 2: return {5, 5, w / 2, h - 5};
    case 3: return {w - 5, 5, 5, h - 5};
    case 4: return {w - 5, 5, 5, h / 2};
    default: return {w - 5, 5, w / 2, h - 5};
    }
}

// Borrows the drawing object from QelDraw for one line. Its Canvas is set back to null at the end
// because the painter is a local of the caller and would leave a dangling pointer. A width of 0 is
// drawn as 1.
void drawStyledLine(QPainter& p, QLine line, quint8 style, int width, TQelColor color)
{
    TQELDraw& d = QelDraw();
    d.Canvas = &p;
    d.SetLineStyle(style);
    d.GetPen().setColor(QelToQColor(color));
    d.GetPen().setWidth(std::max(1, width));
    d.MoveTo(line.x1(), line.y1());
    d.LineTo(line.x2(), line.y2());
    d.Canvas = nullptr;
}

// The glyph of a line button: a grey frame with the button's line in black.
QIcon lineGlyph(QLine line)
{
    // The pixmap has the same 24 x 24 size that buildBorderTab passes to slotLine and
    // diagonalLine, so the line is drawn without scaling.
    QPixmap pm(24, 24);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QColor(192, 192, 192));
    p.drawRect(3, 3, 17, 17);
    p.drawLine(3, 12, 20, 12);
    p.drawLine(12, 3, 12, 20);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(line);
    return QIcon(pm);
}

QToolButton* lineButton(QWidget* parent, QLine glyph, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    // BorderClick and DiagonalClick read the checked state to decide whether a line is on, so the
    // button has to toggle by itself before they run.
    b->setCheckable(true);
    b->setIcon(lineGlyph(glyph));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(false);
    b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #a0a0a0; background: white; padding: 1px; }"
                                    "QToolButton:checked { border: 1px solid #3070c0; background: #b8d0f0; }"));
    return b;
}

QLabel* textLines(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// The cell class a kind item stands for.
const TQelClass* kindClass(const TQELFormatItem& item)
{
    // A class stored in the item wins; otherwise the registered cell kinds are searched by name.
    // On null, OkClick converts nothing and treats the selection as keeping its kind.
    if (item.Class) return item.Class;
    for (const TQelClass* cls : QelCellKinds())
        if (cls->ClassName() == item.ClassName) return cls;
    return nullptr;
}

} // namespace

// ---- colour panel

TQelColorPanel::TQelColorPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setMinimumSize(70, 22);
    DropButton = new QToolButton(this);
    DropButton->setArrowType(Qt::DownArrow);
    DropButton->setFocusPolicy(Qt::NoFocus);
}

// Repaints but does not call OnExit, so load can set colours without marking them as edits. The
// popup's click handler calls OnExit itself after a user's choice.
void TQelColorPanel::SetColor(TQelColor c)
{
    m_color = c;
    update();
}

void TQelColorPanel::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    const QRect r = contentsRect();
    // QRect::right() is the last column inside the rectangle, so starting at right() - 15 with a
    // width of 16 ends exactly on it.
    DropButton->setGeometry(r.right() - 15, r.top(), 16, r.height());
}

void TQelColorPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    // The 20 pixels kept free at the right hold the 16-pixel drop button and a gap of 4.
    const QRect r = contentsRect().adjusted(3, 3, -20, -3);
    if (m_color == clNone) {
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("Auto"));
        return;
    }
    p.fillRect(r, QelToQColor(m_color));
    p.setPen(Qt::black);
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

// ---- border preview

TQelBorderPreview::TQelBorderPreview(QWidget* parent) : QWidget(parent)
{
    setFixedSize(170, 130);
    setCursor(Qt::CrossCursor);
    setToolTip(u8("选取线型后在边框位置单击设定边框"));
}

// Widens the slot's line by 4 pixels on every side to make it easy to hit. In the 170 x 130
// preview slot 0 covers x from 1 to 9 and y from 1 to 129. Bands overlap where lines meet, so (5,
// 5) belongs to both the left and the top slot.
QRect TQelBorderPreview::SlotBand(int slot) const
{
    const QLine l = slotLine(slot, width(), height());
    return QRect(l.p1(), l.p2()).normalized().adjusted(-4, -4, 4, 4);
}

void TQelBorderPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Corner marks where the lines meet.
    for (QPoint c : {QPoint(5, 5), QPoint(width() - 5, 5), QPoint(5, height() - 5), QPoint(width() - 5, height() - 5),
                     QPoint(width() / 2, 5), QPoint(5, height() / 2)}) {
        p.drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
        p.drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
    }
    // The pointer stays null until buildBorderTab sets it to the dialog's Borders; until then only
    // the frame and the marks are drawn.
    if (!Borders) return;
    for (int slot = 0; slot < 6; ++slot) {
        const TQelCellBorder& b = Borders->Sides.at(size_t(slot));
        if (b.Style != lsNone) drawStyledLine(p, slotLine(slot, width(), height()), b.Style, b.Width, b.Color);
    }
    // One style, width and colour serve the whole set of diagonals; only Lines tells which of them
    // are present.
    const TQelCellDiagonal& d = Borders->Diagonal;
    for (int i = 0; i < 6; ++i)
        if (d.Lines & TQELFormatForm::DiagonalBits.at(size_t(i)))
            drawStyledLine(p, diagonalLine(i, width(), height()), d.Style, d.Width, d.Color);
}

void TQelBorderPreview::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && OnClickAt) OnClickAt(e->position().toPoint());
}

// ---- the dialog

const std::array<int, 6> TQELFormatForm::DiagonalBits = {1, 2, 4, 0x100, 0x200, 0x400};

TQELFormatForm::TQELFormatForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELFormatForm"));
    setWindowTitle(u8("单元格格式设置"));
    // No cell is loaded yet, so each slot starts without a line.
    for (TQelCellBorder& b : Borders.Sides)
        b.Style = lsNone;

    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->addTab(buildKindTab(), u8("单元格类型"));
    Tabs->addTab(buildAlignTab(), u8("对齐"));
    Tabs->addTab(buildFontTab(), u8("字体"));
    Tabs->addTab(buildBorderTab(), u8("边框"));
    Tabs->addTab(buildFillTab(), u8("图案"));
    layout->addWidget(Tabs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOk = new QPushButton(u8("确定"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(u8("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &TQELFormatForm::OkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    ColorPopup = new TQelPopupPanel(this);
    PopupColors = new TQelColorBox(ColorPopup);
    PopupColors->move(2, 2);
    // Four extra pixels in each direction leave a margin of 2 around the colour box, which was
    // moved to (2, 2).
    ColorPopup->resize(PopupColors->width() + 4, PopupColors->height() + 4);
    // The panel is read before the popup closes, then receives the colour. OnExit is optional: the
    // text colour and line colour panels set it, while the three ledger panels are simply read on
    // OK.
    PopupColors->OnClick = [this] {
        TQelColorPanel* owner = m_colorOwner;
        ColorPopup->CloseUp();
        if (!owner) return;
        owner->SetColor(PopupColors->GetActiveColor());
        if (owner->OnExit) owner->OnExit();
    };
    // These panels are created by the tab builders, so the loop has to come after the addTab calls
    // above. The panel is captured by value, so each button opens the popup for its own panel.
    for (TQelColorPanel* panel : {TextColorPanel, PanelGColor, GridColorEd, DecimalColorEd, KilobitColorEd})
        connect(panel->DropButton, &QToolButton::clicked, this, [this, panel] { openColors(panel); });

    Tabs->setCurrentIndex(0);
    resize(520, 430);
}

TQELFormatForm::~TQELFormatForm() = default;

QWidget* TQELFormatForm::buildKindTab()
{
    auto* tab = new QWidget;
    auto* row = new QHBoxLayout(tab);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(u8("值类型"), tab));
    CellClasses = new QListWidget(tab);
    CellClasses->setObjectName(QStringLiteral("CellClasses"));
    CellClasses->setFixedWidth(130);
    QStringList names;
    QelFormatManager().GetNames(&names);
    CellClasses->addItems(names);
    left->addWidget(CellClasses);
    row->addLayout(left);
    // itemClicked also answers a click on the row that is already current, and currentRowChanged
    // covers the keyboard. During load the row signal is ignored because load calls
    // CellClassesClick itself.
    connect(CellClasses, &QListWidget::itemClicked, this, [this] { CellClassesClick(); });
    connect(CellClasses, &QListWidget::currentRowChanged, this, [this](int r) {
        if (!m_loading && r >= 0) CellClassesClick();
    });

    // The page named Default must stay first: CellClassesClick fetches it as widget(0) and OkClick
    // tests for index 0. The other pages carry the class name of their cell kind as object name,
    // which is how kindPage finds them.
    Notebook = new QStackedWidget(tab);
    row->addWidget(Notebook, 1);

    // Default: the display formats and the kind's explanation.
    auto* def = new QWidget;
    def->setObjectName(QStringLiteral("Default"));
    auto* defLayout = new QVBoxLayout(def);
    defLayout->setContentsMargins(0, 0, 0, 0);
    PanelFormat = new QWidget(def);
    auto* pf = new QGridLayout(PanelFormat);
    pf->setContentsMargins(0, 0, 0, 0);
    pf->addWidget(new QLabel(u8("格式"), PanelFormat), 0, 0);
    Formats = new QLineEdit(PanelFormat);
    Formats->setObjectName(QStringLiteral("Formats"));
    pf->addWidget(Formats, 1, 0);
    FormatItems = new QListWidget(PanelFormat);
    FormatItems->setObjectName(QStringLiteral("FormatItems"));
    pf->addWidget(FormatItems, 2, 0, 3, 1);
    pf->addWidget(new QLabel(u8("例子"), PanelFormat), 0, 1);
    FormatSample = new QLineEdit(PanelFormat);
    FormatSample->setReadOnly(true);
    pf->addWidget(FormatSample, 1, 1);
    pf->addWidget(new QLabel(u8("说明"), PanelFormat), 2, 1);
    ExplaMemo = new QPlainTextEdit(PanelFormat);
    ExplaMemo->setReadOnly(true);
    pf->addWidget(ExplaMemo, 3, 1, 2, 1);
    defLayout->addWidget(PanelFormat, 3);
    ClassExplaMemo = new QPlainTextEdit(def);
    ClassExplaMemo->setReadOnly(true);
    defLayout->addWidget(ClassExplaMemo, 1);
    Notebook->addWidget(def);
    // Copies the chosen row into the edit field, which is what displayFormat reads on OK. A row of
    // -1, as when the list is emptied, is ignored. selectFormat blocks this signal and does both
    // steps itself.
    connect(FormatItems, &QListWidget::currentRowChanged, this, [this](int r) {
        if (r < 0) return;
        Formats->setText(FormatItems->item(r)->text());
        FormatsClick(r);
    });

    // Picture.
    auto* pic = new QWidget;
    pic->setObjectName(QStringLiteral("TQELPicture"));
    auto* picLayout = new QVBoxLayout(pic);
    StretchBox = new QCheckBox(u8("是否自动伸缩"), pic);
    StretchBox->setObjectName(QStringLiteral("StretchBox"));
    KeepAspectBox = new QCheckBox(u8("按实际比例缩放"), pic);
    KeepAspectBox->setObjectName(QStringLiteral("KeepAspectBox"));
    picLayout->addWidget(StretchBox);
    picLayout->addWidget(KeepAspectBox);
    picLayout->addWidget(new QLabel(u8("图像格式："), pic));
    FormatList = new QListWidget(pic);
    FormatList->setObjectName(QStringLiteral("FormatList"));
    QStringList exts;
    TQELFileFormatsList::GetExtensions(exts);
    FormatList->addItems(exts);
    picLayout->addWidget(FormatList);
    Notebook->addWidget(pic);
    // Keeping the aspect ratio is offered only while stretching is on; the box keeps its check
    // mark when disabled.
    connect(StretchBox, &QCheckBox::toggled, KeepAspectBox, &QCheckBox::setEnabled);

    // Barcode.
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("TQELBarC"));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->addWidget(new QLabel(u8("条码类型"), bar));
    cbType = new QComboBox(bar);
    cbType->setObjectName(QStringLiteral("cbType"));
    barLayout->addWidget(cbType);
    auto* options = new QGroupBox(u8("选项"), bar);
    auto* optLayout = new QVBoxLayout(options);
    ChecksumBox = new QCheckBox(u8("校验和"), options);
    ChecksumBox->setObjectName(QStringLiteral("ChecksumBox"));
    ReadableBox = new QCheckBox(u8("目读数字"), options);
    ReadableBox->setObjectName(QStringLiteral("ReadableBox"));
    optLayout->addWidget(ChecksumBox);
    optLayout->addWidget(ReadableBox);
    barLayout->addWidget(options);
    barLayout->addStretch();
    Notebook->addWidget(bar);

    // Ledger amount.
    auto* money = new QWidget;
    money->setObjectName(QStringLiteral("TQELMoney"));
    auto* mg = new QGridLayout(money);
    // QSpinBox clamps values to its range, so a cell with a DigitCount of 250 would show as 200,
    // and OK would write back the 200.
    auto spin = [money](const char* name, int low, int high) {
        auto* s = new QSpinBox(money);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(low, high);
        return s;
    };
    SymbolEd = new QLineEdit(money);
    SymbolEd->setObjectName(QStringLiteral("SymbolEd"));
    DigitalEd = spin("DigitalEd", 0, 200);
    DecimalEd = spin("DecimalEd", 0, 20);
    GridLineWidthEd = spin("GridLineWidthEd", 1, 3);
    GridColorEd = new TQelColorPanel(money);
    GridColorEd->setObjectName(QStringLiteral("GridColorEd"));
    DecimalColorEd = new TQelColorPanel(money);
    DecimalColorEd->setObjectName(QStringLiteral("DecimalColorEd"));
    KilobitColorEd = new TQelColorPanel(money);
    KilobitColorEd->setObjectName(QStringLiteral("KilobitColorEd"));
    ShowHeaderBox = new QCheckBox(u8("显示标头"), money);
    ShowHeaderBox->setObjectName(QStringLiteral("ShowHeaderBox"));
    int r = 0;
    for (auto [label, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
             {"币制符号", SymbolEd},
             {"数字位数", DigitalEd},
             {"小数位数", DecimalEd},
             {"线条宽度", GridLineWidthEd},
             {"栅格颜色", GridColorEd},
             {"小数分隔", DecimalColorEd},
             {"千位分隔", KilobitColorEd}}) {
        mg->addWidget(new QLabel(u8(label), money), r, 0);
        mg->addWidget(w, r++, 1);
    }
    // r is 7 after the seven labelled rows, so the header box takes row 7 and the empty row 8
    // absorbs the spare height.
    mg->addWidget(ShowHeaderBox, r++, 1);
    mg->setRowStretch(r, 1);
    Notebook->addWidget(money);

    // Sub-report.
    auto* sub = new QWidget;
    sub->setObjectName(QStringLiteral("TQELSubReport"));
    auto* subLayout = new QVBoxLayout(sub);
    auto* subRow = new QHBoxLayout;
    subRow->addWidget(new QLabel(u8("子表:"), sub));
    CBSubReport = new QComboBox(sub);
    CBSubReport->setObjectName(QStringLiteral("CBSubReport"));
    subRow->addWidget(CBSubReport, 1);
    subLayout->addLayout(subRow);
    subLayout->addWidget(new QLabel(u8("如果设定此单元格为\"子报表\",则此行"), sub));
    subLayout->addWidget(new QLabel(u8("将以指定的子报表代替。"), sub));
    subLayout->addStretch();
    Notebook->addWidget(sub);

    // Text-only pages.
    for (auto [name, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"TQelReportCell", "该类型自动对文本、数字及日期等\n数据格式做默认的处理。"},
             {"TQELRichText", "该类型可以在一个单元格中设置\n丰富的字体。"},
             {"TQelChart", "单元格可以显示直方图，折线图、饼图等图表对象。"}}) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(page);
        l->addWidget(textLines(page, u8(text)));
        l->addStretch();
        Notebook->addWidget(page);
    }
    Notebook->setCurrentIndex(0);
    // Connected only after the pages are in place: adding the first page to a QStackedWidget
    // already makes it current, and that signal needs no handling.
    connect(Notebook, &QStackedWidget::currentChanged, this, [this] { NotebookPageChanged(); });
    return tab;
}

QWidget* TQELFormatForm::buildAlignTab()
{
    auto* tab = new QWidget;
    auto* v = new QVBoxLayout(tab);
    auto* g = new QGroupBox(u8("文本对齐方式"), tab);
    auto* grid = new QGridLayout(g);
    auto combo = [g](const char* name, std::initializer_list<const char*> items) {
        auto* c = new QComboBox(g);
        c->setObjectName(QString::fromLatin1(name));
        for (const char* s : items)
            c->addItem(u8(s));
        return c;
    };
    // The position in the list is the stored value: load passes cell->HAlign and cell->VAlign as
    // indexes and OkClick casts the indexes back. Reordering the items would change what existing
    // cells mean. WrapMode is tied to TextMode in the same way.
    HAlign = combo("HAlign", {"左对齐", "居中", "右对齐"});
    VAlign = combo("VAlign", {"居上", "居中", "居下"});
    IndentEdit = new QSpinBox(g);
    IndentEdit->setObjectName(QStringLiteral("IndentEdit"));
    IndentEdit->setRange(0, 30);
    auto* hLabel = new QLabel(u8("水平对齐(&H)"), g);
    hLabel->setBuddy(HAlign);
    auto* vLabel = new QLabel(u8("垂直对齐(&V)"), g);
    vLabel->setBuddy(VAlign);
    auto* iLabel = new QLabel(u8("缩进(&I)"), g);
    iLabel->setBuddy(IndentEdit);
    grid->addWidget(hLabel, 0, 0);
    grid->addWidget(HAlign, 1, 0);
    grid->addWidget(iLabel, 0, 1);
    grid->addWidget(IndentEdit, 1, 1);
    grid->addWidget(vLabel, 2, 0);
    grid->addWidget(VAlign, 3, 0);
    v->addWidget(g);
    auto* t = new QGroupBox(u8("文本控制"), tab);
    auto* tl = new QVBoxLayout(t);
    WrapMode = new QComboBox(t);
    WrapMode->setObjectName(QStringLiteral("WrapMode"));
    for (const char* s : {"自动换行", "自动压缩字体", "自动截断字符", "无控制"})
        WrapMode->addItem(u8(s));
    auto* wLabel = new QLabel(u8("文本控制(&W)"), t);
    wLabel->setBuddy(WrapMode);
    tl->addWidget(wLabel);
    tl->addWidget(WrapMode);
    v->addWidget(t);
    v->addStretch();
    // One flag serves all four controls, so changing just the indent makes OK also write both
    // alignments and the text control mode to the whole selection.
    auto changed = [this] {
        if (!m_loading) AlignChanged = true;
    };
    for (QComboBox* c : {HAlign, VAlign, WrapMode})
        connect(c, &QComboBox::currentIndexChanged, this, changed);
    connect(IndentEdit, &QSpinBox::textChanged, this, changed);
    return tab;
}

QWidget* TQELFormatForm::buildFontTab()
{
    auto* tab = new QWidget;
    auto* grid = new QGridLayout(tab);
    grid->addWidget(new QLabel(u8("字体"), tab), 0, 0);
    grid->addWidget(new QLabel(u8("字形"), tab), 0, 1);
    grid->addWidget(new QLabel(u8("字号"), tab), 0, 2);
    FontName = new TQelFontBox(tab);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontSize = new TQelFontSizeBox(tab);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontStyle = new QListWidget(tab);
    FontStyle->setObjectName(QStringLiteral("FontStyle"));
    // The rows are a code shared with load and rebuildFont: 0 regular, 1 bold, 2 italic, 3 both.
    for (const char* s : {"常规", "粗体", "斜体", "粗斜体"})
        FontStyle->addItem(u8(s));
    // Four rows high plus 6 pixels for the frame. The items must be added first, since
    // sizeHintForRow returns -1 for a missing row.
    FontStyle->setFixedHeight(FontStyle->sizeHintForRow(0) * 4 + 6);
    grid->addWidget(FontName, 1, 0, Qt::AlignTop);
    grid->addWidget(FontStyle, 1, 1, Qt::AlignTop);
    grid->addWidget(FontSize, 1, 2, Qt::AlignTop);
    auto* effects = new QGroupBox(u8("效果"), tab);
    auto* el = new QVBoxLayout(effects);
    StrikeBox = new QCheckBox(u8("删除线(&S)"), effects);
    StrikeBox->setObjectName(QStringLiteral("StrikeBox"));
    UnderlineBox = new QCheckBox(u8("下画线(&U)"), effects);
    UnderlineBox->setObjectName(QStringLiteral("UnderlineBox"));
    el->addWidget(StrikeBox);
    el->addWidget(UnderlineBox);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(u8("文字颜色"), effects));
    TextColorPanel = new TQelColorPanel(effects);
    TextColorPanel->setObjectName(QStringLiteral("TextColorPanel"));
    colorRow->addWidget(TextColorPanel);
    colorRow->addStretch();
    el->addLayout(colorRow);
    grid->addWidget(effects, 2, 0);
    auto* sample = new QGroupBox(u8("预览"), tab);
    auto* sl = new QVBoxLayout(sample);
    FontPreview = new QLabel(u8("AaBb汉字"), sample);
    FontPreview->setObjectName(QStringLiteral("FontPreview"));
    FontPreview->setAlignment(Qt::AlignCenter);
    FontPreview->setMinimumHeight(70);
    FontPreview->setAutoFillBackground(true);
    sl->addWidget(FontPreview);
    grid->addWidget(sample, 2, 1, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // load fills the font controls one after another, and each one signals. Without this guard
    // rebuildFont would copy the controls not yet filled into CellFont and so lose the cell's
    // font.
    auto changed = [this] {
        if (m_fontLoaded) rebuildFont();
    };
    connect(FontName, &QComboBox::editTextChanged, this, changed);
    connect(FontSize, &QComboBox::editTextChanged, this, changed);
    connect(FontStyle, &QListWidget::currentRowChanged, this, changed);
    connect(StrikeBox, &QCheckBox::toggled, this, changed);
    connect(UnderlineBox, &QCheckBox::toggled, this, changed);
    // Needs no guard, because SetColor does not call OnExit and load therefore cannot reach it.
    TextColorPanel->OnExit = [this] { rebuildFont(); };
    return tab;
}

QWidget* TQELFormatForm::buildBorderTab()
{
    auto* tab = new QWidget;
    auto* h = new QHBoxLayout(tab);
    auto* left = new QVBoxLayout;

    auto* presets = new QHBoxLayout;
    auto preset = [tab, presets](const char* name, const QString& text) {
        auto* b = new QToolButton(tab);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        presets->addWidget(b);
        return b;
    };
    SBAll = preset("SBAll", QStringLiteral("All"));
    SBInside = preset("SBInside", QStringLiteral("Internal"));
    SBBorder = preset("SBBorder", QStringLiteral("External"));
    SBGrid = preset("SBGrid", QStringLiteral("No Border"));
    presets->addStretch();
    left->addLayout(presets);

    // Both name lists follow the index order of slotLine and diagonalLine, so the name, the glyph
    // and the slot of a button agree.
    const char* slotNames[6] = {"SBLeft", "SBTop", "SBHInternal", "SBVInternal", "SBRight", "SBBottom"};
    const char* diagNames[6] = {"SBLeft1", "SBLeft2", "SBLeft3", "SBRight1", "SBRight2", "SBRight3"};
    for (int i = 0; i < 6; ++i) {
        BorderButtons.at(size_t(i)) = lineButton(tab, slotLine(i, 24, 24), QString::fromLatin1(slotNames[i]));
        DiagonalButtons.at(size_t(i)) = lineButton(tab, diagonalLine(i, 24, 24), QString::fromLatin1(diagNames[i]));
    }
    Preview = new TQelBorderPreview(tab);
    Preview->setObjectName(QStringLiteral("Preview"));
    // The preview reads the dialog's own Borders, so after an edit an update() is enough to show
    // it.
    Preview->Borders = &Borders;
    Preview->OnClickAt = [this](QPoint p) { PreviewClick(p); };

    // Horizontal lines beside the preview, vertical ones under it, the
    // diagonals at the corners.
    auto* g = new QGridLayout;
    auto* hButtons = new QVBoxLayout;
    for (int slot : {1, 2, 5})
        hButtons->addWidget(BorderButtons.at(size_t(slot)));
    auto* leftDiag = new QVBoxLayout;
    for (int i : {0, 1, 2})
        leftDiag->addWidget(DiagonalButtons.at(size_t(i)));
    auto* rightDiag = new QVBoxLayout;
    for (int i : {3, 4, 5})
        rightDiag->addWidget(DiagonalButtons.at(size_t(i)));
    auto* vButtons = new QHBoxLayout;
    vButtons->addStretch();
    for (int slot : {0, 3, 4})
        vButtons->addWidget(BorderButtons.at(size_t(slot)));
    vButtons->addStretch();
    g->addLayout(hButtons, 0, 0);
    g->addWidget(Preview, 0, 1);
    auto* diag = new QHBoxLayout;
    diag->addLayout(leftDiag);
    diag->addLayout(rightDiag);
    g->addLayout(diag, 0, 2);
    g->addLayout(vButtons, 1, 1);
    left->addLayout(g);
    left->addWidget(textLines(tab, u8("选取线型后在边框位置单击设定边框")));
    left->addStretch();
    h->addLayout(left, 1);

    auto* right = new QGroupBox(u8("线条"), tab);
    auto* rl = new QVBoxLayout(right);
    rl->addWidget(new QLabel(u8("样式"), right));
    LineStyle = new TQELLineStyleBox(right);
    LineStyle->setObjectName(QStringLiteral("LineStyle"));
    LineStyle->setFixedSize(140, 160);
    rl->addWidget(LineStyle);
    rl->addWidget(new QLabel(u8("边框线颜色"), right));
    PanelGColor = new TQelColorPanel(right);
    PanelGColor->setObjectName(QStringLiteral("PanelGColor"));
    rl->addWidget(PanelGColor);
    rl->addStretch();
    h->addWidget(right);

    // BorderClick sets BordersChanged itself, whereas DiagonalClick leaves that to the lambda
    // here.
    for (int i = 0; i < 6; ++i) {
        connect(BorderButtons.at(size_t(i)), &QToolButton::clicked, this, [this, i] { BorderClick(i); });
        connect(DiagonalButtons.at(size_t(i)), &QToolButton::clicked, this, [this, i] {
            DiagonalClick(i);
            BordersChanged = true;
        });
    }
    // setChecked does not emit clicked, so BorderClick is called for each slot by hand. Pressing
    // down applies the current line style and colour; releasing, as the No Border preset does for
    // the six slots, clears them. Diagonals are left as they are.
    auto press = [this](std::initializer_list<int> which, bool down) {
        for (int slot : which) {
            BorderButtons.at(size_t(slot))->setChecked(down);
            BorderClick(slot);
        }
        BordersChanged = true;
    };
    connect(SBBorder, &QToolButton::clicked, this, [press] { press({1, 0, 5, 4}, true); });
    connect(SBInside, &QToolButton::clicked, this, [press] { press({3, 2}, true); });
    connect(SBAll, &QToolButton::clicked, this, [press] {
        press({1, 0, 5, 4}, true);
        press({3, 2}, true);
    });
    connect(SBGrid, &QToolButton::clicked, this, [press] { press({0, 1, 2, 3, 4, 5}, false); });
    // Only the samples in the style box are recoloured. Lines already set keep their colour until
    // they are clicked again.
    PanelGColor->OnExit = [this] { LineStyle->SetLineColor(PanelGColor->Color()); };
    return tab;
}

QWidget* TQELFormatForm::buildFillTab()
{
    auto* tab = new QWidget;
    auto* v = new QVBoxLayout(tab);
    v->addWidget(new QLabel(u8("填充颜色"), tab));
    FillColor = new TQelColorBox(tab);
    FillColor->setObjectName(QStringLiteral("FillColor"));
    FillColor->setFixedSize(FillColor->size() * 3 / 2);
    v->addWidget(FillColor);
    v->addStretch();
    // The guard lets load select the cell's colour without marking the fill as edited.
    FillColor->OnChange = [this] {
        if (!m_loading) FillChanged = true;
    };
    return tab;
}

// Compares without regard to case and returns null for a kind without a page of its own;
// CellClassesClick then shows just the explanation.
QWidget* TQELFormatForm::kindPage(const QByteArray& className) const
{
    const QString name = QString::fromLatin1(className);
    for (int i = 0; i < Notebook->count(); ++i)
        if (Notebook->widget(i)->objectName().compare(name, Qt::CaseInsensitive) == 0) return Notebook->widget(i);
    return nullptr;
}

// Without a cell the dialog is not shown and null comes back. Cancel returns the cell passed in.
// OK returns EditedCell, which is a different object when the type change replaced the cell, so
// the caller has to go on with the returned pointer.
TQelReportCell* TQELFormatForm::Execute(TQelReportCtrl* reportCtrl, TQelReportCell* cell)
{
    if (!cell) return nullptr;
    ReportCtrl = reportCtrl;
    load(cell);
    if (plat::ui::execModal(this) != QDialog::Accepted) return cell;
    return EditedCell;
}

void TQELFormatForm::load(TQelReportCell* cell)
{
    // Both flags are set before the first control is touched, because many of the setters below
    // emit the same signals as a user's edit.
    m_loading = true;
    m_fontLoaded = false;
    EditedCell = cell;
    std::optional<QFont> font;
    if (ReportCtrl) font = ReportCtrl->GetSelectionFont();

    HAlign->setCurrentIndex(cell->HAlign);
    VAlign->setCurrentIndex(cell->VAlign);
    WrapMode->setCurrentIndex(cell->TextMode);
    IndentEdit->setValue(cell->Indent);

    // Without a selection font the font controls, CellFont and FontColor keep what they held
    // before, and FontChanged stays false until the user edits them.
    if (font) {
        CellFont = *font;
        FontName->setEditText(CellFont.family());
        FontStyle->setCurrentRow(CellFont.bold() && CellFont.italic() ? 3 : CellFont.bold() ? 1 : CellFont.italic() ? 2 : 0);
        UnderlineBox->setChecked(CellFont.underline());
        StrikeBox->setChecked(CellFont.strikeOut());
        FontSize->setEditText(QString::number(FontToLogFont(CellFont).Size()));
        FontColor = cell->TextColor;
        TextColorPanel->SetColor(FontColor);
        showFontPreview();
    }
    m_fontLoaded = true;

    // A cell has four borders but the dialog six slots. The inner horizontal slot starts from the
    // cell's bottom border and the inner vertical one from its right border, so slots 2 and 5
    // begin alike, as do 3 and 4.
    Borders.Sides[0] = cell->GetBorder(sdLeft);
    Borders.Sides[1] = cell->GetBorder(sdTop);
    Borders.Sides[2] = cell->GetBorder(sdBottom);
    Borders.Sides[3] = cell->GetBorder(sdRight);
    Borders.Sides[4] = cell->GetBorder(sdRight);
    Borders.Sides[5] = cell->GetBorder(sdBottom);
    Borders.Diagonal = cell->Diagonal;
    // The pen for new lines starts at black, whatever colour the cell's existing borders have.
    PanelGColor->SetColor(clBlack);
    LineStyle->SetLineColor(clBlack);
    syncBorderButtons();

    FillColor->SelectColor(cell->FillColor);

    // Cleared after the controls are filled, so that OK writes only the groups changed from here
    // on.
    AlignChanged = FontChanged = BordersChanged = FillChanged = false;

    // The list shows captions, so each one is looked up in the format manager and compared by
    // class name; the first match ends the loop.
    int kindRow = -1;
    for (int i = 0; i < CellClasses->count() && kindRow < 0; ++i)
        if (TQELFormatItem* item = QelFormatManager().FindByCaption(CellClasses->item(i)->text());
            item && item->ClassName == cell->ClassName())
            kindRow = i;
    if (kindRow >= 0) {
        CellClasses->setCurrentRow(kindRow);
        // The row signal is suppressed by m_loading, so the page and the format list are set up by
        // a direct call. It must precede selectFormat, which searches the list filled here.
        CellClassesClick();
        selectFormat(cell->DisplayFormat);
    } else {
        // With no current kind OkClick skips the type, format and option part, so a cell of an
        // unlisted class keeps its kind.
        CellClasses->setCurrentRow(-1);
        CellClasses->clearSelection();
    }
    m_loading = false;
}

// Brings the buttons in line with Borders. setChecked does not emit clicked, so nothing is
// recorded as an edit.
void TQELFormatForm::syncBorderButtons()
{
    for (int i = 0; i < 6; ++i) {
        BorderButtons.at(size_t(i))->setChecked(Borders.Sides.at(size_t(i)).Style != lsNone);
        DiagonalButtons.at(size_t(i))->setChecked((Borders.Diagonal.Lines & DiagonalBits.at(size_t(i))) != 0);
    }
    Preview->update();
}

// Row 0 stands for no format, so an empty string selects it and the search starts at row 1. A
// format that is not listed leaves no row selected but stays in the edit field, so OK does not
// lose it.
void TQELFormatForm::selectFormat(const QString& format)
{
    int row = 0;
    if (!format.isEmpty()) {
        row = -1;
        for (int i = 1; i < FormatItems->count() && row < 0; ++i)
            if (FormatItems->item(i)->text() == format) row = i;
    }
    // The row handler would repeat the steps below, so it is held back and FormatsClick is called
    // once at the end.
    const QSignalBlocker block(FormatItems);
    FormatItems->setCurrentRow(row);
    if (row < 0) FormatItems->clearSelection();
    Formats->setText(row >= 0 && row < FormatItems->count() ? FormatItems->item(row)->text() : format);
    if (row >= 0) FormatsClick(row);
}

// Reverses selectFormat: the entry for no format becomes an empty string, and surrounding spaces
// are dropped from typed text.
QString TQELFormatForm::displayFormat() const
{
    const QString text = Formats->text().trimmed();
    return text == u8("无") ? QString() : text;
}

// Rebuilds the format list for the current kind and picks the page. More than one format shows the
// format panel; otherwise the kind's own page appears, or the Default page with only the
// explanation. Examples is filled together with the formats and is later indexed by the same row.
void TQELFormatForm::CellClassesClick()
{
    QListWidgetItem* current = CellClasses->currentItem();
    if (!current) return;
    const TQELFormatItem& item = QelFormatManager().ItemByCaption(current->text());
    QStringList formats;
    QelFormatManager().GetFormats(item.Name, formats, Examples);
    {
        const QSignalBlocker block(FormatItems);
        FormatItems->clear();
        FormatItems->addItems(formats);
    }
    FormatSample->clear();
    ExplaMemo->clear();
    ClassExplaMemo->setPlainText(item.Expla);
    QWidget* def = Notebook->widget(0);
    if (formats.size() > 1) {
        Notebook->setCurrentWidget(def);
        PanelFormat->setVisible(true);
        // The cell's own format is preselected only under its own kind; any other kind starts at
        // row 0.
        const bool own = EditedCell && EditedCell->ClassName() == item.ClassName;
        selectFormat(own ? EditedCell->DisplayFormat : QString());
        return;
    }
    if (QWidget* page = kindPage(item.ClassName)) {
        Notebook->setCurrentWidget(page);
    } else {
        Notebook->setCurrentWidget(def);
        PanelFormat->setVisible(false);
    }
}

// An example holds a sample and an explanation parted by the first slash: "12.50/two decimals"
// shows 12.50 as the sample and the rest as text, up to 1000 characters. Without a slash the whole
// string is the sample. An index outside Examples changes nothing.
void TQELFormatForm::FormatsClick(int index)
{
    if (index < 0 || index >= Examples.size()) return;
    const QString& example = Examples.at(index);
    const qsizetype slash = example.indexOf(u'/');
    if (slash < 0) {
        FormatSample->setText(example);
        ExplaMemo->clear();
    } else {
        FormatSample->setText(example.left(slash));
        ExplaMemo->setPlainText(example.mid(slash + 1, 1000));
    }
}

// Fills the page that has just become current. The cast yields null when the edited cell is of
// another kind, and the controls then get the starting values for a new cell of that kind.
void TQELFormatForm::NotebookPageChanged()
{
    const QString page = Notebook->currentWidget()->objectName();
    if (page == QLatin1String("TQELPicture")) {
        auto* pic = dynamic_cast<TQELPicture*>(EditedCell);
        StretchBox->setChecked(pic ? pic->Stretch : true);
        KeepAspectBox->setChecked(pic && pic->KeepAspect);
        KeepAspectBox->setEnabled(StretchBox->isChecked());
        int row = 0;
        if (pic) {
            // An extension that is not in the list leaves nothing selected, while a cell that is
            // not yet a picture starts with the first entry.
            row = -1;
            for (int i = 0; i < FormatList->count() && row < 0; ++i)
                if (FormatList->item(i)->text().compare(pic->FileExt, Qt::CaseInsensitive) == 0) row = i;
        }
        FormatList->setCurrentRow(row);
        if (row < 0) FormatList->clearSelection();
    } else if (page == QLatin1String("TQELBarC")) {
        auto* bar = dynamic_cast<TQELBarC*>(EditedCell);
        // The type names are added anew on each visit, so the box is emptied first to avoid
        // duplicates.
        cbType->clear();
        cbType->addItems(QelBarcodeTypeNames());
        cbType->setCurrentIndex(bar ? bar->BarType : 0);
        ChecksumBox->setChecked(bar && bar->Checksum);
        ReadableBox->setChecked(!bar || bar->ShowText);
    } else if (page == QLatin1String("TQELSubReport")) {
        // Filled only while the box is empty, so coming back to the page does not add the names
        // twice.
        if (CBSubReport->count() == 0 && EditedCell)
            if (auto* owner = dynamic_cast<TQelReport*>(EditedCell->GetReport()))
                for (TQelPageBase* p : std::as_const(owner->SubPages))
                    if (auto* sub = dynamic_cast<TQelReport*>(p)) CBSubReport->addItem(sub->PageName);
        auto* cell = dynamic_cast<TQELSubReport*>(EditedCell);
        int index = 0;
        // MatchFixedString ignores case. A name that is not found gives -1, which leaves the box
        // without a choice.
        if (cell && CBSubReport->count() > 0) index = CBSubReport->findText(cell->SubReportName, Qt::MatchFixedString);
        CBSubReport->setCurrentIndex(index);
    } else if (page == QLatin1String("TQELMoney")) {
        auto* m = dynamic_cast<TQELMoney*>(EditedCell);
        // A cell of another kind starts with 12 digits, 2 decimals, 1-pixel lines and no header.
        SymbolEd->setText(m ? m->MoneySymbol : u8("￥"));
        ShowHeaderBox->setChecked(m && m->ShowHeader == 1);
        DigitalEd->setValue(m ? m->DigitCount : 12);
        DecimalEd->setValue(m ? m->DecimalCount : 2);
        GridLineWidthEd->setValue(m ? m->GridLineWidth : 1);
        GridColorEd->SetColor(m ? m->GridColor : clSilver);
        DecimalColorEd->SetColor(m ? m->DecimalColor : clRed);
        KilobitColorEd->SetColor(m ? m->KiloColor : clBlack);
    }
}

void TQELFormatForm::showFontPreview()
{
    FontPreview->setFont(CellFont);
    QPalette pal = FontPreview->palette();
    pal.setColor(QPalette::WindowText, QelToQColor(FontColor));
    FontPreview->setPalette(pal);
}

void TQELFormatForm::rebuildFont()
{
    // Starts from the present font, so properties that have no control here survive the edit.
    QFont f = CellFont;
    f.setFamily(FontName->currentText());
    const int size = FontSize->currentText().trimmed().toInt();
    // toInt gives 0 for empty or non-numeric text, so the old size holds while the user is typing.
    // An unchanged size is not set again, since setPointSize would put whole points in place of a
    // fractional or pixel size.
    if (size > 0 && size != FontToLogFont(CellFont).Size()) f.setPointSize(size);
    const int style = FontStyle->currentRow();
    f.setBold(style == 1 || style == 3);
    f.setItalic(style == 2 || style == 3);
    f.setUnderline(UnderlineBox->isChecked());
    f.setStrikeOut(StrikeBox->isChecked());
    CellFont = f;
    FontColor = TextColorPanel->Color();
    showFontPreview();
    // Covers the colour as well: OkClick writes both the font and the text colour under this flag.
    FontChanged = true;
}

void TQELFormatForm::openColors(TQelColorPanel* panel)
{
    // The popup is shared, so its click handler learns from this member which panel to update; it
    // has to be set before the popup opens.
    m_colorOwner = panel;
    PopupColors->SelectColor(panel->Color());
    ColorPopup->Popup(panel->DropButton, 1);
}

// Takes the on or off state from the button, so callers must set that before the call. Width and
// colour are stored even when the line is switched off; the style alone decides whether it is
// drawn.
void TQELFormatForm::BorderClick(int slot)
{
    QToolButton* button = BorderButtons.at(size_t(slot));
    const TQELLineStyleBox::Entry e = LineStyle->GetLineStyle();
    TQelCellBorder& b = Borders.Sides.at(size_t(slot));
    b.Width = quint8(e.Width);
    b.Color = PanelGColor->Color();
    b.Style = button->isChecked() ? e.Style : quint8(lsNone);
    // If the chosen style is itself none, a button that was just pressed comes back up.
    if (b.Style == lsNone) button->setChecked(false);
    Preview->update();
    BordersChanged = true;
}

// Style, width and colour are shared by the diagonals, so a click on one also restyles the others.
// Only the clicked bit changes in Lines: with 0x101 set, releasing button 3 clears 0x100 and
// leaves 1.
void TQELFormatForm::DiagonalClick(int index)
{
    const TQELLineStyleBox::Entry e = LineStyle->GetLineStyle();
    TQelCellDiagonal& d = Borders.Diagonal;
    d.Width = quint8(e.Width);
    d.Color = PanelGColor->Color();
    d.Style = e.Style;
    const int bit = DiagonalBits.at(size_t(index));
    if (DiagonalButtons.at(size_t(index))->isChecked())
        d.Lines |= bit;
    else
        d.Lines &= ~bit;
    Preview->update();
}

void TQELFormatForm::PreviewClick(QPoint p)
{
    const TQELLineStyleBox::Entry e = LineStyle->GetLineStyle();
    const TQelColor color = PanelGColor->Color();
    for (int slot : {1, 2, 5, 0, 3, 4}) {
        // The loop does not stop at the first hit, so a click at the centre (85, 65) changes both
        // inner lines and one in a corner changes both sides.
        if (!Preview->SlotBand(slot).contains(p)) continue;
        QToolButton* button = BorderButtons.at(size_t(slot));
        const TQelCellBorder& b = Borders.Sides.at(size_t(slot));
        // A line that already has the chosen width, colour and style is toggled; any other is
        // switched on with them. Clicking a black line with red chosen therefore recolours it, and
        // a second click removes it.
        if (b.Width == e.Width && b.Color == color && b.Style == e.Style)
            button->setChecked(!button->isChecked());
        else
            button->setChecked(true);
        BorderClick(slot);
    }
}

// The kind of the target cell decides which controls are read, so the cell must already have its
// final class. Kinds without options pass through unchanged.
void TQELFormatForm::applyKindOptions(TQelReportCell* cell)
{
    if (auto* pic = dynamic_cast<TQELPicture*>(cell)) {
        pic->Stretch = StretchBox->isChecked();
        pic->KeepAspect = KeepAspectBox->isChecked();
        const QList<QListWidgetItem*> sel = FormatList->selectedItems();
        pic->FileExt = sel.isEmpty() ? QString() : sel.first()->text();
    } else if (auto* bar = dynamic_cast<TQELBarC*>(cell)) {
        bar->SetOption(0, ReadableBox->isChecked());
        bar->SetOption(1, ChecksumBox->isChecked());
        // An empty box has index -1, which as a quint8 would become 255; the lower bound turns it
        // into type 0.
        bar->SetBarType(quint8(std::max(0, cbType->currentIndex())));
    } else if (auto* sub = dynamic_cast<TQELSubReport*>(cell)) {
        sub->SubReportName = CBSubReport->currentText();
    } else if (auto* m = dynamic_cast<TQELMoney*>(cell)) {
        m->MoneySymbol = SymbolEd->text();
        m->ShowHeader = ShowHeaderBox->isChecked() ? 1 : 0;
        m->DigitCount = DigitalEd->value();
        m->DecimalCount = DecimalEd->value();
        m->GridLineWidth = GridLineWidthEd->value();
        m->GridColor = GridColorEd->Color();
        m->DecimalColor = DecimalColorEd->Color();
        m->KiloColor = KilobitColorEd->Color();
    }
}

void TQELFormatForm::OkClick()
{
    // The undo step is recorded before anything changes, so that it holds the state from before
    // the dialog. Without an open designer the cast gives null and no step is made.
    if (auto* designer = dynamic_cast<TQelDesignerBase*>(QelOpenDesigner()))
        designer->RecordUndo(u8("设置单元格属性"), true);
    QListWidgetItem* kind = CellClasses->currentItem();
    if (kind && EditedCell && ReportCtrl) {
        const TQELFormatItem& item = QelFormatManager().ItemByCaption(kind->text());
        const TQelClass* cls = kindClass(item);
        const QString format = displayFormat();
        QList<TQelReportCell*>& selection = ReportCtrl->Selection;
        if (cls && cls->ClassName() != EditedCell->ClassName()) {
            // Goes by index because entries of the selection are replaced during the loop. Cells
            // that belong to no line, and those for which no new cell results, are passed over.
            for (qsizetype i = 0; i < selection.size(); ++i) {
                TQelReportCell* old = selection.at(i);
                if (!old->Line) continue;
                TQelReportCell* made = old->Line->ChangeCellClass(int(old->Line->Cells.indexOf(old)), *cls);
                if (!made) continue;
                // The conversion can hand back another object. Selection and CopyList hold plain
                // pointers, so both are switched to the new cell, and the selected mark is set on
                // it.
                if (made != old) {
                    selection[i] = made;
                    made->GridSelected = true;
                    if (const qsizetype at = ReportCtrl->CopyList.indexOf(old); at >= 0) ReportCtrl->CopyList[at] = made;
                }
                // Ends up as the last converted cell, which Execute then returns.
                EditedCell = made;
                made->SetDisplayFormat(format);
                applyKindOptions(made);
                made->InvalidateCell();
            }
            // One layout pass after the loop covers the whole set of converted cells.
            ReportCtrl->UpdateLayout();
        } else {
            // Decided once: the edited cell may be among those set.
            const bool setFormat = Notebook->currentIndex() == 0 && PanelFormat->isVisibleTo(Notebook->widget(0))
                && EditedCell->DisplayFormat != format;
            // The kind stays the same, so in a mixed selection only cells of the edited cell's
            // class receive the format and the options.
            const QByteArray className = EditedCell->ClassName();
            for (TQelReportCell* cell : std::as_const(selection)) {
                if (cell->ClassName() != className) continue;
                // Skipped when the format equals the edited cell's, so other cells keep their
                // differing formats unless the user chose a new one.
                if (setFormat) cell->SetDisplayFormat(format);
                applyKindOptions(cell);
                cell->InvalidateCell();
            }
        }
    }
    if (ReportCtrl) {
        // These calls come after the type change, when Selection already holds the new cells, so
        // replaced cells get the settings too.
        if (AlignChanged) {
            ReportCtrl->SetHAlign(quint8(HAlign->currentIndex()));
            ReportCtrl->SetVAlign(quint8(VAlign->currentIndex()));
            ReportCtrl->SetTextMode(quint8(WrapMode->currentIndex()));
            ReportCtrl->SetIndent(IndentEdit->value());
        }
        if (FontChanged) {
            ReportCtrl->SetFont(&CellFont);
            ReportCtrl->SetTextColor(FontColor);
        }
        if (BordersChanged) ReportCtrl->SetSelectionBorders(Borders, 0);
        // "Auto" is no fill, which a grid cell keeps as white.
        if (FillChanged) {
            const TQelColor fill = FillColor->GetActiveColor();
            ReportCtrl->SetFillColor(fill == clNone ? clWhite : fill);
        }
    }
    accept();
}
