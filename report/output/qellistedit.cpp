#include "qellistedit.h"

#include "platform/ui.h"
#include "platform/utf8.h"

#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

// ---- the edit with a drop button

TQELListEdit::TQELListEdit(QWidget* parent) : QLineEdit(parent)
{
    m_btnWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_button = new QToolButton(this);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    connect(m_button, &QToolButton::clicked, this, [this] {
        setFocus();
        ButtonAction();
    });
    setToolTip(u8("按Insert键可进行输入选择"));
    setMinimumHeight(20);
    layoutButton();
}

void TQELListEdit::layoutButton()
{
    // With a frame: 4 pixels in and 4 shorter; without: flush, 2 shorter.
    const int inset = hasFrame() ? 2 : 0;
    const int shorter = hasFrame() ? 4 : 2;
    m_button->setGeometry(width() - m_btnWidth - inset, shorter / 2, m_btnWidth, height() - shorter);
    setTextMargins(0, 0, m_btnWidth + 2, 0);
}

void TQELListEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    layoutButton();
}

void TQELListEdit::ButtonAction()
{
    if (isReadOnly() || !OnBtnClick) return;
    OnBtnClick(this);
}

void TQELListEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
        ButtonAction();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (OnKeyPress)
            OnKeyPress(e);
        else
            ButtonAction();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TQELListEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    ButtonAction();
}

// ---- the numeric edit

TQELFloatEdit::TQELFloatEdit(QWidget* parent) : TQelFlatEdit(parent), m_sep(QLocale().decimalPoint().at(0))
{
    SetValue(0);
}

QString TQELFloatEdit::fixed(double v) const
{
    QString s = QString::number(v, 'f', m_digits);
    s.replace(QLatin1Char('.'), m_sep);
    return s;
}

void TQELFloatEdit::showError() const
{
    if (ErrorMessage != QLatin1String("[No Text]")) plat::ui::warn(QString(), ErrorMessage);
}

double TQELFloatEdit::Value() const
{
    const QString t = text();
    if (t.isEmpty() || t == QLatin1String("-") || t == QString(m_sep)) return 0;
    QString n = t;
    n.replace(m_sep, QLatin1Char('.'));
    bool ok = false;
    const double v = n.toDouble(&ok);
    return ok ? v : m_min;
}

void TQELFloatEdit::SetValue(double v)
{
    if (v > m_max) {
        v = m_max;
        showError();
    } else if (v < m_min) {
        v = m_min;
        showError();
    }
    setText(fixed(v));
}

void TQELFloatEdit::SetDigits(int v)
{
    m_digits = std::clamp(v, 0, 18);
    SetValue(Value());
}

void TQELFloatEdit::SetMax(double v)
{
    if (v < m_min) {
        plat::ui::warn(QString(), QStringLiteral("Max-Value has to be greater than or equal to Min-Value !"));
        v = m_min;
    }
    m_max = v;
    SetValue(Value());
}

void TQELFloatEdit::focusInEvent(QFocusEvent* e)
{
    m_entered = Value();
    TQelFlatEdit::focusInEvent(e);
}

void TQELFloatEdit::focusOutEvent(QFocusEvent* e)
{
    TQelFlatEdit::focusOutEvent(e);
    if (m_checking) return;
    QString n = text();
    n.replace(m_sep, QLatin1Char('.'));
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (!ok || v < m_min || v > m_max) {
        m_checking = true;
        showError();
        setText(fixed(m_entered));
        selectAll();
        setFocus();
        m_checking = false;
        return;
    }
    setText(fixed(v));
}

void TQELFloatEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        setText(fixed(m_entered));
        selectAll();
        return;
    }
    const QString t = e->text();
    if (t.isEmpty() || !t.at(0).isPrint() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TQelFlatEdit::keyPressEvent(e);
        return;
    }
    const QChar c = t.at(0);
    // No minus: the least value is 0.
    if (!(c.isDigit() || c == m_sep)) return;
    const QString cur = text();
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    const int len = hasSelectedText() ? int(selectedText().size()) : 0;
    const QString result = cur.left(from) + c + cur.mid(from + len);
    if (c == m_sep && (result.count(m_sep) > 1 || m_digits == 0)) return;
    const qsizetype sep = result.indexOf(m_sep);
    if (sep >= 0 && result.size() - sep - 1 > m_digits) return;
    if (result == QString(m_sep)) {
        setText(QStringLiteral("0") + m_sep + QStringLiteral("0"));
        setSelection(2, 1);
        return;
    }
    TQelFlatEdit::keyPressEvent(e);
}
