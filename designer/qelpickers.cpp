/*
 * Provides the designer's pickers: a tool button with a colour bar, a box of 56 colours plus
 * "Auto", a panel that opens as a popup window, and a box of 13 line styles. The boxes keep a
 * selected index, map mouse positions to it with the same geometry helpers their painting uses,
 * and report through callbacks that may be left empty. TQelPopupPanel opens a temporary TQelPopup
 * under an anchor widget; the ways of closing it meet in doClose, mostly by way of a posted event.
 */
#include "qelpickers.h"

#include "report/model/qeldraw.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>
#include <qdrawutil.h>

using namespace Qt::StringLiterals;

static TQelColor bgr(int r, int g, int b)
{
    // Red goes into the low byte: bgr(255, 146, 0) gives 0x0092FF.
    return TQelColor(r | (g << 8) | (b << 16));
}

const TQelColor* QelDefaultColors()
{
    // Entries 0 to 39 fill the five upper rows of the colour box, 40 to 55 the two rows below the
    // gap. Some colours occur twice, such as (0, 0, 127) at 5 and 48.
    static const TQelColor table[56] = {
        bgr(0, 0, 0),       bgr(146, 48, 0),    bgr(48, 48, 0),     bgr(0, 48, 0),      bgr(0, 48, 96),
        bgr(0, 0, 127),     bgr(48, 48, 146),   bgr(48, 48, 48),    bgr(127, 0, 0),     bgr(255, 96, 0),
        bgr(127, 127, 0),   bgr(0, 127, 0),     bgr(0, 127, 127),   bgr(0, 0, 255),     bgr(96, 96, 146),
        bgr(127, 127, 127), bgr(255, 0, 0),     bgr(255, 146, 0),   bgr(146, 200, 0),   bgr(48, 151, 96),
        bgr(48, 200, 200),  bgr(48, 96, 255),   bgr(127, 0, 127),   bgr(146, 146, 146), bgr(255, 0, 255),
        bgr(255, 200, 0),   bgr(255, 255, 0),   bgr(0, 255, 0),     bgr(0, 255, 255),   bgr(0, 200, 255),
        bgr(146, 48, 96),   bgr(191, 191, 191), bgr(255, 151, 200), bgr(255, 200, 146), bgr(255, 255, 146),
        bgr(200, 255, 200), bgr(200, 255, 255), bgr(146, 200, 255), bgr(200, 151, 255), bgr(255, 255, 255),
        bgr(146, 151, 255), bgr(146, 48, 96),   bgr(255, 255, 200), bgr(200, 255, 255), bgr(96, 0, 96),
        bgr(255, 127, 127), bgr(0, 100, 200),   bgr(200, 200, 255), bgr(0, 0, 127),     bgr(255, 0, 255),
        bgr(255, 255, 0),   bgr(0, 255, 255),   bgr(127, 0, 127),   bgr(127, 0, 0),     bgr(0, 127, 127),
        bgr(0, 0, 255)};
    return table;
}

// ---- colour tool button

TQelColorToolButton::TQelColorToolButton(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setAutoRaise(true);
}

void TQelColorToolButton::SetColor(TQelColor c)
{
    m_color = c;
    update();
}

void TQelColorToolButton::paintEvent(QPaintEvent* e)
{
    QToolButton::paintEvent(e);
    QPainter p(this);
    p.fillRect(QRect(3, height() - 5, 16, 3), QelToQColor(m_color));
}

void TQelColorToolButton::mousePressEvent(QMouseEvent* e)
{
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    const QRect arrow = style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, this);
    // A press on the arrow goes to OnDropDown in place of Qt's menu handling. The base class does
    // not see it, so the button is not pressed down and emits no click.
    if (e->button() == Qt::LeftButton && arrow.contains(e->position().toPoint())) {
        if (OnDropDown) OnDropDown();
        return;
    }
    QToolButton::mousePressEvent(e);
}

// ---- colour box

TQelColorBox::TQelColorBox(QWidget* parent) : QWidget(parent)
{
    // With this attribute Qt does not clear the background, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(144, 153);
    std::copy_n(QelDefaultColors(), 56, Colors);
}

int TQelColorBox::stripHeight() const
{
    return fontMetrics().height() + 9;
}

// -1 is Auto. Lower values, such as the -2 IndexAt gives for a miss, change nothing; values above
// 55 become Auto. OnChange runs only on a real change and after m_active is set, so a handler
// already gets the new colour from GetActiveColor.
void TQelColorBox::SetActiveIndex(int index)
{
    if (index < -1) return;
    if (index > 55) index = -1;
    if (index == m_active) return;
    m_active = index;
    if (OnChange) OnChange();
    update();
}

TQelColor TQelColorBox::GetActiveColor() const
{
    return m_active >= 0 && m_active <= 55 ? Colors[m_active] : clNone;
}

void TQelColorBox::SelectColor(TQelColor c)
{
    // The first match wins, so with the default colours (0, 0, 127) selects 5 and not 48. A colour
    // that is not found selects Auto.
    for (int i = 0; i < 56; ++i)
        if (Colors[i] == c) {
            SetActiveIndex(i);
            return;
        }
    SetActiveIndex(-1);
}

QRect TQelColorBox::cellRect(int index, int cellHeight) const
{
    const int cw = width() / 8;
    int top = stripHeight();
    int row = index / 8;
    // With a width of 144 and cells 15 high, index 43 has column 3 and row 5. The row becomes 0
    // and the top moves down by 5 * 15 + 7 = 82, so the cell lies at x 54, 82 pixels below the
    // strip.
    if (index >= 40) {
        top += 5 * cellHeight + 7;
        row -= 5;
    }
    return QRect((index % 8) * cw, top + row * cellHeight, cw, cellHeight);
}

int TQelColorBox::IndexAt(QPoint p) const
{
    const int strip = stripHeight();
    if (p.y() >= 0 && p.y() < strip && p.x() >= 0 && p.x() < width()) return -1;
    const int ch = (height() - strip - 7) / 7;
    for (int i = 0; i < 56; ++i)
        if (cellRect(i, ch).contains(p)) return i;
    return -2;
}

void TQelColorBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QPalette& pal = palette();
    const int strip = stripHeight();
    const QRect r(2, 2, width() - 4, strip - 4);
    qDrawShadePanel(&p, r, pal, m_active == -1, 1);
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, u"Auto"_s);
    const int ch = (height() - strip - 6) / 7;
    // The two lines at offsets 3 and 4 form a groove in the middle of the 7 pixels that cellRect
    // leaves after the fifth row.
    const int gapTop = strip + 5 * ch;
    const int cw = width() / 8;
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(2, gapTop + 3, 8 * cw - 2, gapTop + 3);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(2, gapTop + 4, 8 * cw - 2, gapTop + 4);
    for (int i = 0; i < 56; ++i) {
        const QRect r = cellRect(i, ch);
        if (i == m_active) qDrawShadePanel(&p, r, pal, true, 1);
        const QRect inner = r.adjusted(4, 4, -4, -4);
        qDrawShadePanel(&p, inner.adjusted(-1, -1, 1, 1), pal, false, 1);
        p.fillRect(inner, QelToQColor(Colors[i]));
    }
}

void TQelColorBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) SetActiveIndex(IndexAt(e->position().toPoint()));
}

void TQelColorBox::mouseMoveEvent(QMouseEvent* e)
{
    // Dragging moves the selection along; over the gap or outside the widget IndexAt gives -2 and
    // the last choice stays.
    if (e->buttons() & Qt::LeftButton) SetActiveIndex(IndexAt(e->position().toPoint()));
}

void TQelColorBox::mouseReleaseEvent(QMouseEvent* e)
{
    // Press and drag have already set the selection, so OnClick can read it. A release outside the
    // box reports no click but keeps the selection.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick();
}

void TQelColorBox::mouseDoubleClickEvent(QMouseEvent*)
{
    if (OnDblClick) OnDblClick();
}

// ---- popup

namespace {
const QEvent::Type CloseEventType = QEvent::Type(QEvent::User + 0x121);
}

TQelPopup::TQelPopup(TQelPopupPanel* panel) :
    QFrame(panel->parentWidget(), Qt::Popup | Qt::FramelessWindowHint), m_panel(panel)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(panel->lineWidth());
    resize(panel->size());
}

void TQelPopup::CloseUp()
{
    // Closing is posted because this is also called from the popup's own hide and activation
    // handlers. The two flags keep it to one close event, however many of these fire.
    if (m_closed || m_posted) return;
    m_posted = true;
    QApplication::postEvent(this, new QEvent(CloseEventType));
}

void TQelPopup::hideEvent(QHideEvent* e)
{
    QFrame::hideEvent(e);
    // Qt itself hides a popup window on a press outside it; this call carries such a hide on to
    // doClose.
    CloseUp();
}

void TQelPopup::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) CloseUp();
}

bool TQelPopup::event(QEvent* e)
{
    if (e->type() == CloseEventType) {
        doClose();
        return true;
    }
    return QFrame::event(e);
}

void TQelPopup::doClose()
{
    if (m_closed) return;
    // Set before hide(), because hideEvent calls CloseUp again and must find the popup closed.
    m_closed = true;
    hide();
    TQelPopupPanel* panel = m_panel;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o)) {
            const bool shown = !w->isHidden();
            w->setParent(panel);
            w->setVisible(shown);
        }
    // The link is cleared before OnClose, so a handler may open the panel again. Deletion is
    // deferred, as doClose can be running inside this popup's own event().
    if (panel->m_popup == this) panel->m_popup = nullptr;
    if (panel->OnClose) panel->OnClose(panel);
    deleteLater();
}

TQelPopupPanel::TQelPopupPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    hide();
}

void TQelPopupPanel::Popup(QWidget* anchor, int alignment)
{
    // Closed at once, since a posted close would be handled only after the new popup had been
    // opened.
    if (m_popup) m_popup->doClose();
    auto* popup = new TQelPopup(this);
    m_popup = popup;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o)) {
            const bool shown = !w->isHidden();
            const QPoint at = w->pos();
            w->setParent(popup);
            w->move(at);
            w->setVisible(shown);
        }
    const QPoint bottomLeft = anchor->mapToGlobal(QPoint(0, anchor->height()));
    // Alignment 1 lines up the right edges: an anchor at x 300, 40 wide, puts a panel of width 144
    // at 300 + 40 - 144 = 196. Other values line up the left edges.
    const int left = alignment == 1 ? bottomLeft.x() + anchor->width() - width() : bottomLeft.x();
    popup->move(left, bottomLeft.y());
    popup->show();
    popup->setFocus();
}

void TQelPopupPanel::CloseUp()
{
    if (m_popup) m_popup->CloseUp();
}

// ---- line-style box

const TQELLineStyleBox::Entry TQELLineStyleBox::Entries[13] = {
    {5, 1}, {0, 1}, {2, 1}, {1, 1}, {3, 1}, {0, 1}, {4, 1}, {0, 2}, {2, 2}, {1, 2}, {3, 2}, {4, 2}, {6, 1}};

TQELLineStyleBox::TQELLineStyleBox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    resize(width(), 100);
}

void TQELLineStyleBox::SetLineColor(TQelColor c)
{
    m_lineColor = c;
    update();
}

void TQELLineStyleBox::SetSelected(int index)
{
    m_selected = index;
    update();
}

TQELLineStyleBox::Entry TQELLineStyleBox::GetLineStyle() const
{
    return Entries[m_selected >= 0 && m_selected < 13 ? m_selected : 0];
}

QPoint TQELLineStyleBox::EntryPos(int index) const
{
    const int h = contentsRect().height();
    int x = 10, y = 12;
    // Walks down a column and starts the next one when the height runs out. At a contents height
    // of 98, entries 0 to 3 get y 12, 32, 52 and 72; then 98 < 72 + 30, so entry 4 goes to (72,
    // 10).
    for (int i = 0; i < index; ++i) {
        if (h >= y + 30) {
            y += 20;
        } else {
            x += 62;
            y = 10;
        }
    }
    return {x, y};
}

int TQELLineStyleBox::EntryAt(QPoint c) const
{
    for (int i = 0; i < 13; ++i) {
        const QPoint e = EntryPos(i);
        // Neighbours in a column share their border row: y 22 fits entry 0 at 12 and entry 1 at
        // 32, and the lower index wins.
        if (c.x() >= e.x() && c.x() <= e.x() + 60 && c.y() >= e.y() - 10 && c.y() <= e.y() + 10) return i;
    }
    return -1;
}

void TQELLineStyleBox::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect cr = contentsRect();
    p.setClipRect(cr);
    p.fillRect(cr, Qt::white);
    p.translate(cr.topLeft());
    for (int i = 0; i < 13; ++i) {
        const QPoint at = EntryPos(i);
        const QRect frame(QPoint(at.x() - 5, at.y() - 5), QPoint(at.x() + 51, at.y() + 4));
        if (i == m_selected) {
            p.fillRect(frame, QColor(255, 255, 0));
            p.setPen(QPen(QColor(0, 128, 128), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(frame);
        }
        if (i == 0) {
            QFont f = font();
            f.setPointSize(9);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QRect(at.x(), at.y() - 10, 50, 20), Qt::AlignLeft | Qt::AlignVCenter, u"无"_s);
            continue;
        }
        TQELDraw& d = QelDraw();
        d.Canvas = &p;
        d.SetLineStyle(Entries[i].Style);
        d.GetPen().setColor(QelToQColor(m_lineColor));
        d.GetPen().setWidth(Entries[i].Width);
        d.MoveTo(at.x(), at.y());
        d.LineTo(at.x() + 47, at.y());
        // The drawing object is reached by reference and is not local, so it must not keep
        // pointing to the painter that ends with this call.
        d.Canvas = nullptr;
    }
}

void TQELLineStyleBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    if (OnClick) OnClick();
    // EntryAt counts from the corner of contentsRect, as the translated painter does. A press that
    // hits no entry gives -1 and leaves the selection alone.
    const int i = EntryAt(e->position().toPoint() - contentsRect().topLeft());
    if (i >= 0) SetSelected(i);
}
