/*
 * Paints edits and combo boxes flat, with a sunken edge while hot, and builds self-filling and
 * self-completing boxes on them. Focus, mouse and popup events set the state that IsHot reads and
 * ask for a repaint through drawFlatFrame. The font box holds the current QFont; the linked size
 * and style boxes change a copy and hand it back through SetSelFont, and fontChanged writes the
 * result straight into their fields. The scroll control keeps range, page and position itself and
 * uses the Qt bars for display and input.
 */
#include "qelflat.h"

#include "report/common/qelutils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTimer>
#include <algorithm>

namespace {

// The frame of a flat control: a button-face ring (a sunken edge when hot)
// and a window-colour ring inside; disabled: button face framed in the
// window colour 2 pixels in.
void drawFlatFrame(QWidget* w, QPainter& p, const QRect& r, bool hot, int buttonWidth)
{
    const QPalette& pal = w->palette();
    if (!w->isEnabled()) {
        p.fillRect(r, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Base));
        p.drawRect(r.adjusted(2, 2, -3, -3));
        return;
    }
    QRect outer = r.adjusted(1, 1, -2, -2);
    if (hot) {
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(outer.topLeft(), outer.topRight());
        p.drawLine(outer.topLeft(), outer.bottomLeft());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(outer.bottomLeft(), outer.bottomRight());
        p.drawLine(outer.topRight(), outer.bottomRight());
    } else {
        p.setPen(pal.color(QPalette::Button));
        p.drawRect(outer);
    }
    p.setPen(pal.color(QPalette::Base));
    // drawRect with a one-pixel pen reaches one pixel past the right and bottom of its rectangle.
    // At width 100 with an 11-pixel button this ring covers x 2 to 86, and the button strip of the
    // combo box begins at 87.
    p.drawRect(outer.adjusted(1, 1, -1 - buttonWidth, -1));
}

} // namespace

// ---- flat edit

TQelFlatEdit::TQelFlatEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(3, 1, 3, 1);
    resize(100, sizeHint().height());
}

bool TQelFlatEdit::IsHot() const
{
    return hasFocus() || m_mouseIn;
}

void TQelFlatEdit::paintEvent(QPaintEvent* e)
{
    QLineEdit::paintEvent(e);
    QPainter p(this);
    drawFlatFrame(this, p, rect(), IsHot(), 0);
}

void TQelFlatEdit::enterEvent(QEnterEvent* e)
{
    m_mouseIn = true;
    update();
    QLineEdit::enterEvent(e);
}

void TQelFlatEdit::leaveEvent(QEvent* e)
{
    m_mouseIn = false;
    update();
    QLineEdit::leaveEvent(e);
}

void TQelFlatEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    update();
}

void TQelFlatEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    update();
}

void TQelFlatEdit::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) update();
}

// ---- flat combo box

static constexpr int QelComboButton = 11;

TQelCustomComboBox::TQelCustomComboBox(QWidget* parent) : QComboBox(parent)
{
    resize(100, sizeHint().height());
}

bool TQelCustomComboBox::IsHot() const
{
    return hasFocus() || (lineEdit() && lineEdit()->hasFocus()) || m_mouseIn || m_dropped;
}

void TQelCustomComboBox::fireClick()
{
    if (OnClick) OnClick();
}

void TQelCustomComboBox::showPopup()
{
    m_dropped = true;
    QComboBox::showPopup();
    // As wide as the box less one pixel, as high as the items shown.
    if (QWidget* popup = view()->window(); popup && popup != window()) {
        // An empty list still gets one row, and sizeHintForRow gives -1 without a row, hence both
        // lower limits. With 17 items, 10 visible and rows of 20 pixels the popup is 204 high.
        const int shown = std::max(1, std::min(count(), maxVisibleItems()));
        const int itemHeight = std::max(1, view()->sizeHintForRow(0));
        popup->resize(width() - 1, itemHeight * shown + 4);
    }
    update();
}

void TQelCustomComboBox::hidePopup()
{
    QComboBox::hidePopup();
    m_dropped = false;
    update();
}

// Does not call the base class, so the whole box is drawn here, apart from the text of an editable
// box, which its line edit paints.
void TQelCustomComboBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), isEnabled() ? pal.color(QPalette::Base) : pal.color(QPalette::Button));
    drawFlatFrame(this, p, rect(), IsHot(), QelComboButton);
    if (!isEditable() && isEnabled()) {
        p.setPen(pal.color(QPalette::Text));
        p.drawText(rect().adjusted(4, 0, -QelComboButton - 6, 0), Qt::AlignVCenter | Qt::AlignLeft, currentText());
    }
    // The button strip: 11 pixels at the right, 2 pixels in.
    const QRect b(width() - QelComboButton - 2, 2, QelComboButton, height() - 4);
    if (isEnabled()) {
        if (m_dropped) {
            p.fillRect(b, pal.color(QPalette::Button));
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(b.topLeft(), b.topRight());
            p.drawLine(b.topLeft(), b.bottomLeft());
        } else if (IsHot()) {
            p.fillRect(b, pal.color(QPalette::Button));
            p.setPen(pal.color(QPalette::Light));
            p.drawLine(b.topLeft(), b.topRight());
            p.drawLine(b.topLeft(), b.bottomLeft());
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(b.bottomLeft(), b.bottomRight());
            p.drawLine(b.topRight(), b.bottomRight());
        } else {
            p.fillRect(b, pal.color(QPalette::Base));
            p.setPen(pal.color(QPalette::Base));
            p.drawRect(b.adjusted(0, 0, -1, -1));
        }
    }
    // The arrow: three black lines 5, 3 and 1 pixels long.
    const int shift = m_dropped ? 1 : 0;
    const int cx = b.left() + b.width() / 2 + shift, cy = b.top() + b.height() / 2 - 1 + shift;
    p.setPen(isEnabled() ? Qt::black : pal.color(QPalette::Dark));
    for (int i = 0; i < 3; ++i)
        p.drawLine(cx - 2 + i, cy + i, cx + 2 - i, cy + i);
}

// Fits the line edit inside the inner ring and left of the button: at width 100 it covers x 3 to
// 84.
void TQelCustomComboBox::placeEditor()
{
    if (QLineEdit* ed = lineEdit()) ed->setGeometry(3, 3, width() - QelComboButton - 7, height() - 6);
}

void TQelCustomComboBox::resizeEvent(QResizeEvent* e)
{
    // The base class places the line edit in its own way on a resize, so placeEditor has to come
    // after it.
    QComboBox::resizeEvent(e);
    placeEditor();
}

void TQelCustomComboBox::enterEvent(QEnterEvent* e)
{
    m_mouseIn = true;
    update();
    QComboBox::enterEvent(e);
}

void TQelCustomComboBox::leaveEvent(QEvent* e)
{
    m_mouseIn = false;
    update();
    QComboBox::leaveEvent(e);
}

void TQelCustomComboBox::focusInEvent(QFocusEvent* e)
{
    QComboBox::focusInEvent(e);
    update();
}

void TQelCustomComboBox::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    update();
}

void TQelCustomComboBox::changeEvent(QEvent* e)
{
    QComboBox::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) update();
    if (e->type() == QEvent::FontChange) placeEditor();
}

// ---- completion

TQelPickList::TQelPickList(QWidget* parent) : TQelCustomComboBox(parent)
{
    // Has to come first: Qt's own completer belongs to the line edit, which exists once the box is
    // editable, and it would compete with complete(). NoInsert keeps Enter from adding typed text
    // to the list.
    setEditable(true);
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    placeEditor();
}

void TQelPickList::keyPressEvent(QKeyEvent* e)
{
    TQelCustomComboBox::keyPressEvent(e);
    // Backspace is left out so that a suggested ending can be deleted without coming straight
    // back.
    if (!isEditable() || e->key() == Qt::Key_Backspace || e->text().isEmpty() || !e->text().at(0).isPrint())
        return;
    // Keys handled before the timer fires share one completion. The timer is bound to this box and
    // dies with it.
    if (m_completing) return;
    m_completing = true;
    QTimer::singleShot(0, this, [this] {
        m_completing = false;
        complete();
    });
}

// Finds the first item beginning with the whole text, ignoring case, and keeps the typed letters
// as they are: if that item is "Arial", "ar" becomes "arial" with "ial" selected, so the next key
// replaces the suggestion. A match calls OnClick even when the text already equals the item.
void TQelPickList::complete()
{
    QLineEdit* ed = lineEdit();
    if (!ed) return;
    const QString typed = ed->text().left(ed->hasSelectedText() ? ed->selectionStart() : ed->cursorPosition());
    const QString text = ed->text();
    if (text.isEmpty()) return;
    for (int i = 0; i < count(); ++i) {
        const QString item = itemText(i);
        if (!item.startsWith(text, Qt::CaseInsensitive)) continue;
        ed->setText(typed + item.mid(typed.size()));
        ed->setSelection(int(typed.size()), int(item.size() - typed.size()));
        fireClick();
        emit currentTextChanged(ed->text());
        return;
    }
}

// ---- boxes that fill themselves

TQelProPickBox::TQelProPickBox(QWidget* parent) : TQelPickList(parent) { }

// Signals are blocked because clearing and adding the first item change the current text. The old
// text is put back at the end; in a box without an editor setEditText has no effect, so there
// FillList must choose the current item.
void TQelProPickBox::Rebuild()
{
    const QString text = currentText();
    const QSignalBlocker block(this);
    clear();
    FillList();
    m_filled = true;
    setEditText(text);
}

void TQelProPickBox::showEvent(QShowEvent* e)
{
    if (!m_filled) Rebuild();
    TQelPickList::showEvent(e);
}

void TQelProPickBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Down && !(e->modifiers() & Qt::AltModifier)) {
        showPopup();
        return;
    }
    TQelPickList::keyPressEvent(e);
}

// ---- font list

const QList<std::pair<QString, int>>& QelFontList()
{
    // Needs a running QGuiApplication at the first call; fonts installed after that do not appear.
    static const QList<std::pair<QString, int>> list = [] {
        QList<std::pair<QString, int>> out;
        QStringList families = QFontDatabase::families();
        families.sort();
        families.removeDuplicates();
        for (const QString& f : std::as_const(families)) {
            if (f == QLatin1String("Default")) continue;
            int bits = ffRaster;
            if (QFontDatabase::isSmoothlyScalable(f)) {
                bits = ffTrueType;
                for (const QString& style : QFontDatabase::styles(f)) {
                    // Medium (500) still counts as regular and DemiBold (600) as bold. A scalable
                    // family with a regular and a bold style ends as $10000 + 1 + 2 = $10003.
                    const bool bold = QFontDatabase::weight(f, style) > 500;
                    const bool italic = QFontDatabase::italic(f, style);
                    bits |= 1 << (bold ? (italic ? 3 : 1) : (italic ? 2 : 0));
                }
            }
            out.append({f, bits});
        }
        return out;
    }();
    return list;
}

namespace {

// The TrueType mark.
const QIcon& trueTypeMark()
{
    static const QIcon icon = [] {
        QPixmap pm(14, 12);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        QFont f(QStringLiteral("Serif"));
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0, 0, 128));
        p.drawText(QRect(0, 0, 9, 12), Qt::AlignCenter, QStringLiteral("T"));
        p.setPen(QColor(96, 96, 96));
        p.drawText(QRect(5, 1, 9, 12), Qt::AlignCenter, QStringLiteral("T"));
        return QIcon(pm);
    }();
    return icon;
}

} // namespace

// ---- font box

TQelFontBox::TQelFontBox(QWidget* parent) : TQelProPickBox(parent)
{
    // activated comes from a choice by the user, not from setEditText, so fontChanged can show the
    // name without coming back here.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        m_font.setFamily(itemText(index));
        fontChanged();
        fireClick();
    });
    setEditText(m_font.family());
}

// Unhooks both partners first, so that neither calls SetSelFont on a box being destroyed.
TQelFontBox::~TQelFontBox()
{
    if (m_outline) m_outline->m_fontBox = nullptr;
    if (m_size) m_size->m_fontBox = nullptr;
}

void TQelFontBox::SetSelFont(const QFont& font)
{
    m_font = font;
    fontChanged();
}

// Writes the fields of the linked boxes directly. Their setters would call SetSelFont again, and
// the boxes would call each other without end.
void TQelFontBox::fontChanged()
{
    setEditText(m_font.family());
    if (m_outline) {
        int styles = 0;
        if (m_font.bold()) styles |= fsBold;
        if (m_font.italic()) styles |= fsItalic;
        if (m_font.underline()) styles |= fsUnderline;
        if (m_font.strikeOut()) styles |= fsStrikeOut;
        m_outline->m_styles = styles;
        if (!m_outline->m_filled) m_outline->Rebuild();
        // The low two bits are also the list index: bold and underline give 1 + 4 = 5, and 5 & 3 =
        // 1 picks "Bold". The other bits stay in m_styles unshown.
        m_outline->setCurrentIndex(styles & 3);
    }
    if (m_size) {
        // pointSize is -1 for a font sized in pixels, which becomes 1 here.
        m_size->m_fontSize = std::max(1, m_font.pointSize());
        m_size->setEditText(QString::number(m_size->m_fontSize));
    }
    if (OnFontChange) OnFontChange();
}

void TQelFontBox::SetTTOnly(bool on)
{
    if (on == m_ttOnly) return;
    m_ttOnly = on;
    Rebuild();
}

// Keeps the link one to one: the old style box is released, and a box taken from another font box
// is removed there too. Null just unlinks. A new partner takes over this box's font, which also
// fires OnFontChange.
void TQelFontBox::SetOutlineBox(TQelFontOutlineBox* box)
{
    if (m_outline == box) return;
    if (m_outline) m_outline->m_fontBox = nullptr;
    m_outline = box;
    if (box) {
        if (box->m_fontBox && box->m_fontBox != this) box->m_fontBox->m_outline = nullptr;
        box->m_fontBox = this;
        fontChanged();
    }
}

void TQelFontBox::SetSizeBox(TQelFontSizeBox* box)
{
    if (m_size == box) return;
    if (m_size) m_size->m_fontBox = nullptr;
    m_size = box;
    if (box) {
        if (box->m_fontBox && box->m_fontBox != this) box->m_fontBox->m_size = nullptr;
        box->m_fontBox = this;
        fontChanged();
    }
}

void TQelFontBox::FillList()
{
    for (const auto& [name, bits] : QelFontList()) {
        const bool tt = (bits & ffTrueType) != 0;
        if (m_ttOnly && !tt) continue;
        if (tt)
            addItem(trueTypeMark(), name);
        else
            addItem(name);
    }
}

// ---- size box

TQelFontSizeBox::TQelFontSizeBox(QWidget* parent) : TQelProPickBox(parent)
{
    connect(this, &QComboBox::activated, this, [this](int) { confirm(); });
}

TQelFontSizeBox::~TQelFontSizeBox()
{
    if (m_fontBox) m_fontBox->m_size = nullptr;
}

void TQelFontSizeBox::FillList()
{
    for (const char* s : {"1", "2", "3", "4", "5", "6", "7", "8", "10", "12", "14", "16", "20", "24", "32", "48", "72"})
        addItem(QString::fromLatin1(s));
}

// With a link, SetSelFont comes back through fontChanged, which sets the same size without calling
// this again.
void TQelFontSizeBox::SetFontSize(int size)
{
    m_fontSize = std::max(1, size);
    setEditText(QString::number(m_fontSize));
    if (m_fontBox) {
        QFont f = m_fontBox->m_font;
        f.setPointSize(m_fontSize);
        m_fontBox->SetSelFont(f);
    }
}

// An empty text leaves the size alone; text that is no number converts to 0 and so becomes 1.
// OnClick is called either way.
void TQelFontSizeBox::confirm()
{
    if (!currentText().isEmpty()) SetFontSize(currentText().toInt());
    fireClick();
}

void TQelFontSizeBox::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    // Drops printable characters other than 0 to 9; editing and cursor keys still reach the base
    // class.
    if (!t.isEmpty() && t.at(0).isPrint() && !(t.at(0) >= u'0' && t.at(0) <= u'9')) return;
    TQelProPickBox::keyPressEvent(e);
}

// ---- style box

TQelFontOutlineBox::TQelFontOutlineBox(QWidget* parent) : TQelProPickBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        // Replaces bold and italic and keeps the higher bits: from bold with underline (5),
        // choosing "Italic" (index 2) gives 4 | 2 = 6.
        SetFontStyles((m_styles & ~3) | index);
        fireClick();
    });
}

TQelFontOutlineBox::~TQelFontOutlineBox()
{
    if (m_fontBox) m_fontBox->m_outline = nullptr;
}

void TQelFontOutlineBox::FillList()
{
    // The order must match the style bits: the index is bold (1) plus italic (2).
    addItems({QStringLiteral("Regular"), QStringLiteral("Bold"), QStringLiteral("Italic"), QStringLiteral("Bold Italic")});
    setCurrentIndex(m_styles & 3);
}

void TQelFontOutlineBox::SetFontStyles(int styles)
{
    m_styles = styles;
    if (!m_filled) Rebuild();
    setCurrentIndex(styles & 3);
    if (m_fontBox) {
        QFont f = m_fontBox->m_font;
        f.setBold(styles & fsBold);
        f.setItalic(styles & fsItalic);
        f.setUnderline(styles & fsUnderline);
        f.setStrikeOut(styles & fsStrikeOut);
        m_fontBox->SetSelFont(f);
    }
}

// ---- scroll control

TQelScrollControl::TQelScrollControl(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that each paint covers the whole viewport; paintEvent does so, and an override
    // has to do the same.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    for (bool horz : {true, false}) {
        QScrollBar* sb = horz ? horizontalScrollBar() : verticalScrollBar();
        sb->setRange(0, 0);
        connect(sb, &QAbstractSlider::actionTriggered, this,
                [this, sb, horz](int a) { action(horz ? m_h : m_v, sb, a, horz); });
    }
}

// Range goes before value, since Qt clamps a value to the range in force: range 100 and page 30
// let the bar run from 0 to 70. The Qt page step just sizes the thumb here; a page jump moves by
// PageStep, applied in action().
void TQelScrollControl::syncBar(Bar& bar, QScrollBar* sb)
{
    const QSignalBlocker block(sb);
    sb->setRange(0, bar.range < bar.page ? 0 : std::max(0, bar.range - bar.page));
    sb->setPageStep(std::max(1, bar.page));
    sb->setSingleStep(LineStep);
    sb->setValue(bar.pos);
}

// Stores the clamped position before notifying, so HorzScrolled and VertScrolled see the new one.
// They are not called when clamping leads back to the old position.
void TQelScrollControl::setPos(Bar& bar, QScrollBar* sb, int v, bool horz)
{
    v = std::clamp(v, 0, std::max(0, bar.range - bar.page));
    if (v == bar.pos) return;
    bar.pos = v;
    syncBar(bar, sb);
    if (horz)
        HorzScrolled();
    else
        VertScrolled();
}

void TQelScrollControl::action(Bar& bar, QScrollBar* sb, int a, bool horz)
{
    int to = bar.pos;
    switch (a) {
    case QAbstractSlider::SliderSingleStepAdd: to += LineStep; break;
    case QAbstractSlider::SliderSingleStepSub: to -= LineStep; break;
    case QAbstractSlider::SliderPageStepAdd: to += PageStep; break;
    case QAbstractSlider::SliderPageStepSub: to -= PageStep; break;
    case QAbstractSlider::SliderToMinimum: to = 0; break;
    case QAbstractSlider::SliderToMaximum: to = bar.range; break;
    case QAbstractSlider::SliderMove: to = sb->sliderPosition(); break;
    default: return;
    }
    setPos(bar, sb, to, horz);
    // Qt takes the slider position as the bar's value once this handler returns, so it must hold
    // the clamped position even if setPos changed nothing.
    sb->setSliderPosition(bar.pos);
}

void TQelScrollControl::SetHorzRange(int v)
{
    m_h.range = v;
    syncBar(m_h, horizontalScrollBar());
}

void TQelScrollControl::SetHorzPage(int v)
{
    m_h.page = v;
    syncBar(m_h, horizontalScrollBar());
}

void TQelScrollControl::SetHorzPos(int v)
{
    setPos(m_h, horizontalScrollBar(), v, true);
}

void TQelScrollControl::SetVertRange(int v)
{
    m_v.range = v;
    syncBar(m_v, verticalScrollBar());
}

void TQelScrollControl::SetVertPage(int v)
{
    m_v.page = v;
    syncBar(m_v, verticalScrollBar());
}

void TQelScrollControl::SetVertPos(int v)
{
    setPos(m_v, verticalScrollBar(), v, false);
}

void TQelScrollControl::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(backgroundRole()));
}
