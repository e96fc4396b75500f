#include "platform/widgets.h"

#include "platform/dates.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

namespace plat {

QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const char* caption)
{
    return addButton(owner, bar, name, QString::fromUtf8(caption));
}

// ---- the date field

DateEdit::DateEdit(QWidget* parent) : DateEdit(QDate::currentDate(), parent)
{
}

DateEdit::DateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    setDisplayFormat(kDateFormat);
    setCalendarPopup(true);
}

namespace {

bool isSeparatorKey(const QKeyEvent* e)
{
    const QString t = e->text();
    return t == QLatin1String("-") || t == QLatin1String("/") || t == QLatin1String(".");
}

} // namespace

void DateEdit::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    if (isSeparatorKey(e)) {
        // The section before was full and the field moved on already.
        const bool swallow = movedOn_;
        movedOn_ = false;
        if (swallow) {
            e->accept();
            return;
        }
        QDateEdit::keyPressEvent(e);
        return;
    }
    const bool digit = t.size() == 1 && t.at(0).isDigit();
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(e);
    movedOn_ = digit && currentSectionIndex() != before;
}

void DateEdit::focusInEvent(QFocusEvent* e)
{
    movedOn_ = false;
    QDateEdit::focusInEvent(e);
    if (e->reason() != Qt::MouseFocusReason && e->reason() != Qt::PopupFocusReason) {
        setCurrentSectionIndex(0);
        setSelectedSection(sectionAt(0));
    }
}

bool DateEdit::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

// ---- keyboard conventions

namespace {

class KeyboardConventions : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn) {
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            auto* edit = qobject_cast<QLineEdit*>(o);
            if (edit && (reason == Qt::OtherFocusReason || reason == Qt::ActiveWindowFocusReason) && ownField(edit))
                edit->selectAll();
        } else if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            auto* b = qobject_cast<QPushButton*>(o);
            if (b && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && b->hasFocus() && b->isEnabled() &&
                !b->autoDefault() && !(k->modifiers() & ~Qt::KeypadModifier)) {
                b->click();
                return true;
            }
        }
        return false;
    }

private:
    // A field of its own, not the text part of a spin box or a cell editor.
    static bool ownField(const QLineEdit* e)
    {
        for (const QObject* p = e->parent(); p; p = p->parent()) {
            if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QAbstractItemView*>(p)) return false;
            if (p->isWidgetType() && static_cast<const QWidget*>(p)->isWindow()) break;
        }
        return true;
    }
};

} // namespace

void installKeyboardConventions(QApplication* app)
{
    static KeyboardConventions* filter = nullptr;
    if (filter) return;
    filter = new KeyboardConventions(app);
    app->installEventFilter(filter);
}

bool installChineseQt(QApplication* app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* qt = new QTranslator(app);
    if (!qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

} // namespace plat
