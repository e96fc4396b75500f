/*
 * Lets the user edit rich text in a dialog with a tool bar, a ruler with three draggable indent
 * marks and a text editor. Buttons and marks write formats at the editor's cursor, and
 * RefreshFromText reads the cursor's formats back into them. While it does so, m_updating keeps
 * the handlers from applying what is only being displayed. The derived cell editor adds the
 * insertion of expressions and works on a copy of the caller's document, which is written back
 * only when the dialog is accepted.
 */
#include "qelrichform.h"
#include "qelui.h"

#include "platform/env.h"
#include "platform/filewriter.h"
#include "platform/ui.h"
#include "platform/utf8.h"
#include "qelexprform.h"
#include "qelflat.h"
#include "report/cells/qelrichcell.h"
#include "report/common/rtf.h"
#include "report/model/qelreport.h"
#include "report/model/qelrichtext.h"

#include <QApplication>
#include <QFontDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

// A tool button picture: a letter or mark drawn in a 16 x 16 square.
QIcon letterIcon(const QString& text, const QFont& font, const std::function<void(QPainter&)>& extra = {})
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(font);
    p.setPen(Qt::black);
    if (!text.isEmpty()) p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    if (extra) extra(p);
    return QIcon(pm);
}

QIcon alignIcon(int tag)
{
    return letterIcon(QString(), QFont(), [tag](QPainter& p) {
        // Four lines, 3 pixels apart, alternate between 12 and 8 pixels. The long ones span x 2 to
        // 13 for every tag; the short ones span 2 to 9 for 312, 4 to 11 for 313 and 6 to 13
        // otherwise.
        const int widths[] = {12, 8, 12, 8};
        for (int i = 0; i < 4; ++i) {
            const int w = widths[i];
            const int x = tag == 312 ? 2 : tag == 313 ? (16 - w) / 2 : 14 - w;
            p.drawLine(x, 3 + i * 3, x + w - 1, 3 + i * 3);
        }
    });
}

// Pixels per point on the ruler.
constexpr double PxPerPt = 4.0 / 3.0;

} // namespace

TQELRichForm::TQELRichForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELRichForm"));
    setWindowTitle(u8("Rich文本编辑"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    SpeedBar = new QToolBar(this);
    SpeedBar->setObjectName(QStringLiteral("SpeedBar"));
    SpeedBar->setIconSize(QSize(16, 16));
    auto button = [this](const char* name, const QString& hint, const QIcon& icon, bool checkable = false) {
        auto* b = new QToolButton(SpeedBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(icon);
        b->setCheckable(checkable);
        b->setAutoRaise(true);
        SpeedBar->addWidget(b);
        return b;
    };
    QStyle* st = style();
    OpenButton = button("OpenButton", u8("打开文件"), st->standardIcon(QStyle::SP_DialogOpenButton));
    SaveButton = button("SaveButton", u8("保存为文件"), st->standardIcon(QStyle::SP_DialogSaveButton));
    UndoButton = button("UndoButton", u8("撤消"), st->standardIcon(QStyle::SP_ArrowBack));
    SpeedBar->addSeparator();
    FontName = new TQelFontBox(SpeedBar);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setFixedWidth(150);
    SpeedBar->addWidget(FontName);
    FontSize = new TQelFontSizeBox(SpeedBar);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setFixedWidth(50);
    SpeedBar->addWidget(FontSize);
    SpeedButton1 = button("SpeedButton1", u8("字体"), letterIcon(QStringLiteral("A"), QFont(QStringLiteral("Serif"), 11)));
    SpeedBar->addSeparator();
    QFont bold;
    bold.setBold(true);
    QFont italic;
    italic.setItalic(true);
    QFont underline;
    underline.setUnderline(true);
    BoldButton = button("BoldButton", QString(), letterIcon(QStringLiteral("B"), bold), true);
    ItalicButton = button("ItalicButton", QString(), letterIcon(QStringLiteral("I"), italic), true);
    UnderlineButton = button("UnderlineButton", QString(), letterIcon(QStringLiteral("U"), underline), true);
    SpeedBar->addSeparator();
    LeftAlign = button("LeftAlign", QString(), alignIcon(312), true);
    CenterAlign = button("CenterAlign", QString(), alignIcon(313), true);
    RightAlign = button("RightAlign", QString(), alignIcon(314), true);
    // The click handler reads this property and passes it to setAlignment, so the numbers must
    // match those tested there and in alignIcon.
    LeftAlign->setProperty("Tag", 312);
    CenterAlign->setProperty("Tag", 313);
    RightAlign->setProperty("Tag", 314);
    BulletsButton = button("BulletsButton", QString(), letterIcon(QString(), QFont(), [](QPainter& p) {
                               p.setBrush(Qt::black);
                               for (int i = 0; i < 3; ++i) {
                                   p.drawEllipse(2, 3 + i * 4, 2, 2);
                                   p.drawLine(6, 4 + i * 4, 14, 4 + i * 4);
                               }
                           }), true);
    SpeedBar->addSeparator();
    ExprBtn = button("ExprBtn", u8("插入表达式"), letterIcon(QStringLiteral("fx"), italic));
    HelpBtn = button("HelpBtn", QString(), st->standardIcon(QStyle::SP_TitleBarContextHelpButton));
    CancBtn = button("CancBtn", QString(), st->standardIcon(QStyle::SP_DialogCancelButton));
    OkBtn = button("OkBtn", QString(), st->standardIcon(QStyle::SP_DialogOkButton));
    // The action of a hidden tool bar widget stays hidden.
    for (QAction* a : SpeedBar->actions())
        if (SpeedBar->widgetForAction(a) == ExprBtn) a->setVisible(false);
    layout->addWidget(SpeedBar);

    Ruler = new QWidget(this);
    Ruler->setObjectName(QStringLiteral("Ruler"));
    Ruler->setFixedHeight(26);
    Ruler->setAutoFillBackground(true);
    RulerLine = new QLabel(Ruler);
    RulerLine->setObjectName(QStringLiteral("RulerLine"));
    {
        // The scale is one line of text with a bar after each tab, so the label's tab stops set
        // the spacing.
        QString line;
        for (int i = 0; i < 100; ++i)
            line += QStringLiteral("\t|");
        RulerLine->setText(line);
        RulerLine->setStyleSheet(QStringLiteral("color: gray"));
        RulerLine->setGeometry(6, 0, 4000, 12);
        RulerLine->setTextFormat(Qt::PlainText);
    }
    // All marks start at x 2 and get their real place from RefreshFromText. The form filters their
    // mouse events, as a plain label has no dragging of its own.
    auto mark = [this](const char* name, const QString& glyph, int y) {
        auto* l = new QLabel(glyph, Ruler);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setPixelSize(10);
        l->setFont(f);
        l->setFixedSize(10, 10);
        l->move(2, y);
        l->setCursor(Qt::SizeHorCursor);
        l->installEventFilter(this);
        return l;
    };
    FirstInd = mark("FirstInd", u8("▼"), 3);
    LeftInd = mark("LeftInd", u8("▲"), 14);
    RightInd = mark("RightInd", u8("▲"), 14);
    layout->addWidget(Ruler);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    QFont editFont(QStringLiteral("Arial"));
    editFont.setPixelSize(13);
    RichEdit1->setFont(editFont);
    RichEdit1->document()->setDefaultFont(editFont);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setTabChangesFocus(false);
    RichEdit1->setAcceptRichText(true);
    RichEdit1->document()->setDocumentMargin(6);
    layout->addWidget(RichEdit1, 1);

    FontName->SetSelFont(QFont(QStringLiteral("Arial"), 9));
    FontSize->SetFontSize(9);

    // Both signals are needed: a selection can change while the cursor stays in place, and the
    // cursor can move with nothing selected.
    connect(RichEdit1, &QTextEdit::cursorPositionChanged, this, &TQELRichForm::RefreshFromText);
    connect(RichEdit1, &QTextEdit::selectionChanged, this, &TQELRichForm::RefreshFromText);
    for (QToolButton* b : {BoldButton, ItalicButton, UnderlineButton})
        connect(b, &QToolButton::toggled, this, [this] {
            // The toggled signal also fires when RefreshFromText sets the button, and without this
            // test merely moving the cursor would reformat text.
            if (!m_updating) applyStyle();
        });
    for (QToolButton* b : {LeftAlign, CenterAlign, RightAlign})
        connect(b, &QToolButton::clicked, this, [this, b] { setAlignment(b->property("Tag").toInt()); });
    connect(BulletsButton, &QToolButton::toggled, this, [this](bool on) {
        if (m_updating) return;
        QTextCursor c = RichEdit1->textCursor();
        if (on) {
            c.createList(QTextListFormat::ListDisc);
        } else if (QTextList* list = c.currentList()) {
            // A block taken out of a list keeps the list's indentation as its own, so the indent
            // is set back to 0 afterwards. The format is read after the removal for that reason.
            list->remove(c.block());
            QTextBlockFormat f = c.blockFormat();
            f.setIndent(0);
            c.setBlockFormat(f);
        }
        RefreshFromText();
    });
    // Merging changes only the properties set in `f`, so a new family leaves size and weight
    // alone. Without a selection the format must go to the editor itself: `c` is a copy of its
    // cursor, and a format set there would not reach the text typed next.
    auto acted = [this](const QTextCharFormat& f) {
        QTextCursor c = RichEdit1->textCursor();
        if (c.hasSelection())
            c.mergeCharFormat(f);
        else
            RichEdit1->mergeCurrentCharFormat(f);
    };
    FontName->OnClick = [this, acted] {
        if (m_updating) return;
        QTextCharFormat f;
        f.setFontFamilies({FontName->currentText()});
        acted(f);
        RichEdit1->setFocus();
    };
    FontSize->OnClick = [this, acted] {
        if (m_updating) return;
        bool ok = false;
        const int size = FontSize->currentText().toInt(&ok);
        // Text that is no whole number, such as "12.5" or an empty box, raises out of the handler
        // before any format is touched.
        if (!ok) throw std::invalid_argument(QStringLiteral("'%1' is not a valid integer value")
                                                 .arg(FontSize->currentText())
                                                 .toStdString());
        QTextCharFormat f;
        f.setFontPointSize(size);
        acted(f);
        RichEdit1->setFocus();
    };
    connect(SpeedButton1, &QToolButton::clicked, this, [this, acted] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, RichEdit1->currentFont(), this);
        if (!ok) return;
        QTextCharFormat f;
        // Takes over every property of the chosen font, not just family and size, so the merge
        // also resets weight, slant and underline to the font's.
        f.setFont(font);
        acted(f);
        RefreshFromText();
    });
    connect(OpenButton, &QToolButton::clicked, this, [this] {
        const QString file = plat::ui::openFileName(this, QString(), plat::env::programDir(), u8("rtf文件 (*.rtf)"));
        if (file.isEmpty()) return;
        try {
            // The file is read in full before the document is handed over, so one that cannot be
            // read leaves the text as it was.
            QelReadRtf(plat::ReadUserFile(file), *RichEdit1->document());
        } catch (const plat::FileError& e) {
            plat::ui::warn(windowTitle(), e.message());
            return;
        }
        RefreshFromText();
    });
    connect(SaveButton, &QToolButton::clicked, this, [this] {
        const QString file =
            plat::ui::saveFileName(this, QString(), plat::env::programDir(), u8("rtf文件 (*.rtf);;文本文件 (*.txt)"));
        if (file.isEmpty()) return;
        try {
            plat::WriteFileWhole(file, QelWriteRtf(*RichEdit1->document()));
        } catch (const plat::FileError& e) {
            plat::ui::warn(windowTitle(), e.message());
        }
    });
    connect(UndoButton, &QToolButton::clicked, RichEdit1, &QTextEdit::undo);
    connect(OkBtn, &QToolButton::clicked, this, &QDialog::accept);
    connect(CancBtn, &QToolButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, [this] { setCursor(Qt::WhatsThisCursor); });
    resize(640, 420);
    RefreshFromText();
}

// In points, from the pixels of the cursor's block. Qt counts the text indent from the left
// margin, so the first line starts at their sum.
int TQELRichForm::FirstIndent() const
{
    const QTextBlockFormat f = RichEdit1->textCursor().blockFormat();
    return int(std::lround((f.leftMargin() + f.textIndent()) / PxPerPt));
}

// How far the other lines start to the right of the first, in points; negative when the first line
// is the one set in.
int TQELRichForm::LeftIndent() const
{
    const QTextBlockFormat f = RichEdit1->textCursor().blockFormat();
    return int(std::lround(-f.textIndent() / PxPerPt));
}

int TQELRichForm::RightIndent() const
{
    return int(std::lround(RichEdit1->textCursor().blockFormat().rightMargin() / PxPerPt));
}

void TQELRichForm::SetIndents(int first, int left, int right)
{
    // The first line starts at `first`, the others `left` further.
    QTextCursor c = RichEdit1->textCursor();
    // Begins with the block's present format so that its alignment and other properties survive.
    // With first 30 and left 15 the margin becomes 60 pixels and the text indent -20: the first
    // line starts at 40 pixels, which FirstIndent reads back as 30 points.
    QTextBlockFormat f = c.blockFormat();
    f.setLeftMargin((first + left) * PxPerPt);
    f.setTextIndent(-left * PxPerPt);
    f.setRightMargin(right * PxPerPt);
    c.setBlockFormat(f);
}

// Brings buttons, font boxes and ruler marks in line with the cursor. Anything that changes a
// format without moving the cursor has to call it afterwards.
void TQELRichForm::RefreshFromText()
{
    m_updating = true;
    const QTextCursor c = RichEdit1->textCursor();
    const QTextCharFormat cf = c.charFormat();
    const int first = FirstIndent(), left = LeftIndent(), right = RightIndent();
    // During a drag the marks follow the mouse, and placing them from the text would pull them
    // from under the pointer. Otherwise points become pixels by 4/3: an indent of 45 puts the mark
    // at 62.
    if (!m_dragging) {
        FirstInd->move(first * 4 / 3 + 2, FirstInd->y());
        LeftInd->move((left + first) * 4 / 3 + 2, LeftInd->y());
        // Measured from the ruler's right end, so it depends on the current width: at 640 pixels
        // an indent of 30 gives 640 - 48 - 6 = 586.
        RightInd->move(Ruler->width() - (right + 6) * 4 / 3 - 6, RightInd->y());
    }
    // Any weight above normal lights the button, semi-bold included.
    BoldButton->setChecked(cf.fontWeight() > QFont::Normal);
    ItalicButton->setChecked(cf.fontItalic());
    UnderlineButton->setChecked(cf.fontUnderline());
    BulletsButton->setChecked(c.currentList() != nullptr);
    QFont font = cf.font();
    // A format that names no family would yield the application's font here, whereas the text is
    // drawn in the document's default one.
    if (!cf.hasProperty(QTextFormat::FontFamilies)) font.setFamily(RichEdit1->document()->defaultFont().family());
    // A font sized in pixels reports a point size of -1, so the size is worked out at 0.75 points
    // per pixel: 13 pixels give 9.75, shown as 10.
    const int size = font.pointSize() > 0 ? font.pointSize() : int(std::lround(font.pixelSize() * 0.75));
    FontSize->setEditText(QString::number(size));
    FontName->setEditText(font.family());
    const Qt::Alignment a = c.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    // Left is lit whenever neither right nor centre is set, so justified text shows as
    // left-aligned.
    LeftAlign->setChecked(!(a & (Qt::AlignRight | Qt::AlignHCenter)));
    RightAlign->setChecked(a & Qt::AlignRight);
    CenterAlign->setChecked(a & Qt::AlignHCenter);
    m_updating = false;
}

void TQELRichForm::applyStyle()
{
    // All three states are written together, so a selection ends up uniform in weight, slant and
    // underline whichever button was pressed.
    QTextCharFormat f;
    f.setFontWeight(BoldButton->isChecked() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(ItalicButton->isChecked());
    f.setFontUnderline(UnderlineButton->isChecked());
    QTextCursor c = RichEdit1->textCursor();
    if (c.hasSelection())
        c.mergeCharFormat(f);
    else
        RichEdit1->mergeCurrentCharFormat(f);
}

void TQELRichForm::setAlignment(int tag)
{
    RichEdit1->setAlignment(tag == 313 ? Qt::AlignHCenter : tag == 314 ? Qt::AlignRight : Qt::AlignLeft);
    // A click toggles just the clicked button; the refresh clears the other two and lights one
    // again that was clicked while already lit.
    RefreshFromText();
}

// Turns the dropped mark's position back into points, undoing the arithmetic of RefreshFromText.
// Half the mark's width, 5, is added because the marks are placed by their left edge.
void TQELRichForm::releaseMark(QLabel* mark)
{
    const int first = FirstIndent(), right = RightIndent();
    if (mark == FirstInd) {
        // A mark at x 42 gives (42 + 5 - 6) * 3 / 4 = 30. The left indent is then taken anew from
        // its own unmoved mark, so the other lines stay where they are and only the first line
        // shifts.
        const int newFirst = (FirstInd->x() + m_dragOffset - 6) * 3 / 4;
        const int left = (LeftInd->x() + m_dragOffset - 6) * 3 / 4 - newFirst;
        SetIndents(newFirst, left, right);
    } else if (mark == LeftInd) {
        const int left = (LeftInd->x() + m_dragOffset - 6) * 3 / 4 - first;
        SetIndents(first, left, right);
    } else {
        // With a ruler of 640 and the mark at 586 this is 57 * 3 / 4 - 12 = 30, the indent that
        // RefreshFromText places there.
        const int newRight = (Ruler->width() + m_dragOffset - RightInd->x() - 2) * 3 / 4 - 12;
        SetIndents(first, LeftIndent(), newRight);
    }
    RefreshFromText();
}

bool TQELRichForm::eventFilter(QObject* o, QEvent* e)
{
    auto* mark = qobject_cast<QLabel*>(o);
    if (mark && (mark == FirstInd || mark == LeftInd || mark == RightInd)) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            m_dragOffset = mark->width() / 2;
            m_dragging = true;
            // The event's position is relative to the mark, so this centres the mark under the
            // pointer: at x 42, pressed 8 pixels in, it moves to 45. Only x changes; each mark
            // keeps its row.
            mark->move(mark->x() + int(m->position().x()) - m_dragOffset, mark->y());
            return true;
        }
        if (e->type() == QEvent::MouseMove && m_dragging) {
            auto* m = static_cast<QMouseEvent*>(e);
            mark->move(mark->x() + int(m->position().x()) - m_dragOffset, mark->y());
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease && m_dragging) {
            // Must be cleared before releaseMark, whose refresh would otherwise leave the marks
            // unplaced.
            m_dragging = false;
            releaseMark(mark);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TQELRichForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    RichEdit1->setFocus();
    // The right mark depends on the ruler's width, so the marks are placed again once the window
    // is shown and after each resize.
    RefreshFromText();
}

void TQELRichForm::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    RefreshFromText();
}

// ---- cell editor

TQELRichEdForm::TQELRichEdForm(QWidget* parent) : TQELRichForm(parent)
{
    setObjectName(QStringLiteral("TQELRichEdForm"));
    for (QAction* a : SpeedBar->actions())
        if (SpeedBar->widgetForAction(a) == ExprBtn) a->setVisible(true);
    // The selected text is offered as the expression to start from. The result replaces that
    // selection, and an empty one changes nothing.
    connect(ExprBtn, &QToolButton::clicked, this, [this] {
        TQELExprForm f(this);
        QString expr;
        f.Execute(RichEdit1->textCursor().selectedText(), m_report, expr);
        InsertExpression(expr);
    });
}

void TQELRichEdForm::InsertExpression(const QString& expr)
{
    // Each end of the "&[...]" wrapper is added only where it is absent: "A+B" becomes "&[A+B]",
    // and "&[A+B]" goes in unchanged.
    if (expr.isEmpty()) return;
    QString macro = expr;
    if (!macro.startsWith(QStringLiteral("&["))) macro.prepend(QStringLiteral("&["));
    if (!macro.endsWith(u']')) macro.append(u']');
    RichEdit1->textCursor().insertText(macro);
}

// Returns true only when the dialog was accepted and `edit` has been overwritten. Cancelling, or
// passing no document, returns false with nothing written. The report is stored before the dialog
// runs because the expression button needs it.
bool TQELRichEdForm::Execute(QTextDocument* edit, rpt::QelReportHost* report)
{
    if (!edit) return false;
    m_edit = edit;
    m_report = report;
    CopyRichText(RichEdit1->document(), edit);
    RichEdit1->moveCursor(QTextCursor::Start);
    RefreshFromText();
    if (plat::ui::execModal(this) != QDialog::Accepted) return false;
    CopyRichText(edit, RichEdit1->document());
    return true;
}

bool TQelWidgetsUi::EditRichText(QTextDocument* doc, TQelPageBase* page)
{
    TQELRichEdForm form(QApplication::activeWindow());
    // A page that is null or no TQelReport gives a null report, and the editor still opens.
    return form.Execute(doc, dynamic_cast<TQelReport*>(page));
}
